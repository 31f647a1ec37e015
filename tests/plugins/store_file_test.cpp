// The settings store's file logic on real files in a temporary data folder: where a page's path may
// point, how a file is read (missing, valid, damaged, unreadable) and how it is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "shell/plugins/store_file.h"
#include "util/json_depth.h"
#include "test_app.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::read_text;
using test::write_text;

// TempXdg supplies `root` and `data_dir`. data_dir does not exist when a test starts, which the
// missing-file and not-yet-existing-folder tests rely on.
class StoreFileTest : public test::TempXdg {};

// Lists only the names directly inside dir, not recursively. The tests compare this set to show
// that nothing was set aside and that no temporary file stayed behind.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Where a name that a page gives the store leads, and what a read then finds. The name stays inside
// the data folder (no absolute name, no "..", no linked folder on the way that leads out); the file
// itself may be the user's link to a file anywhere, through a chain of links or a relative one. A
// link to nothing is refused; a link to what is not a regular file resolves, and its read refuses it
// without blocking (SIGALRM ends the test should a read ever block).
TEST_F(StoreFileTest, NamesStayInsideTheFolderAndTheUsersLinksAreFollowedToRegularFiles) {
    // `outside` sits beside the data folder under root, so any link from the data folder into it
    // leads out. The relative link "../../outside/secret.json" reaches it because data_dir lies
    // two levels below root.
    fs::create_directories(data_dir / "inside");
    fs::create_directories(root / "outside");
    // A FIFO with no writer: a blocking open for reading would wait forever, hence the alarm
    // around the loop.
    ASSERT_EQ(::mkfifo((root / "outside" / "pipe").c_str(), 0600), 0);
    write_text(root / "outside" / "secret.json", R"({"where": "outside"})");
    write_text(data_dir / "inside" / "real.json", R"({"where": "inside"})");
    write_text(data_dir / "plain.json", R"({"where": "plain"})");
    fs::create_directory_symlink(root / "outside", data_dir / "linked-out");
    // A relative folder link that stays inside. A name through it is allowed and resolves to the
    // real folder "inside".
    fs::create_directory_symlink("inside", data_dir / "linked-in");
    fs::create_symlink(root / "outside" / "secret.json", data_dir / "file-out.json");
    fs::create_symlink("../../outside/secret.json", data_dir / "relative-out.json");
    fs::create_symlink("file-out.json", data_dir / "chain.json");
    fs::create_symlink(data_dir / "inside" / "real.json", data_dir / "file-in.json");
    fs::create_symlink("inside/missing.json", data_dir / "dangling-in.json");
    fs::create_symlink(root / "outside" / "missing.json", data_dir / "dangling-out.json");
    // A chain that ends in a missing file must be reported like a direct dangling link, under the
    // name the page gave.
    fs::create_symlink("dangling-out.json", data_dir / "chain-to-nothing.json");
    fs::create_symlink(root / "outside" / "pipe", data_dir / "fifo-out.json");
    fs::create_symlink(root / "outside", data_dir / "folder-out.json");
    // A link to itself cannot be resolved. The error carries system text, so its case matches only
    // the fixed prefix.
    fs::create_symlink("loop.json", data_dir / "loop.json");

    struct Case {
        std::string requested;
        std::optional<fs::path> resolved;  // nothing: the name is refused with `error`
        std::string error;                 // with `resolved`: the read's refusal; empty: it reads `where`
        std::string where = "";
    };
    // resolve_store_path returns paths with every link followed, so the expectations are built
    // from canonical folders. Names that do not exist yet are appended to the canonical data
    // folder.
    const fs::path base = fs::canonical(data_dir);
    const fs::path out = fs::canonical(root / "outside");
    const std::string outside_error = "is outside the application's data folder";
    // A name leading to an existing regular file resolves even when it points outside. Refused
    // are: the empty name, ".", absolute names, any name with a ".." component (even
    // "inside/../settings.json", which would stay inside), names through a folder link that leads
    // out, and names ending in a link to nothing.
    const std::vector<Case> cases = {
        {"settings.json", base / "settings.json", ""},
        {"plain.json", base / "plain.json", "", "plain"},
        {"inside/other.json", base / "inside" / "other.json", ""},
        {"new-folder/x.json", base / "new-folder" / "x.json", ""},
        {"linked-in/real.json", base / "inside" / "real.json", "", "inside"},
        {"file-in.json", base / "inside" / "real.json", "", "inside"},
        {"file-out.json", out / "secret.json", "", "outside"},
        {"relative-out.json", out / "secret.json", "", "outside"},
        {"chain.json", out / "secret.json", "", "outside"},
        {"fifo-out.json", out / "pipe", "'pipe' is a FIFO, not a regular file"},
        {"folder-out.json", out, "'outside' is a folder, not a regular file"},
        {"dangling-in.json", std::nullopt, "'dangling-in.json' is a link to a missing file"},
        {"dangling-out.json", std::nullopt, "'dangling-out.json' is a link to a missing file"},
        {"chain-to-nothing.json", std::nullopt, "'chain-to-nothing.json' is a link to a missing file"},
        {"loop.json", std::nullopt, "cannot resolve 'loop.json': "},
        {"", std::nullopt, "the store path is empty"},
        {".", std::nullopt, outside_error},
        {"/etc/passwd", std::nullopt, outside_error},
        {(root / "outside" / "secret.json").string(), std::nullopt, outside_error},
        {"../settings.json", std::nullopt, outside_error},
        {"inside/../../settings.json", std::nullopt, outside_error},
        {"inside/../settings.json", std::nullopt, outside_error},
        {"linked-out/secret.json", std::nullopt, outside_error},
        {"linked-out/new.json", std::nullopt, outside_error},
    };
    ::alarm(60);
    // The alarm set just before this loop ends the process with SIGALRM if a read ever blocks on
    // the FIFO. alarm(0) after the loop cancels it.
    for (const auto& c : cases) {
        SCOPED_TRACE("path '" + c.requested + "'");
        auto resolved = resolve_store_path(data_dir, c.requested);
        // Refusals are matched as substrings, since some messages, such as the loop's, append
        // system text after the fixed part.
        if (!c.resolved) {
            ASSERT_FALSE(resolved.ok()) << "resolved to " << resolved->string();
            EXPECT_NE(resolved.error().message.find(c.error), std::string::npos) << resolved.error().message;
            continue;
        }
        ASSERT_TRUE(resolved.ok()) << resolved.error().message;
        EXPECT_EQ(*resolved, *c.resolved);
        // The read gets an empty default. The third argument is the number used in the name of a
        // set-aside copy; valid files never use it.
        auto loaded = read_store_file(*resolved, json::object(), 5);
        if (!c.error.empty()) {
            ASSERT_FALSE(loaded.ok());
            EXPECT_EQ(loaded.error().message, c.error);
        } else {
            ASSERT_TRUE(loaded.ok()) << loaded.error().message;
            // A name whose file does not exist yet reads as the empty default. The others read the
            // "where" value of the file they finally lead to.
            EXPECT_EQ(loaded->entries, c.where.empty() ? json::object() : json({{"where", c.where}}));
            EXPECT_FALSE(loaded->set_aside);
        }
    }
    ::alarm(0);
    // Resolving and reading through dangling links must not create the missing targets, inside or
    // outside the folder.
    EXPECT_FALSE(fs::exists(root / "outside" / "missing.json"));  // nothing created through a link
    EXPECT_FALSE(fs::exists(data_dir / "inside" / "missing.json"));
}

