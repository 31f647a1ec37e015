// The settings dialog "Preferences": opened from the gear button with the stored
// values and the registrar's autostart state, saved on every way of closing (there
// is no cancel). A save writes only what changed against the values shown at
// opening, pushes changed timer settings to the core, always saves the file, and
// then switches autostart when its box changed. When the settings file was not
// loaded, the dialog says that its changes last until quit.
import { invoke } from "../lib/core.js";
import { errorText, logLine } from "./log.js";
import { ACTIVE_MIN_LIMITS, IDLE_MIN_LIMITS, readNumberField } from "./number_field.js";
import {
  DEFAULT_ACTIVE_MIN,
  DEFAULT_IDLE_MIN,
  DEFAULT_IDLE_SECS,
  isStoreLoaded,
  isStoreOpen,
  readSetting,
  saveSettingsStore,
  wasReplaced,
  writeSetting,
} from "./settings_store.js";
import * as view from "./view.js";

// The values the dialog showed when it opened; null while it is closed.
let dialogSnapshot = null;

// The registrar's state; a failure counts as off.
async function autostartState() {
  try {
    return (await invoke("plugin:autostart|is_enabled")) === true;
  } catch (err) {
    await logLine(`settings: autostart state unknown, shown as off: ${errorText(err)}`);
    return false;
  }
}

export async function openSettings() {
  if (!isStoreOpen()) return;
  const activeMin = await readSetting("activeMin", DEFAULT_ACTIVE_MIN);
  const idleSecs = await readSetting("idleSecs", DEFAULT_IDLE_SECS);
  const idleMin = Math.max(IDLE_MIN_LIMITS.min, Math.round(idleSecs / 60));
  const autostart = await autostartState();
  const startInBackground = Boolean(await readSetting("startInBackground", false));
  const telemetry = Boolean(await readSetting("telemetryEnabled", true));
  // A stored value of the wrong kind counts as changed: the save writes what was shown.
  const as = (key, value) => (wasReplaced(key) ? null : value);
  dialogSnapshot = {
    activeMin: as("activeMin", Number(activeMin)),
    idleMin: as("idleSecs", idleMin),
    autostart,
    startInBackground: as("startInBackground", startInBackground),
    telemetry: as("telemetryEnabled", telemetry),
  };
  // Without a loaded settings file the changes hold for this run only, and the dialog says so.
  const runOnly = !isStoreLoaded();
  view.showSettings({ activeMin, idleMin, autostart, startInBackground, telemetry, runOnly });
}

async function saveSettings() {
  if (!isStoreOpen() || dialogSnapshot === null) return;
  const snap = dialogSnapshot;
  const shown = view.readSettings();
  const activeMin = readNumberField(shown.activeText, DEFAULT_ACTIVE_MIN, ACTIVE_MIN_LIMITS);
  const idleMin = readNumberField(shown.idleText, DEFAULT_IDLE_MIN, IDLE_MIN_LIMITS);
  const idleSecs = idleMin * 60;

  if (activeMin !== snap.activeMin) {
    await writeSetting("activeMin", activeMin);
    await invoke("set_active_duration", { activeMin });
  }
  if (idleMin !== snap.idleMin) {
    await writeSetting("idleSecs", idleSecs);
    await invoke("set_idle_threshold", { idleSecs });
  }
  if (shown.startInBackground !== snap.startInBackground) {
    await writeSetting("startInBackground", shown.startInBackground);
  }
  if (shown.telemetry !== snap.telemetry) await writeSetting("telemetryEnabled", shown.telemetry);
  await saveSettingsStore();
  if (shown.autostart !== snap.autostart) {
    try {
      await invoke(shown.autostart ? "plugin:autostart|enable" : "plugin:autostart|disable");
    } catch (err) {
      // the next opening shows the registrar's real state
      await logLine(`settings: failed to switch autostart ${shown.autostart ? "on" : "off"}: ${errorText(err)}`);
    }
  }
}

// Saves, then hides the dialog. A failed save rejects and keeps the dialog open
// with its snapshot, so the next close saves again against the same values.
export async function closeSettings() {
  if (!view.isSettingsShown()) return;
  await saveSettings();
  dialogSnapshot = null;
  view.hideSettings();
}
