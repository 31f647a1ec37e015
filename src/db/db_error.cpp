// Building Error values from SQLite's connection state.
#include "db/db_error.h"

#include <sqlite3.h>

namespace corvane {

Error last_db_error(sqlite3* db) { return Error{sqlite3_errmsg(db), sqlite3_extended_errcode(db)}; }

Error db_layer_error(std::string message) { return Error{std::move(message), 0}; }

}  // namespace corvane
