// Command-line options of the build tools: "--name value" pairs, each name from a fixed set.
#pragma once

#include <map>
#include <set>
#include <string>

namespace corvane::tools {

struct Args {
    std::map<std::string, std::string> values;

    // The value of a required option; ToolError when it was not given.
    const std::string& required(const std::string& name) const;
    // The value of an optional option, or "" when it was not given.
    std::string optional(const std::string& name) const;
};

// Parses argv[1..]; ToolError on an unknown name, a missing value or a repeated option.
Args parse_args(int argc, char** argv, const std::set<std::string>& names);

}  // namespace corvane::tools
