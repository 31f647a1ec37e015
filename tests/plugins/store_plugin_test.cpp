// The settings store as the pages reach it: "plugin:store|…" and "plugin:resources|close" through
// the plug-ins' invoke, with real files under a temporary XDG_DATA_HOME.
#include <sys/stat.h>
#include <unistd.h>

#include "shell/plugins/store_plugin.h"
#include "test_app.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::invoke;
using test::read_text;
using test::write_text;

// Fixture for the store tests. TempXdg gives each test fresh temporary folders, with data_dir
// under root/data. TestApp runs tasks posted from other threads only when the test pumps. One
// store plug-in and one resources plug-in share that app handle, and stores are closed through
// resources, not store.
class StorePluginTest : public test::TempXdg {
protected:
    // Every command goes through the same invoke the pages use. A refusal comes back as a Reply
    // with ok false and a JSON error string in value.
    test::Reply call(const std::string& command, json args) { return invoke(store, ctx.handle, command, std::move(args)); }
    // Opens a store with the given autoSave option and returns its resource id. On failure it
    // records the failure and returns 0, so callers can stop with ASSERT_NE(rid, 0u).
    uint32_t load(const std::string& path, json auto_save) {
        auto reply = call("load", {{"path", path}, {"options", {{"autoSave", auto_save}}}});
        EXPECT_TRUE(reply.ok) << reply.value;
        return reply.ok ? reply.value.get<uint32_t>() : 0;
    }
    // Records a failure, naming the command, but still returns the reply's value so the
    // comparisons after it keep running.
    json ok(const std::string& command, json args) {
        auto reply = call(command, std::move(args));
        EXPECT_TRUE(reply.ok) << command << ": " << reply.value;
        return reply.value;
    }

    // Declared before the plug-ins, so it is built before them and destroyed after them.
    test::TestApp ctx;
    Plugin store = make_store_plugin();
    Plugin resources = make_resources_plugin();
};

TEST_F(StorePluginTest, RoundTripThroughTheFileOnDisk) {
    const uint32_t rid = load("settings.json", false);
    ASSERT_NE(rid, 0u);
    // get replies [value, found]. A missing key gives [null, false], while a key stored with null
    // reads back as [null, true], as the loop at the end checks.
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "activeMin"}}), json::array({nullptr, false}));

    // The values mix integers, a large integer, a boolean, strings, a stored null and a nested
    // array with non-ASCII text, so each JSON kind must survive the file.
    const json values = {{"activeMin", 25}, {"idleSecs", 200}, {"alwaysOnTop", false},
                         {"updateSnoozedVersion", "1.2.0"}, {"updateSnoozeUntil", 1765000000123},
                         {"stored null", nullptr}, {"nested", {{"a", json::array({1, "ü"})}}}};
    for (const auto& [key, value] : values.items()) {
        EXPECT_EQ(ok("set", {{"rid", rid}, {"key", key}, {"value", value}}), json(nullptr));
    }
    EXPECT_FALSE(fs::exists(data_dir / "settings.json"));  // autoSave off: only save writes
    EXPECT_EQ(ok("save", {{"rid", rid}}), json(nullptr));
    ASSERT_TRUE(fs::exists(data_dir / "settings.json"));
    // The file holds exactly the keys that were set, no more.
    EXPECT_EQ(json::parse(read_text(data_dir / "settings.json")), values);
    // The file is pretty-printed with a two-space indent, not written on one line.
    EXPECT_EQ(read_text(data_dir / "settings.json").substr(0, 4), "{\n  ");

    // A new run of the program: fresh shell, fresh plug-in, same file.
    test::TestApp next;
    // A second app and plug-in hold nothing from the first, so every value read below must come
    // from the file.
    Plugin store2 = make_store_plugin();
    auto loaded = invoke(store2, next.handle, "load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}});
    ASSERT_TRUE(loaded.ok) << loaded.value;
    for (const auto& [key, value] : values.items()) {
        auto got = invoke(store2, next.handle, "get", {{"rid", loaded.value}, {"key", key}});
        EXPECT_EQ(got.value, json::array({value, true})) << key;
    }
}