// The data folder was never created here, yet the name resolves without touching the disk. The
// result keeps the folder "com.corvane.app" as its parent.
TEST_F(StoreFileTest, DataFolderThatDoesNotExistYetStillResolves) {
    auto resolved = resolve_store_path(data_dir, "settings.json");
    ASSERT_TRUE(resolved.ok()) << resolved.error().message;
    EXPECT_EQ(resolved->filename(), "settings.json");
    EXPECT_EQ(resolved->parent_path().filename(), "com.corvane.app");
}

// parse_auto_save takes a pointer to the option, null when it is absent. Absent, null and true
// give kDefaultAutoSaveDelay, and false turns auto-save off (nullopt). A non-negative integer is a
// delay in milliseconds, 0 included. Negative numbers, fractions, strings and objects are errors.
TEST_F(StoreFileTest, AutoSaveOption) {
    using ms = std::chrono::milliseconds;
    struct Case {
        std::optional<json> option;  // nothing: absent
        bool ok;
        AutoSave expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, kDefaultAutoSaveDelay},
        {json(nullptr), true, kDefaultAutoSaveDelay},
        {json(true), true, kDefaultAutoSaveDelay},
        {json(false), true, std::nullopt},
        {json(0), true, ms(0)},
        {json(250), true, ms(250)},
        {json(-5), false, std::nullopt},
        {json(1.5), false, std::nullopt},
        {json("100"), false, std::nullopt},
        {json::object(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option->dump() : "absent");
        // &*c.option points into the case vector, which lives across the call.
        auto parsed = parse_auto_save(c.option ? &*c.option : nullptr);
        ASSERT_EQ(parsed.ok(), c.ok);
        if (c.ok) {
            // Compared only on success; `expected` in the error cases is not used.
            EXPECT_EQ(*parsed, c.expected);
        }
    }
}

