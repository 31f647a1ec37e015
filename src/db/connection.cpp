// open_db, the connection's ownership and close, and the following of its path.
#include "db/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <utility>

#include "db/damaged_file.h"
#include "db/statement.h"
#include "log/log.h"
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

// The UTF-8 text of a path that open_db has already checked.
std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

DbConnection::DbConnection(DbConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      file_(std::move(other.file_)),
      identity_(std::exchange(other.identity_, std::nullopt)) {}

DbConnection& DbConnection::operator=(DbConnection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        file_ = std::move(other.file_);
        identity_ = std::exchange(other.identity_, std::nullopt);
    }
    return *this;
}

DbConnection::~DbConnection() { close(); }

FileAtPath DbConnection::file_at_path() const {
    if (!file_ || !identity_) return FileAtPath::same;
    const auto now = platform::file_identity(file_->path);
    if (!now) return FileAtPath::same;
    if (!*now) return FileAtPath::removed;
    return **now == *identity_ ? FileAtPath::same : FileAtPath::replaced;
}

void DbConnection::close() {
    if (handle_ == nullptr) return;
    bool moved = false;
    if (file_ && identity_) {
        // A file that cannot even be looked at any more counts as moved: keeping the two files
        // costs nothing, deleting another database's would lose its rows.
        const auto now = platform::file_identity(file_->opened);
        moved = !now || !*now || **now != *identity_;
    }
    close_handle(moved);
}

void DbConnection::close_keeping_files() { close_handle(true); }

void DbConnection::close_handle(bool keep_files) {
    if (handle_ == nullptr) return;
    if (keep_files) {
        // Fails only for a connection without a file (SQLITE_NOTFOUND), which has no WAL to keep.
        int keep = 1;
        (void)sqlite3_file_control(handle_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    }
    // close_v2 never fails for a valid handle; statements still open would only delay the close.
    sqlite3_close_v2(std::exchange(handle_, nullptr));
}

Result<DbConnection> DbConnection::open_file(const DbFile& file, std::optional<platform::FileIdentity>& identity) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(utf8_of(file.opened).c_str(), &raw, kOpenFlags, nullptr);
    // Owned from here on, also when the open failed: SQLite hands out a handle that must be closed.
    DbConnection conn(raw);
    if (rc != SQLITE_OK) {
        Error e;
        e.code = rc;
        e.message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        if ((rc & 0xff) == SQLITE_CANTOPEN) e.message += ": " + utf8_of(file.path);
        return e;
    }
    // SQLite has the file open (created when it was missing): this is the file the connection keeps.
    if (auto found = platform::file_identity(file.opened); found && *found) identity = **found;
    conn.file_ = file;
    conn.identity_ = identity;

    using Millis = std::chrono::milliseconds::rep;
    const auto timeout_ms = static_cast<int>(std::clamp<Millis>(file.busy_timeout.count(), 0, INT_MAX));
    Status done = sqlite3_busy_timeout(raw, timeout_ms) == SQLITE_OK ? Status(Ok{}) : Status(last_db_error(raw));
    if (done) done = run_batch(raw, kWalPragma);
    if (done) done = run_batch(raw, kPhaseSchema);
    if (done) return conn;
    // A damaged file is set aside with its "-wal" and "-shm" as they are.
    if (is_damaged_database(done.error())) conn.close_keeping_files();
    return done.error();
}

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

    const DbFile file{path, std::filesystem::path(std::u8string(open_path.begin(), open_path.end())), busy_timeout};
    std::optional<platform::FileIdentity> found;
    Result<DbConnection> opened = [&file, &found] {
        auto one_at_a_time = lock_database_files();
        return DbConnection::open_file(file, found);
    }();
    if (opened || !is_damaged_database(opened.error())) return opened;
    return set_aside_and_open(file.opened, found, opened.error(), [&file] {
        std::optional<platform::FileIdentity> fresh;
        return DbConnection::open_file(file, fresh);
    });
}

Status follow_path(DbConnection& db) {
    if (!db.file()) return Ok{};
    if (db.is_open()) {
        const FileAtPath where = db.file_at_path();
        if (where == FileAtPath::same) return Ok{};
        log_message("database: '" + escape_control_characters(utf8_of(db.file()->path.filename())) +
                    (where == FileAtPath::removed ? "' was removed \u2014 opening it again"
                                                  : "' was replaced \u2014 opening the file now in its place"));
    }
    // Closed before the path is opened again, so that the two connections never overlap.
    const DbFile file = *db.file();
    db.close();
    Result<DbConnection> again = open_db(file.path, file.busy_timeout);
    if (!again) return again.error();
    db = std::move(again).value();
    return Ok{};
}

Status replace_damaged(DbConnection& db, const Error& damage) {
    if (!db.file_) return damage;  // opened elsewhere: not the program's file to set aside
    const DbFile file = *db.file_;
    const std::optional<platform::FileIdentity> found = db.identity_;
    // Closed first: Windows renames no file that a handle of SQLite's holds open.
    db.close_keeping_files();
    Result<DbConnection> fresh = set_aside_and_open(file.opened, found, damage, [&file] {
        std::optional<platform::FileIdentity> identity;
        return DbConnection::open_file(file, identity);
    });
    if (!fresh) return fresh.error();
    db = std::move(fresh).value();
    return Ok{};
}

}  // namespace corvane
