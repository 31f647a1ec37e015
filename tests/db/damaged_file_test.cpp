// Damaged database files: set aside with every byte (and their "-wal" and "-shm") under a name of
// their own, a fresh file in their place taking the rows, whether the damage shows at the open or at
// a write; only damage does that; and connections that find one damage at once set it aside once.
// The same on every platform (also built for Windows).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "db/phase_log.h"
#include "db_test_support.h"
#include "platform/clock.h"
#include "platform/file_identity.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;
using testing::names_starting_with;
using testing::query_int;
using testing::query_texts;
using testing::read_file;

const std::string kAsidePrefix = "corvane.db.corrupt-";

std::string moved_aside_line(const std::string& damage, const std::string& aside) {
    return "database: 'corvane.db' is damaged (" + damage + ") \u2014 moved aside to '" + aside +
           "', starting a fresh one";
}

std::vector<std::string> all_rows(const DbConnection& db) {
    return query_texts(db, "SELECT phase || ',' || started || ',' || ended FROM phases ORDER BY id");
}

// What a case leaves at the path before the program opens it; returns the file's bytes.
using MakeDamage = std::function<std::string(const fs::path& path)>;

std::string not_a_database(const fs::path& path) {
    testing::write_file(path, std::string(8192, 'x'));
    return read_file(path);
}

std::string damaged_schema(const fs::path& path) {
    testing::make_database(path, 3);
    return testing::damage_page(path, 1);
}

std::string damaged_table(const fs::path& path) {
    testing::make_database(path, 3);
    return testing::damage_page(path, testing::root_page(path, "phases"));
}

