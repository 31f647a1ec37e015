// The shared test fixtures of the statistics store.
#include "db_test_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "db/phase_log.h"
#include "platform/append_file.h"
#include "log/log.h"

namespace corvane::testing {

// Tries up to 100 random folder names under the system temporary folder; create_directory with an
// error code neither throws nor reuses an existing folder, so a taken name just moves on to the
// next draw.
TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("corvane-db-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {  // false when it already exists
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder under " + base.string());
}

// Adds the owner's rights back on the folder before removing it, so a test that took those rights
// away still leaves nothing behind; errors are ignored so the destructor never throws.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::filesystem::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_starting_with(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 only matches at the start, so this is a prefix test.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    // Sorting puts a set-aside copy before its "-shm" and "-wal" files, the order the damaged-file
    // tests compare against.
    std::sort(names.begin(), names.end());
    return names;
}

void make_database(const std::filesystem::path& path, int rows) {
    Result<DbConnection> db = open_db(path);
    // A failed assertion here returns only from this helper, not from the calling test; the
    // connection closes when this function returns.
    ASSERT_TRUE(db.ok()) << db.error().message;
    for (int i = 0; i < rows; ++i) ASSERT_TRUE(log_phase(*db, "active", 1000 + i, 1001 + i));
}

std::string damage_page(const std::filesystem::path& path, int page) {
    std::string bytes = read_file(path);
    // The page size: big-endian at offset 16 of the header; 1 stands for 65536.
    const unsigned size_field = static_cast<unsigned char>(bytes.at(16)) * 256u + static_cast<unsigned char>(bytes.at(17));
    const size_t page_size = size_field == 1 ? 65536 : size_field;
    // Page 1 keeps its 100-byte header: with a 4096-byte page, page 1 is overwritten from 100 to
    // 4096, and page 3 from 8192 to 12288.
    const size_t begin = (static_cast<size_t>(page) - 1) * page_size + (page == 1 ? 100 : 0);
    const size_t end = static_cast<size_t>(page) * page_size;
    // A page past the end is reported, and the fill below stops at the file's end.
    EXPECT_LE(end, bytes.size()) << "the file has no page " << page;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(end, bytes.size())), '\xff');
    write_file(path, bytes);
    return bytes;
}

int root_page(const std::filesystem::path& path, const std::string& name) {
    Result<DbConnection> db = open_db(path);
    if (!db) {
        ADD_FAILURE() << db.error().message;
        // 0 after a failed open; query_int gives -1 when no row names `name`.
        return 0;
    }
    return static_cast<int>(query_int(*db, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'"));
}

std::string open_and_log(const std::filesystem::path& path) {
    Result<DbConnection> db = open_db(path);
    if (!db) return std::to_string(db.error().code) + "|" + db.error().message;
    // The capture starts after the open, so messages logged by open_db itself are not in the
    // report.
    LogCapture log;
    std::string report = log_phase(*db, "active", 3, 4) ? "opened|written" : "opened";
    for (const std::string& m : log.messages()) report += "|" + m;
    return report;
}

void exec_sql(const DbConnection& db, const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err != nullptr ? err : "");
    // err stays null on success, and sqlite3_free of null does nothing.
    sqlite3_free(err);
}

std::vector<std::string> query_texts(const DbConnection& db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db.handle());
        return out;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // sqlite3_column_text returns null for a NULL value, which is written as "<null>".
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.emplace_back(text != nullptr ? text : "<null>");
    }
    // The loop also stops on an error, which shows here as a result other than SQLITE_DONE; the
    // statement is finalized either way.
    EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db.handle());
    sqlite3_finalize(stmt);
    return out;
}

int64_t query_int(const DbConnection& db, const std::string& sql) {
    const std::vector<std::string> rows = query_texts(db, sql);
    if (rows.size() != 1) {
        ADD_FAILURE() << sql << " gave " << rows.size() << " rows";
        return -1;
    }
    return std::stoll(rows[0]);
}

// sqlite3_next_stmt with null gives the connection's first prepared statement, so null means none
// is left.
bool no_open_statements(const DbConnection& db) { return sqlite3_next_stmt(db.handle(), nullptr) == nullptr; }

void DbFixture::SetUp() {
    db_path = dir.path / "corvane.db";
    Result<DbConnection> opened = open_db(db_path);
    // A failed assertion in SetUp skips the test body.
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    db = std::move(opened).value();
}

DbConnection DbFixture::open_again() const {
    Result<DbConnection> opened = open_db(db_path);
    EXPECT_TRUE(opened.ok()) << opened.error().message;
    // On a failed open the caller gets a connection that is not open, and the test is already
    // marked failed.
    return opened.ok() ? std::move(opened).value() : DbConnection{};
}

LogCapture::LogCapture() {
    Result<platform::AppendFile> file = platform::open_append_file((dir_.path / "log").string());
    if (!file) throw std::runtime_error(file.error().message);
    // Every later log line goes to this folder's "log" file until the destructor hands the logger
    // an empty AppendFile.
    set_log_file(std::move(file).value());
}

LogCapture::~LogCapture() { set_log_file(platform::AppendFile{}); }

std::vector<std::string> LogCapture::messages() const {
    std::ifstream in(dir_.path / "log");
    std::vector<std::string> out;
    const std::string tag = "] [corvane] ";
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(tag);
        // Everything through the tag is cut: "[...] [corvane] wrote 2 held phase row(s)" becomes
        // "wrote 2 held phase row(s)"; a line without the tag is kept whole.
        out.push_back(at == std::string::npos ? line : line.substr(at + tag.size()));
    }
    return out;
}

}  // namespace corvane::testing
