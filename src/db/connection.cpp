// open_db and the connection's ownership.
#include "db/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <utility>

#include "db/statement.h"
#include "platform/regular_file.h"
#include "util/utf8.h"

#if SQLITE_VERSION_NUMBER < 3037000
#error "SQLite 3.37 or newer is required (SQLITE_OPEN_EXRESCODE, sqlite3_changes64)"
#endif

namespace corvane {

namespace {

// Read-write, create, URI file names, no per-connection mutex (0x8046), and extended result codes.
// SQLITE_OPEN_NOFOLLOW refuses a symbolic link in the file's own place (open_db resolves one first).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                           SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
static_assert((kOpenFlags & ~(SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW)) == 0x8046);

// One statement, run as a batch; the row it returns (the mode now in force) is read past unchecked.
constexpr std::string_view kWalPragma = "PRAGMA journal_mode='WAL'";

}  // namespace

DbConnection::DbConnection(DbConnection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DbConnection& DbConnection::operator=(DbConnection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DbConnection::~DbConnection() { sqlite3_close_v2(handle_); }

Result<DbConnection> open_db(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout) {
    // On Windows this converts from UTF-16 and throws for a lone surrogate; on Linux it is the
    // path's bytes, checked below.
    std::string utf8;
    try {
        const std::u8string u8 = path.u8string();
        utf8.assign(u8.begin(), u8.end());
    } catch (const std::exception&) {
        return db_layer_error("invalid path: not valid UTF-8");
    }
    if (!is_valid_utf8(utf8)) return db_layer_error("invalid path: not valid UTF-8");

    // Looked at before SQLite opens it, which would wait forever on a FIFO: the user's link (or
    // chain of links) is followed to the file it ends at, wherever that is, and only a regular file
    // (or none, then created) is opened; a link to nothing is refused rather than used to create
    // what it names. The target is opened without following links, so that its journal files lie
    // beside it and a link put there in between is refused by SQLite.
    auto resolved = platform::resolve_inside_folder(path.parent_path(), path.filename());
    if (!resolved) return db_layer_error(resolved.error().message);
    if (!*resolved) return db_layer_error("'" + path.filename().string() + "' names no file in its folder");
    if (auto kind = platform::check_regular_file(**resolved); !kind) return db_layer_error(kind.error().message);
    std::string target;
    if (**resolved != path) {
        const std::u8string u8 = (*resolved)->u8string();
        target.assign(u8.begin(), u8.end());
    }
    const std::string& open_path = target.empty() ? utf8 : target;

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(open_path.c_str(), &raw, kOpenFlags, nullptr);
    // Owned from here on, also when the open failed: SQLite hands out a handle that must be closed.
    DbConnection conn(raw);
    if (rc != SQLITE_OK) {
        Error e;
        e.code = rc;
        e.message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        if ((rc & 0xff) == SQLITE_CANTOPEN) e.message += ": " + utf8;
        return e;
    }

    using Millis = std::chrono::milliseconds::rep;
    const auto timeout_ms = static_cast<int>(std::clamp<Millis>(busy_timeout.count(), 0, INT_MAX));
    if (sqlite3_busy_timeout(raw, timeout_ms) != SQLITE_OK) return last_db_error(raw);
    if (Status wal = run_batch(raw, kWalPragma); !wal) return wal.error();
    if (Status schema = run_batch(raw, kPhaseSchema); !schema) return schema.error();
    return conn;
}

}  // namespace corvane
