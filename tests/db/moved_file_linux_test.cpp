// A database file removed, renamed away or replaced while a connection has it open (Linux, where a
// file that is open can be: Windows refuses). The next write goes to the file now at the path, and
// the old connection's close deletes nothing that belongs to the file now there.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <optional>

#include "db/phase_log.h"
#include "db_test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;
using testing::query_int;

void rename_with_companions(const fs::path& from, const fs::path& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path f = from, t = to;
        f += suffix;
        t += suffix;
        if (fs::exists(f)) fs::rename(f, t);
    }
}

int64_t rows_at(const fs::path& path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return -1;
    }
    DbConnection db(raw);
    return query_int(db, "SELECT count(*) FROM phases");
}

TEST(MovedFile, TheNextWriteGoesToTheFileNowAtThePath) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& path)> move;
        const char* line;
        int64_t rows_at_path;  // after the write
    };
    const Case cases[] = {
        {"removed alone, its -wal and -shm left behind", [](const fs::path& p) { fs::remove(p); },
         "database: 'corvane.db' was removed \u2014 opening it again", 1},
        {"removed with its -wal and -shm",
         [](const fs::path& p) {
             for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
         },
         "database: 'corvane.db' was removed \u2014 opening it again", 1},
        {"renamed away", [](const fs::path& p) { rename_with_companions(p, p.parent_path() / "kept.db"); },
         "database: 'corvane.db' was removed \u2014 opening it again", 1},
        {"replaced by another database",
         [](const fs::path& p) {
             testing::make_database(p.parent_path() / "other.db", 5);
             rename_with_companions(p, p.parent_path() / "kept.db");
             fs::rename(p.parent_path() / "other.db", p);
         },
         "database: 'corvane.db' was replaced \u2014 opening the file now in its place", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir.path / "corvane.db";
        Result<DbConnection> db = open_db(path);
        ASSERT_TRUE(db.ok()) << db.error().message;
        ASSERT_TRUE(log_phase(*db, "active", 1, 2));
        c.move(path);
        LogCapture log;
        EXPECT_TRUE(log_phase(*db, "break", 2, 3));
        EXPECT_TRUE(log_phase(*db, "active", 3, 4));  // the file at the path is followed once
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
        *db = DbConnection{};
        EXPECT_EQ(rows_at(path), c.rows_at_path + 1);
        if (fs::exists(dir.path / "kept.db")) {
            EXPECT_EQ(rows_at(dir.path / "kept.db"), 1);  // the file that left keeps what it had
        }
    }
}

// SQLite deletes "{file}-wal" and "{file}-shm" by name when the last connection to a file closes.
// Its own Unix file layer skips that for a file that has left its path, by the inode at the path;
// the Windows layer cannot tell, and neither can the Unix one when the file at the path happens to
// have the same inode number on another device. "blind" stands for such a layer: the Unix one
// with its moved-file check answered "cannot tell", as the Windows layer answers it.
sqlite3_vfs g_blind_vfs;
sqlite3_io_methods g_blind_methods;
const sqlite3_io_methods* g_unix_methods = nullptr;

int blind_file_control(sqlite3_file* file, int op, void* arg) {
    if (op == SQLITE_FCNTL_HAS_MOVED) return SQLITE_NOTFOUND;
    return g_unix_methods->xFileControl(file, op, arg);
}

int blind_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix");
    const int rc = unix_vfs->xOpen(unix_vfs, name, file, flags, out_flags);
    if (rc == SQLITE_OK && file->pMethods != nullptr) {
        if (g_unix_methods == nullptr) {
            g_unix_methods = file->pMethods;
            g_blind_methods = *file->pMethods;
            g_blind_methods.xFileControl = blind_file_control;
        }
        if (file->pMethods == g_unix_methods) file->pMethods = &g_blind_methods;
    }
    return rc;
}

// Makes the blind layer SQLite's default (the one open_db uses) while alive.
class BlindVfs {
public:
    BlindVfs() {
        g_blind_vfs = *sqlite3_vfs_find("unix");
        g_blind_vfs.zName = "corvane-test-blind";
        g_blind_vfs.xOpen = blind_open;
        EXPECT_EQ(sqlite3_vfs_register(&g_blind_vfs, 1), SQLITE_OK);
    }
    ~BlindVfs() {
        sqlite3_vfs_unregister(&g_blind_vfs);
        sqlite3_vfs_register(sqlite3_vfs_find("unix"), 1);
    }
};

TEST(MovedFile, AnOldConnectionsCloseKeepsTheWalOfTheDatabaseNowAtThePath) {
    for (const bool blind : {false, true}) {
        SCOPED_TRACE(blind ? "a file layer that cannot tell a moved file" : "SQLite's Unix file layer");
        std::optional<BlindVfs> layer;
        if (blind) layer.emplace();
        TempDir dir;
        const fs::path path = dir.path / "corvane.db";
        Result<DbConnection> old_db = open_db(path);
        ASSERT_TRUE(old_db.ok()) << old_db.error().message;
        ASSERT_TRUE(log_phase(*old_db, "active", 1, 2));
        rename_with_companions(path, dir.path / "corvane.db.corrupt-1");

        // A new database at the path whose rows are, as yet, only in its write-ahead log.
        Result<DbConnection> new_db = open_db(path);
        ASSERT_TRUE(new_db.ok()) << new_db.error().message;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(log_phase(*new_db, "break", 10 + i, 11 + i));
        ASSERT_TRUE(fs::exists(path.string() + "-wal"));

        *old_db = DbConnection{};  // the old connection closes
        EXPECT_TRUE(fs::exists(path.string() + "-wal"));
        EXPECT_TRUE(fs::exists(path.string() + "-shm"));
        Result<DbConnection> reader = open_db(path);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        EXPECT_EQ(query_int(*reader, "SELECT count(*) FROM phases"), 3);
        *reader = DbConnection{};
        *new_db = DbConnection{};  // the last connection of the new file: a normal close, WAL folded and removed
        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
        EXPECT_EQ(rows_at(path), 3);
        EXPECT_EQ(rows_at(dir.path / "corvane.db.corrupt-1"), 1);
    }
}

}  // namespace
}  // namespace corvane
