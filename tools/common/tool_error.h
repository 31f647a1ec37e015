// ToolError: the one failure type of the build tools. A tool throws it where its input is wrong and
// its main() prints the text and exits non-zero, which stops the build at that step.
#pragma once

#include <stdexcept>
#include <string>

namespace corvane::tools {

struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& what) : std::runtime_error(what) {}
};

// Runs a tool's body; prints "{tool}: error: {text}" to standard error on failure. Returns the exit code.
int run_tool(const char* tool, int (*body)(int argc, char** argv), int argc, char** argv);

}  // namespace corvane::tools
