// The single-instance guard on Linux. Both objects live in the user's private runtime folder
// ($XDG_RUNTIME_DIR when it is a folder of this user closed to everyone else, otherwise
// <temporary folder>/corvane-<uid>, created and checked the same way):
// - the instance lock "<identifier>-sim-<session>": a file held with flock(LOCK_EX), which the
//   kernel releases when the holder dies, so a crash never leaves a lock behind;
// - the relay endpoint "<identifier>-sic-<session>": a Unix stream socket on which the holder
//   receives relaunch messages. The holder replaces whatever file is at that path when it starts,
//   so a socket left by a crashed instance never blocks the next one.
// <session> is XDG_SESSION_ID, else the display name, reduced to characters safe in a file name.
// On the socket a message is a 4-byte tag and a 4-byte payload length (both little endian) and the
// payload; the receiver answers one byte once the message is handled, and only talks to peers of
// its own user. One listener thread serves one connection at a time with bounded reads.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/command_line.h"
#include "platform/single_instance.h"
#include "util/utf8.h"

namespace corvane::platform {

namespace {

constexpr uint32_t kMaxPayload = 4u << 20;  // above the kernel's limit on a command line
constexpr auto kPeerDeadline = std::chrono::seconds(5);
constexpr size_t kMaxSessionLength = 64;
constexpr unsigned char kAnswer = 1;

std::string errno_text(int error) { return std::system_category().message(error); }

// A file descriptor closed at the end of its scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// XDG_SESSION_ID, else the display name, with every character that is not a letter, digit, ".",
// "_" or "-" replaced by "_" (":0" becomes "_0"); "default" when nothing names the session.
std::string session_suffix() {
    std::string session;
    for (const char* name : {"XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            session = value;
            break;
        }
    }
    if (session.empty()) session = "default";
    if (session.size() > kMaxSessionLength) session.resize(kMaxSessionLength);
    for (char& c : session) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        if (!safe) c = '_';
    }
    return session;
}

// Empty when `dir` (not followed when it is a symbolic link, if `follow` is false) is a folder
// owned by this user with no access for group or others; otherwise why it is not.
std::string private_folder_fault(const std::string& dir, bool follow) {
    struct stat info {};
    const int rc = follow ? ::stat(dir.c_str(), &info) : ::lstat(dir.c_str(), &info);
    if (rc != 0) return errno_text(errno);
    if (!S_ISDIR(info.st_mode)) return "not a folder";
    if (info.st_uid != ::geteuid()) return "owned by another user";
    if ((info.st_mode & 077) != 0) return "open to other users";
    return {};
}

bool fits_socket_path(const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

// The folder for the lock and the endpoint. `longest_name` is the longer of the two file names, so
// that a folder whose socket path would not fit a socket address is passed over like a bad one.
Result<std::string> runtime_folder(const std::string& longest_name) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/') {
        const std::string dir = xdg;
        if (private_folder_fault(dir, true).empty() && fits_socket_path(dir + "/" + longest_name)) return dir;
    }
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return make_error("no temporary folder for the instance lock: " + error.message());
    const std::string dir = (temp / ("corvane-" + std::to_string(::geteuid()))).string();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return make_error("cannot create the folder '" + dir + "': " + errno_text(errno));
    }
    // Not followed: anyone may have put a link in its place in a shared temporary folder.
    const std::string fault = private_folder_fault(dir, false);
    if (!fault.empty()) return make_error("the folder '" + dir + "' cannot hold the instance lock: " + fault);
    if (!fits_socket_path(dir + "/" + longest_name)) {
        return make_error("the folder '" + dir + "' is too deep for a socket path");
    }
    return dir;
}

sockaddr_un socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

void put_le32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t get_le32(const unsigned char* in) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

// Blocking: writes all of `data` to a connected socket; false on any failure (no SIGPIPE).
bool send_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The second launch's side: sends `payload` to the connected endpoint and waits, as long as it
// takes, for the running instance's answer or for the connection to end. What happened on the
// other side is not examined.
void relay_launch(int fd, const std::string& payload) {
    std::array<unsigned char, 8> header{};
    put_le32(header.data(), RELAUNCH_COPYDATA_ID);
    put_le32(header.data() + 4, static_cast<uint32_t>(payload.size()));
    if (!send_all(fd, header.data(), header.size()) || !send_all(fd, payload.data(), payload.size())) return;
    unsigned char answer = 0;
    while (::recv(fd, &answer, 1, 0) < 0 && errno == EINTR) {
    }
}

// What the listener thread and the main-thread tasks it posts share with the guard.
struct RelayShared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

