// stats_since and serialize_phase_stats.
#include "db/phase_stats.h"

#include <sqlite3.h>

#include <string_view>

#include "db/statement.h"
#include "util/utf8.h"

namespace corvane {

namespace {

// Result columns: 0 the label, 1 the summed duration (0 for an empty sum), 2 the row count.
constexpr std::string_view kStatsQuery =
    "SELECT phase, COALESCE(SUM(duration), 0), COUNT(*)\n"
    "             FROM phases WHERE started >= ?1 GROUP BY phase";
// The build fails here whenever the query text changes length, so an edit to kStatsQuery must
// update this number too.
static_assert(kStatsQuery.size() == 110);

// Names SQLite's storage class for the type-error message; any code outside the four listed, such
// as SQLITE_NULL, reads "null".
const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "integer";
        case SQLITE_FLOAT: return "real";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "blob";
        default: return "null";
    }
}

// For example, a real sum in column 1 gives: invalid column type real at index 1, name
// "COALESCE(SUM(duration), 0)": expected integer.
Error column_type_error(sqlite3_stmt* stmt, int column, int type, const char* wanted) {
    return db_layer_error(std::string("invalid column type ") + storage_class_name(type) + " at index " +
                          std::to_string(column) + ", name \"" + sqlite3_column_name(stmt, column) +
                          "\": expected " + wanted);
}

// The type is checked before the text is fetched, so SQLite never converts a number to text here.
// The view points into SQLite's buffer and is valid only until the next step or finalize. Its
// length comes from sqlite3_column_bytes, called after sqlite3_column_text.
Result<std::string_view> text_column(sqlite3_stmt* stmt, int column) {
    const int type = sqlite3_column_type(stmt, column);
    if (type != SQLITE_TEXT) return column_type_error(stmt, column, type, "text");
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const std::string_view text(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    if (!is_valid_utf8(text)) {
        return db_layer_error("invalid UTF-8 text at index " + std::to_string(column) + ", name \"" +
                              sqlite3_column_name(stmt, column) + "\"");
    }
    return text;
}

// A SUM over any real duration comes back real and is refused here rather than truncated; the
// COALESCE default 0 is an integer.
Result<int64_t> integer_column(sqlite3_stmt* stmt, int column) {
    const int type = sqlite3_column_type(stmt, column);
    if (type != SQLITE_INTEGER) return column_type_error(stmt, column, type, "integer");
    return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
}

// Folds one result row into `stats`. Values are assigned: GROUP BY gives each label one row.
Status fold_row(sqlite3_stmt* stmt, PhaseStats& stats) {
    const Result<std::string_view> label = text_column(stmt, 0);
    if (!label) return label.error();
    const Result<int64_t> sum = integer_column(stmt, 1);
    if (!sum) return sum.error();
    const Result<int64_t> count = integer_column(stmt, 2);
    if (!count) return count.error();

    // Labels are compared byte for byte, so "Active" counts nothing.
    if (*label == "active") {
        stats.active_secs = *sum;
        stats.active_sessions = *count;
    } else if (*label == "overtime") {
        stats.overtime_secs = *sum;
    } else if (*label == "break") {
        stats.break_secs = *sum;
    }  // any other label (written by another tool) counts nothing
    return Ok{};
}

}  // namespace

Result<PhaseStats> stats_since(const DbConnection& db, int64_t since) {
    // No statement cache: the Statement is finalized on every path out of this function.
    Result<Statement> stmt = Statement::prepare(db.handle(), kStatsQuery);
    if (!stmt) return stmt.error();
    if (Status s = stmt->bind_int64(1, since); !s) return s.error();

    PhaseStats stats;
    for (;;) {
        // step() is true for each row and false once the rows are done. An error from step or
        // fold_row ends the call with that error, and the totals gathered so far are dropped.
        Result<bool> row = stmt->step();
        if (!row) return row.error();
        if (!*row) return stats;
        if (Status s = fold_row(stmt->get(), stats); !s) return s.error();
    }
}

// The fields are in a fixed order. For example, {3600, 0, 900, 2} gives
// {"activeSecs":3600,"overtimeSecs":0,"breakSecs":900,"activeSessions":2}. The reserve is only a
// capacity hint.
std::string serialize_phase_stats(const PhaseStats& s) {
    std::string json;
    json.reserve(96);
    json += "{\"activeSecs\":";
    json += std::to_string(s.active_secs);
    json += ",\"overtimeSecs\":";
    json += std::to_string(s.overtime_secs);
    json += ",\"breakSecs\":";
    json += std::to_string(s.break_secs);
    json += ",\"activeSessions\":";
    json += std::to_string(s.active_sessions);
    json += '}';
    return json;
}

}  // namespace corvane
