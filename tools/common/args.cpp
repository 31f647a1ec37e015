// Parsing of "--name value" options for the build tools.
#include "common/args.h"

#include "common/tool_error.h"

namespace corvane::tools {

// Throws instead of returning an empty string, so a required option that was left out stops the
// tool with the option's name in the message.
const std::string& Args::required(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) throw ToolError("missing option --" + name);
    return it->second;
}

std::string Args::optional(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

Args parse_args(int argc, char** argv, const std::set<std::string>& names) {
    Args args;
    // Steps by two because every option is a name followed by its value, and starts at 1 to skip
    // the program name; an odd count leaves a last name without a value, caught below.
    for (int i = 1; i < argc; i += 2) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0 || !names.count(arg.substr(2))) throw ToolError("unknown option '" + arg + "'");
        if (i + 1 >= argc) throw ToolError("option '" + arg + "' needs a value");
        // emplace leaves an existing entry untouched and returns false, which is how a repeated
        // name is found; the first value is never overwritten.
        if (!args.values.emplace(arg.substr(2), argv[i + 1]).second) throw ToolError("option '" + arg + "' given twice");
    }
    return args;
}

}  // namespace corvane::tools
