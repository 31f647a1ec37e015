// AppHandle members that are not inline: the application's data folder, derived from the
// identifier of the application configuration through the platform's data-folder rule.
#include "shell/app_handle.h"

#include "platform/data_dir.h"

namespace corvane::shell {

Result<std::filesystem::path> AppHandle::app_data_dir() const {
    if (!core_) return make_error("unknown path");
    return platform::app_data_dir(core_->config.identifier);
}

}  // namespace corvane::shell
