// Regular files on Windows: no FIFO can sit in a folder there, so a look at the file's kind before
// reading is enough to refuse a folder or a device name in its place.
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/regular_file.h"

namespace corvane::platform {

namespace fs = std::filesystem;

Result<FileKind> check_regular_file(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return FileKind::missing;
    if (ec) return FileKind::unknown;
    if (st.type() == fs::file_type::regular) return FileKind::regular;
    const char* kind = st.type() == fs::file_type::directory ? "a folder" : "not a file";
    return make_error("'" + path.filename().string() + "' is " + kind + ", not a regular file");
}

Result<std::optional<std::string>> read_regular_file(const fs::path& path) {
    auto kind = check_regular_file(path);
    if (!kind) return kind.error();
    if (*kind == FileKind::missing) return std::optional<std::string>{};
    if (*kind == FileKind::unknown) return make_error("cannot read '" + path.filename().string() + "'");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    if (in) whole << in.rdbuf();
    if (!in || in.bad()) return make_error("cannot read '" + path.filename().string() + "'");
    return std::optional<std::string>(whole.str());
}

}  // namespace corvane::platform
