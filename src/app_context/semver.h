// SemVer: a semantic version (major.minor.patch, optional pre-release and build labels) and its
// parser. The package information holds the program's version in this form; the configuration
// generator uses the same parser so that a version the program could not parse fails the build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace corvane {

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none
    bool operator==(const SemVer&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" by the semantic-versioning rules: numbers without
// leading zeros, labels of dot-separated [0-9A-Za-z-] identifiers, numeric pre-release
// identifiers without leading zeros. Error text: "invalid version '{text}': {reason}".
Result<SemVer> parse_semver(std::string_view text);

}  // namespace corvane
