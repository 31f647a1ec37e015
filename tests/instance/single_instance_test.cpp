// The single-instance guard between real processes: the guard probe (and the plug-in probe) started
// with temporary runtime folders, talking over the real lock file and socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr auto kStep = 30s;  // upper bound for any single step a healthy guard takes, on a busy machine too

// mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700. Writing through
// data() relies on the string being contiguous and writable.
fs::path make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-instance-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A started probe: its standard input (closing it ends the probe) and its standard output.
class Process {
public:
    // argv and envp are built before fork, so the child only calls dup2, chdir, execve and _exit.
    // The pipes are close-on-exec, so only the dup2'd copies reach the probe. The probe's
    // environment is exactly `env`, with nothing inherited. Exit code 126 means chdir failed and
    // 127 means execve failed.
    Process(const std::string& exe, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& cwd) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> argv_text = {exe};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
        std::vector<char*> argv, envp;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // in_ feeds the probe's standard input and out_ reads its standard output. The parent
        // closed the child's ends above, so end-of-file arrives as soon as the probe is gone.
        in_ = in[1];
        out_ = out[0];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Kills and reaps a probe that was never reaped through wait_exit or kill9, so a failed test
    // leaves no process holding the lock or socket.
    ~Process() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_input();
        if (out_ >= 0) ::close(out_);
    }

    pid_t pid() const { return pid_; }
    void close_input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // The next output line (without its newline), or nothing when none comes within `limit`.
    std::optional<std::string> line(std::chrono::milliseconds limit = kStep) {
        // One deadline covers every read in the call. A complete line already buffered is returned
        // without polling, so a zero limit still yields lines that have arrived.
        const auto deadline = Clock::now() + limit;
        while (true) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string text = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // When exactly zero is left, poll still runs once with no wait. It picks up bytes
            // already in the pipe.
            if (left.count() < 0 || out_ < 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // A time-out, a poll error and end-of-file all give nothing. Text after the last
            // newline is never returned as a line.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Lines until (and including) "end" of one relayed launch.
    std::vector<std::string> relaunch_lines(std::chrono::milliseconds limit = kStep) {
        // Each line gets the full limit on its own. The result stops early, without "end", when a
        // line does not come in time.
        std::vector<std::string> lines;
        while (auto text = line(limit)) {
            lines.push_back(*text);
            if (*text == "end") break;
        }
        return lines;
    }

    // The exit code, or -1 when the process has not ended within `limit` (it is then killed).
    int wait_exit(std::chrono::milliseconds limit = kStep) {
        // Checks every 5 ms without blocking. A death by signal is reported as 128 plus the signal
        // number. On time-out the process keeps running and the destructor kills it later, since
        // exited_ stays false.
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
            if (rc == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(5000);
        }
        return -1;
    }

    // Blocks until the probe is reaped, and marks it so the destructor does not signal it again.
    void kill9() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        exited_ = true;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool exited_ = false;
    // Bytes read past the last newline handed out, kept for the next call to line.
    std::string buffer_;
};

// Each test gets fresh runtime, temporary and work folders. The environment is fixed, with session
// id 7, so the socket and lock names below are known in advance.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = make_temp_dir();
        temp_ = make_temp_dir();
        work_root_ = make_temp_dir();
        work_ = work_root_;
        env_ = {{"PATH", "/usr/bin:/bin"}, {"XDG_RUNTIME_DIR", runtime_.string()}, {"TMPDIR", temp_.string()},
                {"XDG_SESSION_ID", "7"}};
    }
    void TearDown() override {
        // Owner permissions are restored first so remove_all can enter and delete whatever modes a
        // test left. Errors are ignored so cleanup never fails a test.
        for (const auto& dir : {runtime_, temp_, work_root_}) {
            std::error_code ignored;
            fs::permissions(dir, fs::perms::owner_all, ignored);
            fs::remove_all(dir, ignored);
        }
    }

    std::unique_ptr<Process> start(const std::vector<std::string>& args = {},
                                   const std::map<std::string, std::string>& extra = {},
                                   const std::string& exe = GUARD_PROBE) {
        // An entry in `extra` with an empty value still sets the variable, to the empty string; it
        // does not remove it.
        auto env = env_;
        for (const auto& [k, v] : extra) env[k] = v;
        return std::make_unique<Process>(exe, args, env, work_);
    }

    // Starts a probe that must become the running instance.
    std::unique_ptr<Process> start_primary(const std::map<std::string, std::string>& extra = {}) {
        // EXPECT rather than ASSERT, so the probe is returned and later steps still run after a
        // mismatch.
        auto probe = start({}, extra);
        EXPECT_EQ(probe->line(), "primary");
        return probe;
    }

    // Starts a probe that must hand over and end with code 0.
    void hand_over(const std::vector<std::string>& args = {}, const std::map<std::string, std::string>& extra = {}) {
        // The probe is destroyed at the end of the call, which has already reaped it.
        auto probe = start(args, extra);
        EXPECT_EQ(probe->line(), "handed-over");
        EXPECT_EQ(probe->wait_exit(), 0);
    }

    // Both names come from XDG_SESSION_ID 7 in env_. The tests check the socket at the first name
    // and the lock file at the second.
    fs::path socket_path() const { return runtime_ / "com.corvane.app-sic-7"; }
    fs::path lock_path() const { return runtime_ / "com.corvane.app-sim-7"; }

    fs::path runtime_, temp_, work_root_;
    // Tests change this before starting a probe to choose its working directory.
    fs::path work_;  // where the next probe starts
    std::map<std::string, std::string> env_;
};

