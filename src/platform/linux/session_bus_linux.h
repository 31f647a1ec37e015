// The session bus as the idle sources reach it: one private connection per process, and a reader
// that calls one method of one object through a proxy made once.
#pragma once

#include <gio/gio.h>

#include "platform/idle_source_choice.h"

namespace corvane::platform {

// An idle-time method on the session bus: a bus name, an object, an interface and a method without
// arguments whose reply is one unsigned integer of milliseconds ("(t)" or "(u)").
struct BusIdleMethod {
    const char* bus_name;
    const char* object_path;
    const char* interface_name;
    const char* method;
};

// The private connection to the session bus, opened at the first call and kept for the life of the
// process (also when it failed: the error is given again). The address is $DBUS_SESSION_BUS_ADDRESS
// or the user's bus socket in $XDG_RUNTIME_DIR; no bus is ever started. Safe from any thread.
Result<GDBusConnection*> idle_session_bus();

// A reader of `method`: each reading is one call with a short timeout (a longer one until the service
// has answered once) that never starts the service.
// Fails when the bus cannot be reached or nobody owns the bus name; no reading is taken here.
Result<IdleReader> bus_idle_reader(const BusIdleMethod& method);

}  // namespace corvane::platform
