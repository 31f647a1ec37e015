// Opening the phase database: what a first open creates in the file, that reopening changes nothing,
// and the errors of files that cannot serve as the database (a damaged one is set aside instead:
// damaged_file_test.cpp). The same on every platform; the data
// folder and file permissions are tested per platform (open_db_linux_test.cpp and the Windows
// build's store test).
#include <gtest/gtest.h>

#include <sqlite3.h>


#include "db/db_path.h"
#include "db/phase_log.h"
#include "db_test_support.h"

namespace corvane {
namespace {

using testing::DbFixture;
using testing::TempDir;
using testing::write_file;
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
        ASSERT_EQ(sqlite3_open(path.string().c_str(), &raw), SQLITE_OK);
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
        {"a folder in place of the file",  // refused before SQLite is asked
         [](const std::filesystem::path& d) {
             std::filesystem::create_directory(d / "corvane.db");
             return d / "corvane.db";
         },
         0, "'corvane.db' is a folder, not a regular file"},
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

}  // namespace
}  // namespace corvane
