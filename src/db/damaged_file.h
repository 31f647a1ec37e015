// A database file that SQLite finds damaged is set aside, never deleted, and a fresh one takes its
// place: the file moves, together with its "-wal" and "-shm", to "{name}.corrupt-{unix time}"
// (with "-{n}" added when that name is taken; the companions become "{aside}-wal" and
// "{aside}-shm", so the copy stays openable as it was). Only damage counts: a lock, a full disk, an
// I/O error or missing permission says nothing about the file's content, and a file whose table
// `phases` has another shape may be a newer version's; those stay where they are.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>

#include "db/connection.h"
#include "platform/file_identity.h"
#include "util/result.h"

namespace corvane {

// True when SQLite said the file is damaged: "file is not a database" or "database disk image is
// malformed" (primary codes SQLITE_NOTADB and SQLITE_CORRUPT, with any extended code).
bool is_damaged_database(const Error& error);

// Opening a database file and setting one aside happen one at a time in the process: a connection
// opened while a damaged file and its "-wal" and "-shm" are being moved would create new files under
// the very names being moved. open_db holds this while SQLite opens and sets up a file. (A plain
// mutex: the reader-writer lock of the Windows build's thread library lets two writers in at once.)
std::unique_lock<std::mutex> lock_database_files();

// Sets aside the database `file`, found damaged as `damage` while it was the file `found`, and
// returns open_fresh(), which opens (creates) the file at that path. Connections of several threads
// may find one damage at once, so the check, the move and open_fresh run under the process's one
// lock of lock_database_files: only a file that is still `found` is moved (when another connection
// has already replaced it, open_fresh opens that one), and nothing is moved when `found` is unknown.
// The move is logged: "database: '{name}' is damaged ({damage}) — moved aside to '{aside}', starting
// a fresh one". When the file cannot be moved (Windows refuses while another connection holds it
// open), that is logged and the result is `damage`: the file stays in place, unchanged.
Result<DbConnection> set_aside_and_open(const std::filesystem::path& file,
                                        const std::optional<platform::FileIdentity>& found, const Error& damage,
                                        const std::function<Result<DbConnection>()>& open_fresh);

}  // namespace corvane
