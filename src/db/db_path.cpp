// database_path: the data folder joined with the file name.
#include "db/db_path.h"

namespace corvane {

std::filesystem::path database_path(const std::filesystem::path& data_dir) { return data_dir / kDatabaseFileName; }

}  // namespace corvane
