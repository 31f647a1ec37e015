// The setting aside of a damaged database file, and the process's one lock for opening and moving
// database files.
#include "db/damaged_file.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

#include "log/log.h"
#include "platform/clock.h"
#include "platform/rename_no_replace.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// How many "-{n}" suffixes are tried after the plain name; earlier copies of the same second.
constexpr int kMaxAsideNames = 1000;

std::mutex& database_files_lock() {
    static std::mutex lock;
    return lock;
}

// A file's name for a log line: in quotes, as UTF-8, escaped.
std::string shown(const fs::path& p) {
    const std::u8string name = p.filename().u8string();
    return "'" + escape_control_characters(std::string(name.begin(), name.end())) + "'";
}

// Moves `file` to the first free name "{name}.corrupt-{now}[-{n}]" and returns that name.
Result<fs::path> move_to_free_name(const fs::path& file) {
    const std::string stem = ".corrupt-" + std::to_string(platform::system_time_now().unix_secs);
    for (int n = 0; n < kMaxAsideNames; ++n) {
        fs::path aside = file;
        aside += n == 0 ? stem : stem + "-" + std::to_string(n);
        auto moved = platform::rename_no_replace(file, aside);
        if (!moved) return moved.error();
        if (*moved == platform::RenameOutcome::renamed) return aside;
    }
    return make_error("too many earlier copies");
}

// Moves "{file}{suffix}", when there is one, to "{aside}{suffix}"; a failure is logged, since the
// fresh file must not take over the damaged one's write-ahead log.
void move_companion(const fs::path& file, const fs::path& aside, const char* suffix) {
    fs::path from = file;
    from += suffix;
    fs::path to = aside;
    to += suffix;
    auto there = platform::file_identity(from);
    if (there && !*there) return;
    auto moved = platform::rename_no_replace(from, to);
    if (moved && *moved == platform::RenameOutcome::renamed) return;
    log_message("database: cannot move " + shown(from) + " aside: " +
                (moved ? std::string("the name ") + shown(to) + " is taken" : moved.error().message));
}

}  // namespace

std::unique_lock<std::mutex> lock_database_files() { return std::unique_lock<std::mutex>(database_files_lock()); }

bool is_damaged_database(const Error& error) {
    const int primary = error.code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Result<DbConnection> set_aside_and_open(const fs::path& file, const std::optional<platform::FileIdentity>& found,
                                        const Error& damage, const std::function<Result<DbConnection>()>& open_fresh) {
    const std::unique_lock<std::mutex> held = lock_database_files();
    if (!found) return damage;
    auto now = platform::file_identity(file);
    if (!now) return damage;
    // Gone or another file: a connection of another thread got here first.
    if (!*now || **now != *found) return open_fresh();

    const std::string head = "database: " + shown(file) + " is damaged (" + damage.message + ") \u2014 ";
    Result<fs::path> aside = move_to_free_name(file);
    if (!aside) {
        log_message(head + "cannot move it aside: " + aside.error().message);
        return damage;
    }
    log_message(head + "moved aside to " + shown(*aside) + ", starting a fresh one");
    move_companion(file, *aside, "-wal");
    move_companion(file, *aside, "-shm");
    return open_fresh();
}

}  // namespace corvane
