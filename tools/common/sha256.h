// SHA-256 (FIPS 180-4) of a byte string, for the script hashes of the embedded pages.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::tools {

std::array<uint8_t, 32> sha256(std::string_view data);

}  // namespace corvane::tools
