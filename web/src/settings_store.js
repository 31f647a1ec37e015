// Access to the widget page's settings file "settings.json" through the shell's
// settings store: opened once at start with automatic saving off, read with the
// key's default in place of an absent key, a stored null or a value of the wrong
// kind, written in memory and saved as a batch. A file the store refuses (not a
// regular file, a link to nothing, unreadable) gives the defaults for the run:
// writes then live in this page only and saves are skipped, so the file stays
// as the user left it. The timer defaults are the core's own, filled
// in by the build.
import { invoke } from "../lib/core.js";
import { errorText, logLine } from "./log.js";

export const DEFAULT_ACTIVE_MIN = @CORVANE_DEFAULT_ACTIVE_MIN@;
export const DEFAULT_IDLE_SECS = @CORVANE_DEFAULT_IDLE_SECS@;
export const DEFAULT_IDLE_MIN = @CORVANE_DEFAULT_IDLE_MIN@;

// The kind of every key: "count" is a whole number from 0 to 2^53 - 1 (the
// largest the page holds exactly), "switch" is true or false, "text" a string.
const KINDS = {
  activeMin: "count",
  idleSecs: "count",
  updateSnoozeUntil: "count",
  alwaysOnTop: "switch",
  startInBackground: "switch",
  telemetryEnabled: "switch",
  hasLaunchedBefore: "switch",
  autostartInitialized: "switch",
  autostartMarkerSynced: "switch",
  updateSnoozedVersion: "text",
};

const KIND_WORDS = {
  count: `a whole number from 0 to ${Number.MAX_SAFE_INTEGER}`,
  switch: "true or false",
  text: "text",
};

// Whether `value` is of `kind`.
export function isOfKind(kind, value) {
  switch (kind) {
    case "count":
      return Number.isSafeInteger(value) && value >= 0;
    case "switch":
      return value === true || value === false;
    case "text":
      return typeof value === "string";
    default:
      return true;
  }
}

let settingsStore = null; // resource id of the opened store
let storeState = "loading"; // "loading", "loaded", or "refused" for the whole run
const runOnly = new Map(); // the writes of a run whose file was refused
const reported = new Set(); // "key\0value" of each replaced value already logged
const replaced = new Set(); // keys whose stored value was of the wrong kind at their last read

// Opens the store. A refusal is logged once and leaves the defaults for the run.
export async function openSettingsStore() {
  try {
    settingsStore = await invoke("plugin:store|load", {
      path: "settings.json",
      options: { autoSave: false },
    });
    storeState = "loaded";
  } catch (err) {
    storeState = "refused";
    await logLine(`settings: cannot load 'settings.json': ${errorText(err)} — using the defaults for this run, nothing is saved`);
  }
}

// True once the load has answered (either way): the page's values are known.
export function isStoreOpen() {
  return storeState !== "loading";
}

// True when the file was loaded and is the home of this run's settings; false
// after a refusal (and while loading), when nothing may be written to it.
export function isStoreLoaded() {
  return storeState === "loaded";
}

// A short, one-line rendering of what the file held.
function shown(value) {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 60 ? text.slice(0, 57) + "..." : text;
}

// Reads `key`; an absent key or a stored null gives `fallback`, and so does a
// value of the wrong kind, which is logged once per key and value. A stored
// false or 0 is a value.
export async function readSetting(key, fallback) {
  let value = null;
  if (storeState === "loaded") {
    const reply = await invoke("plugin:store|get", { rid: settingsStore, key });
    const [stored, exists] = Array.isArray(reply) ? reply : [null, false];
    value = exists === true && stored !== undefined ? stored : null;
  } else if (runOnly.has(key)) {
    value = runOnly.get(key);
  }
  const kind = KINDS[key];
  replaced.delete(key);
  if (value === null) return fallback;
  if (kind === undefined || isOfKind(kind, value)) return value;
  replaced.add(key);
  const seen = key + "\0" + shown(value);
  if (!reported.has(seen)) {
    reported.add(seen);
    await logLine(
      `settings: '${key}' holds ${shown(value)}, not ${KIND_WORDS[kind]} — using ${shown(fallback)} for this run`,
    );
  }
  return fallback;
}

// True when the last read of `key` replaced a stored value of the wrong kind:
// the dialog then writes what it shows, even unchanged.
export function wasReplaced(key) {
  return replaced.has(key);
}

export function writeSetting(key, value) {
  if (storeState === "loaded") return invoke("plugin:store|set", { rid: settingsStore, key, value });
  runOnly.set(key, value);
  return Promise.resolve(null);
}

// Writes the file; after a refused load the change stays in this run only.
export async function saveSettingsStore() {
  if (storeState === "loaded") return invoke("plugin:store|save", { rid: settingsStore });
  await logLine("settings: 'settings.json' was not loaded — not saved, changes hold for this run only");
  return null;
}