// A missing file is not an error. The defaults become the entries, nothing is set aside, and the
// data folder is not created.
TEST_F(StoreFileTest, MissingFileLoadsDefaultsAndObjectLoadsAsIs) {
    auto missing = read_store_file(data_dir / "settings.json", json{{"activeMin", 45}}, 1000);
    ASSERT_TRUE(missing.ok()) << missing.error().message;
    EXPECT_EQ(missing->entries, (json{{"activeMin", 45}}));
    EXPECT_FALSE(missing->set_aside);
    EXPECT_FALSE(fs::exists(data_dir));  // reading creates nothing

    // An object loads exactly as written, a null value included.
    write_text(data_dir / "settings.json", R"({"activeMin": 30, "alwaysOnTop": true, "x": null})");
    auto loaded = read_store_file(data_dir / "settings.json", json::object(), 1000);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(loaded->entries, (json{{"activeMin", 30}, {"alwaysOnTop", true}, {"x", nullptr}}));
}

// A file the store cannot take is moved aside whole, and its one log line gives the parser's own
// reason: "is not a JSON object" only for valid JSON of another type.
TEST_F(StoreFileTest, ContentThatIsNotAnObjectIsMovedAsideWholeWithItsReasonLoggedOnce) {
    struct Case {
        std::string content;
        std::string reason;
    };
    // The parser's byte offsets appear in the syntax-error reasons. An empty file, invalid UTF-8
    // and numbers out of range each get a reason of their own instead of a syntax error.
    const std::vector<Case> damaged = {
        {"{\"activeMin\": 30", "has a JSON syntax error at byte 17: unexpected end of input; expected '}'"},
        {"{\"a\": tru}", "has a JSON syntax error at byte 10: invalid literal"},
        {"{\"a\": 1} x", "has a JSON syntax error at byte 10: invalid literal; expected end of input"},
        {"{\"a\": \"line\nbreak\"}",
         "has a JSON syntax error at byte 12: invalid string: control character U+000A (LF) must be escaped to "
         "\\u000A or \\n"},
        {"[1, 2, 3]", "is not a JSON object"},
        {"42", "is not a JSON object"},
        {"null", "is not a JSON object"},
        {"", "is empty"},
        {"{\"a\": \"\xff\xfe\"}", "is not valid UTF-8 at byte 8"},
        {"{\"ok\": \"\xc3\xa9\", \"cut\": \"\xc3\"}", "is not valid UTF-8 at byte 22"},
        {"{\"activeMin\": 1e400}", "holds a number out of range: 1e400"},
        {"{\"a\": [-2.5e999]}", "holds a number out of range: -2.5e999"},
    };
    // Raised by one for each case, so every set-aside name is new and predictable.
    int64_t now = 1765000000;
    for (const auto& c : damaged) {
        SCOPED_TRACE("content '" + c.content + "'");
        const fs::path file = data_dir / "settings.json";
        write_text(file, c.content);
        ++now;
        testing::internal::CaptureStderr();
        // Stderr is captured around the read alone, so the count below sees only this read's log.
        auto loaded = read_store_file(file, json::object(), now);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        EXPECT_EQ(loaded->entries, json::object());
        ASSERT_TRUE(loaded->set_aside);
        EXPECT_EQ(loaded->set_aside->filename(), "settings.json.corrupt-" + std::to_string(now));
        // The damaged file is moved, not copied: its name is gone, and the next case writes a
        // fresh one.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_text(*loaded->set_aside), c.content);  // nothing lost
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // The whole line has the form "… [corvane] store: '<name>' <reason> — moved aside to
        // '<copy>', starting empty".
        EXPECT_NE(log.find("] [corvane] store: 'settings.json' " + c.reason + " — moved aside to 'settings.json.corrupt-" +
                           std::to_string(now) + "', starting empty\n"),
                  std::string::npos)
            << log;
    }
}

