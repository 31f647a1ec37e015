// Argument decoding: key lookup first (raw bytes, then a missing key), then the kind check with the
// refusal wording the pages receive.
#include "app/command_args.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvane::commands {
namespace {

using json = nlohmann::json;

// Every decoding refusal goes through here, so a bytes payload, a missing key and a wrong kind all
// share the prefix "invalid args `key` for command `command`: " followed by their own detail.
Error refusal(std::string_view command, std::string_view key, std::string_view detail) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return make_error(std::move(text));
}

// Lays the detail out as "what: found, expected word"; for example, the integer -5 checked as U64
// gives "invalid value: integer `-5`, expected u64".
Error invalid(std::string_view command, std::string_view key, std::string_view what, const json& value,
              ArgKind kind) {
    std::string detail(what);
    detail.append(": ").append(describe_found(value)).append(", expected ").append(expected_word(kind));
    return refusal(command, key, detail);
}

Error invalid_type(std::string_view command, std::string_view key, const json& value, ArgKind kind) {
    return invalid(command, key, "invalid type", value, kind);
}

Error invalid_value(std::string_view command, std::string_view key, const json& value, ArgKind kind) {
    return invalid(command, key, "invalid value", value, kind);
}

// The value under `key`, or the refusal of the key lookup.
Result<const json*> look_up(const CommandArgs& args, std::string_view command, std::string_view key) {
    // A bytes payload is refused before any key is looked at, since raw bytes have no keys.
    if (std::holds_alternative<std::vector<uint8_t>>(args)) {
        std::string detail = "command ";
        detail.append(command).append(" expected a value for key ").append(key).append(
            " but the IPC call used a bytes payload");
        return refusal(command, key, detail);
    }
    const json& object = std::get<json>(args);
    // A JSON value that is not an object (array, number, null) gets the same refusal as an object
    // without the key.
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end()) return &*it;
    }
    std::string detail = "command ";
    detail.append(command).append(" missing required key ").append(key);
    return refusal(command, key, detail);
}

}  // namespace

std::string_view expected_word(ArgKind kind) {
    switch (kind) {
        case ArgKind::U64: return "u64";
        case ArgKind::I64: return "i64";
        case ArgKind::Bool: return "a boolean";
        case ArgKind::Text: return "a string";
    }
    // Reached only by a value outside the four enumerators.
    return "";
}

std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back as the same double, from the scientific form
    // "[-]d[.ddd]e±xx", then laid out without an exponent: the digits are never padded with the
    // rest of the binary value (2^64 is written 18446744073709552000.0).
    char buffer[64];
    // With no precision given, scientific to_chars writes the shortest digits that round-trip: 2.5
    // becomes "2.5e+00", 50 becomes "5e+01", 1e20 becomes "1e+20".
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (done.ec != std::errc{}) return "NaN";  // cannot happen: 24 characters at most
    const std::string_view text(buffer, static_cast<size_t>(done.ptr - buffer));
    const size_t e = text.find('e');
    std::string sign;
    std::string digits;
    // The mantissa is split into sign and digits with the '.' dropped, so "-2.5e+00" gives sign
    // "-" and digits "25".
    for (char c : text.substr(0, e)) {
        if (c == '-') sign = "-";
        if (c >= '0' && c <= '9') digits += c;
    }
    int exponent = 0;
    // The text after 'e' is read, stepping over a '+' because from_chars rejects a leading plus; a
    // '-' is left for from_chars to read as part of the number.
    const auto parsed =
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    if (parsed.ec != std::errc{}) return std::string(text);  // cannot happen: to_chars wrote it
    // The decimal point goes after `point` digits (counted from the first digit, may lie outside).
    const long point = static_cast<long>(exponent) + 1;
    std::string out = sign;
    if (point <= 0) {
        out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
    return out;
}

std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
        // A discarded value is described the same as null.
        case json::value_t::discarded: return "null";
        case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_integer:
            // Signed and unsigned integers are read through their own types, so no value wraps;
            // for values from the parser, number_integer holds the negative ones such as -5.
            return "integer `" + std::to_string(value.get<int64_t>()) + "`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
        case json::value_t::string:
            // Text that did not come from the parser may hold invalid UTF-8: replace, never throw.
            return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
        case json::value_t::array: return "sequence";
        case json::value_t::binary: return "byte array";
        case json::value_t::object: return "map";
    }
    return "null";
}

Result<uint64_t> decode_u64(const CommandArgs& args, std::string_view command, std::string_view key) {
    auto found = look_up(args, command, key);
    if (!found) return found.error();
    const json& value = **found;
    // Only integer kinds pass; a negative integer is an invalid value, while a float (even 5.0) or
    // any other kind is an invalid type.
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) {
        const int64_t n = value.get<int64_t>();
        if (n < 0) return invalid_value(command, key, value, ArgKind::U64);
        return static_cast<uint64_t>(n);
    }
    return invalid_type(command, key, value, ArgKind::U64);
}

Result<int64_t> decode_i64(const CommandArgs& args, std::string_view command, std::string_view key) {
    auto found = look_up(args, command, key);
    if (!found) return found.error();
    const json& value = **found;
    if (value.is_number_unsigned()) {
        const uint64_t n = value.get<uint64_t>();
        // Unsigned values above INT64_MAX, such as 9223372036854775808, are refused as invalid
        // values instead of being cast into negatives.
        if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return invalid_value(command, key, value, ArgKind::I64);
        }
        return static_cast<int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    return invalid_type(command, key, value, ArgKind::I64);
}

Result<bool> decode_bool(const CommandArgs& args, std::string_view command, std::string_view key) {
    auto found = look_up(args, command, key);
    if (!found) return found.error();
    const json& value = **found;
    // No conversion is made: 0, 1 or the string "true" are refused as invalid types.
    if (value.is_boolean()) return value.get<bool>();
    return invalid_type(command, key, value, ArgKind::Bool);
}

Result<std::string> decode_text(const CommandArgs& args, std::string_view command, std::string_view key) {
    auto found = look_up(args, command, key);
    if (!found) return found.error();
    const json& value = **found;
    if (value.is_string()) return value.get<std::string>();
    return invalid_type(command, key, value, ArgKind::Text);
}

}  // namespace corvane::commands
