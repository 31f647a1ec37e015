// Standard error on Windows: one WriteFile loop per text on the process's standard-error handle,
// under a process-wide lock. A windowed program normally has no standard error; then nothing is
// written.
#include <windows.h>

#include <mutex>

#include "platform/std_error.h"

namespace corvane::platform {

void write_std_error(std::string_view text) {
    static std::mutex stream_lock;
    std::lock_guard<std::mutex> hold(stream_lock);
    const HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(out, p, chunk, &written, nullptr) || written == 0) return;  // line dropped
        p += written;
        left -= written;
    }
}

// Standard handles are not numbered slots on Windows: a missing one stays missing and is never
// taken by a file the process opens, so there is nothing to reserve.
void keep_standard_streams_open() {}

}  // namespace corvane::platform
