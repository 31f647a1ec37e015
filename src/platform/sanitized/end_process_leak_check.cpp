// The immediate end of the process in the sanitizer build, which CMake picks in place of
// end_process.cpp: the process ends with _Exit, which skips the exit handler that would run the
// leak check, so the check runs here first. A leak found ends the process with the sanitizer's
// report and its error code; otherwise the process ends as in the normal build. See end_process.h.
#include "platform/end_process.h"

#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace corvane::platform {

void end_process(int code) {
    std::fflush(nullptr);
    __lsan_do_leak_check();  // does not return when it finds a leak
    std::_Exit(code);
}

}  // namespace corvane::platform
