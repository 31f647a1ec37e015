// Spelling of values as C++ source for the generated files: string-view literals, byte arrays,
// numbers, and constant arrays that may be empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

// A std::string_view literal ("..."sv, needs `using namespace std::literals`) holding exactly `text`.
std::string cpp_string(std::string_view text);

// A braced list of the bytes, sixteen a line.
std::string cpp_bytes(std::span<const uint8_t> bytes);

// A double literal that reads back as exactly `value`.
std::string cpp_number(double value);

// Appends "constexpr std::string_view {name}[] = {...};" to `out` and returns what initialises a
// span of it: the name, or "{}" for no items (C++ has no empty arrays).
std::string define_string_array(std::string& out, const std::string& name, const std::vector<std::string>& items);

// Whether `name` can name a C++ function (letters, digits, '_', not starting with a digit).
bool is_cpp_identifier(std::string_view name);

// The first line of every generated file.
std::string generated_banner(std::string_view tool, std::string_view from);

}  // namespace corvane::tools
