// The single-instance guard: one running instance of the program per log-on session. The first
// launch of a session takes the session's instance lock and opens the relay endpoint; a later launch
// finds the lock taken, hands its working directory and arguments to the running instance through
// the endpoint (a relaunch message, see platform/relaunch_message.h), waits until the running
// instance has handled them, and then ends. Each OS builds the lock and the endpoint from its own
// objects (Linux: a locked file and a Unix socket in the user's private runtime folder).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/relaunch_message.h"
#include "util/result.h"

namespace corvane::platform {

// Owns the instance lock and the relay endpoint of the running instance. Destroying it stops the
// relay (waiting for a relay in progress to end), removes the endpoint and releases the lock; when
// the process dies without that, the system releases the lock and the next instance replaces the
// endpoint that was left behind.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
};

enum class InstanceRole {
    Primary,     // this launch holds the lock and relays later launches to `on_relaunch`
    Unrelayed,   // the lock is held elsewhere but no endpoint answers: run as a full instance that
                 // no later launch can reach; `on_relaunch` is dropped
    HandedOver,  // this launch was relayed to the running instance: the caller ends with code 0
};

struct InstanceOutcome {
    InstanceRole role = InstanceRole::Primary;
    std::unique_ptr<InstanceGuard> guard;  // set for Primary only
};

// Hands a task to the main thread (queued, the caller does not wait); false when it was discarded.
using PostToMain = std::function<bool(std::function<void()>)>;
using RelaunchCallback = std::function<void(RelaunchRequest)>;

// Sets up the guard for the application `identifier` in the current session. A Primary instance
// calls `on_relaunch` once for each later launch, on the main thread (through `post_to_main`), and
// holds that launch until the callback has returned. A HandedOver launch has sent `this_launch` and
// waited for the running instance's answer (or for its end). Fails, with a text that says what
// failed, when no private folder for the lock can be found or the endpoint cannot be opened.
Result<InstanceOutcome> acquire_single_instance(std::string_view identifier, const RelaunchRequest& this_launch,
                                                PostToMain post_to_main, RelaunchCallback on_relaunch);

// This process's own launch: its command-line arguments (program path first) and its working
// directory, empty when it cannot be read or is not valid UTF-8.
RelaunchRequest read_this_launch();

}  // namespace corvane::platform
