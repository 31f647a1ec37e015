// Where the phase database lives: the application's data folder joined with "corvane.db". Each owner
// of a connection (ticker, set-up hook, exit flush) builds the path with this and opens it itself.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace corvane {

inline constexpr std::string_view kDatabaseFileName = "corvane.db";

// Whether database_path creates the data folder (with all missing parents) before answering.
enum class DataFolder { Create, AsIs };

// The database path in the data folder of application `identifier` ("com.corvane.app"). With
// DataFolder::Create the folder is created first and a failure to do so is ignored: opening the
// file then reports any real problem. Fails only when the data folder cannot be determined, with
// the lookup's text "unknown path".
Result<std::filesystem::path> database_path(std::string_view identifier, DataFolder folder);

}  // namespace corvane