TEST_F(StorePluginTest, EveryCommandOfAnOpenStore) {
    // The file has a and b, while the defaults have a:0 and d:true. The lengths and keys checked
    // below show that defaults neither override nor add to what the file holds.
    write_text(data_dir / "prefs.json", R"({"a": 1, "b": "two"})");
    auto loaded = call("load", {{"path", "prefs.json"},
                                {"options", {{"autoSave", false}, {"defaults", {{"a", 0}, {"d", true}}}}}});
    ASSERT_TRUE(loaded.ok) << loaded.value;
    const uint32_t rid = loaded.value.get<uint32_t>();
    const json r = {{"rid", rid}};
    // Merges extra keys into {"rid": rid}. update overwrites a key that is present in both.
    auto with = [&](json extra) {
        json args = r;
        args.update(extra);
        return args;
    };

    // A second load of an open path returns the same id, even without options.
    EXPECT_EQ(ok("load", {{"path", "prefs.json"}}), json(rid));  // already open: same id
    EXPECT_EQ(ok("get_store", {{"path", "prefs.json"}}), json(rid));
    EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), json(nullptr));
    EXPECT_EQ(ok("length", r), json(2));
    // keys, values and entries all list the keys in the same order, a then b.
    EXPECT_EQ(ok("keys", r), json::array({"a", "b"}));
    EXPECT_EQ(ok("values", r), json::array({1, "two"}));
    EXPECT_EQ(ok("entries", r), json::parse(R"([["a", 1], ["b", "two"]])"));
    EXPECT_EQ(ok("has", with({{"key", "b"}})), json(true));
    EXPECT_EQ(ok("has", with({{"key", "z"}})), json(false));
    EXPECT_EQ(ok("delete", with({{"key", "b"}})), json(true));
    EXPECT_EQ(ok("delete", with({{"key", "b"}})), json(false));
    // reset replaces the contents with the defaults. The file's a:1 becomes a:0, b stays gone and
    // d:true appears.
    EXPECT_EQ(ok("reset", r), json(nullptr));
    EXPECT_EQ(ok("entries", r), json::parse(R"([["a", 0], ["d", true]])"));
    EXPECT_EQ(ok("clear", r), json(nullptr));
    EXPECT_EQ(ok("length", r), json(0));
    // reload drops what was not saved and reads the file again
    EXPECT_EQ(ok("reload", r), json(nullptr));
    EXPECT_EQ(ok("keys", r), json::array({"a", "b"}));
    // a set without a value (undefined on the page side) stores null
    EXPECT_EQ(ok("set", with({{"key", "n"}})), json(nullptr));
    EXPECT_EQ(ok("get", with({{"key", "n"}})), json::array({nullptr, true}));

    // close releases the id; the store is gone for later calls
    auto closed = invoke(resources, ctx.handle, "close", r);
    EXPECT_TRUE(closed.ok) << closed.value;
    auto after = call("get", with({{"key", "a"}}));
    EXPECT_FALSE(after.ok);
    EXPECT_EQ(after.value, "resource id " + std::to_string(rid) + " is not an open store");
    EXPECT_FALSE(invoke(resources, ctx.handle, "close", r).ok);
    EXPECT_EQ(ok("get_store", {{"path", "prefs.json"}}), json(nullptr));
    EXPECT_NE(load("prefs.json", false), rid);  // ids are not reused
}

TEST_F(StorePluginTest, PathsOutsideTheDataFolderAreRefusedAndNothingIsWritten) {
    // Three escapes are tried: a relative path that climbs out with "..", an absolute path
    // elsewhere, and a path through a directory symlink inside data_dir that points outside.
    fs::create_directories(root / "outside");
    fs::create_directories(data_dir);
    fs::create_directory_symlink(root / "outside", data_dir / "link");
    for (const std::string& path : std::vector<std::string>{"../escape.json", (root / "outside" / "abs.json").string(), "link/x.json"}) {
        SCOPED_TRACE(path);
        auto reply = call("load", {{"path", path}, {"options", {{"autoSave", 0}}}});
        ASSERT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, "path '" + path + "' is outside the application's data folder");
        // get_store refuses these paths with an error rather than replying null.
        auto lookup = call("get_store", {{"path", path}});
        EXPECT_FALSE(lookup.ok);
    }
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    // data_dir is root/data/com.corvane.app, so "../escape.json" would have landed at
    // root/data/escape.json.
    EXPECT_FALSE(fs::exists(root / "data" / "escape.json"));
}

