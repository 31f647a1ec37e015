// Argument decoding of the program's page commands. A command takes at most one argument, read from
// the JSON object the page passed under one key and checked against one of four kinds. A refusal is
// the full rejection text the page receives, naming the key, the command and what was wrong. Nothing
// here touches the shell or the timer: the functions see only the arguments as they arrived.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace corvane::commands {

// The arguments of a call: the JSON value the page sent, or raw bytes when it sent a byte buffer.
// The same type as the shell's InvokeArgs, spelled out so that decoding needs no shell header.
using CommandArgs = std::variant<nlohmann::json, std::vector<uint8_t>>;

// The four argument kinds and the word each puts after "expected" in a refusal.
enum class ArgKind { U64, I64, Bool, Text };
std::string_view expected_word(ArgKind kind);

// How a refusal describes the JSON value that arrived: "null", "boolean `true`", "integer `-5`",
// "floating point `2.5`", "string \"50\"", "sequence" or "map".
std::string describe_found(const nlohmann::json& value);

// A double in the shortest plain decimal form that reads back as the same value, with ".0" added
// to a whole number ("2.5", "50.0", "100000000000000000000.0"); "inf", "-inf" and "NaN" as such.
std::string format_float(double value);

// The value under `key`, or the rejection text "invalid args `{key}` for command `{command}`: …".
// Integers written with a fraction or an exponent are floating-point numbers and are refused by
// the integer kinds even when whole; no value is converted from one kind to another.
Result<uint64_t> decode_u64(const CommandArgs& args, std::string_view command, std::string_view key);
Result<int64_t> decode_i64(const CommandArgs& args, std::string_view command, std::string_view key);
Result<bool> decode_bool(const CommandArgs& args, std::string_view command, std::string_view key);
Result<std::string> decode_text(const CommandArgs& args, std::string_view command, std::string_view key);

}  // namespace corvane::commands
