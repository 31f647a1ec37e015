// The shell's state registry: objects that the plug-ins share per application, registered once each
// and found by their type from any thread (the settings store's table of resource ids). The
// program's own records are not kept here: start-up hands them to its callbacks (app/program_state.h).
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace corvane::shell {

class StateRegistry {
public:
    // Registers `value` under its type. Returns false (and keeps the first) when the type is
    // already registered.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered object of type T, or null when none is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace corvane::shell