// The page's load of a settings file that is a FIFO (nobody writing) replies at once with an error
// and opens no store, leaving the FIFO as it was; the user's link out of the folder to a regular file
// loads that file, and a save writes it and keeps the link.
TEST_F(StorePluginTest, LoadOfAFifoRepliesAnErrorAtOnceAndALinkOutLoadsItsTarget) {
    fs::create_directories(data_dir);
    fs::create_directories(root / "outside");
    // No process ever opens this FIFO for writing, so a blocking open for reading would wait
    // forever.
    ASSERT_EQ(::mkfifo((data_dir / "settings.json").c_str(), 0600), 0);
    write_text(root / "outside" / "real.json", R"({"activeMin": 25})");
    // A symlink to a regular file outside the folder. Unlike the directory link in the previous
    // test, this one is accepted.
    fs::create_symlink(root / "outside" / "real.json", data_dir / "linked.json");
    ::alarm(60);  // a blocking open would hang here
    auto fifo = call("load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}});
    auto link = call("load", {{"path", "linked.json"}, {"options", {{"autoSave", false}}}});
    ::alarm(0);
    // Both loads must have replied before the checks below run.
    ASSERT_TRUE(fifo.replied && link.replied);
    EXPECT_FALSE(fifo.ok);
    EXPECT_EQ(fifo.value, "'settings.json' is a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(data_dir / "settings.json"));
    // The failed load left no store open for that path.
    EXPECT_EQ(call("get_store", {{"path", "settings.json"}}).value, json(nullptr));

    ASSERT_TRUE(link.ok) << link.value;
    const json rid = link.value;
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "activeMin"}}), json::array({25, true}));
    ok("set", {{"rid", rid}, {"key", "activeMin"}, {"value", 30}});
    ok("save", {{"rid", rid}});
    // Saving writes through the link: the link stays a symlink and its target gets the new
    // content.
    EXPECT_TRUE(fs::is_symlink(data_dir / "linked.json"));
    EXPECT_EQ(json::parse(read_text(root / "outside" / "real.json")), (json{{"activeMin", 30}}));
    EXPECT_EQ(ok("get_store", {{"path", "linked.json"}}), rid);
}

TEST_F(StorePluginTest, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    // The JSON text lacks its closing brace.
    write_text(data_dir / "settings.json", "{\"activeMin\": 3");
    // The plug-in reports the damage on stderr, so the output is captured to check the message.
    testing::internal::CaptureStderr();
    const uint32_t rid = load("settings.json", false);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(rid, 0u);
    // Only the start of the message is checked, because the set-aside name that follows "moved
    // aside to" is not known in advance.
    EXPECT_NE(log.find("store: 'settings.json' has a JSON syntax error at byte 16: unexpected end of input; expected '}' — moved aside to"), std::string::npos) << log;
    EXPECT_EQ(ok("length", {{"rid", rid}}), json(0));

    ok("set", {{"rid", rid}, {"key", "activeMin"}, {"value", 50}});
    ok("save", {{"rid", rid}});
    EXPECT_EQ(json::parse(read_text(data_dir / "settings.json")), (json{{"activeMin", 50}}));
    // The save writes a new settings.json. Exactly one settings.json.corrupt-* copy must remain,
    // holding the original bytes.
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(data_dir)) {
        if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
            ++copies;
            EXPECT_EQ(read_text(entry.path()), "{\"activeMin\": 3");
        }
    }
    EXPECT_EQ(copies, 1);
}

TEST_F(StorePluginTest, AutoSaveOffImmediateAndDebounced) {
    const fs::path off = data_dir / "off.json", now = data_dir / "now.json", later = data_dir / "later.json";
    const uint32_t rid_off = load("off.json", false);
    // autoSave 0 writes on each change, before the reply. 30 delays the write to a later
    // main-thread task, and true also writes later.
    const uint32_t rid_now = load("now.json", 0);
    const uint32_t rid_later = load("later.json", 30);
    const uint32_t rid_default = load("default.json", true);

    ok("set", {{"rid", rid_now}, {"key", "k"}, {"value", 1}});
    EXPECT_EQ(json::parse(read_text(now)), (json{{"k", 1}}));  // written before the reply

    // Two sets in quick succession. The file must end up holding the later value, 2.
    ok("set", {{"rid", rid_later}, {"key", "k"}, {"value", 1}});
    ok("set", {{"rid", rid_later}, {"key", "k"}, {"value", 2}});
    ok("set", {{"rid", rid_default}, {"key", "k"}, {"value", true}});
    ok("set", {{"rid", rid_off}, {"key", "k"}, {"value", 1}});
    // The debounced writes happen on the main thread: not before this test pumps its queue.
    EXPECT_FALSE(fs::exists(later));
    // wait_until pumps ctx.backend every 10 ms, for at most ten seconds.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(later) && fs::exists(data_dir / "default.json"); },
                                 ctx.backend.get()));
    EXPECT_EQ(json::parse(read_text(later)), (json{{"k", 2}}));
    EXPECT_EQ(json::parse(read_text(data_dir / "default.json")), (json{{"k", true}}));

    // Removals count as changes too.
    ok("delete", {{"rid", rid_now}, {"key", "k"}});
    // A delete with autoSave 0 also writes at once, leaving an empty object in the file.
    EXPECT_EQ(json::parse(read_text(now)), json::object());

    // autoSave off never writes on its own, not even at exit.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctx.backend->pump();
    store.on_exit(ctx.handle);
    EXPECT_FALSE(fs::exists(off));
}

