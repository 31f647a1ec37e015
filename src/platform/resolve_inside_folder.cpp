// resolve_inside_folder: the same on every platform, on std::filesystem.
#include <system_error>

#include "platform/regular_file.h"

namespace corvane::platform {

namespace fs = std::filesystem;

namespace {

// True when `inner` is `outer` or lies below it, compared component by component.
bool is_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

}  // namespace

Result<std::optional<fs::path>> resolve_inside_folder(const fs::path& folder, const fs::path& name) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return make_error("cannot resolve the application's data folder: " + ec.message());
    // The folders on the way: a link among them must not lead out of the data folder, which a name
    // that a page chose could otherwise reach anything through.
    const fs::path on_the_way = fs::weakly_canonical(base / name.parent_path(), ec);
    if (ec) return make_error("cannot resolve '" + name.string() + "': " + ec.message());
    if (!is_within(base, on_the_way)) return std::optional<fs::path>{};
    const fs::path file = on_the_way / name.filename();

    const fs::file_status own = fs::symlink_status(file, ec);
    if (!fs::is_symlink(own)) {
        // Not a link (or nothing yet): its place, which must be a file below the folder, not the
        // folder itself ("." as the name).
        const fs::path place = fs::weakly_canonical(file, ec);
        if (ec) return make_error("cannot resolve '" + name.string() + "': " + ec.message());
        if (place == base || !is_within(base, place)) return std::optional<fs::path>{};
        return std::optional<fs::path>(place);
    }
    // The user's own link, followed to its end wherever that is. A link to nothing is refused:
    // neither read through nor used to create what it names.
    const fs::path target = fs::canonical(file, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return make_error("'" + name.string() + "' is a link to a missing file");
    }
    if (ec) return make_error("cannot resolve '" + name.string() + "': " + ec.message());
    return std::optional<fs::path>(target);
}

}  // namespace corvane::platform