// A hand-edited file nested deeply enough would exhaust the stack wherever its entries are copied or
// written; it is moved aside like a damaged one. The limit itself still loads.
TEST_F(StoreFileTest, ContentNestedTooDeeplyIsMovedAsideWhole) {
    // nested(d) gives "activeMin" d-1 nested arrays, so the document is d levels deep counting the
    // outer object. For example, nested(3) is {"activeMin": [[]], "b": "[[[["}. The brackets
    // inside the string "b" must not count toward the depth.
    const auto nested = [](int depth) {
        return "{\"activeMin\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + ", \"b\": \"[[[[\"}";
    };
    const fs::path file = data_dir / "settings.json";
    // Exactly MAX_JSON_DEPTH levels still loads whole and is not set aside.
    write_text(file, nested(MAX_JSON_DEPTH));
    auto within = read_store_file(file, json::object(), 1);
    ASSERT_TRUE(within.ok()) << within.error().message;
    EXPECT_FALSE(within->set_aside);
    EXPECT_EQ(within->entries.at("b"), "[[[[");

    // One level over the limit and 100000 levels are both set aside. Here the entries fall back to
    // the given defaults, {"activeMin": 45}, rather than an empty object.
    for (const int depth : {MAX_JSON_DEPTH + 1, 100000}) {
        const std::string content = nested(depth);
        write_text(file, content);
        testing::internal::CaptureStderr();
        // 2000 + depth gives each run its own suffix for the set-aside copy.
        auto loaded = read_store_file(file, json{{"activeMin", 45}}, 2000 + depth);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        EXPECT_EQ(loaded->entries, (json{{"activeMin", 45}}));
        ASSERT_TRUE(loaded->set_aside);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_text(*loaded->set_aside), content);
        EXPECT_NE(log.find("store: 'settings.json' is nested too deeply — moved aside to 'settings.json.corrupt-" +
                           std::to_string(2000 + depth) + "', starting empty"),
                  std::string::npos)
            << log;
    }
}

// A page chooses the store's file name: it appears in a log line escaped, on that one line.
TEST_F(StoreFileTest, FileNameWithControlCharactersIsLoggedOnOneLine) {
    const fs::path file = data_dir / "a\nFORGED\x1b[2J";
    write_text(file, "not json");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(read_store_file(file, json::object(), 9).ok());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("store: 'a\\nFORGED\\u001b[2J' has a JSON syntax error at byte 2: invalid literal — moved"), std::string::npos) << log;
}

// Both reads use 77, so the second copy cannot take "settings.json.corrupt-77". It gets "-1"
// appended, and the first copy keeps its content.
TEST_F(StoreFileTest, SecondDamagedFileInTheSameSecondKeepsTheFirstCopy) {
    const fs::path file = data_dir / "settings.json";
    write_text(file, "first");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(read_store_file(file, json::object(), 77).ok());
    write_text(file, "second");
    auto again = read_store_file(file, json::object(), 77);
    // The log is only discarded here; capturing keeps both lines out of the test output.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->set_aside->filename(), "settings.json.corrupt-77-1");
    EXPECT_EQ(read_text(data_dir / "settings.json.corrupt-77"), "first");
    EXPECT_EQ(read_text(data_dir / "settings.json.corrupt-77-1"), "second");
}

// What is not a regular file is refused at once, named by its kind, and left where it is: a FIFO
// without a writer (which a blocking open would wait on forever), a folder, a socket, and a link
// inside the folder that leads to one of them. SIGALRM ends the test should a read ever block.
TEST_F(StoreFileTest, WhatIsNotARegularFileIsRefusedWithoutBlockingAndLeftAlone) {
    // other/pipe is a FIFO inside the data folder and the target of the third case's link.
    fs::create_directories(data_dir / "other");
    ASSERT_EQ(::mkfifo((data_dir / "other" / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    // Each name resolves; it is the read that refuses. When a link was followed, the message names
    // the final target ("pipe"), not the link.
    const std::vector<Case> cases = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "'settings.json' is a FIFO, not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); },
         "'settings.json' is a folder, not a regular file"},
        {"link to a fifo in the folder",
         [this](const fs::path& p) { fs::create_symlink(data_dir / "other" / "pipe", p); },
         "'pipe' is a FIFO, not a regular file"},
    };
    ::alarm(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = data_dir / "settings.json";
        c.make(file);
        auto resolved = resolve_store_path(data_dir, "settings.json");
        ASSERT_TRUE(resolved.ok()) << resolved.error().message;
        auto loaded = read_store_file(*resolved, json::object(), 5);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message, c.message);
        // Unlike damaged content, these are not moved aside: the folder still holds only what the
        // test made.
        EXPECT_EQ(names_in(data_dir), (std::set<std::string>{"other", "settings.json"}));  // nothing set aside
        // fs::remove deletes the FIFO, the empty folder or the link itself (never a link's
        // target), so the next case can make settings.json again.
        fs::remove(file);
    }
    ::alarm(0);
}

