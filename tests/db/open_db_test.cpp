// Opening the phase database: what a first open creates in the file, that reopening changes nothing,
// the database path in the data folder, and the errors of files that cannot serve as the database.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "db/db_path.h"
#include "db/phase_log.h"
#include "db_test_support.h"
#include "platform/data_dir.h"

namespace corvane {
namespace {

using testing::DbFixture;
using testing::TempDir;
using testing::query_int;
using testing::query_texts;

// The texts SQLite keeps for the two CREATE statements: from the object's name to the end of the
// statement, the table's column lines and comments as they were written.
const char* const kStoredTableSql =
    "CREATE TABLE phases (\n"
    "                id       INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                phase    TEXT    NOT NULL,  -- 'active' | 'overtime' | 'break'\n"
    "                started  INTEGER NOT NULL,  -- unix seconds\n"
    "                ended    INTEGER NOT NULL,  -- unix seconds\n"
    "                duration INTEGER NOT NULL   -- seconds (ended - started)\n"
    "            )";
const char* const kStoredIndexSql = "CREATE INDEX idx_phases_started ON phases(started)";

std::vector<std::string> schema_rows(const DbConnection& db) {
    return query_texts(db, "SELECT type || '|' || name || '|' || tbl_name || '|' || coalesce(sql, '') "
                           "FROM sqlite_master ORDER BY name");
}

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

void write_file(const std::filesystem::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

TEST_F(DbFixture, FirstOpenCreatesTableIndexAndSequenceInWalMode) {
    EXPECT_EQ(kPhaseSchema.size(), 542u);
    EXPECT_EQ(schema_rows(db), (std::vector<std::string>{
                                   std::string("index|idx_phases_started|phases|") + kStoredIndexSql,
                                   std::string("table|phases|phases|") + kStoredTableSql,
                                   "table|sqlite_sequence|sqlite_sequence|CREATE TABLE sqlite_sequence(name,seq)",
                               }));
    EXPECT_EQ(query_texts(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_TRUE(std::filesystem::exists(db_path.string() + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(db_path.string() + "-shm"));
    EXPECT_EQ(sqlite3_busy_timeout(db.handle(), 0), SQLITE_OK);  // the handle is live and usable
}

TEST_F(DbFixture, ReopeningAnExistingFileChangesNothing) {
    ASSERT_TRUE(log_phase(db, "active", 1000, 1600));
    const int64_t schema_version = query_int(db, "PRAGMA schema_version");
    const std::vector<std::string> schema = schema_rows(db);
    db = DbConnection{};  // closes: the last connection folds the WAL into the file

    DbConnection again = open_again();
    EXPECT_EQ(query_int(again, "PRAGMA schema_version"), schema_version);
    EXPECT_EQ(schema_rows(again), schema);
    EXPECT_EQ(query_texts(again, "SELECT phase || ',' || started || ',' || ended || ',' || duration FROM phases"),
              std::vector<std::string>{"active,1000,1600,600"});
    EXPECT_EQ(query_int(again, "SELECT seq FROM sqlite_sequence WHERE name = 'phases'"), 1);
}

TEST(OpenDb, AnExistingTableOfAnotherShapeIsUsedAsItIs) {
    TempDir dir;
    const auto path = dir.path / "corvane.db";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        DbConnection foreign(raw);
        testing::exec_sql(foreign, "CREATE TABLE phases (phase TEXT, started INT, ended INT, duration INT, note TEXT)");
    }
    Result<DbConnection> db = open_db(path);
    ASSERT_TRUE(db.ok()) << db.error().message;
    EXPECT_EQ(query_texts(*db, "SELECT sql FROM sqlite_master WHERE name = 'phases'"),
              std::vector<std::string>{
                  "CREATE TABLE phases (phase TEXT, started INT, ended INT, duration INT, note TEXT)"});
    EXPECT_EQ(query_int(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_phases_started'"), 1);
}

TEST(DbConnectionOwnership, ClosingTheLastConnectionRemovesTheWalFiles) {
    TempDir dir;
    const auto path = dir.path / "corvane.db";
    {
        Result<DbConnection> first = open_db(path);
        ASSERT_TRUE(first.ok()) << first.error().message;
        DbConnection moved = std::move(first).value();
        EXPECT_TRUE(moved.is_open());
        EXPECT_TRUE(std::filesystem::exists(path.string() + "-wal"));
    }
    // Only a real close of the one connection checkpoints and deletes the WAL file.
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(path));
}

struct OpenFailure {
    const char* name;
    // Prepares the folder and returns the path to open.
    std::filesystem::path (*setup)(const std::filesystem::path& dir);
    int primary_code;
    // The expected text; "{path}" stands for the path that was opened.
    const char* message;
};

std::string with_path(std::string text, const std::filesystem::path& path) {
    const size_t at = text.find("{path}");
    if (at != std::string::npos) text.replace(at, 6, path.string());
    return text;
}

TEST(OpenDb, FilesThatCannotServeGiveSqlitesTextAndNoConnection) {
    const OpenFailure cases[] = {
        {"missing folder", [](const std::filesystem::path& d) { return d / "no-such-folder" / "corvane.db"; },
         SQLITE_CANTOPEN, "unable to open database file: {path}"},
        {"a file where a folder of the path should be",
         [](const std::filesystem::path& d) {
             write_file(d / "plain-file", "a file where the data folder should be");
             std::error_code failed;  // as set-up tries and fails to create the data folder
             std::filesystem::create_directories(d / "plain-file" / "com.corvane.app", failed);
             return database_path(d / "plain-file" / "com.corvane.app");
         },
         SQLITE_CANTOPEN, "unable to open database file: {path}"},
        {"a folder in place of the file", [](const std::filesystem::path& d) { return d; }, SQLITE_CANTOPEN,
         "unable to open database file: {path}"},
        {"not a database",
         [](const std::filesystem::path& d) {
             write_file(d / "corvane.db", std::string(8192, 'x'));
             return d / "corvane.db";
         },
         SQLITE_NOTADB, "file is not a database"},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path path = c.setup(dir.path);
        Result<DbConnection> db = open_db(path);
        ASSERT_FALSE(db.ok());
        EXPECT_EQ(db.error().code & 0xff, c.primary_code);  // the extended code's primary part
        EXPECT_EQ(db.error().message, with_path(c.message, path));
    }
}

TEST(OpenDb, NotADatabaseLeavesTheFileUntouched) {
    TempDir dir;
    const std::string content(8192, 'x');
    write_file(dir.path / "corvane.db", content);
    EXPECT_FALSE(open_db(dir.path / "corvane.db").ok());
    std::ifstream in(dir.path / "corvane.db", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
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

// Opens `path` and, when that worked, logs one phase. Returns "{code}|{message}" of a failed open, or
// "opened" ("opened|written" when the row was written) followed by the log messages of the insert.
std::string open_and_log(const std::filesystem::path& path) {
    Result<DbConnection> db = open_db(path);
    if (!db) return std::to_string(db.error().code) + "|" + db.error().message;
    testing::LogCapture log;
    std::string report = log_phase(*db, "active", 3, 4) ? "opened|written" : "opened";
    for (const std::string& m : log.messages()) report += "|" + m;
    return report;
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
         "opened|failed to log phase: attempt to write a readonly database"},  // and no row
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

// The file of every connection: "corvane.db" in the data folder that the platform's XDG rule gives
// (an absolute XDG_DATA_HOME, else $HOME/.local/share; "unknown path" without either).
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

}  // namespace
}  // namespace corvane
