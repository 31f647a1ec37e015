// Argument decoding on its own: the order of the key lookup, every kind against every JSON type,
// the range edges of the integer kinds and the wording of {found}.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/command_args.h"

namespace corvane::commands {
namespace {

using nlohmann::json;

TEST(DescribeFound, WordsEveryJsonType) {
    struct Case {
        const char* json_text;
        const char* found;
    };
    // Integers keep their digits in full. Any double prints in plain decimal with at least one
    // fraction digit: 5e1 becomes `50.0` and 1e-7 becomes `0.0000001`. 18446744073709551616 is one
    // past the u64 range, so it arrives as a double and prints as `18446744073709552000.0`.
    const Case cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"0", "integer `0`"},
        {"-5", "integer `-5`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"2.5", "floating point `2.5`"},
        {"50.0", "floating point `50.0`"},
        {"5e1", "floating point `50.0`"},
        {"-0.0", "floating point `-0.0`"},
        {"0.1", "floating point `0.1`"},
        {"1e-7", "floating point `0.0000001`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {"18446744073709551616", "floating point `18446744073709552000.0`"},  // past u64: a double
        {"\"50\"", "string \"50\""},
        {"\"\"", "string \"\""},
        {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u0001")"},
        {"\"caf\xc3\xa9\"", "string \"caf\xc3\xa9\""},
        {"[]", "sequence"},
        {"[1,2]", "sequence"},
        {"{}", "map"},
        {"{\"a\":1}", "map"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_found(json::parse(c.json_text)), c.found) << c.json_text;
    }
}

TEST(DescribeFound, NeverThrowsOnBrokenTextOrOddValues) {
    // A byte that is not valid UTF-8 is shown as the replacement character instead of raising an
    // error. Binary JSON values are worded as "byte array".
    EXPECT_EQ(describe_found(json(std::string("a\xff"))), "string \"a\xef\xbf\xbd\"");
    EXPECT_EQ(describe_found(json::binary({1, 2})), "byte array");
    EXPECT_EQ(format_float(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(format_float(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(format_float(std::nan("")), "NaN");
    // The extremes of the double range print in full and read back unchanged.
    for (double d : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                     -std::numeric_limits<double>::min(), 0.30000000000000004}) {
        const std::string text = format_float(d);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
    }
}

// Folding success into the word "accepted" lets every EXPECT_EQ compare, and print, plain text.
std::string refusal_of(const Result<uint64_t>& r) { return r ? "accepted" : r.error().message; }

TEST(DecodeKeyLookup, BytesThenMissingKeyThenKind) {
    // A bytes payload is refused before any key lookup, even when it is empty. Its message names
    // both the command and the key.
    const CommandArgs bytes = std::vector<uint8_t>{1, 2, 3};
    const CommandArgs empty_bytes = std::vector<uint8_t>{};
    EXPECT_EQ(refusal_of(decode_u64(bytes, "set_idle_threshold", "idleSecs")),
              "invalid args `idleSecs` for command `set_idle_threshold`: command set_idle_threshold expected a "
              "value for key idleSecs but the IPC call used a bytes payload");
    EXPECT_EQ(refusal_of(decode_u64(empty_bytes, "c", "k")),
              "invalid args `k` for command `c`: command c expected a value for key k but the IPC call used a "
              "bytes payload");
    const char* missing = "invalid args `k` for command `c`: command c missing required key k";
    // Each of these args counts as a missing key. Non-object values are never searched, an object
    // nested in an array is not searched either, and keys must match exactly, with no case folding
    // or trimming.
    for (const char* args : {"{}", "[]", "[{\"k\":1}]", "null", "5", "\"k\"", "{\"K\":1}", "{\"k \":1}"}) {
        EXPECT_EQ(refusal_of(decode_u64(json::parse(args), "c", "k")), missing) << args;
    }
    // Present with null: the kind check refuses it, not the lookup.
    EXPECT_EQ(refusal_of(decode_u64(json::parse("{\"k\":null}"), "c", "k")),
              "invalid args `k` for command `c`: invalid type: null, expected u64");
}

TEST(DecodeKinds, AcceptOnlyTheirOwnJsonType) {
    struct Case {
        ArgKind kind;
        const char* value;
        const char* outcome;  // the value as decoded, or the detail of the refusal
    };
    // An integer of the right type but out of range is an "invalid value". Any other JSON type is
    // an "invalid type". Worked case: -9223372036854775809 is below the i64 range, so the parser
    // makes it a double, and it is refused as a floating point value.
    const Case cases[] = {
        {ArgKind::U64, "0", "0"},
        {ArgKind::U64, "18446744073709551615", "18446744073709551615"},
        {ArgKind::U64, "-1", "invalid value: integer `-1`, expected u64"},
        {ArgKind::U64, "-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u64"},
        {ArgKind::U64, "18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {ArgKind::U64, "50.0", "invalid type: floating point `50.0`, expected u64"},
        {ArgKind::U64, "5e1", "invalid type: floating point `50.0`, expected u64"},
        {ArgKind::U64, "\"50\"", "invalid type: string \"50\", expected u64"},
        {ArgKind::U64, "true", "invalid type: boolean `true`, expected u64"},
        {ArgKind::U64, "[50]", "invalid type: sequence, expected u64"},
        {ArgKind::U64, "{\"v\":50}", "invalid type: map, expected u64"},
        {ArgKind::I64, "-9223372036854775808", "-9223372036854775808"},
        {ArgKind::I64, "9223372036854775807", "9223372036854775807"},
        {ArgKind::I64, "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
        {ArgKind::I64, "18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64"},
        {ArgKind::I64, "-9223372036854775809", "invalid type: floating point `-9223372036854776000.0`, expected i64"},
        {ArgKind::I64, "-0.0", "invalid type: floating point `-0.0`, expected i64"},
        {ArgKind::I64, "null", "invalid type: null, expected i64"},
        {ArgKind::I64, "false", "invalid type: boolean `false`, expected i64"},
        {ArgKind::Bool, "true", "true"},
        {ArgKind::Bool, "false", "false"},
        {ArgKind::Bool, "1", "invalid type: integer `1`, expected a boolean"},
        {ArgKind::Bool, "0", "invalid type: integer `0`, expected a boolean"},
        {ArgKind::Bool, "\"true\"", "invalid type: string \"true\", expected a boolean"},
        {ArgKind::Bool, "null", "invalid type: null, expected a boolean"},
        {ArgKind::Text, "\"\"", ""},
        {ArgKind::Text, "\"  two\\nlines \"", "  two\nlines "},
        {ArgKind::Text, "42", "invalid type: integer `42`, expected a string"},
        {ArgKind::Text, "4.25", "invalid type: floating point `4.25`, expected a string"},
        {ArgKind::Text, "[\"a\"]", "invalid type: sequence, expected a string"},
        {ArgKind::Text, "{}", "invalid type: map, expected a string"},
    };
    const std::string prefix = "invalid args `v` for command `cmd`: ";
    for (const Case& c : cases) {
        // The extra "other" key shows that other entries in the object do not affect the decoding
        // of "v".
        const CommandArgs args = json{{"v", json::parse(c.value)}, {"other", 1}};
        std::string outcome;
        // On success, take renders the value with show. On failure it checks for the shared prefix
        // and keeps only the detail. An ASSERT inside the lambda returns from the lambda only, so
        // the loop goes on to the next case.
        auto take = [&](const auto& result, auto show) {
            if (result) {
                outcome = show(*result);
            } else {
                ASSERT_EQ(result.error().message.rfind(prefix, 0), 0u) << result.error().message;
                outcome = result.error().message.substr(prefix.size());
            }
        };
        auto number = [](auto n) { return std::to_string(n); };
        switch (c.kind) {
            case ArgKind::U64: take(decode_u64(args, "cmd", "v"), number); break;
            case ArgKind::I64: take(decode_i64(args, "cmd", "v"), number); break;
            case ArgKind::Bool:
                take(decode_bool(args, "cmd", "v"), [](bool b) { return std::string(b ? "true" : "false"); });
                break;
            case ArgKind::Text: take(decode_text(args, "cmd", "v"), [](const std::string& s) { return s; }); break;
        }
        // expected_word names the kind in the failure note, so a failing case shows which decoder
        // it used.
        EXPECT_EQ(outcome, c.outcome) << expected_word(c.kind) << " " << c.value;
    }
}

TEST(DecodeKinds, IntegersBuiltInCodeCountLikeParsedOnes) {
    // A json built from a signed C++ integer is number_integer even when positive.
    EXPECT_EQ(*decode_u64(json{{"v", 7}}, "c", "v"), 7u);
    // The reverse also holds: a value stored as unsigned is accepted by decode_i64 when it fits
    // the i64 range.
    EXPECT_EQ(*decode_i64(json{{"v", uint64_t{7}}}, "c", "v"), 7);
    // A negative signed value is still refused by decode_u64. A bool check suffices, since a
    // failed Result tests false.
    EXPECT_FALSE(decode_u64(json{{"v", -7}}, "c", "v"));
}

}  // namespace
}  // namespace corvane::commands
