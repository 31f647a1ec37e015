// resolve_inside_folder: the same on every platform, on std::filesystem.
#include <system_error>

#include "platform/regular_file.h"

namespace corvane::platform {

namespace fs = std::filesystem;

namespace {

// True when `inner` lies below `outer`, compared component by component; the folder itself is not
// a file inside it.
bool is_below(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *o != *i) return false;
    }
    return i != inner.end();
}

}  // namespace

Result<std::optional<fs::path>> resolve_inside_folder(const fs::path& folder, const fs::path& name) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return make_error("cannot resolve the application's data folder: " + ec.message());
    const fs::path full = fs::weakly_canonical(base / name, ec);
    if (ec) return make_error("cannot resolve '" + name.string() + "': " + ec.message());
    if (!is_below(base, full)) return std::optional<fs::path>{};
    // Resolution stops at a link whose target is missing: neither read through it nor create what
    // it names, wherever that is.
    if (fs::is_symlink(full, ec)) return make_error("'" + name.string() + "' is a link to a missing file");
    return std::optional<fs::path>(full);
}

}  // namespace corvane::platform
