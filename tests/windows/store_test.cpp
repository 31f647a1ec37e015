// The statistics store where Windows decides, under Wine with SQLite built from Debian's sources:
// the database file in the roaming data folder, folder and file names beyond ASCII (SQLite takes
// UTF-8 and opens the file by its UTF-16 name), names that are not valid UTF-16, and a damaged file
// that another connection holds open, which Windows does not let anyone rename. The store's
// platform-free tests (schema, writes, retention, totals, SQLite's failure texts) run here from
// tests/db.
#include <gtest/gtest.h>

#include <windows.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>

#include "../db/db_test_support.h"
#include "db/db_path.h"
#include "db/phase_log.h"
#include "platform/data_dir.h"
#include "win_test_util.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::open_and_log;
using testing::query_int;
using testing::query_texts;
using wintest::TempDir;
using wintest::roaming_folder;

std::string utf8(const fs::path& p) {
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
}

TEST(WinStore, TheDatabaseFileLivesInTheRoamingDataFolderInWalMode) {
    const fs::path folder = roaming_folder() / L"com.corvane.app";
    ASSERT_FALSE(roaming_folder().empty());
    fs::remove_all(folder);

    Result<fs::path> data_dir = platform::app_data_dir("com.corvane.app");
    ASSERT_TRUE(data_dir.ok()) << data_dir.error().message;
    EXPECT_EQ(*data_dir, folder);
    fs::create_directories(*data_dir);  // as set-up and the ticker do before they open the file
    const fs::path path = database_path(*data_dir);
    EXPECT_EQ(path, folder / L"corvane.db");
    {
        Result<DbConnection> db = open_db(path);
        ASSERT_TRUE(db.ok()) << db.error().message;
        EXPECT_EQ(query_texts(*db, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name"),
                  (std::vector<std::string>{"index idx_phases_started", "table phases", "table sqlite_sequence"}));
        EXPECT_EQ(query_texts(*db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
        EXPECT_TRUE(fs::exists(folder / L"corvane.db-wal"));
        EXPECT_TRUE(fs::exists(folder / L"corvane.db-shm"));
        ASSERT_TRUE(log_phase(*db, "active", 1000, 1600));
    }
    EXPECT_FALSE(fs::exists(folder / L"corvane.db-wal"));  // the last close folds the log into the file
    {
        Result<DbConnection> again = open_db(path);
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_EQ(query_int(*again, "SELECT duration FROM phases"), 600);
    }
    fs::remove_all(folder);
}

TEST(WinStore, ADataFolderThatCannotBeCreatedGivesSqlitesText) {
    const fs::path folder = roaming_folder() / L"com.corvane.app";
    fs::remove_all(folder);
    testing::write_file(folder, "a file where the data folder should be");

    Result<fs::path> data_dir = platform::app_data_dir("com.corvane.app");
    ASSERT_TRUE(data_dir.ok()) << data_dir.error().message;
    std::error_code failed;  // as set-up tries and fails to create the data folder
    fs::create_directories(*data_dir, failed);
    const fs::path path = database_path(*data_dir);
    Result<DbConnection> db = open_db(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().code & 0xff, SQLITE_CANTOPEN);
    EXPECT_EQ(db.error().message, "unable to open database file: " + utf8(path));
    fs::remove(folder);
}

TEST(WinStore, NamesBeyondAsciiReachTheFileWithItsUtf16Name) {
    TempDir dir("corvane-store");
    const fs::path folder = dir.path() / L"J\u00fcrgen \u03a9 \u4e2d";
    fs::create_directory(folder);
    EXPECT_EQ(open_and_log(folder / L"corvane.db"), "opened|written");
    EXPECT_TRUE(fs::is_regular_file(folder / L"corvane.db"));

    // A failure names the path in UTF-8.
    const fs::path missing = dir.path() / L"\u00e9t\u00e9" / L"corvane.db";
    EXPECT_EQ(open_and_log(missing), "14|unable to open database file: " + utf8(missing));
}

TEST(WinStore, ANameThatIsNotValidUtf16FailsBeforeSqlite) {
    TempDir dir("corvane-store");
    const fs::path path = dir.path() / (std::wstring(L"corv") + wchar_t{0xD800} + L".db");  // a lone surrogate
    Result<DbConnection> db = open_db(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().code, 0);
    EXPECT_EQ(db.error().message, "invalid path: not valid UTF-8");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A damaged file that another connection of the program still holds open cannot be set aside: it
// stays in place, unchanged, that is logged, and the write fails (its rows are the caller's to
// hold). Once the other connection has let go, the next write sets it aside and goes to a fresh
// file.
TEST(WinStore, ADamagedFileHeldOpenElsewhereStaysInPlaceUntilLetGo) {
    TempDir dir("corvane-store");
    const fs::path path = dir.path() / L"corvane.db";
    testing::make_database(path, 3);
    const std::string damaged = testing::damage_page(path, testing::root_page(path, "phases"));
    Result<DbConnection> writer = open_db(path);
    ASSERT_TRUE(writer.ok()) << writer.error().message;
    std::optional<Result<DbConnection>> other(open_db(path));
    ASSERT_TRUE(other->ok()) << other->error().message;

    testing::LogCapture log;
    EXPECT_FALSE(log_phase(*writer, "active", 10, 20));
    const auto lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("database: 'corvane.db' is damaged (database disk image is malformed) \u2014 "
                             "cannot move it aside: ", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1], "failed to log phase: database disk image is malformed");
    EXPECT_TRUE(testing::names_starting_with(dir.path(), "corvane.db.corrupt-").empty());
    EXPECT_EQ(testing::read_file(path), damaged);

    other.reset();
    EXPECT_TRUE(log_phase(*writer, "active", 10, 20));
    const auto aside = testing::names_starting_with(dir.path(), "corvane.db.corrupt-");
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(testing::read_file(dir.path() / aside[0]), damaged);
    EXPECT_EQ(query_texts(*writer, "SELECT phase || ',' || started FROM phases"), std::vector<std::string>{"active,10"});
}

}  // namespace
}  // namespace corvane
