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
