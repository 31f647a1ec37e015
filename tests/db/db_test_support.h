// Fixtures of the statistics-store tests: a real database file in a fresh temporary folder, direct
// SQL on a connection (for rows that the program itself would never write), and a capture of the
// log lines written meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"

namespace corvane::testing {

struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
};

// Replaces the file at `p` with `content`.
void write_file(const std::filesystem::path& p, const std::string& content);

// The whole file at `p` ("" when it cannot be read).
std::string read_file(const std::filesystem::path& p);

// The names in `folder` that begin with `prefix`, sorted.
std::vector<std::string> names_starting_with(const std::filesystem::path& folder, const std::string& prefix);

// A database file of the program's at `path` holding `rows` rows (one a second from 1000 on),
// closed, so that its write-ahead log is folded into it and the file alone is the database.
void make_database(const std::filesystem::path& path, int rows);

// Overwrites page `page` (counted from 1) of the database file at `path` with bytes that are no
// b-tree page; on page 1 the 100-byte file header is kept, so the file is still taken for a
// database. Returns the file's bytes afterwards.
std::string damage_page(const std::filesystem::path& path, int page);

// The page that holds the root of `name` (a table or index) in the database at `path`.
int root_page(const std::filesystem::path& path, const std::string& name);

// Opens `path` and, when that worked, logs one phase. Returns "{code}|{message}" of a failed open, or
// "opened" followed by "|{message}" for each log message of the insert.
std::string open_and_log(const std::filesystem::path& path);

// Runs `sql` (one or more statements) on `db` and fails the test when SQLite refuses it.
void exec_sql(const DbConnection& db, const std::string& sql);

// The values of column 0 of every row of `sql`, as text ("<null>" for NULL).
std::vector<std::string> query_texts(const DbConnection& db, const std::string& sql);

// One integer from a query returning one row.
int64_t query_int(const DbConnection& db, const std::string& sql);

// True when `db` has no prepared statement left open.
bool no_open_statements(const DbConnection& db);

// A database freshly opened by open_db in its own temporary folder.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override;
    DbConnection open_again() const;

    TempDir dir;
    std::filesystem::path db_path;
    DbConnection db;
};

// Sends the log into a file of its own while alive; messages() gives the messages logged so far,
// with the time stamp and the "[corvane] " tag cut off.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> messages() const;

private:
    TempDir dir_;
};

}  // namespace corvane::testing