TEST_F(StorePluginTest, PendingAutoSaveIsWrittenAtExitAndOnClose) {
    // A 60-second delay outlasts the test, so any file that appears was written by close or
    // on_exit, not by the timer.
    const uint32_t a = load("a.json", 60000);
    const uint32_t b = load("b.json", 60000);
    ok("set", {{"rid", a}, {"key", "k"}, {"value", "a"}});
    ok("set", {{"rid", b}, {"key", "k"}, {"value", "b"}});
    EXPECT_FALSE(fs::exists(data_dir / "a.json"));
    // Closing a writes its pending change and leaves b's change pending.
    ASSERT_TRUE(invoke(resources, ctx.handle, "close", {{"rid", a}}).ok);
    EXPECT_EQ(json::parse(read_text(data_dir / "a.json")), (json{{"k", "a"}}));
    EXPECT_FALSE(fs::exists(data_dir / "b.json"));
    // on_exit writes every store that still has a pending change.
    store.on_exit(ctx.handle);
    EXPECT_EQ(json::parse(read_text(data_dir / "b.json")), (json{{"k", "b"}}));
}

TEST_F(StorePluginTest, BadArgumentsGetAClearRejection) {
    const uint32_t rid = load("settings.json", false);
    struct Case {
        std::string command;
        // InvokeArgs holds either raw bytes or JSON, so both kinds of malformed input fit in one
        // table.
        InvokeArgs args;
        std::string error;
    };
    // The cases cover these refusals: non-object arguments (raw bytes or an array), an rid that is
    // missing, a string or negative, an unknown rid, and a bad key, path, options, autoSave or
    // defaults. They also cover an empty path and an unknown command. The autoSave and empty-path
    // messages have no "invalid arguments" prefix.
    const std::vector<Case> cases = {
        {"get", RawBytes{1, 2}, "invalid arguments for plugin:store|get: expected a JSON object"},
        {"get", json::array({rid, "k"}), "invalid arguments for plugin:store|get: expected a JSON object"},
        {"get", json{{"key", "k"}}, "invalid arguments for plugin:store|get: 'rid' must be a resource id"},
        {"get", json{{"rid", "1"}, {"key", "k"}}, "invalid arguments for plugin:store|get: 'rid' must be a resource id"},
        {"get", json{{"rid", -1}, {"key", "k"}}, "invalid arguments for plugin:store|get: 'rid' must be a resource id"},
        {"set", json{{"rid", rid}, {"value", 1}}, "invalid arguments for plugin:store|set: 'key' must be a string"},
        {"has", json{{"rid", rid}, {"key", 5}}, "invalid arguments for plugin:store|has: 'key' must be a string"},
        {"get", json{{"rid", 99999}, {"key", "k"}}, "resource id 99999 is not an open store"},
        {"load", json::object(), "invalid arguments for plugin:store|load: 'path' must be a string"},
        {"load", json{{"path", "x.json"}, {"options", 3}}, "invalid arguments for plugin:store|load: 'options' must be an object"},
        {"load", json{{"path", "x.json"}, {"options", {{"autoSave", "yes"}}}},
         "autoSave must be true, false or a whole number of milliseconds, not \"yes\""},
        {"load", json{{"path", "x.json"}, {"options", {{"autoSave", -5}}}},
         "autoSave must be true, false or a whole number of milliseconds, not -5"},
        {"load", json{{"path", "x.json"}, {"options", {{"defaults", json::array()}}}},
         "invalid arguments for plugin:store|load: 'defaults' must be an object"},
        {"load", json{{"path", ""}}, "the store path is empty"},
        {"frobnicate", json{{"rid", rid}}, "Command plugin:store|frobnicate not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.error);
        // Calls the InvokeArgs overload directly, so raw bytes are passed through unchanged.
        auto reply = invoke(store, ctx.handle, c.command, c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, json(c.error));
    }
    // None of the refused loads of x.json created the file.
    EXPECT_FALSE(fs::exists(data_dir / "x.json"));
    // The resources plug-in words its refusals with its own command name.
    EXPECT_EQ(invoke(resources, ctx.handle, "close", json{{"rid", "x"}}).value,
              json("invalid arguments for plugin:resources|close: 'rid' must be a resource id"));
    // The store still works after all of that.
    EXPECT_EQ(ok("length", {{"rid", rid}}), json(0));
}

TEST_F(StorePluginTest, SaveFailureIsReportedAndTheChangeKept) {
    const uint32_t rid = load("settings.json", false);
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
    // A non-empty directory at the file's path blocks the save.
    fs::create_directories(data_dir / "settings.json");  // something the save cannot replace
    write_text(data_dir / "settings.json" / "inside", "x");
    auto saved = call("save", {{"rid", rid}});
    ASSERT_FALSE(saved.ok);
    // rfind with position 0 returns 0 only when the text starts with the given prefix.
    EXPECT_EQ(saved.value.get<std::string>().rfind("failed to write 'settings.json': cannot replace the file", 0), 0u)
        << saved.value;
    // The failed save keeps the change in memory.
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), json::array({1, true}));
}

}  // namespace
}  // namespace corvane::shell
