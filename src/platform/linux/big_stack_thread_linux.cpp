// A waited-for thread with a chosen stack size, through pthread attributes.
#include <pthread.h>

#include <cstring>
#include <exception>

#include "platform/big_stack_thread.h"

namespace corvane::platform {

namespace {

// Lives on the caller's stack; the pointer handed to the new thread stays valid because
// run_with_stack joins before it returns.
struct Job {
    const std::function<void()>* body;
    BigStackOutcome outcome;
};

void* thread_main(void* arg) {
    auto* job = static_cast<Job*>(arg);
    job->outcome = run_thread_body(*job->body);
    return nullptr;
}

}  // namespace

BigStackOutcome run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    Job job{&body, {}};
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return {BigStackOutcome::ThreadNotCreated, std::strerror(rc)};
    // A size pthread rejects (for one, below PTHREAD_STACK_MIN, which gives EINVAL) skips
    // pthread_create, and the same code is returned below.
    rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &job);
    // Destroyed on every path past init; a thread already created keeps running, since
    // pthread_create is done with the attributes once it returns.
    pthread_attr_destroy(&attr);
    if (rc != 0) return {BigStackOutcome::ThreadNotCreated, std::strerror(rc)};
    rc = pthread_join(thread, nullptr);
    if (rc != 0) return {BigStackOutcome::ThreadNotCreated, std::strerror(rc)};
    return job.outcome;
}

}  // namespace corvane::platform
