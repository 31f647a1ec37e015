// libFuzzer target of the settings store's file handling: the input is written as the store file
// and read back through read_store_file, and also passed as a page's store path to
// resolve_store_path. It checks that nothing crashes, that a read always gives a JSON object, that
// an object read back is written (store_text) as text that reads back to the same object, and
// that a content set aside keeps every byte of the input and leaves no file under the old name.
// A resolved path must stay inside the data folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/plugins/store_file.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition) std::abort();
}

// A scratch data folder for this process, removed again at exit.
struct Scratch {
    fs::path dir;
    Scratch() {
        char name[] = "/tmp/corvane-store-fuzz.XXXXXX";
        check(::mkdtemp(name) != nullptr);
        dir = name;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The file content.
    const fs::path file = scratch.dir / "settings.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(input.data(), std::streamsize(input.size()));
        check(bool(out));
    }
    const nlohmann::json defaults = {{"activeMin", 45}};
    auto loaded = corvane::shell::read_store_file(file, defaults, 1700000000);
    check(bool(loaded));
    check(loaded->entries.is_object());
    if (loaded->set_aside) {
        check(loaded->entries == defaults);
        check(!fs::exists(file));
        check(read_file(*loaded->set_aside) == input);
    } else {
        check(read_file(file) == input);  // an accepted file is left as it was
        const std::string text = corvane::shell::store_text(loaded->entries);
        const nlohmann::json again = nlohmann::json::parse(text, nullptr, false);
        check(again == loaded->entries);
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(scratch.dir)) fs::remove_all(entry.path(), ignored);

    // The same bytes as a page's store path.
    auto resolved = corvane::shell::resolve_store_path(scratch.dir, input);
    if (resolved) {
        const fs::path rel = resolved->lexically_relative(scratch.dir);
        check(!rel.empty() && *rel.begin() != "..");
    }

    // The same bytes as the autoSave option, when they parse.
    const nlohmann::json option = nlohmann::json::parse(input, nullptr, false);
    if (!option.is_discarded()) (void)corvane::shell::parse_auto_save(&option);
    return 0;
}
