// Page-command glue of the settings store: argument decoding, the resource ids, replies, and the
// autoSave timer. The file logic itself lives in store_file.cpp.
#include "shell/plugins/store_plugin.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "log/log.h"
#include "platform/clock.h"
#include "shell/plugins/resource_table.h"
#include "shell/plugins/store_file.h"
#include "util/guarded.h"

namespace corvane::shell {

namespace {

using nlohmann::json;

// One open store. The path never changes after load, so lookups by path need no lock.
struct OpenStore {
    std::filesystem::path path;
    // Every read and change of the entries goes through this lock. When the lock cannot be taken,
    // a command reports the store as unusable, and an autoSave timer or flush writes nothing.
    Guarded<StoreFile> file;
};

// The wall clock in whole Unix seconds (0 before 1970): the stamp in the name of a store file that
// is set aside.
int64_t now_unix() { return std::max<int64_t>(platform::system_time_now().unix_secs, 0); }

// The message names the command as the page called it, for example "invalid arguments for
// plugin:store|get: 'key' must be a string".
Error bad_args(std::string_view command, std::string_view detail) {
    return make_error("invalid arguments for plugin:store|" + std::string(command) + ": " + std::string(detail));
}

// A missing member and a member of another type give the same error. An empty string passes here
// and is left for resolve_store_path to refuse.
Result<std::string> string_arg(const json& args, std::string_view command, const char* name) {
    const auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return bad_args(command, "'" + std::string(name) + "' must be a string");
    return it->get<std::string>();
}

// An absent "rid" is treated like one that rid_from_json does not accept.
Result<uint32_t> rid_arg(const json& args, std::string_view command) {
    const auto it = args.find("rid");
    const auto rid = it == args.end() ? std::nullopt : rid_from_json(*it);
    if (!rid) return bad_args(command, "'rid' must be a resource id");
    return *rid;
}

// Takes the first open store whose resolved path matches, so two requested names that resolve to
// the same file share one rid. `rid_out` is written only on a match.
std::shared_ptr<OpenStore> find_open(const AppHandle& app, const std::filesystem::path& path, uint32_t* rid_out) {
    std::shared_ptr<OpenStore> found;
    resource_table(app)->for_each<OpenStore>([&](uint32_t rid, const std::shared_ptr<OpenStore>& store) {
        if (!found && store->path == path) {
            found = store;
            *rid_out = rid;
        }
    });
    return found;
}

// Fails before any path check when the app cannot name its data folder. Otherwise
// resolve_store_path's refusals reach the page unchanged.
Result<std::filesystem::path> resolve_arg_path(const AppHandle& app, const std::string& requested) {
    auto dir = app.app_data_dir();
    if (!dir) return make_error("the application's data folder is unknown: " + dir.error().message);
    return resolve_store_path(*dir, requested);
}

void log_auto_save_failure(const StoreFile& file, const Error& error) {
    // The file name is a page's choice: it must not break the line.
    log_message("store: auto-save of '" + escape_control_characters(file.path.filename().string()) +
                "' failed: " + escape_control_characters(error.message));
}

// After a change: write now (delay 0; the error becomes the command's), or let a timer thread post
// the write to the main thread once no later change came within the delay.
Status after_change(const AppHandle& app, const std::shared_ptr<OpenStore>& store, StoreFile& file) {
    // Nothing is scheduled without autoSave, or when the counters show nothing unsaved (store_set
    // with an equal value counts no change).
    if (!file.auto_save || !store_unsaved(file)) return Ok{};
    const auto delay = *file.auto_save;
    if (delay.count() == 0) return save_store(file);

    // The change count at this moment is the timer's ticket. Suppose a set makes changes 5 and a
    // second set within the delay makes 6: the first timer finds 6 != 5 and returns, so only the
    // last change's timer writes.
    const uint64_t changes = file.changes;
    // Only a weak reference is held, so a pending timer does not keep a closed store alive.
    std::weak_ptr<OpenStore> weak = store;
    auto write_if_quiet = [weak, changes] {
        auto alive = weak.lock();
        if (!alive) return;  // closed meanwhile; closing wrote it
        auto held = alive->file.lock();
        if (!held) return;
        StoreFile& f = **held;
        if (f.changes != changes || !store_unsaved(f)) return;  // a later change has its own timer
        auto saved = save_store(f);
        if (!saved) log_auto_save_failure(f, saved.error());
    };
    try {
        // The thread only sleeps. The write itself is posted to the main thread, where it takes
        // the store's lock like any command.
        std::thread([app, delay, write_if_quiet] {
            std::this_thread::sleep_for(delay);
            (void)app.run_on_main(write_if_quiet);  // false: the loop ended, and the exit wrote it
        }).detach();
    } catch (const std::system_error&) {
        return save_store(file);  // no thread to wait on: write now rather than never
    }
    return Ok{};
}

// Writes a store's pending autoSave changes (exit, close); failures are logged.
void flush_auto_save(OpenStore& store) {
    // An unusable store is skipped silently; there is no page to reply to here.
    auto held = store.file.lock();
    if (!held) return;
    StoreFile& file = **held;
    if (!file.auto_save || !store_unsaved(file)) return;
    auto saved = save_store(file);
    if (!saved) log_auto_save_failure(file, saved.error());
}

// The path is resolved and looked up before the options are read. A second load of an open file
// therefore returns the existing rid and ignores its autoSave and defaults, even invalid ones.
Result<json> load(const AppHandle& app, const json& args) {
    auto requested = string_arg(args, "load", "path");
    if (!requested) return requested.error();
    auto path = resolve_arg_path(app, *requested);
    if (!path) return path.error();
    uint32_t rid = 0;
    if (find_open(app, *path, &rid)) return json(rid);

    // An absent or null "options" becomes an empty object, so the lookups below need no checks.
    const json no_options = json::object();
    const auto opt_it = args.find("options");
    if (opt_it != args.end() && !opt_it->is_object() && !opt_it->is_null()) {
        return bad_args("load", "'options' must be an object");
    }
    const json& options = (opt_it != args.end() && opt_it->is_object()) ? *opt_it : no_options;
    const auto auto_it = options.find("autoSave");
    auto auto_save = parse_auto_save(auto_it == options.end() ? nullptr : &*auto_it);
    if (!auto_save) return auto_save.error();
    // Null defaults count as absent. The defaults are also what a missing or set-aside file starts
    // with, not only what reset restores.
    json defaults = json::object();
    if (const auto def_it = options.find("defaults"); def_it != options.end() && !def_it->is_null()) {
        if (!def_it->is_object()) return bad_args("load", "'defaults' must be an object");
        defaults = *def_it;
    }

    auto loaded = read_store_file(*path, defaults, now_unix());
    if (!loaded) return loaded.error();

    // `changes` and `saved` both start at 0, so a new store counts as saved even when its entries
    // came from the defaults and no file exists yet.
    StoreFile file;
    file.path = *path;
    file.name = *requested;
    file.entries = std::move(loaded->entries);
    file.defaults = std::move(defaults);
    file.auto_save = *auto_save;
    auto store = std::make_shared<OpenStore>();
    // This is the same resolved path as file.path. find_open compares this copy without taking the
    // lock.
    store->path = *path;
    auto held = store->file.lock();
    if (!held) return make_error("the new store is unusable");
    **held = std::move(file);
    // The lock is released before the store enters the table and becomes reachable by rid.
    held.reset();
    return json(resource_table(app)->add(store));
}

// Only looks up the file; it never opens or reads it, and null means no load has opened it.
Result<json> get_store(const AppHandle& app, const json& args) {
    auto requested = string_arg(args, "get_store", "path");
    if (!requested) return requested.error();
    auto path = resolve_arg_path(app, *requested);
    if (!path) return path.error();
    uint32_t rid = 0;
    if (find_open(app, *path, &rid)) return json(rid);
    return json(nullptr);
}

// The commands on one open store, under its lock. `key` is set for the commands that take one.
Result<json> on_store(const AppHandle& app, const std::shared_ptr<OpenStore>& store, StoreFile& file,
                      std::string_view command, const std::string& key, const json& args) {
    // The flag tells a stored null from a missing key: [null, true] against [null, false].
    if (command == "get") {
        const auto it = file.entries.find(key);
        if (it == file.entries.end()) return json::array({nullptr, false});
        return json::array({*it, true});
    }
    if (command == "has") return json(file.entries.contains(key));
    // nlohmann::json keeps object keys sorted, so keys, values and entries come back in key order
    // and line up with each other.
    if (command == "keys" || command == "values" || command == "entries") {
        json out = json::array();
        for (const auto& [k, value] : file.entries.items()) {
            if (command == "keys") out.push_back(k);
            else if (command == "values") out.push_back(value);
            else out.push_back(json::array({k, value}));
        }
        return out;
    }
    if (command == "length") return json(file.entries.size());
    // Writes whatever the autoSave setting, and even when nothing is unsaved.
    if (command == "save") {
        auto saved = save_store(file);
        if (!saved) return saved.error();
        return json(nullptr);
    }
    // Reloading goes through read_store_file as load does: a file that is now corrupt is set aside
    // and the load defaults come back.
    if (command == "reload") {
        auto loaded = read_store_file(file.path, file.defaults, now_unix());
        if (!loaded) return loaded.error();
        file.entries = std::move(loaded->entries);
        file.saved = file.changes;  // memory now matches the disk (or its absence)
        return json(nullptr);
    }

    // Only delete replies with something other than null: whether the key existed.
    json reply = nullptr;
    if (command == "set") {
        const auto value = args.find("value");  // JSON.stringify drops an undefined value: store null
        store_set(file, key, value == args.end() ? json(nullptr) : *value);
    } else if (command == "delete") {
        reply = store_delete(file, key);
    } else if (command == "clear") {
        store_clear(file);
    } else if (command == "reset") {
        store_reset(file);
    } else {
        return make_error("Command plugin:store|" + std::string(command) + " not found");
    }
    // With autoSave 0, a failed write rejects the command. The change stays in memory and still
    // counts as unsaved.
    auto written = after_change(app, store, file);
    if (!written) return written.error();
    return reply;
}

// Commands other than load and get_store need a valid rid. get, set, has and delete also need a
// string key, which is checked before the store is looked up, so a bad key is reported even for an
// unknown rid.
Result<json> run(const PageCommand& cmd, std::string_view command) {
    const json* args = std::get_if<json>(&cmd.args);
    if (args == nullptr || !args->is_object()) return bad_args(command, "expected a JSON object");
    if (command == "load") return load(cmd.app, *args);
    if (command == "get_store") return get_store(cmd.app, *args);

    auto rid = rid_arg(*args, command);
    if (!rid) return rid.error();
    std::string key;
    if (command == "get" || command == "set" || command == "has" || command == "delete") {
        auto k = string_arg(*args, command, "key");
        if (!k) return k.error();
        key = std::move(*k);
    }
    const auto store = resource_table(cmd.app)->get<OpenStore>(*rid);
    if (!store) return make_error("resource id " + std::to_string(*rid) + " is not an open store");
    // The lock is held through on_store, including an immediate autoSave write.
    auto held = store->file.lock();
    if (!held) return make_error("the store of '" + store->path.filename().string() + "' is unusable");
    return on_store(cmd.app, store, **held, command, key, *args);
}

}  // namespace

Plugin make_store_plugin() {
    Plugin plugin;
    plugin.name = "store";
    plugin.setup = [](const AppHandle& app, const AppContext&) -> Status {
        (void)resource_table(app);
        return Ok{};
    };
    plugin.invoke = [](PageCommand& cmd, std::string_view command) {
        auto reply = run(cmd, command);
        if (reply) {
            // Replies are compact JSON. Invalid UTF-8 in strings is replaced instead of making
            // dump throw.
            cmd.reply.resolve_json(reply->dump(-1, ' ', false, json::error_handler_t::replace));
        } else {
            cmd.reply.reject(reply.error().message);
        }
    };
    // The stores are collected first and flushed after for_each returns, so no file write runs
    // inside the table's iteration.
    plugin.on_exit = [](const AppHandle& app) {
        std::vector<std::shared_ptr<OpenStore>> stores;
        resource_table(app)->for_each<OpenStore>(
            [&](uint32_t, const std::shared_ptr<OpenStore>& store) { stores.push_back(store); });
        for (const auto& store : stores) flush_auto_save(*store);
    };
    return plugin;
}

Plugin make_resources_plugin() {
    Plugin plugin;
    plugin.name = "resources";
    plugin.setup = [](const AppHandle& app, const AppContext&) -> Status {
        (void)resource_table(app);
        return Ok{};
    };
    plugin.invoke = [](PageCommand& cmd, std::string_view command) {
        if (command != "close") {
            cmd.reply.reject("Command plugin:resources|" + std::string(command) + " not found");
            return;
        }
        const json* args = std::get_if<json>(&cmd.args);
        const auto maybe_rid = (args != nullptr && args->is_object() && args->contains("rid"))
                                   ? rid_from_json(args->at("rid"))
                                   : std::nullopt;
        if (!maybe_rid) {
            cmd.reply.reject("invalid arguments for plugin:resources|close: 'rid' must be a resource id");
            return;
        }
        const uint32_t rid = *maybe_rid;
        auto table = resource_table(cmd.app);
        // The flush comes before the close: after it, a pending timer finds the store gone and
        // writes nothing, so this is the change's last chance to reach the disk.
        if (auto store = table->get<OpenStore>(rid)) flush_auto_save(*store);
        // A rid the table does not know reaches this rejection after the flush found nothing to
        // write.
        if (!table->close(rid)) {
            cmd.reply.reject("resource id " + std::to_string(rid) + " is invalid");
            return;
        }
        cmd.reply.resolve_json("null");
    };
    return plugin;
}

}  // namespace corvane::shell
