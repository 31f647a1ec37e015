// The settings store's record and its logic, apart from the page-command glue: one StoreFile per
// opened file (its resolved path, its entries, its save policy), where a page's path may point
// (inside the application's data folder, or where the user's own link there leads), how a file is
// read (missing: empty; not a JSON object: set aside and empty) and how it is written (indented
// JSON, atomically).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace corvane::shell {

// When a change is written to disk without an explicit save: never (nullopt), at once (0 ms), or
// once no further change came for the given time.
using AutoSave = std::optional<std::chrono::milliseconds>;

// The delay that autoSave: true stands for.
inline constexpr std::chrono::milliseconds kDefaultAutoSaveDelay{100};

struct StoreFile {
    std::filesystem::path path;                           // resolved: the file itself, not a link
    std::string name;                                     // as the page gave it, for messages
    nlohmann::json entries = nlohmann::json::object();    // always an object
    nlohmann::json defaults = nlohmann::json::object();   // what "reset" restores; always an object
    AutoSave auto_save = std::chrono::milliseconds{0};
    uint64_t changes = 0;  // counts changes to `entries`
    uint64_t saved = 0;    // value of `changes` at the last successful save or load
};

// Resolves `requested` (as a page passed it) inside `data_dir`. Refused: an empty path, an
// absolute path, a ".." component, and a folder on the way that leads out of the folder through a
// symbolic link; the error says "path '{requested}' is outside the application's data folder" (or
// names the empty path). The file itself may be the user's link to a file anywhere: the store
// reads and writes the file the link (or chain of links) ends at, and the link stays; a link to
// nothing is refused, "'{requested}' is a link to a missing file".
Result<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir,
                                                 std::string_view requested);

// Reads the "autoSave" load option: absent or true -> kDefaultAutoSaveDelay, false -> never, a
// whole number of milliseconds >= 0 -> that delay. Anything else is an error.
Result<AutoSave> parse_auto_save(const nlohmann::json* option);

// What a read of the file found.
struct LoadedEntries {
    nlohmann::json entries;                            // a JSON object
    std::optional<std::filesystem::path> set_aside;    // where an unreadable content was moved
};

// The entries of a store file's text: a JSON object, or the reason it is not one, worded to follow
// the file's name: "is empty", "is not valid UTF-8 at byte {n}", "is nested too deeply" (deeper than
// MAX_JSON_DEPTH, util/json_depth.h), "has a JSON syntax error at byte {n}: {parser's reason}",
// "holds a number out of range: {number}" (beyond a double), or "is not a JSON object" (valid JSON
// of another type). Byte numbers count from 1.
Result<nlohmann::json> parse_store_text(std::string_view text);

// Reads the store file at `path`. A missing file gives `defaults`. A file whose content
// parse_store_text does not take is renamed to "{name}.corrupt-{now_unix}" (a "-{n}" suffix added
// when that name is taken), one log line gives the reason, and `defaults` are returned: the content
// is kept, the program goes on. A file that cannot be read at all (permissions) or is not a regular
// file (a folder, a FIFO, a device in its place; opened without blocking, never waited on) is an
// error and is left alone.
Result<LoadedEntries> read_store_file(const std::filesystem::path& path, const nlohmann::json& defaults,
                                      int64_t now_unix);

// The file text for `entries`: JSON indented by two spaces, with a final line feed.
std::string store_text(const nlohmann::json& entries);

// Writes the store's entries atomically and marks them saved. On failure nothing on disk changed
// and the store still counts as unsaved.
Status save_store(StoreFile& store);

// True when the store has changes that are not on disk.
inline bool store_unsaved(const StoreFile& store) { return store.changes != store.saved; }

// Changes of the entries; each counts as one change when it changed anything.
void store_set(StoreFile& store, const std::string& key, nlohmann::json value);
bool store_delete(StoreFile& store, const std::string& key);  // true when the key existed
void store_clear(StoreFile& store);
void store_reset(StoreFile& store);  // back to the load defaults

}  // namespace corvane::shell