class LinuxInstanceGuard final : public InstanceGuard {
public:
    LinuxInstanceGuard(Fd lock, Fd listener, Fd wake_read, Fd wake_write, std::string socket_path,
                       struct stat socket_identity, PostToMain post_to_main, RelaunchCallback on_relaunch)
        : lock_(std::move(lock)),
          listener_(std::move(listener)),
          wake_read_(std::move(wake_read)),
          wake_write_(std::move(wake_write)),
          socket_path_(std::move(socket_path)),
          socket_identity_(socket_identity),
          post_to_main_(std::move(post_to_main)),
          on_relaunch_(std::make_shared<RelaunchCallback>(std::move(on_relaunch))) {}

    // Starts the listener thread; the system's reason when it cannot be started.
    Status start() {
        try {
            thread_ = std::thread([this] { listen_loop(); });
        } catch (const std::system_error& error) {
            return make_error(std::string("cannot start the relay thread: ") + error.what());
        }
        return Ok{};
    }

    ~LinuxInstanceGuard() override {
        {
            std::lock_guard<std::mutex> hold(shared_->mutex);
            shared_->stopping = true;
        }
        shared_->changed.notify_all();
        const char wake = 1;
        while (::write(wake_write_.get(), &wake, 1) < 0 && errno == EINTR) {
        }
        if (thread_.joinable()) thread_.join();
        listener_.reset();
        // Removes the endpoint only when the file there is still the socket this guard made.
        struct stat now {};
        if (::lstat(socket_path_.c_str(), &now) == 0 && now.st_dev == socket_identity_.st_dev &&
            now.st_ino == socket_identity_.st_ino) {
            ::unlink(socket_path_.c_str());
        }
        lock_.reset();  // releases the lock, after the endpoint is gone
    }

private:
    // Waits until `fd` has `events` or the guard stops; false on stop, time-out or failure.
    bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // Waits in slices of at most a minute, so that a far deadline fits poll's int.
            const int slice = static_cast<int>(std::min<int64_t>(left.count(), 60'000));
            std::array<pollfd, 2> fds{{{fd, events, 0}, {wake_read_.get(), POLLIN, 0}}};
            const int rc = ::poll(fds.data(), fds.size(), slice);
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) return false;
            if (fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }

    bool read_exact(int fd, unsigned char* out, size_t size, std::chrono::steady_clock::time_point deadline) {
        while (size > 0) {
            if (!wait_for(fd, POLLIN, deadline)) return false;
            const ssize_t n = ::recv(fd, out, size, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return false;  // error, or the peer closed before the whole message
            out += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void listen_loop() {
        const auto forever = std::chrono::steady_clock::time_point::max();
        while (true) {
            if (!wait_for(listener_.get(), POLLIN, forever)) return;
            Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!connection.valid()) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
                // Out of descriptors or memory: pause instead of spinning on the ready listener.
                pollfd wake{wake_read_.get(), POLLIN, 0};
                if (::poll(&wake, 1, 200) > 0) return;
                continue;
            }
            serve(connection.get());
        }
    }

    // One connection: a peer of this user sends one message within the deadline; a relaunch
    // message reaches the callback on the main thread; every complete message is answered.
    void serve(int fd) {
        if (!peer_is_this_user(fd)) return;
        const auto deadline = std::chrono::steady_clock::now() + kPeerDeadline;
        std::array<unsigned char, 8> header{};
        if (!read_exact(fd, header.data(), header.size(), deadline)) return;
        const uint32_t tag = get_le32(header.data());
        const uint32_t length = get_le32(header.data() + 4);
        if (length > kMaxPayload) return;
        std::string payload(length, '\0');
        if (!read_exact(fd, reinterpret_cast<unsigned char*>(payload.data()), length, deadline)) return;
        if (tag == RELAUNCH_COPYDATA_ID && !run_on_main_and_wait(decode_relaunch_payload(payload))) return;
        if (!wait_for(fd, POLLOUT, deadline)) return;
        ::send(fd, &kAnswer, 1, MSG_NOSIGNAL);
    }

    // Posts the callback to the main thread and waits until it has returned; false when the guard
    // stops first. A discarded task (the event loop has ended) is not waited for.
    bool run_on_main_and_wait(RelaunchRequest request) {
        auto finished = std::make_shared<bool>(false);
        auto shared = shared_;
        auto callback = on_relaunch_;
        const bool posted = post_to_main_([shared, finished, callback, request = std::move(request)]() mutable {
            struct Signal {
                std::shared_ptr<RelayShared> shared;
                std::shared_ptr<bool> finished;
                ~Signal() {
                    {
                        std::lock_guard<std::mutex> hold(shared->mutex);
                        *finished = true;
                    }
                    shared->changed.notify_all();
                }
            } signal{shared, finished};
            if (*callback) (*callback)(std::move(request));
        });
        if (!posted) return true;
        std::unique_lock<std::mutex> hold(shared_->mutex);
        shared_->changed.wait(hold, [&] { return *finished || shared_->stopping; });
        return *finished;
    }

    Fd lock_;
    Fd listener_;
    Fd wake_read_;
    Fd wake_write_;
    std::string socket_path_;
    struct stat socket_identity_;
    PostToMain post_to_main_;
    std::shared_ptr<RelaunchCallback> on_relaunch_;
    std::shared_ptr<RelayShared> shared_ = std::make_shared<RelayShared>();
    std::thread thread_;
};

// Opens the endpoint at `path` for the lock holder: whatever file is there (a socket left by a
// crashed instance) is replaced.
Result<Fd> open_endpoint(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return make_error("cannot remove the old relay socket '" + path + "': " + errno_text(errno));
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return make_error("cannot create the relay socket: " + errno_text(errno));
    // The socket file takes this mode at bind: only this user may connect, whatever the umask.
    if (::fchmod(fd.get(), 0600) != 0) return make_error("cannot restrict the relay socket: " + errno_text(errno));
    const sockaddr_un address = socket_address(path);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return make_error("cannot bind the relay socket '" + path + "': " + errno_text(errno));
    }
    if (::listen(fd.get(), 16) != 0) {
        return make_error("cannot listen on the relay socket '" + path + "': " + errno_text(errno));
    }
    return fd;
}

// The second launch: connects to the running instance's endpoint; an invalid Fd when none answers
// or the socket belongs to another user.
Fd connect_endpoint(const std::string& path) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return Fd{};
    const sockaddr_un address = socket_address(path);
    int rc = 0;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 || !peer_is_this_user(fd.get())) return Fd{};
    return fd;
}

}  // namespace