TEST(DamagedFile, IsSetAsideWithEveryByteAndAFreshFileTakesTheRows) {
    enum class Found { at_open, at_insert, at_prune };
    struct Case {
        const char* name;
        MakeDamage make;
        Found found;
        const char* damage;
        bool had_wal;  // SQLite had made the file's "-wal" and "-shm" before it found the damage
    };
    const Case cases[] = {
        {"not a database", not_a_database, Found::at_open, "file is not a database", false},
        {"damaged schema page", damaged_schema, Found::at_open, "database disk image is malformed", true},
        {"damaged table page, found by an insert", damaged_table, Found::at_insert, "database disk image is malformed",
         true},
        {"damaged table page, found by the prune", damaged_table, Found::at_prune, "database disk image is malformed",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir.path / "corvane.db";
        const std::string before = c.make(path);
        LogCapture log;

        Result<DbConnection> opened = open_db(path);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        DbConnection& db = *opened;
        EXPECT_EQ(names_starting_with(dir.path, kAsidePrefix).empty(), c.found != Found::at_open);
        if (c.found == Found::at_prune) {
            EXPECT_EQ(prune_old_phases(db, INT64_MAX), 0u);  // the fresh file has nothing to prune
        }
        // Held rows and the ended phase go into the fresh file together.
        HeldPhases held;
        ASSERT_FALSE(held.hold({"active", 10, 20}));
        ASSERT_FALSE(held.hold({"overtime", 20, 30}));
        EXPECT_TRUE(log_phase_after_held(db, held, PhaseRow{"break", 30, 40}));

        const std::vector<std::string> aside = names_starting_with(dir.path, kAsidePrefix);
        ASSERT_GE(aside.size(), 1u);
        const std::string aside_name = aside[0];
        EXPECT_TRUE(std::regex_match(aside_name, std::regex("corvane\\.db\\.corrupt-[0-9]+"))) << aside_name;
        EXPECT_EQ(read_file(dir.path / aside_name), before);
        EXPECT_EQ(log.messages(), (std::vector<std::string>{moved_aside_line(c.damage, aside_name),
                                                            "wrote 2 held phase row(s)"}));
        EXPECT_EQ(all_rows(db), (std::vector<std::string>{"active,10,20", "overtime,20,30", "break,30,40"}));
        EXPECT_EQ(query_texts(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        if (c.had_wal) {
            // SQLite had opened the damaged file's write-ahead log: it went along.
            EXPECT_EQ(aside, (std::vector<std::string>{aside_name, aside_name + "-shm", aside_name + "-wal"}));
        } else {
            EXPECT_EQ(aside, std::vector<std::string>{aside_name});
        }
        if (c.found != Found::at_open) {
            // The copy opens as it was: its schema is still readable.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open_v2((dir.path / aside_name).string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            DbConnection copy(raw);
            EXPECT_EQ(query_int(copy, "SELECT count(*) FROM sqlite_master WHERE name = 'phases'"), 1);
        }
    }
}

// A name that earlier copies have taken gets "-1" after it; the earlier copies stay as they were.
TEST(DamagedFile, ATakenNameGetsTheNextNumber) {
    TempDir dir;
    const fs::path path = dir.path / "corvane.db";
    const int64_t now = platform::system_time_now().unix_secs;
    for (int64_t t = now - 1; t <= now + 120; ++t) {
        testing::write_file(dir.path / (kAsidePrefix + std::to_string(t)), "an earlier copy");
    }
    const std::string before = not_a_database(path);
    Result<DbConnection> db = open_db(path);
    ASSERT_TRUE(db.ok()) << db.error().message;
    std::vector<std::string> numbered;
    for (const std::string& name : names_starting_with(dir.path, kAsidePrefix)) {
        if (read_file(dir.path / name) == "an earlier copy") continue;
        numbered.push_back(name);
    }
    ASSERT_EQ(numbered.size(), 1u);
    EXPECT_TRUE(std::regex_match(numbered[0], std::regex("corvane\\.db\\.corrupt-[0-9]+-1"))) << numbered[0];
    EXPECT_EQ(read_file(dir.path / numbered[0]), before);
    EXPECT_EQ(names_starting_with(dir.path, kAsidePrefix).size(), 123u);
}

// What is not damage leaves the file where it is, as it is: another shape of table `phases` (maybe
// a newer version's), a view of that name, a file locked by another writer.
TEST(DamagedFile, OnlyDamageIsSetAside) {
    struct Case {
        const char* name;
        const char* sql;       // run on the file before the program opens it
        bool hold_write_lock;  // another connection holds the write lock during the insert
        const char* failure;   // of the open, or else of the insert
    };
    const Case cases[] = {
        {"table of another shape",
         "CREATE TABLE phases (id INTEGER PRIMARY KEY, phase TEXT, started INT, ended INT, duration INT, "
         "CHECK (duration < 0))",
         false, "failed to log phase: CHECK constraint failed: duration < 0"},
        {"view of that name", "CREATE VIEW phases AS SELECT 1 AS started", false, "views may not be indexed"},
        {"locked by another writer", "", true, "failed to log phase: database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir.path / "corvane.db";
        DbConnection other;
        {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path.string().c_str(), &raw), SQLITE_OK);
            other = DbConnection(raw);
            testing::exec_sql(other, std::string("PRAGMA journal_mode=WAL;") + c.sql);
        }
        const auto identity = platform::file_identity(path);
        ASSERT_TRUE(identity.ok() && identity->has_value());
        LogCapture log;
        Result<DbConnection> db = open_db(path, std::chrono::milliseconds(200));
        if (db) {
            if (c.hold_write_lock) testing::exec_sql(other, "BEGIN IMMEDIATE");
            EXPECT_FALSE(log_phase(*db, "active", 1, 2));
            EXPECT_EQ(log.messages(), std::vector<std::string>{c.failure});
        } else {
            EXPECT_EQ(db.error().message, c.failure);
        }
        EXPECT_TRUE(names_starting_with(dir.path, kAsidePrefix).empty());
        EXPECT_EQ(platform::file_identity(path).value(), identity.value());
    }
}

// Connections of several threads that open one damaged file at once: it is set aside once, every
// connection ends up on the one fresh file, and every row is there.
TEST(DamagedFile, ConnectionsFindingOneDamageAtOnceSetItAsideOnce) {
    constexpr int kThreads = 6;
    TempDir dir;
    const fs::path path = dir.path / "corvane.db";
    not_a_database(path);
    LogCapture log;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();  // all open together
            Result<DbConnection> db = open_db(path);
            if (!db || !log_phase(*db, "active", i, i + 1)) ++failures;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(names_starting_with(dir.path, kAsidePrefix).size(), 1u);
    const auto lines = log.messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.find("moved aside") != std::string::npos; }),
              1);
    Result<DbConnection> db = open_db(path);
    ASSERT_TRUE(db.ok()) << db.error().message;
    EXPECT_EQ(query_int(*db, "SELECT count(*) FROM phases"), kThreads);
}

}  // namespace
}  // namespace corvane