// A raw client of the relay socket: connects, sends `bytes`, and returns what came back before the
// other side closed (or nothing more within the limit).
std::string talk(const fs::path& socket, const std::string& bytes, bool close_after_send = false) {
    // The text "connect failed" sets a refused connection apart from a connection closed with an
    // empty reply.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path always ends in NUL even when
    // cut.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Shutting only the write side tells the relay no more bytes are coming, while the reply can
    // still be read.
    if (close_after_send) ::shutdown(fd, SHUT_WR);
    std::string reply;
    pollfd p{fd, POLLIN, 0};
    // Reads until the peer closes or fails, or stays silent for 10 s, joining every chunk
    // received.
    while (::poll(&p, 1, 10000) > 0) {
        char c[16];
        const ssize_t n = ::recv(fd, c, sizeof c, 0);
        if (n <= 0) break;
        reply.append(c, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

// Builds a raw frame: a 4-byte tag and a 4-byte length, each little-endian, then the payload. For
// tag 1542 (0x0606) and a 10-byte payload the header is 06 06 00 00 0A 00 00 00. `claimed`
// replaces the real length so a frame can lie about its size.
std::string frame(uint32_t tag, const std::string& payload, std::optional<uint32_t> claimed = std::nullopt) {
    std::string out;
    const uint32_t length = claimed.value_or(static_cast<uint32_t>(payload.size()));
    for (uint32_t v : {tag, length}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return out + payload;
}

std::vector<std::string> expected_relaunch(const std::string& cwd, const std::vector<std::string>& args) {
    // Builds the lines the probe prints for one relay. argv[0] is the probe's own path, because
    // Process passes the executable as the first argument.
    std::vector<std::string> lines = {"relaunch cwd=" + cwd, std::string("arg=") + GUARD_PROBE};
    for (const auto& a : args) lines.push_back("arg=" + a);
    lines.push_back("end");
    return lines;
}

TEST_F(SingleInstance, SecondLaunchRelaysDirectoryAndArgumentsWaitsAndExitsZero) {
    // The 300 ms callback delay makes the later zero-limit read meaningful. The socket must give
    // others no permissions at all.
    auto first = start_primary({{"PROBE_CALLBACK_DELAY_MS", "300"}});
    EXPECT_TRUE(fs::is_socket(socket_path()));
    EXPECT_TRUE(fs::is_regular_file(lock_path()));
    EXPECT_EQ(fs::status(socket_path()).permissions() & fs::perms::others_all, fs::perms::none);

    // The space in the folder name checks that the directory travels as it is.
    const fs::path launch_dir = work_ / "a dir";
    fs::create_directory(launch_dir);
    const fs::path first_dir = work_;
    work_ = launch_dir;
    // "x|y" is sent unescaped and arrives as two arguments, x and y.
    hand_over({"--debug", "x|y", "--autostarted"});
    // The second launch ended only after the callback had returned, so its lines are all here now.
    EXPECT_EQ(first->relaunch_lines(0ms),
              expected_relaunch(launch_dir.string(), {"--debug", "x", "y", "--autostarted"}));

    // work_ still points at launch_dir, so the second relay carries the same directory.
    hand_over({"again"});
    EXPECT_EQ(first->relaunch_lines(), expected_relaunch(launch_dir.string(), {"again"}));

    // Closing standard input ends the primary. It must print "released", exit 0 and remove its
    // socket; symlink_status makes even a dangling entry count.
    first->close_input();
    EXPECT_EQ(first->line(), "released");
    EXPECT_EQ(first->wait_exit(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket_path())));
    work_ = first_dir;
    // Becoming primary again in the original folder shows the released lock is free.
    auto next = start_primary();  // the released lock is free again
}

TEST_F(SingleInstance, InvalidUtf8ArrivesRepairedAndAnInvalidDirectoryAsEmpty) {
    auto first = start_primary();
    // The 0xFF byte makes the folder name invalid UTF-8. That directory arrives as empty, while
    // the argument's bad byte arrives as U+FFFD.
    const fs::path bad_dir = work_ / "bad\xFF";
    fs::create_directory(bad_dir);
    work_ = bad_dir;
    hand_over({"x\xFFy"});
    EXPECT_EQ(first->relaunch_lines(), expected_relaunch("", {"x\xEF\xBF\xBDy"}));
}

TEST_F(SingleInstance, KilledInstanceLeavesNothingThatBlocksTheNextLaunch) {
    auto first = start_primary();
    first->kill9();
    // ASSERT, because the rest of the test only means something if a stale socket is really in the
    // way.
    ASSERT_TRUE(fs::is_socket(socket_path()));  // left behind, answering nobody

    // The next probe must become primary in spite of the stale socket and then serve relays on it.
    auto next = start_primary();
    hand_over({"after-crash"});
    EXPECT_EQ(next->relaunch_lines(), expected_relaunch(work_.string(), {"after-crash"}));
}

TEST_F(SingleInstance, SeparateSessionsRunSideBySide) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> first, second;
    };
    // This folder is outside the fixture, so it is removed at the end of the test.
    const fs::path other_runtime = make_temp_dir();
    const std::vector<Case> cases = {
        {"other runtime folder", {}, {{"XDG_RUNTIME_DIR", other_runtime.string()}}},
        {"other session id", {}, {{"XDG_SESSION_ID", "8"}}},
        {"other display, no session id", {{"XDG_SESSION_ID", ""}, {"DISPLAY", ":1"}},
         {{"XDG_SESSION_ID", ""}, {"DISPLAY", ":2"}}},
        {"other Wayland display", {{"XDG_SESSION_ID", ""}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {{"XDG_SESSION_ID", ""}, {"WAYLAND_DISPLAY", "wayland-1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both probes becoming primary shows that the two environments name different locks. first
        // and second are destroyed at the end of each case.
        auto first = start_primary(c.first);
        auto second = start_primary(c.second);
        hand_over({"to-second"}, c.second);  // each session relays to its own instance
        EXPECT_EQ(second->relaunch_lines(), expected_relaunch(work_.string(), {"to-second"}));
        first->close_input();
        second->close_input();
        EXPECT_EQ(first->wait_exit(), 0);
        EXPECT_EQ(second->wait_exit(), 0);
    }
    // Only the DISPLAY ":1" case creates this file. The expected name shows the colon replaced by
    // an underscore in the lock file name.
    EXPECT_TRUE(fs::exists(runtime_ / "com.corvane.app-sim-_1"));  // ":1" made safe for a file name
    std::error_code ignored;
    fs::remove_all(other_runtime, ignored);
}

TEST_F(SingleInstance, OtherTagsAreAnsweredAndIgnoredAndBadPeersCannotStallTheRelay) {
    auto first = start_primary();
    const std::string payload = "/w|prog|a\0"s;
    // A different tag still gets the single acknowledgement byte, but its payload is never
    // delivered.
    EXPECT_EQ(talk(socket_path(), frame(7, payload)), "\x01");
    // An empty reply means the relay closed without answering.
    EXPECT_EQ(talk(socket_path(), frame(1542, payload, 0xFFFFFFFFu)), "");      // oversized: refused
    EXPECT_EQ(talk(socket_path(), frame(1542, "/w|p", 100), true), "");         // cut short: dropped
    EXPECT_EQ(talk(socket_path(), frame(1542, payload)), "\x01");               // a bare client is fine
    // Only the tagged, complete message reached the callback.
    EXPECT_EQ(first->relaunch_lines(), (std::vector<std::string>{"relaunch cwd=/w", "arg=prog", "arg=a", "end"}));

    // A peer that connects and says nothing holds the relay up only until its time-out.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A raw connection that is opened and never written to.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The handover must finish within kStep minus 5 s, that is 25 s. So the relay must drop the
    // silent peer in less time than that.
    const auto started = Clock::now();
    hand_over({"after-silence"});
    EXPECT_LT(Clock::now() - started, kStep - 5s);  // not held until the silent peer goes away
    ::close(silent);
    EXPECT_EQ(first->relaunch_lines(), expected_relaunch(work_.string(), {"after-silence"}));
}

TEST_F(SingleInstance, LockHeldWithoutEndpointMakesAFullInstance) {
    auto first = start_primary();
    // Removing the socket leaves the lock held with nothing to relay to. Each later launch reports
    // "unrelayed" and keeps running as a full instance; all three exit 0 once their input closes.
    fs::remove(socket_path());
    auto second = start({"unreached"});
    EXPECT_EQ(second->line(), "unrelayed");
    auto third = start();
    EXPECT_EQ(third->line(), "unrelayed");
    // Half a second without output shows no launch reached the lock holder.
    EXPECT_EQ(first->line(500ms), std::nullopt);  // nothing reached the lock holder
    for (auto* p : {first.get(), second.get(), third.get()}) {
        p->close_input();
        EXPECT_EQ(p->wait_exit(), 0);
    }
}

TEST_F(SingleInstance, RuntimeFolderNotPrivateToTheUserFallsBackToTheTemporaryFolder) {
    struct Case {
        const char* what;
        // Returning nothing skips the case; the case that changes the owner can only run as root.
        std::function<std::optional<std::string>(const fs::path&)> prepare;  // the XDG_RUNTIME_DIR value
    };
    const std::vector<Case> cases = {
        {"open to everyone", [](const fs::path& d) { ::chmod(d.c_str(), 0777); return d.string(); }},
        {"readable by the group", [](const fs::path& d) { ::chmod(d.c_str(), 0750); return d.string(); }},
        {"another user's", [](const fs::path& d) -> std::optional<std::string> {
             if (::geteuid() != 0) return std::nullopt;
             // Owner and group 65534 stand for another user here.
             if (::chown(d.c_str(), 65534, 65534) != 0) return std::nullopt;
             return d.string();
         }},
        {"a file", [](const fs::path& d) {
             const fs::path file = d / "file";
             ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
             // XDG_RUNTIME_DIR then names a regular file rather than a folder.
             return file.string();
         }},
        {"relative", [](const fs::path&) { return std::string("relative/dir"); }},
        {"unset", [](const fs::path&) { return std::string(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path runtime = make_temp_dir();
        const fs::path temp = make_temp_dir();
        const auto value = c.prepare(runtime);
        if (!value) continue;  // needs root
        const std::map<std::string, std::string> extra = {{"XDG_RUNTIME_DIR", *value}, {"TMPDIR", temp.string()}};
        auto first = start_primary(extra);
        // The fallback is a folder named after the effective user id inside TMPDIR.
        const fs::path fallback = temp / ("corvane-" + std::to_string(::geteuid()));
        EXPECT_TRUE(fs::is_socket(fallback / "com.corvane.app-sic-7"));
        // The fallback's mode must be exactly 0700, with no other bits.
        EXPECT_EQ(fs::status(fallback).permissions(), fs::perms::owner_all);
        // Nothing may be created in the rejected runtime folder.
        EXPECT_FALSE(fs::exists(runtime / "com.corvane.app-sic-7"));
        hand_over({"via-fallback"}, extra);
        EXPECT_EQ(first->relaunch_lines(), expected_relaunch(work_.string(), {"via-fallback"}));
        first->close_input();
        EXPECT_EQ(first->wait_exit(), 0);
        std::error_code ignored;
        ::chown(runtime.c_str(), 0, 0);
        fs::remove_all(runtime, ignored);
        fs::remove_all(temp, ignored);
    }
}

TEST_F(SingleInstance, FallbackFolderNotPrivateIsAnError) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path& fallback, const fs::path& temp)> prepare;
    };
    const std::vector<Case> cases = {
        {"open to everyone", [](const fs::path& f, const fs::path&) { return ::mkdir(f.c_str(), 0700) == 0 &&
                                                                            ::chmod(f.c_str(), 0777) == 0; }},
        {"a link to a private folder", [](const fs::path& f, const fs::path& t) {
             const fs::path target = t / "target";
             // The fallback is a link whose target is private, and it must still be refused.
             return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), f.c_str()) == 0;
         }},
        {"another user's", [](const fs::path& f, const fs::path&) {
             return ::geteuid() == 0 && ::mkdir(f.c_str(), 0700) == 0 && ::chown(f.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path temp = make_temp_dir();
        const fs::path fallback = temp / ("corvane-" + std::to_string(::geteuid()));
        // A case whose preparation fails, such as the other-user case without root, is skipped.
        if (!c.prepare(fallback, temp)) continue;  // needs root
        // An empty XDG_RUNTIME_DIR forces the fallback folder.
        auto probe = start({}, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", temp.string()}});
        const auto text = probe->line();
        ASSERT_TRUE(text.has_value());
        // rfind with a start position of 0 is 0 only when the text begins with "error: ".
        EXPECT_EQ(text->rfind("error: ", 0), 0u) << *text;
        EXPECT_EQ(probe->wait_exit(), 2);
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }
}

TEST_F(SingleInstance, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto first = start_primary();
    // Reach the socket through a link in a folder that the other user may enter.
    const fs::path open_dir = make_temp_dir();
    ::chmod(open_dir.c_str(), 0755);
    const fs::path link = open_dir / "relay";
    // A hard link shares the socket's inode. Making the link 0777 therefore opens the socket
    // itself, so file permissions cannot block the connect, and the refusal has to come from the
    // relay checking its peer.
    ASSERT_EQ(::link(socket_path().c_str(), link.c_str()), 0) << std::strerror(errno);
    ::chmod(link.c_str(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid comes before setuid, because after setuid the process could no longer change its
        // group. Exit codes: 3 means the user switch failed, 4 means connect failed, 0 means an
        // empty reply, and 5 means any reply.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string reply = talk(link, frame(1542, "/w|intruder\0"s));
        ::_exit(reply == "connect failed" ? 4 : reply.empty() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // connected, then closed without an answer
    // The intruder's payload must never reach the callback.
    EXPECT_EQ(first->line(500ms), std::nullopt);
    // The owner's own launches still relay after the refused peer.
    hand_over({"owner"});
    EXPECT_EQ(first->relaunch_lines(), expected_relaunch(work_.string(), {"owner"}));
    std::error_code ignored;
    fs::remove_all(open_dir, ignored);
}

TEST_F(SingleInstance, PluginRelaysToTheMainThreadAndEndsTheSecondLaunchWithZero) {
    auto first = start({}, {}, PLUGIN_PROBE);
    // The plug-in probe prints "first" once it holds the guard, and "ready" once its loop can
    // receive relays.
    EXPECT_EQ(first->line(), "first");
    EXPECT_EQ(first->line(), "ready");
    auto second = start({"--autostarted", "a|b"}, {}, PLUGIN_PROBE);
    // The second launch exits 0 without printing anything.
    EXPECT_EQ(second->wait_exit(), 0);
    EXPECT_EQ(second->line(100ms), std::nullopt);  // ended inside the plug-in's set-up
    // The bar in "a|b" splits the argument, and main=1 is printed by the receiving instance.
    EXPECT_EQ(first->line(), "second-instance main=1 cwd=" + work_.string() + " args=" + PLUGIN_PROBE +
                                 " --autostarted a b");
    first->close_input();
    EXPECT_EQ(first->line(), "released");
    EXPECT_EQ(first->wait_exit(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket_path())));
}

// The guard is up from the plug-in's set-up, before the shell's toolkit and loop: a launch made
// meanwhile waits, and is relayed once the loop is ready.
TEST_F(SingleInstance, PluginHoldsALaunchMadeBeforeTheLoopIsReadyUntilItIs) {
    // Readiness is held back by 1.5 s, so the second launch comes while the loop is not ready yet.
    auto first = start({}, {{"PROBE_READY_AFTER_MS", "1500"}}, PLUGIN_PROBE);
    EXPECT_EQ(first->line(), "first");
    const auto started = Clock::now();
    auto second = start({"early"}, {}, PLUGIN_PROBE);
    EXPECT_EQ(first->line(), "ready");
    // The relay is printed only after "ready", even though it was sent before.
    EXPECT_EQ(first->line(), "second-instance main=1 cwd=" + work_.string() + " args=" + PLUGIN_PROBE + " early");
    EXPECT_EQ(second->wait_exit(), 0);
    // The lower bound sits below 1500 ms to allow for time passing between "first" and the second
    // start.
    EXPECT_GE(Clock::now() - started, 1000ms);
    EXPECT_EQ(second->line(100ms), std::nullopt);
    first->close_input();
    EXPECT_EQ(first->line(), "released");
    EXPECT_EQ(first->wait_exit(), 0);
}

TEST_F(SingleInstance, PluginSetupFailsWhenNoPrivateFolderExists) {
    const fs::path fallback = temp_ / ("corvane-" + std::to_string(::geteuid()));
    // mkdir's mode is narrowed by the umask, so the chmod after it is what makes the folder 0777.
    ASSERT_EQ(::mkdir(fallback.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(fallback.c_str(), 0777), 0);
    auto probe = start({}, {{"XDG_RUNTIME_DIR", ""}}, PLUGIN_PROBE);
    const auto text = probe->line();
    ASSERT_TRUE(text.has_value());
    // The error text must begin with the path of the rejected folder.
    EXPECT_EQ(text->rfind("error: single instance: the folder '" + fallback.string() + "'", 0), 0u) << *text;
    EXPECT_EQ(probe->wait_exit(), 2);
}

}  // namespace
