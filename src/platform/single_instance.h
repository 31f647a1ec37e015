// The single-instance guard: one running instance per log-on session. The first launch takes a
// session-wide lock named after the application identifier and opens a relay point; a later launch
// finds the lock, hands its working directory and arguments (the relaunch message, see
// relaunch_message.h) to the running instance and is then expected to end with exit code 0.
// Windows: a named mutex "<identifier>-sim" and a hidden relay window of class "<identifier>-sic",
// titled "<identifier>-siw", that receives the message as WM_COPYDATA.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace corvane::platform {

// Called in the running instance, on the thread that acquired the guard (through its message
// loop), once for every later launch: that launch's arguments (program path first) and working
// directory.
using RelaunchCallback = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

class SingleInstanceGuard {
public:
    enum class Role {
        // This launch holds the lock and receives later launches through the callback.
        Primary,
        // Another instance is running and has been handed this launch; end with exit code 0.
        Relayed,
        // Another process holds the lock but offers no relay point: this launch runs as a full
        // instance that later launches cannot reach. The callback has been released.
        Unreachable,
    };

    struct Impl;
    SingleInstanceGuard();
    explicit SingleInstanceGuard(std::unique_ptr<Impl> impl);
    SingleInstanceGuard(SingleInstanceGuard&&) noexcept;
    SingleInstanceGuard& operator=(SingleInstanceGuard&&) noexcept;
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
    ~SingleInstanceGuard();  // releases, see release()

    Role role() const;

    // At exit: gives up the lock and closes the relay point. Must run on the thread that acquired
    // the guard (a window belongs to its thread). Safe to call more than once.
    void release();

private:
    std::unique_ptr<Impl> impl_;
};

// Takes the lock for `identifier` or relays `relaunch_payload` (encode_relaunch_payload) to the
// instance that holds it. Fails with the system's text when the lock or the relay point cannot be
// created; the caller may then run as an unguarded instance.
Result<SingleInstanceGuard> acquire_single_instance(std::string_view identifier, const std::string& relaunch_payload,
                                                    RelaunchCallback on_relaunch);

// The relaunch payload of this process: its working directory (empty when it cannot be read or is
// not valid Unicode) and its command-line arguments, the program path first.
std::string current_relaunch_payload();

}  // namespace corvane::platform
