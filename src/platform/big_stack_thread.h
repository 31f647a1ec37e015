// Running one piece of work on a fresh thread with a stack of a given size while the caller waits.
// std::thread cannot choose its stack size, so this is a platform service (pthread attributes on
// Linux, CreateThread on Windows).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace corvane::platform {

struct BigStackOutcome {
    enum Kind { Finished, ThreadNotCreated, BodyFailed } kind = Finished;
    std::string reason;  // ThreadNotCreated: the system's reason; BodyFailed: the exception's text
};

// Runs `body` on a new thread whose stack is `stack_bytes` large and waits for it to end.
// An exception that escapes `body` ends the thread abnormally and is reported as BodyFailed.
BigStackOutcome run_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

// Runs `body` on the calling thread: Finished, or BodyFailed with the text of an escaping exception.
// The thread function of both platforms.
BigStackOutcome run_thread_body(const std::function<void()>& body);

}  // namespace corvane::platform
