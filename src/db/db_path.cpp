// database_path: the data-folder lookup, the optional creation of the folder, and the file name.
#include "db/db_path.h"

#include <system_error>

#include "platform/data_dir.h"

namespace corvane {

Result<std::filesystem::path> database_path(std::string_view identifier, DataFolder folder) {
    Result<std::filesystem::path> dir = platform::app_data_dir(identifier);
    if (!dir) return dir.error();
    if (folder == DataFolder::Create) {
        std::error_code ignored;  // open_db reports a folder that is really missing
        std::filesystem::create_directories(*dir, ignored);
    }
    return *dir / kDatabaseFileName;
}

}  // namespace corvane
