// Where the phase database lives: the file "corvane.db" in the application's data folder. Each owner
// of a connection (ticker, set-up hook, exit flush) looks the folder up itself and opens this path.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kDatabaseFileName = "corvane.db";

// The database file inside the application's data folder `data_dir`.
std::filesystem::path database_path(const std::filesystem::path& data_dir);

}  // namespace corvane
