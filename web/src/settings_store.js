// Access to the widget page's settings file "settings.json" through the shell's
// settings store: opened once at start with automatic saving off, read with the
// key's default in place of an absent key or a stored null, written in memory and
// saved as a batch. The timer defaults are the core's own, filled in by the build.
import { invoke } from "../lib/core.js";

export const DEFAULT_ACTIVE_MIN = @CORVANE_DEFAULT_ACTIVE_MIN@;
export const DEFAULT_IDLE_SECS = @CORVANE_DEFAULT_IDLE_SECS@;
export const DEFAULT_IDLE_MIN = @CORVANE_DEFAULT_IDLE_MIN@;

let settingsStore = null; // resource id of the opened store

// Opens the store; a failure rejects and leaves it closed.
export async function openSettingsStore() {
  settingsStore = await invoke("plugin:store|load", {
    path: "settings.json",
    options: { autoSave: false },
  });
}

export function isStoreOpen() {
  return settingsStore !== null;
}

// Reads `key`; an absent key or a stored null gives `fallback`. A stored false or
// 0 is a value.
export async function readSetting(key, fallback) {
  const reply = await invoke("plugin:store|get", { rid: settingsStore, key });
  const [value, exists] = Array.isArray(reply) ? reply : [null, false];
  return exists !== true || value === null || value === undefined ? fallback : value;
}

export function writeSetting(key, value) {
  return invoke("plugin:store|set", { rid: settingsStore, key, value });
}

export function saveSettingsStore() {
  return invoke("plugin:store|save", { rid: settingsStore });
}
