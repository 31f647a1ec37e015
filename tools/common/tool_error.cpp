// The top level shared by the build tools' main functions.
#include "common/tool_error.h"

#include <cstdio>
#include <exception>

namespace corvane::tools {

int run_tool(const char* tool, int (*body)(int argc, char** argv), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: error: %s\n", tool, e.what());
        return 1;
    }
}

}  // namespace corvane::tools
