// The executable resources read back from the built probe program, which carries the same resource
// script as the real program: the version block, the icon group, the manifest and the subsystem.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "win_test_util.h"

namespace corvane::platform {
namespace {

// The probe's path is looked up once for the whole suite and shared by every test through the
// static member.
class WinResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { exe_ = wintest::probe_path().wstring(); }
    static std::wstring exe_;
};
std::wstring WinResources::exe_;

// Loads the probe as a data file; freed with the object.
class ResourceModule {
public:
    // Loading the file as a data file with image resources makes its resources readable without
    // mapping it for execution or running any of its code.
    explicit ResourceModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE get() const { return module_; }
    // Returns an empty string when the resource is missing or cannot be loaded or locked, so
    // callers check the size before reading from it.
    std::string bytes(LPCWSTR name, LPCWSTR type) const {
        const HRSRC res = FindResourceW(module_, name, type);
        if (res == nullptr) return {};
        const HGLOBAL loaded = LoadResource(module_, res);
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data == nullptr) return {};
        return std::string(static_cast<const char*>(data), SizeofResource(module_, res));
    }

private:
    HMODULE module_;
};

TEST_F(WinResources, VersionBlock) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe_.c_str(), &ignored);
    ASSERT_GT(size, 0u) << GetLastError();
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exe_.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The root query "\\" returns the fixed part of the version block, and the length check guards
    // the field reads below.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each MS word holds the major number in its high half and the minor in its low half, and each
    // LS word holds the third and fourth numbers. So 0x00010000 with LS 0 reads as 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // Four bytes is one language and code-page pair of two WORDs, so the block carries exactly one
    // translation.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(translation[0], 0x0000);  // language neutral
    EXPECT_EQ(translation[1], 1200);    // UTF-16

    const std::pair<const wchar_t*, const wchar_t*> fields[] = {
        {L"CompanyName", L"corvane"},   {L"FileDescription", L"Corvane"}, {L"FileVersion", L"1.0.0"},
        {L"ProductName", L"Corvane"},   {L"ProductVersion", L"1.0.0"},
    };
    for (const auto& [field, want] : fields) {
        // The string-table key "000004b0" is the language 0000 followed by code page 0x04b0, which
        // is 1200, so it matches the single translation checked above.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + field;
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &len))
            << win32::to_utf8(field).value();
        EXPECT_EQ(std::wstring(value), want) << win32::to_utf8(field).value();
    }
}

#pragma pack(push, 1)
// Both structs are byte-packed so they overlay the resource bytes with no padding. The header is 6
// bytes and each entry is 14, so a six-entry group is 6 + 6 * 14 = 90 bytes, which the size check
// below requires.
struct GroupIconHeader {
    WORD reserved, type, count;
};
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(WinResources, IconGroupOfSixSizesAt32Bits) {
    ResourceModule module(exe_);
    ASSERT_NE(module.get(), nullptr) << GetLastError();
    const std::string group = module.bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 6);
    ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + 6 * sizeof(GroupIconEntry));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
    std::set<int> sizes;
    for (int i = 0; i < 6; ++i) {
        const GroupIconEntry& e = entries[i];
        // A width byte cannot hold 256, so in the icon format a stored 0 means 256 pixels.
        const int px = e.width == 0 ? 256 : e.width;
        EXPECT_EQ(e.width, e.height);
        EXPECT_EQ(e.bit_count, 32);
        EXPECT_EQ(e.planes, 1);
        sizes.insert(px);
        // Each image is there and the system can turn it into an icon of its size.
        std::string image = module.bytes(MAKEINTRESOURCEW(e.id), MAKEINTRESOURCEW(3) /* RT_ICON */);
        ASSERT_EQ(image.size(), e.bytes) << px;
        // TRUE asks for an icon rather than a cursor, and 0x00030000 is the format version the
        // function requires.
        const HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()), e.bytes, TRUE, 0x00030000,
                                                    px, px, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << "icon of " << px << " pixels";
        if (icon != nullptr) DestroyIcon(icon);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
}

// The callback adds one to the int that its last parameter points to, and returns TRUE so the
// enumeration goes on to every name.
BOOL CALLBACK count_names(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST_F(WinResources, ManifestAsksForCommonControls6AndNothingElse) {
    ResourceModule module(exe_);
    ASSERT_NE(module.get(), nullptr) << GetLastError();
    int manifests = 0;
    EnumResourceNamesW(module.get(), MAKEINTRESOURCEW(24) /* RT_MANIFEST */, count_names,
                       reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);
    const std::string text = module.bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(version="6.0.0.0")"), std::string::npos) << text;
    size_t identities = 0;
    // The search restarts one byte past each match, so every "<assemblyIdentity" element is
    // counted, including adjacent ones.
    for (size_t at = text.find("<assemblyIdentity"); at != std::string::npos; at = text.find("<assemblyIdentity", at + 1)) {
        ++identities;
    }
    EXPECT_EQ(identities, 1u);
    // Having none of these means the manifest asks for no elevation level, declares no OS
    // compatibility and sets no DPI awareness.
    for (const char* absent : {"trustInfo", "requestedExecutionLevel", "compatibility", "dpiAware", "windowsSettings"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

TEST_F(WinResources, IsAWindowedExecutable) {
    const std::string file = wintest::read_file(wintest::probe_path());
    ASSERT_GT(file.size(), sizeof(IMAGE_DOS_HEADER));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    // The bounds check comes before the NT headers are overlaid at e_lfanew, so a short or damaged
    // file fails the assertion instead of being read past its end.
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), file.size());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(file.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // The optional-header magic confirms the 64-bit layout before Subsystem is read through the
    // 64-bit struct.
    ASSERT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace corvane::platform
