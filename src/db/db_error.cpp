// Building DbError values from SQLite's connection state.
#include "db/db_error.h"

#include <sqlite3.h>

namespace corvane {

DbError last_db_error(sqlite3* db) {
    DbError e;
    e.code = sqlite3_extended_errcode(db);
    e.message = sqlite3_errmsg(db);
    return e;
}

DbError db_layer_error(std::string message) {
    DbError e;
    e.message = std::move(message);
    return e;
}

}  // namespace corvane
