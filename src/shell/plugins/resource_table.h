// The table of page-held resources: objects that a plug-in creates for a page and names by a number
// (the "rid") that the page passes back in later calls, until it closes the resource with
// "plugin:resources|close". One table per application, kept in the shell's state registry, shared by
// every plug-in that hands out ids. Ids start at 1 and are never reused while the program runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"
#include "util/result.h"

namespace corvane::shell {

class ResourceTable {
public:
    // Stores `value` and returns its new id.
    template <class T>
    uint32_t add(std::shared_ptr<T> value) {
        std::lock_guard<std::mutex> hold(mutex_);
        const uint32_t rid = next_id_++;
        entries_.emplace(rid, Entry{std::type_index(typeid(T)), std::move(value)});
        return rid;
    }

    // The resource `rid` when it exists and is a T; null otherwise.
    template <class T>
    std::shared_ptr<T> get(uint32_t rid) const {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto it = entries_.find(rid);
        if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(it->second.value);
    }

    // Calls `visit(rid, value)` for every resource of type T (under the table's lock: `visit` must
    // not call back into the table).
    template <class T, class Visit>
    void for_each(Visit&& visit) const {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& [rid, entry] : entries_) {
            if (entry.type == std::type_index(typeid(T))) visit(rid, std::static_pointer_cast<T>(entry.value));
        }
    }

    // Removes `rid`; false when no such resource exists. Holders of the object keep it alive.
    bool close(uint32_t rid);

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> value;
    };
    mutable std::mutex mutex_;
    uint32_t next_id_ = 1;
    std::unordered_map<uint32_t, Entry> entries_;
};

// A resource id as a page sends it: a whole number from 0 to 2^32-1; nothing for anything else.
std::optional<uint32_t> rid_from_json(const nlohmann::json& value);

// The application's resource table, registered in its state registry on first use.
std::shared_ptr<ResourceTable> resource_table(const AppHandle& app);

}  // namespace corvane::shell
