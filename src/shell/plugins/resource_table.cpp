// The shared resource table and its one lookup in the state registry.
#include "shell/plugins/resource_table.h"

namespace corvane::shell {

bool ResourceTable::close(uint32_t rid) {
    std::shared_ptr<void> dropped;  // released after the lock, in case its destructor is heavy
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = entries_.find(rid);
    if (it == entries_.end()) return false;
    dropped = std::move(it->second.value);
    entries_.erase(it);
    return true;
}

std::optional<uint32_t> rid_from_json(const nlohmann::json& value) {
    if (value.is_number_unsigned() && value.get<uint64_t>() <= UINT32_MAX) return value.get<uint32_t>();
    if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= INT64_C(0xFFFFFFFF)) {
        return static_cast<uint32_t>(value.get<int64_t>());
    }
    return std::nullopt;
}

std::shared_ptr<ResourceTable> resource_table(const AppHandle& app) {
    if (auto table = app.state().get<ResourceTable>()) return table;
    // Two threads may race here; manage() keeps the first and get() then returns it to both.
    app.state().manage(std::make_shared<ResourceTable>());
    return app.state().get<ResourceTable>();
}

}  // namespace corvane::shell
