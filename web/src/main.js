// Widget page, entry module: wires the view to the page's commands and runs the
// start sequence once when the script loads. It holds what the page knows of the
// timer between snapshots (the last phase, today's recorded seconds, the pin and
// the version); the view draws, settings_dialog.js edits the settings file and
// update_check.js asks the maker's site for a newer version. The page keeps no
// timers: it redraws from "tick" snapshots, command replies and the user's actions.
import { invoke } from "../lib/core.js";
import { getCurrentWindow, listen, pageStarted } from "../lib/window.js";
import { COPYABLE_OR_EDITABLE, installContextMenuRule } from "./context_menu.js";
import { errorText, logFailure, logLine } from "./log.js";
import { closeSettings, openSettings } from "./settings_dialog.js";
import {
  DEFAULT_ACTIVE_MIN,
  DEFAULT_IDLE_SECS,
  isStoreLoaded,
  isStoreOpen,
  openSettingsStore,
  readSetting,
  saveSettingsStore,
  writeSetting,
} from "./settings_store.js";
import { checkForUpdates, downloadUpdate, hideUpdateNotice, snoozeUpdate } from "./update_check.js";
import * as view from "./view.js";

const appWindow = getCurrentWindow();
// Loaded again by the shell after the page's web process ended, once an earlier
// start of the page had run to its end (pageStarted): the core kept the running
// session, the timer settings and the window, so the start leaves them be.
const recovered = location.hash === "#recovered";

let versionText = "";
let lastPhaseKey = null;
let todayClosedSecs = 0; // active plus overtime of today's recorded phases
let pinned = false;

const ignore = () => {};

function localMidnightSecs() {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return Math.floor(d.getTime() / 1000);
}

// Draws a snapshot; the first one and every change of phase fetch today's totals.
function render(snap) {
  const key = view.drawSnapshot(snap, todayClosedSecs);
  if (key !== lastPhaseKey) {
    lastPhaseKey = key;
    refreshStats().catch(logFailure("stats: failed to read today's totals"));
  }
}

// Fetches today's recorded totals; a failure leaves the page as it is.
async function refreshStats() {
  const stats = await invoke("get_stats", { since: localMidnightSecs() });
  todayClosedSecs = stats.activeSecs + stats.overtimeSecs;
  view.drawTotals(stats);
}

// The compact view; its failure is not reported (the attribute has changed already).
function setWidgetView(on) {
  view.drawWidgetView(on);
  invoke("set_widget_view", { enabled: on }).catch(ignore);
}

// The button changes before the command goes out; the store is written only
// when the core took it.
async function applyPin(on, persist) {
  pinned = on;
  view.drawPin(on);
  await invoke("set_always_on_top", { enabled: on });
  if (persist && isStoreOpen()) {
    await writeSetting("alwaysOnTop", on);
    await saveSettingsStore();
  }
}

// Autostart is switched on once, at the first launch. Neither autostart step
// runs when the settings file was refused: without a place for their marks they
// would act again at every launch.
async function initAutostart() {
  if (!isStoreLoaded()) return;
  if ((await readSetting("autostartInitialized", false)) === true) return;
  await invoke("plugin:autostart|enable");
  await writeSetting("autostartInitialized", true);
  await saveSettingsStore();
}

// An enabled autostart entry is written afresh, once.
async function resyncAutostart() {
  if (!isStoreLoaded()) return;
  if ((await readSetting("autostartMarkerSynced", false)) === true) return;
  if ((await invoke("plugin:autostart|is_enabled")) === true) {
    await invoke("plugin:autostart|disable");
    await invoke("plugin:autostart|enable");
  }
  await writeSetting("autostartMarkerSynced", true);
  await saveSettingsStore();
}

// A recovered page comes back in the view its window is in: the widget view is
// the one in which the window cannot be resized.
async function restoreView() {
  if ((await appWindow.isResizable()) === false) view.drawWidgetView(true);
}

// A guarded start step: its failure is logged and the start goes on.
async function guarded(what, step) {
  try {
    await step();
  } catch (err) {
    await logLine(`start: ${what} failed: ${errorText(err)}`);
  }
}

// A step whose failure the start ignores without a word: hiding the window is
// never reported, and the update check ends quietly.
async function quietly(step) {
  try {
    await step();
  } catch {
    // see above
  }
}

async function startPage() {
  installContextMenuRule(COPYABLE_OR_EDITABLE);

  await openSettingsStore();

  if (recovered) {
    await guarded("restoring the view", restoreView);
  } else {
    const activeMin = await readSetting("activeMin", DEFAULT_ACTIVE_MIN);
    const idleSecs = await readSetting("idleSecs", DEFAULT_IDLE_SECS);
    await invoke("set_active_duration", { activeMin });
    await invoke("set_idle_threshold", { idleSecs });
  }

  render(await invoke("get_state"));

  await applyPin(await readSetting("alwaysOnTop", false), false);

  await listen("tick", (event) => render(event.payload));

  await guarded("reading the version", async () => {
    const version = await invoke("get_version");
    versionText = typeof version === "string" ? version : String(version);
    view.drawVersion(versionText);
  });
  if (recovered) return; // the autostart entry, the window and the update check stay as they are
  await guarded("enabling autostart at first launch", initAutostart);
  await guarded("re-registering autostart", resyncAutostart);

  const startInBackground = await readSetting("startInBackground", false);
  if (startInBackground === true) {
    await logLine("start-in-background: on — hiding window on this (fresh) launch");
    await quietly(() => appWindow.hide());
  }

  // From here on a reload after the web process ended is a recovered one. Said
  // before the update check, which runs on by itself in its frame: a site that
  // hangs or bloats the process is then not loaded again by the reload.
  await guarded("marking the start as done", pageStarted);

  await quietly(() => checkForUpdates(versionText));
}

function requestCloseSettings() {
  closeSettings().catch(logFailure("settings: not saved"));
}

view.bindTitleBar({
  openSettings: () => openSettings().catch(logFailure("settings: failed to open")),
  widgetView: setWidgetView,
  togglePin: () => applyPin(!pinned, true).catch(logFailure("pin: failed to set always on top")),
  minimize: () => appWindow.minimize().catch(ignore),
  hide: () => appWindow.hide().catch(ignore),
});
view.bindSettingsClose(requestCloseSettings);
view.bindKeys({
  quit: () => invoke("quit_app").catch(ignore),
  closeSettings: requestCloseSettings,
  hideUpdate: hideUpdateNotice,
});
view.bindUpdateNotice({ close: hideUpdateNotice, snooze: snoozeUpdate, download: downloadUpdate });
view.bindResizeStrips((dir) => {
  appWindow.startResizeDragging(dir).catch(logFailure("resize: failed to start"));
});

startPage().catch(logFailure("start: stopped"));
