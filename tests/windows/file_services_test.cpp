// The file services of the statistics store under Wine: the identity of the file at a path (the
// volume serial number and the file index), also of a file that another handle holds open as SQLite
// does (without sharing deletion), and the rename that never replaces a file, which Windows refuses
// for a file held open that way.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/file_identity.h"
#include "platform/rename_no_replace.h"
#include "win_test_util.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using wintest::TempDir;
using wintest::read_file;

void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A handle as SQLite holds its files: read and write, shared for reading and writing only.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

FileIdentity identity_of(const fs::path& path) {
    const Result<std::optional<FileIdentity>> id = file_identity(path);
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error().message);
    EXPECT_TRUE(id.ok() && id->has_value()) << path.string();
    return id.ok() && id->has_value() ? **id : FileIdentity{};
}

TEST(WinFileIdentity, NamesOneFileWhateverThePathAndTellsAnotherOrNoneApart) {
    TempDir dir("corvane-identity");
    const fs::path a = dir.path() / L"corvane.db";
    const fs::path b = dir.path() / L"other.db";
    write(a, "a");
    write(b, "b");
    const FileIdentity first = identity_of(a);
    EXPECT_EQ(identity_of(a), first);                                 // read twice, the same
    EXPECT_EQ(identity_of(dir.path() / L"." / L"corvane.db"), first);  // another spelling of the path
    EXPECT_NE(identity_of(b), first);
    {
        HeldOpen held(a);  // as SQLite holds the database
        ASSERT_TRUE(held.ok());
        EXPECT_EQ(identity_of(a), first);
    }
    // Renamed, it is still the same file; a new file at the old path is another.
    ASSERT_TRUE(MoveFileExW(a.c_str(), (dir.path() / L"kept.db").c_str(), 0));
    EXPECT_EQ(identity_of(dir.path() / L"kept.db"), first);
    write(a, "new");
    EXPECT_NE(identity_of(a), first);

    for (const fs::path& missing : {dir.path() / L"none.db", dir.path() / L"no-folder" / L"corvane.db"}) {
        const Result<std::optional<FileIdentity>> none = file_identity(missing);
        ASSERT_TRUE(none.ok()) << none.error().message;
        EXPECT_FALSE(none->has_value()) << missing.string();
    }
}

TEST(WinRenameNoReplace, RenamesOnlyToAFreeNameAndNotAFileHeldOpen) {
    TempDir dir("corvane-rename");
    const fs::path from = dir.path() / L"corvane.db";
    const fs::path taken = dir.path() / L"corvane.db.corrupt-1";
    const fs::path free_name = dir.path() / L"corvane.db.corrupt-1-1";
    write(from, "damaged");
    write(taken, "an earlier copy");

    const Result<RenameOutcome> onto_taken = rename_no_replace(from, taken);
    ASSERT_TRUE(onto_taken.ok()) << onto_taken.error().message;
    EXPECT_EQ(*onto_taken, RenameOutcome::name_taken);
    EXPECT_EQ(read_file(from), "damaged");
    EXPECT_EQ(read_file(taken), "an earlier copy");

    {
        HeldOpen held(from);
        ASSERT_TRUE(held.ok());
        const Result<RenameOutcome> while_held = rename_no_replace(from, free_name);
        EXPECT_FALSE(while_held.ok());
        EXPECT_TRUE(fs::exists(from));
        EXPECT_FALSE(fs::exists(free_name));
    }

    const Result<RenameOutcome> moved = rename_no_replace(from, free_name);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ(*moved, RenameOutcome::renamed);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(read_file(free_name), "damaged");

    const Result<RenameOutcome> gone = rename_no_replace(from, dir.path() / L"elsewhere");
    EXPECT_FALSE(gone.ok());
}

}  // namespace
}  // namespace corvane::platform
