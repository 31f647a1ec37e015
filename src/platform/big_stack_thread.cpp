// The part of the big-stack thread that both platforms share: running the body and turning an
// exception that escapes it into the BodyFailed outcome.
#include <exception>

#include "platform/big_stack_thread.h"

namespace corvane::platform {

BigStackOutcome run_thread_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return {BigStackOutcome::BodyFailed, e.what()};
    } catch (...) {
        return {BigStackOutcome::BodyFailed, "unknown failure"};
    }
    return {};
}

}  // namespace corvane::platform
