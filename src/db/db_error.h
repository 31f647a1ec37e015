// Failures of the statistics store as Error values: the text is what callers log or reply, and the
// code is SQLite's extended result code, so that a caller can tell a busy file from a broken one.
#pragma once

#include <string>

#include "util/result.h"

struct sqlite3;

namespace corvane {

// The error SQLite last reported on `db`: its extended result code (connections are opened with
// extended codes on) and its message.
Error last_db_error(sqlite3* db);

// An error that this layer found itself (a path or a value of the wrong type); code 0.
Error db_layer_error(std::string message);

}  // namespace corvane
