// embed_icon: turns a PNG rendered from the icon artwork into a C++ source that defines a
// function returning the image as an Icon (uncompressed RGBA, 8 bits a channel, straight alpha).
// The PNG must have exactly the expected size, so a changed render step cannot slip through.
//
//   embed_icon --png icon-32.png --size 32 --output embedded_icon.cpp --function embedded_default_icon
#include <png.h>

#include <cstring>
#include <vector>

#include "common/args.h"
#include "common/cpp_emit.h"
#include "common/tool_error.h"
#include "common/files.h"

namespace corvane::tools {

namespace {

std::vector<uint8_t> read_png_rgba(const std::string& path, uint32_t size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw ToolError(path + ": " + image.message);
    }
    if (image.width != size || image.height != size) {
        png_image_free(&image);
        throw ToolError(path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                        " pixels, expected " + std::to_string(size) + "x" + std::to_string(size));
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        throw ToolError(path + ": " + image.message);
    }
    return pixels;
}

int embed_icon(int argc, char** argv) {
    Args args = parse_args(argc, argv, {"png", "size", "output", "function"});
    const std::string png = args.required("png");
    const std::string function = args.required("function");
    if (!is_cpp_identifier(function)) throw ToolError("--function '" + function + "' is not a C++ name");
    unsigned long size = std::stoul(args.required("size"));
    if (size == 0 || size > 1024) throw ToolError("--size must be 1 to 1024");
    std::vector<uint8_t> pixels = read_png_rgba(png, static_cast<uint32_t>(size));

    std::string text = generated_banner("embed_icon", std::filesystem::path(png).filename().string());
    text += "#include <cstdint>\n\n#include \"app_context/app_context.h\"\n\nnamespace corvane {\n\nnamespace {\n\n";
    text += "// " + std::to_string(size) + " x " + std::to_string(size) + " pixels, RGBA\n";
    text += "constexpr uint8_t kPixels[] = " + cpp_bytes(pixels) + ";\n\n}  // namespace\n\n";
    text += "Icon " + function + "() {\n    return Icon{" + std::to_string(size) + ", " + std::to_string(size) +
            ", kPixels};\n}\n\n}  // namespace corvane\n";
    write_file(args.required("output"), text);
    return 0;
}

}  // namespace

}  // namespace corvane::tools

int main(int argc, char** argv) {
    return corvane::tools::run_tool("embed_icon", corvane::tools::embed_icon, argc, argv);
}
