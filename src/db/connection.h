// Connections to the phase database "corvane.db" and how one is opened: the file is created when
// missing, journalled in WAL mode, and holds table `phases` with its index `idx_phases_started`.
// Each owner (ticker, set-up hook, exit flush) opens its own connection and uses it from one thread
// at a time: connections are opened without SQLite's own mutex.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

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

// An open SQLite connection. Move-only; closes the connection when destroyed.
class DbConnection {
public:
    DbConnection() = default;
    explicit DbConnection(sqlite3* handle) : handle_(handle) {}
    DbConnection(DbConnection&& other) noexcept;
    DbConnection& operator=(DbConnection&& other) noexcept;
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    ~DbConnection();

    bool is_open() const { return handle_ != nullptr; }
    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_ = nullptr;
};

// Opens (creating when missing) the database at `path`: read-write with extended result codes, a
// busy time-out of `busy_timeout` (the program always uses kBusyTimeout; tests of the time-out pass
// a shorter one), journal mode WAL where the file system allows it (a refusal leaves the mode as
// it was, without an error), then the schema batch, which changes nothing in a file that already
// has the table and index. Any failure closes what was opened and returns the
// failing step's error; when SQLite cannot open the file the text is "{message}: {path}". A path
// that is not valid UTF-8 fails before SQLite is asked, and so does a file that is not a regular
// one (a FIFO, a folder: "'corvane.db' is a FIFO, not a regular file") and a symbolic link that
// leads out of the folder holding it. A link to a file inside that folder is followed: SQLite opens
// its target (and keeps the "-wal" and "-shm" files beside the target).
Result<DbConnection> open_db(const std::filesystem::path& path,
                             std::chrono::milliseconds busy_timeout = kBusyTimeout);

}  // namespace corvane