Result<InstanceOutcome> acquire_single_instance(std::string_view identifier, const RelaunchRequest& this_launch,
                                                PostToMain post_to_main, RelaunchCallback on_relaunch) {
    if (identifier.empty() || identifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return make_error("invalid application identifier '" + std::string(identifier) + "'");
    }
    const std::string session = session_suffix();
    const std::string lock_name = std::string(identifier) + "-sim-" + session;
    const std::string socket_name = std::string(identifier) + "-sic-" + session;
    auto folder = runtime_folder(socket_name.size() > lock_name.size() ? socket_name : lock_name);
    if (!folder) return folder.error();
    const std::string lock_path = *folder + "/" + lock_name;
    const std::string socket_path = *folder + "/" + socket_name;

    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) return make_error("cannot open the instance lock '" + lock_path + "': " + errno_text(errno));
    int rc = 0;
    do {
        rc = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);

    if (rc != 0) {
        if (errno != EWOULDBLOCK) {
            return make_error("cannot lock the instance lock '" + lock_path + "': " + errno_text(errno));
        }
        // Another instance of this session holds the lock.
        lock.reset();
        Fd connection = connect_endpoint(socket_path);
        if (!connection.valid()) return InstanceOutcome{InstanceRole::Unrelayed, nullptr};
        relay_launch(connection.get(), encode_relaunch_payload(this_launch.cwd, this_launch.args));
        return InstanceOutcome{InstanceRole::HandedOver, nullptr};
    }

    auto endpoint = open_endpoint(socket_path);
    if (!endpoint) return endpoint.error();
    struct stat identity {};
    if (::lstat(socket_path.c_str(), &identity) != 0) {
        return make_error("cannot read the relay socket '" + socket_path + "': " + errno_text(errno));
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::unlink(socket_path.c_str());
        return make_error("cannot create the relay thread's wake-up pipe: " + errno_text(errno));
    }
    auto guard = std::make_unique<LinuxInstanceGuard>(std::move(lock), std::move(*endpoint), Fd(wake[0]),
                                                      Fd(wake[1]), socket_path, identity,
                                                      std::move(post_to_main), std::move(on_relaunch));
    auto started = guard->start();
    if (!started) return started.error();  // the guard's destructor removes the socket again
    return InstanceOutcome{InstanceRole::Primary, std::move(guard)};
}

RelaunchRequest read_this_launch() {
    RelaunchRequest launch;
    if (auto args = process_arguments()) launch.args = std::move(*args);
    std::string cwd(256, '\0');
    while (true) {
        if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
            cwd.resize(std::strlen(cwd.c_str()));
            break;
        }
        if (errno != ERANGE || cwd.size() > (1u << 20)) {
            cwd.clear();
            break;
        }
        cwd.resize(cwd.size() * 2);
    }
    if (is_valid_utf8(cwd)) launch.cwd = std::move(cwd);
    return launch;
}

}  // namespace corvane::platform
