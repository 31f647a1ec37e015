// Opening the phase database where Linux decides: the database path in the XDG data folder, a path
// whose bytes are not UTF-8, and files that the user may only read.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "db/db_path.h"
#include "db/phase_log.h"
#include "db_test_support.h"
#include "platform/data_dir.h"

namespace corvane {
namespace {

using testing::TempDir;
using testing::open_and_log;

// Sets (or with nullptr unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        had_ = old != nullptr;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The file of every connection: "corvane.db" in the data folder that the XDG rule gives (an absolute
// XDG_DATA_HOME, else $HOME/.local/share; "unknown path" without either).
TEST(DatabasePath, IsCorvaneDbInTheDataFolderOfTheXdgRule) {
    TempDir dir;
    const auto base = dir.path / "data" / "deeper";
    {
        ScopedEnv data_home("XDG_DATA_HOME", base.c_str());
        const Result<std::filesystem::path> folder = platform::app_data_dir("com.corvane.app");
        ASSERT_TRUE(folder.ok());
        EXPECT_EQ(database_path(*folder), base / "com.corvane.app" / "corvane.db");
        EXPECT_FALSE(std::filesystem::exists(base));  // found, not created
    }
    {
        ScopedEnv relative_data_home("XDG_DATA_HOME", "relative/dir");
        ScopedEnv home("HOME", dir.path.c_str());
        const Result<std::filesystem::path> folder = platform::app_data_dir("com.corvane.app");
        ASSERT_TRUE(folder.ok());
        EXPECT_EQ(database_path(*folder), dir.path / ".local" / "share" / "com.corvane.app" / "corvane.db");
    }
    ScopedEnv relative_data_home("XDG_DATA_HOME", "relative/dir");
    ScopedEnv no_home("HOME", nullptr);
    const Result<std::filesystem::path> unknown = platform::app_data_dir("com.corvane.app");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "unknown path");
}

TEST(OpenDb, APathThatIsNotUtf8FailsBeforeSqlite) {
    TempDir dir;
    const auto path = dir.path / "corv\xff\xfe.db";
    Result<DbConnection> db = open_db(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().code, 0);
    EXPECT_EQ(db.error().message, "invalid path: not valid UTF-8");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The database file as the user's folder may hold it. What is not a regular file is refused before
// SQLite waits on it or reads it (SIGALRM ends the test should an open ever block); the user's link
// (or chain of links) to an existing database is followed wherever it leads, the row lands in the
// target and SQLite's journal files lie beside it; a link to nothing is refused with its target
// neither read nor created.
TEST(OpenDb, ARegularFileWhereverTheUsersLinkLeadsOrNothingElse) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& outside)> make;
        const char* report;        // open_and_log's report
        const char* row_file;      // the file that holds the row afterwards, relative to the test's folder
    };
    const auto make_db = [](const fs::path& path) {
        auto made = open_db(path);
        ASSERT_TRUE(made.ok()) << made.error().message;
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(mkfifo((f / "corvane.db").c_str(), 0600), 0); },
         "0|'corvane.db' is a FIFO, not a regular file", nullptr},
        {"folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f / "corvane.db"); },
         "0|'corvane.db' is a folder, not a regular file", nullptr},
        {"link to a fifo in the folder",
         [](const fs::path& f, const fs::path&) {
             ASSERT_EQ(mkfifo((f / "pipe").c_str(), 0600), 0);
             fs::create_symlink("pipe", f / "corvane.db");
         },
         "0|'pipe' is a FIFO, not a regular file", nullptr},
        {"link out to a folder",
         [](const fs::path& f, const fs::path& out) { fs::create_symlink(out, f / "corvane.db"); },
         "0|'outside' is a folder, not a regular file", nullptr},
        {"link out to a database",
         [&](const fs::path& f, const fs::path& out) {
             make_db(out / "elsewhere.db");
             fs::create_symlink(out / "elsewhere.db", f / "corvane.db");
         },
         "opened|written", "outside/elsewhere.db"},
        {"relative chain of links out to a database",
         [&](const fs::path& f, const fs::path& out) {
             make_db(out / "elsewhere.db");
             fs::create_symlink("elsewhere.db", out / "current.db");
             fs::create_symlink("../outside/current.db", f / "corvane.db");
         },
         "opened|written", "outside/elsewhere.db"},
        {"link out to nothing",
         [](const fs::path& f, const fs::path& out) { fs::create_symlink(out / "new.db", f / "corvane.db"); },
         "0|'corvane.db' is a link to a missing file", nullptr},
        {"link to a database in the folder",
         [&](const fs::path& f, const fs::path&) {
             fs::create_directory(f / "kept");
             make_db(f / "kept" / "real.db");
             fs::create_symlink("kept/real.db", f / "corvane.db");
         },
         "opened|written", "data/kept/real.db"},
        {"link to nothing in the folder",
         [](const fs::path& f, const fs::path&) { fs::create_symlink("fresh.db", f / "corvane.db"); },
         "0|'corvane.db' is a link to a missing file", nullptr},
    };
    alarm(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir.path / "data";
        const auto outside = dir.path / "outside";
        fs::create_directory(folder);
        fs::create_directory(outside);
        c.make(folder, outside);
        const bool was_link = fs::is_symlink(folder / "corvane.db");
        EXPECT_EQ(open_and_log(folder / "corvane.db"), c.report);
        EXPECT_EQ(fs::is_symlink(folder / "corvane.db"), was_link);
        if (c.row_file != nullptr) {
            const fs::path target = dir.path / c.row_file;
            Result<DbConnection> direct = open_db(target);
            ASSERT_TRUE(direct.ok()) << direct.error().message;
            EXPECT_EQ(testing::query_int(*direct, "SELECT COUNT(*) FROM phases"), 1);
            // While a connection through the link is open, its journal files lie beside the
            // database, not beside the link.
            Result<DbConnection> via_link = open_db(folder / "corvane.db");
            ASSERT_TRUE(via_link.ok()) << via_link.error().message;
            EXPECT_TRUE(fs::exists(target.string() + "-wal"));
            EXPECT_TRUE(fs::exists(target.string() + "-shm"));
            EXPECT_FALSE(fs::exists(folder / "corvane.db-wal"));
            EXPECT_FALSE(fs::exists(folder / "corvane.db-shm"));
        }
        EXPECT_FALSE(fs::exists(outside / "new.db"));
        EXPECT_FALSE(fs::exists(folder / "fresh.db"));
    }
    alarm(0);
}

