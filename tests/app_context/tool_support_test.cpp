// Helpers of the build generators: SHA-256, Base64 and the C++ spelling of generated values.
#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"
#include "common/cpp_emit.h"
#include "common/sha256.h"

namespace corvane::tools {
namespace {

// Each byte gives two lowercase hex digits, high nibble first, so a byte 0xba becomes "ba". A
// 32-byte digest becomes 64 characters.
std::string hex(const std::array<uint8_t, 32>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // 55 bytes plus the 0x80 marker and the 8-byte length fill one 64-byte block exactly. 64 bytes
    // need a second block for the padding alone, and the million-byte input runs over many blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding needs a second block
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
}

TEST(Base64, Rfc4648Vectors) {
    // One leftover byte gives two '=' and two leftover bytes give one. The last vector's output
    // uses '/' as a digit.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, encoded] : cases) {
        // base64_encode takes a span of unsigned bytes, so the string's characters are viewed as
        // uint8_t without copying.
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
        EXPECT_EQ(base64_encode(bytes), encoded) << plain;
    }
}

TEST(CppEmit, SpellsValuesExactly) {
    EXPECT_EQ(cpp_string("plain"), "\"plain\"sv");
    // Octal escapes of three digits never swallow a following digit.
    EXPECT_EQ(cpp_string(std::string("a\"b\\c\n\x01" "7\xc3\xbc", 10)), "\"a\\\"b\\\\c\\012\\0017\\303\\274\"sv");
    // The length argument keeps the NUL in the string, and it is emitted as the three-digit octal
    // escape \000.
    EXPECT_EQ(cpp_string(std::string("\0", 1)), "\"\\000\"sv");
    // cpp_number always spells a floating value. An integral 460 gets ".0", while 1e300 keeps
    // exponent form.
    EXPECT_EQ(cpp_number(460), "460.0");
    EXPECT_EQ(cpp_number(0.1), "0.1");
    EXPECT_EQ(cpp_number(1e300), "1e+300");
    std::string defs;
    // An empty list defines nothing and returns the literal "{}". A non-empty list appends a
    // constexpr string_view array to defs and returns the array's name.
    EXPECT_EQ(define_string_array(defs, "kNone", {}), "{}");
    EXPECT_EQ(defs, "");
    EXPECT_EQ(define_string_array(defs, "kTwo", {"a", "b"}), "kTwo");
    EXPECT_EQ(defs, "constexpr std::string_view kTwo[] = {\n    \"a\"sv,\n    \"b\"sv,\n};\n");
    EXPECT_TRUE(is_cpp_identifier("embedded_asset_table"));
    EXPECT_FALSE(is_cpp_identifier("9lives"));
    EXPECT_FALSE(is_cpp_identifier("a-b"));
    EXPECT_FALSE(is_cpp_identifier(""));
}

}  // namespace
}  // namespace corvane::tools