// The user's link to a regular file, inside the folder or out of it through a chain of links, is
// followed: the store reads the target, and a save replaces the target (its temporary file beside
// it, none left behind), keeping every link.
TEST_F(StoreFileTest, LinkToARegularFileIsFollowedForReadAndSave) {
    // Each case writes the target, links data_dir/settings.json to it, reads 50, and saves 60. It
    // then checks that the link is still a link and that both the link and the target show 60.
    fs::create_directories(data_dir / "kept");
    fs::create_directories(root / "dotfiles");
    struct Case {
        std::string name;
        fs::path target;
        std::function<void()> link;
    };
    const std::vector<Case> cases = {
        {"inside", data_dir / "kept" / "real.json",
         [this] { fs::create_symlink("kept/real.json", data_dir / "settings.json"); }},
        {"outside, through a chain", root / "dotfiles" / "corvane.json",
         [this] {
             fs::create_symlink(root / "dotfiles" / "corvane.json", root / "dotfiles" / "current");
             // Relative to data_dir: two levels up is root, then dotfiles/current, which is itself
             // a link to corvane.json. That makes a chain of two links leading out of the folder.
             fs::create_symlink("../../dotfiles/current", data_dir / "settings.json");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(c.target, "{\"activeMin\": 50}");
        c.link();
        auto resolved = resolve_store_path(data_dir, "settings.json");
        ASSERT_TRUE(resolved.ok()) << resolved.error().message;
        auto loaded = read_store_file(*resolved, json::object(), 5);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        EXPECT_EQ(loaded->entries, json({{"activeMin", 50}}));
        StoreFile store;
        // The store is given the resolved path, the chain's final target, so save_store writes its
        // temporary file beside the target and renames it over the target, leaving the links
        // untouched.
        store.path = *resolved;
        store.entries = json{{"activeMin", 60}};
        ASSERT_TRUE(save_store(store).ok());
        EXPECT_TRUE(fs::is_symlink(data_dir / "settings.json"));
        EXPECT_EQ(json::parse(read_text(data_dir / "settings.json")), json({{"activeMin", 60}}));
        EXPECT_EQ(json::parse(read_text(c.target)), json({{"activeMin", 60}}));
        // A temporary file left in any of the three folders would show as a name containing
        // ".tmp-".
        for (const fs::path& folder : {data_dir, data_dir / "kept", root / "dotfiles"}) {
            for (const auto& name : names_in(folder)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
        // Only the links are removed. The next case recreates settings.json with its own link, and
        // the target files remain.
        fs::remove(data_dir / "settings.json");
        fs::remove(root / "dotfiles" / "current");
    }
}

// store_set marks the store unsaved until a save succeeds. The save creates the missing data
// folder and writes JSON indented by two spaces, ending in a newline.
TEST_F(StoreFileTest, SaveWritesTwoSpaceIndentedJsonAndCreatesTheFolder) {
    StoreFile store;
    store.path = data_dir / "settings.json";
    store_set(store, "activeMin", 30);
    store_set(store, "nested", json{{"list", json::array({true, nullptr})}});
    ASSERT_TRUE(store_unsaved(store));
    auto saved = save_store(store);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_FALSE(store_unsaved(store));
    EXPECT_EQ(read_text(store.path),
              "{\n"
              "  \"activeMin\": 30,\n"
              "  \"nested\": {\n"
              "    \"list\": [\n"
              "      true,\n"
              "      null\n"
              "    ]\n"
              "  }\n"
              "}\n");
    // The only name left in the folder is the file itself, so the temporary file used for writing
    // was renamed into place.
    EXPECT_EQ(names_in(data_dir), std::set<std::string>{"settings.json"});  // no temporary file left
}

// A reader that opened the old file must still see the old, complete content after a save. That
// holds only if the new content goes to a new file that replaces the old name, not if the file is
// rewritten in place.
TEST_F(StoreFileTest, SaveReplacesTheFileInOneStep) {
    StoreFile store;
    store.path = data_dir / "settings.json";
    store_set(store, "v", 1);
    ASSERT_TRUE(save_store(store).ok());
    const std::string old_text = read_text(store.path);
    struct stat before {};
    ASSERT_EQ(::stat(store.path.c_str(), &before), 0);
    // A reader that opened the old file keeps reading the old, complete content.
    const int reader = ::open(store.path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    // 100000 characters make the new content far longer than the old, so any in-place write would
    // show up in the reader's view.
    store_set(store, "v", std::string(100000, 'x'));
    ASSERT_TRUE(save_store(store).ok());

    struct stat after {};
    ASSERT_EQ(::stat(store.path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed into place, not rewritten in place
    // The buffer is ten bytes larger than the old text, so pread would reveal it if the reader's
    // file had grown.
    std::string seen(old_text.size() + 10, '\0');
    const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_EQ(n, static_cast<ssize_t>(old_text.size()));
    seen.resize(static_cast<size_t>(n));
    EXPECT_EQ(seen, old_text);
    EXPECT_EQ(json::parse(read_text(store.path))["v"].get<std::string>().size(), 100000u);
}

TEST_F(StoreFileTest, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    StoreFile store;
    store.path = data_dir / "settings.json";
    store_set(store, "keep", "me");
    ASSERT_TRUE(save_store(store).ok());
    const std::string old_text = read_text(store.path);

    // The disk "fills up" in the middle of the new content: a file-size limit below its length.
    store_set(store, "big", std::string(200000, 'y'));
    // Passing RLIMIT_FSIZE normally raises SIGXFSZ, which ends the process. With the signal
    // ignored, the write fails with an error instead, which is what save_store must handle.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered, to 4096 bytes, well under the roughly 200000-byte content,
    // so the write stops part way. The hard limit is untouched, so the old limit can be restored.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto saved = save_store(store);
    // Limit and handler are restored before any assertion that could end the test and leave them
    // in place.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);

    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("failed to write 'settings.json'"), std::string::npos)
        << saved.error().message;
    // A failed save keeps the changes pending, and the file on disk still holds the last saved
    // content.
    EXPECT_TRUE(store_unsaved(store));
    EXPECT_EQ(read_text(store.path), old_text);
    // The partly written temporary file is not left behind.
    EXPECT_EQ(names_in(data_dir), std::set<std::string>{"settings.json"});
}

// `changes` grows only on a real change. Setting an equal value, deleting a missing key, resetting
// when the defaults are already held, and clearing an empty store add nothing. store_delete
// returns whether the key existed.
TEST_F(StoreFileTest, ChangesCountOnlyWhenSomethingChanged) {
    StoreFile store;
    store.defaults = json{{"a", 1}};
    store.entries = store.defaults;
    struct Step {
        std::function<void()> apply;
        bool counts;
    };
    // Trace from {"a": 1}: set 2 gives {"a": 2}, add then delete "b", and reset restores {"a": 1},
    // which counts once. A second reset changes nothing. Clear empties the entries, and a second
    // clear changes nothing.
    const std::vector<Step> steps = {
        {[&] { store_set(store, "a", 1); }, false},
        {[&] { store_set(store, "a", 2); }, true},
        {[&] { store_set(store, "b", nullptr); }, true},
        {[&] { EXPECT_TRUE(store_delete(store, "b")); }, true},
        {[&] { EXPECT_FALSE(store_delete(store, "b")); }, false},
        {[&] { store_reset(store); }, true},
        {[&] { store_reset(store); }, false},
        {[&] { store_clear(store); }, true},
        {[&] { store_clear(store); }, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const uint64_t before = store.changes;
        steps[i].apply();
        EXPECT_EQ(store.changes - before, steps[i].counts ? 1u : 0u);
    }
    // Clear leaves the entries empty even though the defaults hold "a": clearing does not restore
    // defaults.
    EXPECT_EQ(store.entries, json::object());
}

}  // namespace
}  // namespace corvane::shell
