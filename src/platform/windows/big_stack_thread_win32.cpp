// A waited-for thread with a chosen stack size on Windows: CreateThread with the size as the
// reservation of the new thread's stack (STACK_SIZE_PARAM_IS_A_RESERVATION), so that the whole
// amount is reserved rather than only committed up front.
#include <windows.h>

#include <exception>

#include "platform/big_stack_thread.h"
#include "platform/windows/win32_text.h"

namespace corvane::platform {

namespace {

struct Job {
    const std::function<void()>* body;
    BigStackOutcome outcome;
};

DWORD WINAPI thread_main(LPVOID arg) {
    auto* job = static_cast<Job*>(arg);
    job->outcome = run_thread_body(*job->body);
    return 0;
}

}  // namespace

BigStackOutcome run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    Job job{&body, {}};
    const HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return {BigStackOutcome::ThreadNotCreated, win32::system_error_text(GetLastError())};
    const DWORD waited = WaitForSingleObject(thread, INFINITE);
    const DWORD wait_error = waited == WAIT_OBJECT_0 ? 0 : GetLastError();
    CloseHandle(thread);
    if (waited != WAIT_OBJECT_0) return {BigStackOutcome::ThreadNotCreated, win32::system_error_text(wait_error)};
    return job.outcome;
}

}  // namespace corvane::platform
