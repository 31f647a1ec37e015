// AppHandle::app_data_dir for test builds in which the shell's own library is not part of the
// build: the same rule, the data folder of the app's identifier.
#include "platform/data_dir.h"
#include "shell/app_handle.h"

namespace corvane::shell {

Result<std::filesystem::path> AppHandle::app_data_dir() const {
    return platform::app_data_dir(core_->identifier);
}

}  // namespace corvane::shell
