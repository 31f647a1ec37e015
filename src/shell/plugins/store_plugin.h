// The settings-store plug-in: "plugin:store|{command}" for the pages, over files in the
// application's data folder, plus the "resources" plug-in whose "close" releases a resource id
// that "load" handed out. Register both (the store first); they share the app's ResourceTable.
#pragma once

#include "shell/shell.h"

namespace corvane::shell {

// The store plug-in ("store"). Commands and replies:
//   load {path, options?: {autoSave?: bool|ms, defaults?: object}} -> rid (the same rid when the
//     file is already open); get_store {path} -> rid | null;
//   get {rid, key} -> [value, exists]; set {rid, key, value} -> null; has {rid, key} -> bool;
//   delete {rid, key} -> bool; clear {rid}, reset {rid} -> null; keys/values {rid} -> array;
//   entries {rid} -> [[key, value], ...]; length {rid} -> number;
//   reload {rid} -> null (unsaved changes are dropped); save {rid} -> null.
// Changes are written when the page saves, and by autoSave. On the exit event, stores with
// autoSave and unsaved changes are written.
Plugin make_store_plugin();

// The resources plug-in ("resources"): close {rid} -> null. Closing a store first writes its
// pending autoSave changes.
Plugin make_resources_plugin();

}  // namespace corvane::shell