// What open_and_log reports in a child process that has no power to write anything but what the
// modes allow: run as an unprivileged user when the tests run as root (as in CI), else as the user
// itself.
std::string open_and_log_unprivileged(const std::filesystem::path& path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == -1) return "fork failed";
    if (child == 0) {
        close(pipe_fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const std::string report = open_and_log(path);
        const ssize_t written = write(pipe_fds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    close(pipe_fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed";
    }
    return report;
}

// SQLite opens a file it may only read in read-only mode: the connection still serves the statistics
// query and each write then fails with SQLite's text. Where SQLite cannot even set up the WAL files
// beside it, the open itself fails.
TEST(OpenDb, AReadOnlyDatabaseGivesSqlitesTextAtOpenOrAtTheWrite) {
    using std::filesystem::perms;
    struct Case {
        const char* name;
        perms folder;
        perms file;
        const char* report;
    };
    const perms read_all = perms::owner_read | perms::group_read | perms::others_read;
    const perms enter_all = perms::owner_exec | perms::group_exec | perms::others_exec;
    const Case cases[] = {
        {"read-only file in a writable folder", perms::all, read_all,
         "opened|failed to log phase: attempt to write a readonly database"},
        {"writable file in a read-only folder", perms::owner_all | read_all | enter_all, perms::all,
         "1544|attempt to write a readonly database"},  // SQLITE_READONLY_DIRECTORY
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir.path / "data";
        std::filesystem::create_directory(folder);
        const auto path = folder / "corvane.db";
        {
            Result<DbConnection> made = open_db(path);
            ASSERT_TRUE(made.ok()) << made.error().message;
            ASSERT_TRUE(log_phase(*made, "active", 1, 2));
        }
        std::filesystem::permissions(dir.path, perms::owner_all | read_all | enter_all);
        std::filesystem::permissions(path, c.file);
        std::filesystem::permissions(folder, c.folder);
        EXPECT_EQ(open_and_log_unprivileged(path), c.report);
        std::filesystem::permissions(folder, perms::all);  // so that the folder can be removed
    }
}

}  // namespace
}  // namespace corvane
