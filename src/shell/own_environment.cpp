// The record of the environment variables the program set for itself; see own_environment.h. One
// list for the process under a mutex: it is written at start-up and read whenever a program is
// launched.
#include "shell/own_environment.h"

#include <algorithm>
#include <mutex>

namespace corvane::shell {

namespace {

struct OwnVariables {
    std::mutex mutex;
    std::vector<std::string> names;
};

OwnVariables& own_variables() {
    static OwnVariables record;
    return record;
}

}  // namespace

void note_own_environment_variable(std::string_view name) {
    OwnVariables& record = own_variables();
    const std::lock_guard<std::mutex> lock(record.mutex);
    if (std::find(record.names.begin(), record.names.end(), name) == record.names.end()) {
        record.names.emplace_back(name);
    }
}

std::vector<std::string> own_environment_variables() {
    OwnVariables& record = own_variables();
    const std::lock_guard<std::mutex> lock(record.mutex);
    return record.names;
}

}  // namespace corvane::shell
