// The settings store's file logic: path resolution in the data folder (links the user made followed), the autoSave option,
// reading (with corrupt content set aside, never deleted) and atomic indented writing.
#include "shell/plugins/store_file.h"

#include "shell/plugins/atomic_write.h"
#include "log/log.h"
#include "platform/regular_file.h"
#include "platform/rename_no_replace.h"
#include "util/json_depth.h"
#include "util/utf8.h"

namespace corvane::shell {

namespace fs = std::filesystem;

namespace {

Error outside(std::string_view requested) {
    return make_error("path '" + std::string(requested) + "' is outside the application's data folder");
}

// The first byte of `text` that is not part of well-formed UTF-8, or npos.
size_t first_bad_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t n = decode_utf8_sequence(text, i, cp);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

// The parser's reason for a syntax error, without the text it last read (the file's own bytes,
// which the byte position points at): "unexpected end of input; expected '}'".
std::string syntax_reason(const std::string& what) {
    const std::string_view marker = "syntax error while parsing ";
    std::string reason = what;
    if (const size_t at = what.find(marker); at != std::string::npos) {
        const size_t dash = what.find(" - ", at);
        reason = dash == std::string::npos ? what.substr(at + marker.size()) : what.substr(dash + 3);
    }
    if (const size_t read = reason.find("; last read: "); read != std::string::npos) {
        const size_t expected = reason.rfind("; expected ");
        reason = reason.substr(0, read) + (expected != std::string::npos && expected > read ? reason.substr(expected) : "");
    }
    return reason;
}

// The number the parser could not hold, from its message "number overflow parsing '1e400'",
// shortened when it is long.
std::string overflowing_number(const std::string& what) {
    const size_t open = what.find('\'');
    const size_t close = what.rfind('\'');
    if (open == std::string::npos || close <= open) return "";
    std::string number = what.substr(open + 1, close - open - 1);
    if (number.size() > 40) number = number.substr(0, 37) + "...";
    return number;
}

}  // namespace

Result<nlohmann::json> parse_store_text(std::string_view text) {
    if (text.empty()) return make_error("is empty");
    if (const size_t bad = first_bad_utf8(text); bad != std::string_view::npos) {
        return make_error("is not valid UTF-8 at byte " + std::to_string(bad + 1));
    }
    // Nesting is bounded before parsing: the entries are copied and written recursively later.
    if (!json_depth_within(text)) return make_error("is nested too deeply");
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return make_error("has a JSON syntax error at byte " + std::to_string(e.byte) + ": " + syntax_reason(e.what()));
    } catch (const nlohmann::json::out_of_range& e) {
        return make_error("holds a number out of range: " + overflowing_number(e.what()));
    } catch (const nlohmann::json::exception& e) {
        return make_error("cannot be parsed: " + std::string(e.what()));
    }
    if (!parsed.is_object()) return make_error("is not a JSON object");
    return parsed;
}

Result<fs::path> resolve_store_path(const fs::path& data_dir, std::string_view requested) {
    if (requested.empty()) return make_error("the store path is empty");
    if (requested.find('\0') != std::string_view::npos) return outside(requested);
    const fs::path rel(requested);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return outside(requested);
    for (const auto& part : rel) {
        if (part == "..") return outside(requested);
    }
    // A linked folder on the way must stay inside the folder, itself resolved the same way; the
    // file itself, when it is a link, is followed wherever the user pointed it.
    auto inside = platform::resolve_inside_folder(data_dir, rel);
    if (!inside) return inside.error();
    if (!*inside) return outside(requested);
    return **inside;
}

Result<AutoSave> parse_auto_save(const nlohmann::json* option) {
    if (option == nullptr || option->is_null()) return AutoSave{kDefaultAutoSaveDelay};
    if (option->is_boolean()) return option->get<bool>() ? AutoSave{kDefaultAutoSaveDelay} : AutoSave{};
    if (option->is_number_unsigned()) return AutoSave{std::chrono::milliseconds(option->get<uint64_t>())};
    if (option->is_number_integer() && option->get<int64_t>() >= 0) {
        return AutoSave{std::chrono::milliseconds(option->get<int64_t>())};
    }
    return make_error("autoSave must be true, false or a whole number of milliseconds, not " + option->dump());
}

Result<LoadedEntries> read_store_file(const fs::path& path, const nlohmann::json& defaults, int64_t now_unix) {
    const std::string file_name = path.filename().string();
    // Opened without blocking: a FIFO or device in the file's place is refused, never waited on.
    auto read = platform::read_regular_file(path);
    if (!read) return read.error();
    if (!*read) return LoadedEntries{defaults, std::nullopt};
    const std::string& text = **read;

    auto parsed = parse_store_text(text);
    if (parsed) return LoadedEntries{std::move(*parsed), std::nullopt};
    const std::string fault = escape_control_characters(parsed.error().message);
    const std::string shown_name = escape_control_characters(file_name);

    // Not ours to judge what the user or another program wrote here: keep it under a new name and
    // start afresh, so a damaged file never stops the widget and never gets overwritten.
    const std::string stem = file_name + ".corrupt-" + std::to_string(now_unix);
    for (int n = 0; n < 1000; ++n) {
        const fs::path aside = path.parent_path() / (n == 0 ? stem : stem + "-" + std::to_string(n));
        const auto moved = platform::rename_no_replace(path, aside);
        if (moved && *moved == platform::RenameOutcome::name_taken) continue;
        if (!moved) {
            return make_error("'" + file_name + "' " + fault + " and cannot be moved aside: " +
                              moved.error().message);
        }
        log_message("store: '" + shown_name + "' " + fault + " — moved aside to '" +
                    escape_control_characters(aside.filename().string()) + "', starting empty");
        return LoadedEntries{defaults, aside};
    }
    return make_error("'" + file_name + "' " + fault + " and cannot be moved aside: too many earlier copies");
}

std::string store_text(const nlohmann::json& entries) {
    return entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Status save_store(StoreFile& store) {
    const uint64_t changes = store.changes;
    auto written = write_file_atomically(store.path, store_text(store.entries));
    if (!written) return written.error();
    store.saved = changes;
    return Ok{};
}

void store_set(StoreFile& store, const std::string& key, nlohmann::json value) {
    auto it = store.entries.find(key);
    if (it != store.entries.end() && *it == value) return;
    store.entries[key] = std::move(value);
    ++store.changes;
}

bool store_delete(StoreFile& store, const std::string& key) {
    if (store.entries.erase(key) == 0) return false;
    ++store.changes;
    return true;
}

void store_clear(StoreFile& store) {
    if (store.entries.empty()) return;
    store.entries = nlohmann::json::object();
    ++store.changes;
}

void store_reset(StoreFile& store) {
    if (store.entries == store.defaults) return;
    store.entries = store.defaults;
    ++store.changes;
}

}  // namespace corvane::shell
