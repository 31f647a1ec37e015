// The session-bus side of the idle sources. The connection is a private one rather than GIO's shared
// session connection: looking for the shared one may start a bus of its own (dbus-launch) when none
// is found, and the shared one ends the process when the bus closes; neither suits a reading taken
// once a second. The GIO calls here are thread-safe; the proxy's watch of its name owner runs in the
// main context of the thread that made it (the program's main loop when made on the ticker).
#include "platform/linux/session_bus_linux.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace corvane::platform {

namespace {

// Short enough to keep a hung service from stretching the one-second tick much.
constexpr gint CALL_TIMEOUT_MS = 500;
// Until a reader's service has answered once: at log-in the program may start while the desktop's
// own services are still busy starting, and a first answer later than the tick's timeout would have
// the program take the system for one without an idle source for the whole run.
constexpr gint FIRST_CALL_TIMEOUT_MS = 5000;

// The message of a GError (without the remote error name GIO puts in front), freeing the error.
std::string take_error_text(GError* error) {
    if (error == nullptr) return "unknown failure";
    g_dbus_error_strip_remote_error(error);
    std::string text = error->message != nullptr ? error->message : "unknown failure";
    g_error_free(error);
    return text;
}

Result<std::string> session_bus_address() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string found = std::string("unix:path=") + escaped;
            g_free(escaped);
            return found;
        }
    }
    return make_error("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
}

Result<GDBusConnection*> open_session_bus() {
    auto address = session_bus_address();
    if (!address) return address.error();
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) return make_error("cannot connect to the session bus: " + take_error_text(error));
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

}  // namespace

Result<GDBusConnection*> idle_session_bus() {
    static const Result<GDBusConnection*> bus = open_session_bus();
    return bus;
}

Result<IdleReader> bus_idle_reader(const BusIdleMethod& method) {
    auto bus = idle_session_bus();
    if (!bus) return bus.error();
    GError* error = nullptr;
    GDBusProxy* made = g_dbus_proxy_new_sync(
        *bus,
        static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                     G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS |
                                     G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
        nullptr, method.bus_name, method.object_path, method.interface_name, nullptr, &error);
    if (made == nullptr) return make_error(take_error_text(error));
    std::shared_ptr<GDBusProxy> proxy(made, [](GDBusProxy* p) { g_object_unref(p); });
    gchar* owner = g_dbus_proxy_get_name_owner(proxy.get());
    if (owner == nullptr) return make_error(std::string("'") + method.bus_name + "' is not on the session bus");
    g_free(owner);

    auto answered = std::make_shared<std::atomic<bool>>(false);
    return IdleReader([proxy, answered, member = std::string(method.method)]() -> Result<uint64_t> {
        GError* failure = nullptr;
        const gint timeout = answered->load() ? CALL_TIMEOUT_MS : FIRST_CALL_TIMEOUT_MS;
        GVariant* reply = g_dbus_proxy_call_sync(proxy.get(), member.c_str(), nullptr,
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr, &failure);
        if (reply == nullptr) return make_error(take_error_text(failure));
        answered->store(true);
        Result<uint64_t> millis = make_error(std::string("unexpected reply of type ") +
                                             g_variant_get_type_string(reply));
        if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(t)"))) {
            guint64 value = 0;
            g_variant_get(reply, "(t)", &value);
            millis = static_cast<uint64_t>(value);
        } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
            guint32 value = 0;
            g_variant_get(reply, "(u)", &value);
            millis = static_cast<uint64_t>(value);
        }
        g_variant_unref(reply);
        return millis;
    });
}

}  // namespace corvane::platform
