// Connections to the phase database "corvane.db" and how one is opened: the file is created when
// missing, journalled in WAL mode, and holds table `phases` with its index `idx_phases_started`.
// Each owner (ticker, set-up hook, exit flush) opens its own connection and uses it from one thread
// at a time: connections are opened without SQLite's own mutex. A connection remembers the path it
// was opened by and which file that was, so that a file removed or replaced while the program runs
// is noticed before the connection is used again (follow_path) and a damaged one is set aside for
// a fresh file (damaged_file.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/file_identity.h"
#include "util/result.h"

struct sqlite3;

namespace corvane {

// The schema batch: nine lines, 542 bytes. SQLite keeps the text of each CREATE statement in the
// file's own schema table, so these exact lines end up in every database file the program creates.
inline constexpr std::string_view kPhaseSchema =
    "CREATE TABLE IF NOT EXISTS phases (\n"
    "                id       INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                phase    TEXT    NOT NULL,  -- 'active' | 'overtime' | 'break'\n"
    "                started  INTEGER NOT NULL,  -- unix seconds\n"
    "                ended    INTEGER NOT NULL,  -- unix seconds\n"
    "                duration INTEGER NOT NULL   -- seconds (ended - started)\n"
    "            );\n"
    "            -- Speeds up the `started >= ?` stats window and the retention prune.\n"
    "            CREATE INDEX IF NOT EXISTS idx_phases_started ON phases(started);";
static_assert(kPhaseSchema.size() == 542);

// How long a statement of the program's connections retries a file locked by another connection
// before it fails.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

// What a connection was opened from: the path asked for and the file SQLite opened there (the same
// path, or the file a symbolic link in its place leads to), with the busy time-out it was given.
struct DbFile {
    std::filesystem::path path;
    std::filesystem::path opened;
    std::chrono::milliseconds busy_timeout = kBusyTimeout;
};

// Where the file of a connection stands against the path it was opened by.
enum class FileAtPath { same, removed, replaced };

// An open SQLite connection. Move-only; closes the connection when destroyed.
class DbConnection {
public:
    DbConnection() = default;
    // A connection opened elsewhere (tests, tools): it follows no path and closes plainly.
    explicit DbConnection(sqlite3* handle) : handle_(handle) {}
    DbConnection(DbConnection&& other) noexcept;
    DbConnection& operator=(DbConnection&& other) noexcept;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    ~DbConnection();

    bool is_open() const { return handle_ != nullptr; }
    sqlite3* handle() const { return handle_; }

    // What open_db opened; nothing for a connection opened elsewhere. Kept after close().
    const std::optional<DbFile>& file() const { return file_; }

    // Whether the path (followed through a link) still names the file that this connection has
    // open, by the platform's file identity recorded at the open. `same` also when that cannot be
    // told (no identity recorded, or the path cannot be looked at): the connection is then used as
    // it is and SQLite reports what is wrong.
    FileAtPath file_at_path() const;

    // Closes the connection; its DbFile stays, so that follow_path can open the path again.
    // SQLite deletes "{file}-wal" and "{file}-shm" BY NAME when the last connection to a file
    // closes: when the file this connection has open is no longer the one at the path SQLite
    // opened (removed, renamed away, replaced), those names may belong to the database now there,
    // in use by another connection, and they are kept (SQLITE_FCNTL_PERSIST_WAL). A normal close
    // folds the WAL into the file and removes both.
    void close();

    // close(), keeping the "-wal" and "-shm" files whatever stands at the path: for a damaged file
    // that is about to be set aside together with them.
    void close_keeping_files();

private:
    friend Result<DbConnection> open_db(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout);
    friend Status replace_damaged(DbConnection& db, const Error& damage);

    // The steps of open_db after the link in the path (if any) is resolved: SQLite's open of
    // `file.opened`, the busy time-out, the journal mode and the schema batch. `identity` receives
    // the identity of the opened file as soon as SQLite has it open, also when a later step fails.
    static Result<DbConnection> open_file(const DbFile& file, std::optional<platform::FileIdentity>& identity);

    void close_handle(bool keep_files);

    sqlite3* handle_ = nullptr;
    std::optional<DbFile> file_;
    std::optional<platform::FileIdentity> identity_;  // of file_->opened, read when it was opened
};

// Opens (creating when missing) the database at `path`: read-write with extended result codes, a
// busy time-out of `busy_timeout` (the program always uses kBusyTimeout; tests of the time-out pass
// a shorter one), journal mode WAL where the file system allows it (a refusal leaves the mode as
// it was, without an error), then the schema batch, which changes nothing in a file that already
// has the table and index. Any failure closes what was opened and returns the
// failing step's error; when SQLite cannot open the file the text is "{message}: {path}". A path
// that is not valid UTF-8 fails before SQLite is asked, and so does a file that is not a regular
// one (a FIFO, a folder: "'corvane.db' is a FIFO, not a regular file") and a symbolic link to
// nothing or to such a file. A link (or a chain of them) to a regular file is the user's own choice
// and is followed wherever it leads: SQLite opens its target (and keeps the "-wal" and "-shm" files
// beside the target). A file that SQLite finds
// damaged (not a database, or malformed) is set aside and a fresh one is created in its place
// (damaged_file.h); any other failure (a lock, a full disk, no permission, a table `phases` of
// another shape) leaves the file as it is.
Result<DbConnection> open_db(const std::filesystem::path& path,
                             std::chrono::milliseconds busy_timeout = kBusyTimeout);

// Before a connection is used: when the file at its path is no longer the one it has open (removed,
// or replaced by another file), logs "database: '{name}' was removed — opening it again" (or "was
// replaced — opening the file now in its place"), closes it and opens the path again; a connection
// that an earlier failure left closed is opened again without a line. A failure to open is the
// result (the connection then stays closed, and the next call tries again). Nothing happens to a
// connection whose file is still at its path, nor to one opened elsewhere.
Status follow_path(DbConnection& db);

// For a write that found the file of `db` damaged (`damage`): closes `db` keeping its "-wal" and
// "-shm", sets the file aside with them and opens a fresh one into `db` (damaged_file.h). On
// failure `db` stays closed and the result is the error to report: `damage` when the file could not
// be set aside, else the fresh file's open error.
Status replace_damaged(DbConnection& db, const Error& damage);

}  // namespace corvane
