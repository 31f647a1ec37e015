// Reading the Linux environment report's sources: the os-release file and environment variables.
// Kept apart from the report itself so that the parsing rules can be tested on fixed texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The fields of an os-release file (see os-release(5)) that the report uses.
struct OsRelease {
    std::optional<std::string> name;        // NAME
    std::optional<std::string> version_id;  // VERSION_ID
    std::optional<std::string> variant;     // VARIANT
};

// Parses os-release text: KEY=value lines, values optionally in double or single quotes (backslash
// escapes inside double quotes), "#" comment lines and blank lines skipped, malformed lines ignored.
// An empty value counts as absent.
OsRelease parse_os_release(std::string_view text);

// "environment: os-detail={version} (type={type}, edition={edition}, bitness={bitness})" with
// VERSION_ID or "Unknown", NAME or "Unknown", VARIANT or "<unknown>".
std::string os_detail_line(const OsRelease& release, std::string_view bitness);

// The variable's value, or "<unset>" when it is not set or not valid UTF-8.
std::string env_or_unset(const char* name);

}  // namespace corvane::platform
