// Widget page: the timer ring with its readout, today's totals, the compact
// widget view, the pin, the window buttons and resize strips, the settings
// dialog with the settings file, and the update check against the maker's site.
// The page keeps no timers: it redraws from "tick" snapshots, command replies
// and the user's actions.
import { invoke } from "./core.js";
import { getCurrentWindow, listen } from "./window.js";
import { openUrl } from "./opener.js";

const SITE_URL = "@CORVANE_SITE_URL@";
const UPDATE_CHECK_URL = SITE_URL + "/update-check/";
const UPDATE_SNOOZE_MS = 604800000;
const RING_CIRCUMFERENCE = 2 * Math.PI * 110;

const DEFAULT_ACTIVE_MIN = 45;
const DEFAULT_IDLE_SECS = 180;
const DEFAULT_IDLE_MIN = 3;

// Page state.
let settingsStore = null; // resource id of the opened settings store
let versionText = "";
let lastPhaseKey = null;
let todayClosedSecs = 0;
let pinned = false;
let dialogSnapshot = null;
let pendingUpdate = null;
let updateOrigin = null;

const appWindow = getCurrentWindow();

// --- elements ----------------------------------------------------------------

const $ = (id) => document.getElementById(id);
const el = {
  body: document.body,
  ring: $("ring-progress"),
  phase: $("phase"),
  time: $("time"),
  idle: $("idle"),
  version: $("version"),
  widgetTotal: $("widget-total-val"),
  statTotal: $("stat-total"),
  statActive: $("stat-active"),
  statOvertime: $("stat-overtime"),
  statBreak: $("stat-break"),
  statSessions: $("stat-sessions"),
  settingsBtn: $("settings-btn"),
  widgetBtn: $("widget-btn"),
  pinBtn: $("pin-btn"),
  restoreBtn: $("restore-btn"),
  minBtn: $("min-btn"),
  closeBtn: $("close-btn"),
  settingsOverlay: $("settings-overlay"),
  settingsClose: $("settings-close"),
  activeInput: $("active"),
  idleInput: $("idle-threshold"),
  autostartBox: $("autostart"),
  backgroundBox: $("start-background"),
  telemetryBox: $("telemetry"),
  updateOverlay: $("update-overlay"),
  updateClose: $("update-close"),
  updateText: $("update-text"),
  updateDownload: $("update-download"),
  updateDismiss: $("update-dismiss"),
};

// --- formats -----------------------------------------------------------------

const pad2 = (n) => String(n).padStart(2, "0");

// Minutes and seconds, minutes not wrapped into hours: 4500 -> "75:00".
export function formatClock(secs) {
  return pad2(Math.floor(secs / 60)) + ":" + pad2(secs % 60);
}

// "1h 0m", "5m" or "59s": the largest units only, seconds dropped past a minute.
export function formatDuration(secs) {
  const s = Math.round(secs);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h !== 0) return `${h}h ${m}m`;
  if (m !== 0) return `${m}m`;
  return `${s}s`;
}

export function localMidnightSecs() {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return Math.floor(d.getTime() / 1000);
}

// Same rule as the core's phase label.
export function phaseKey(snap) {
  if (snap.phase === "active") return "active";
  return snap.onBreak === true ? "break" : "overtime";
}

function errorText(err) {
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return String(err);
}

// Writes to the console and the core log; a failing log_line is ignored.
export async function logLine(text) {
  console.log(text);
  try {
    await invoke("log_line", { message: text });
  } catch {
    // the console line is written already
  }
}

// --- settings store ----------------------------------------------------------

// Reads `key`; an absent key or a stored null gives `fallback`.
async function readSetting(key, fallback) {
  const reply = await invoke("plugin:store|get", { rid: settingsStore, key });
  const [value, exists] = Array.isArray(reply) ? reply : [null, false];
  return exists !== true || value === null || value === undefined ? fallback : value;
}

function writeSetting(key, value) {
  return invoke("plugin:store|set", { rid: settingsStore, key, value });
}

function saveStore() {
  return invoke("plugin:store|save", { rid: settingsStore });
}

// --- rendering -----------------------------------------------------------------

// Writes `text` into `node` only when it differs: rewriting an unchanged text
// would drop a selection the user made in it.
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

// The clock, with its length handed to the stylesheet, which makes a longer
// clock ("100:00" and on) smaller so that it stays inside the ring.
function setClock(text) {
  if (el.time.textContent === text) return;
  if (el.time.textContent.length !== text.length) el.time.style.setProperty("--clock-chars", String(text.length));
  el.time.textContent = text;
}

export function render(snap) {
  setText(el.idle, "Idle " + formatClock(snap.idleSecs));
  el.idle.hidden = false;

  const key = phaseKey(snap);
  let running = 0;
  if (key === "active") {
    const elapsed = snap.activeSecs - snap.remaining;
    const fraction = snap.activeSecs > 0 ? elapsed / snap.activeSecs : 0;
    el.body.dataset.phase = "active";
    setText(el.phase, "Active");
    setClock(formatClock(elapsed));
    el.ring.style.strokeDashoffset = String(RING_CIRCUMFERENCE * (1 - fraction));
    running = Math.max(0, snap.activeSecs - snap.remaining);
  } else if (key === "break") {
    el.body.dataset.phase = "break";
    setText(el.phase, "Break");
    setClock(formatClock(snap.breakElapsed));
    el.ring.style.strokeDashoffset = "0";
  } else {
    el.body.dataset.phase = "overtime";
    setText(el.phase, "Overtime");
    setClock(formatClock(snap.overtime));
    el.ring.style.strokeDashoffset = "0";
    running = snap.overtime;
  }

  setText(el.widgetTotal, formatDuration(todayClosedSecs + running));

  if (key !== lastPhaseKey) {
    lastPhaseKey = key;
    refreshStats().catch((err) => console.error("stats: " + errorText(err)));
  }
}

// Fetches today's recorded totals; a failure leaves the page as it is.
export async function refreshStats() {
  const stats = await invoke("get_stats", { since: localMidnightSecs() });
  const closed = stats.activeSecs + stats.overtimeSecs;
  todayClosedSecs = closed;
  el.statTotal.textContent = formatDuration(closed);
  el.statActive.textContent = formatDuration(stats.activeSecs);
  el.statOvertime.textContent = formatDuration(stats.overtimeSecs);
  el.statBreak.textContent = formatDuration(stats.breakSecs);
  el.statSessions.textContent = String(stats.activeSessions);
}

// --- widget view, pin, window buttons ------------------------------------------

export function setWidgetView(on) {
  if (on) el.body.dataset.view = "widget";
  else el.body.removeAttribute("data-view");
  invoke("set_widget_view", { enabled: on }).catch(() => {});
}

export async function applyPin(on, persist) {
  pinned = on;
  el.pinBtn.classList.toggle("active", Boolean(on));
  el.pinBtn.setAttribute("aria-pressed", on ? "true" : "false");
  await invoke("set_always_on_top", { enabled: on });
  if (persist && settingsStore !== null) {
    await writeSetting("alwaysOnTop", on);
    await saveStore();
  }
}

// --- settings dialog ---------------------------------------------------------------

// Integer from the start of the text (white space, sign, digits); no digits or
// 0 gives the default; the result is clamped to 1..max. The fields are text
// fields, so `text` is what the user typed: "12abc" gives 12, "2 min" gives 2.
function readNumberField(text, fallback, max) {
  const n = parseInt(text, 10);
  const value = Number.isNaN(n) || n === 0 ? fallback : n;
  return Math.min(max, Math.max(1, value));
}

// Up and Down step a number field by one within the limits in its markup.
function stepNumberField(e) {
  if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
  const field = e.currentTarget;
  const min = Number(field.getAttribute("min"));
  const max = Number(field.getAttribute("max"));
  const n = parseInt(field.value, 10);
  const next = Number.isNaN(n) ? min : n + (e.key === "ArrowUp" ? 1 : -1);
  e.preventDefault();
  field.value = String(Math.min(max, Math.max(min, next)));
}

// While the dialog is open, everything behind it is inert (no focus, no
// tooltips from focus) and Tab cycles through the dialog's own controls.
let focusBeforeDialog = null;

function holdFocusInDialog() {
  focusBeforeDialog = document.activeElement;
  for (const part of document.body.children) {
    if (part !== el.settingsOverlay) part.inert = true;
  }
  el.activeInput.focus();
  el.activeInput.select();
}

function releaseFocusFromDialog() {
  for (const part of document.body.children) part.inert = false;
  if (focusBeforeDialog instanceof HTMLElement) focusBeforeDialog.focus();
  focusBeforeDialog = null;
}

// Tab moves between the dialog's controls as usual; past the last one (or
// before the first) it wraps round instead of leaving the dialog.
function keepTabInDialog(e) {
  if (e.key !== "Tab" || el.settingsOverlay.hidden) return;
  const stops = [...el.settingsOverlay.querySelectorAll("button, input, [tabindex]")].filter(
    (node) => node.tabIndex >= 0 && !node.disabled,
  );
  if (stops.length === 0) return;
  const at = stops.indexOf(document.activeElement);
  let next = null;
  if (at === -1) next = e.shiftKey ? stops.length - 1 : 0;
  else if (e.shiftKey && at === 0) next = stops.length - 1;
  else if (!e.shiftKey && at === stops.length - 1) next = 0;
  if (next === null) return;
  e.preventDefault();
  stops[next].focus({ focusVisible: true });
}

async function openSettings() {
  if (settingsStore === null) return;
  const activeMin = await readSetting("activeMin", DEFAULT_ACTIVE_MIN);
  const idleSecs = await readSetting("idleSecs", DEFAULT_IDLE_SECS);
  const idleMin = Math.max(1, Math.round(idleSecs / 60));
  el.activeInput.value = String(activeMin);
  el.idleInput.value = String(idleMin);
  let autostart = false;
  try {
    autostart = (await invoke("plugin:autostart|is_enabled")) === true;
  } catch {
    autostart = false;
  }
  el.autostartBox.checked = autostart;
  el.backgroundBox.checked = Boolean(await readSetting("startInBackground", false));
  el.telemetryBox.checked = Boolean(await readSetting("telemetryEnabled", true));
  dialogSnapshot = {
    activeMin: Number(activeMin),
    idleMin,
    autostart,
    startInBackground: el.backgroundBox.checked,
    telemetry: el.telemetryBox.checked,
  };
  el.settingsOverlay.hidden = false;
  holdFocusInDialog();
}

// Writes what changed against the snapshot taken at opening, pushes the timer
// settings, always saves the file, then switches autostart when asked.
async function saveSettings() {
  if (settingsStore === null || dialogSnapshot === null) return;
  const snap = dialogSnapshot;
  const activeMin = readNumberField(el.activeInput.value, DEFAULT_ACTIVE_MIN, 180);
  const idleMin = readNumberField(el.idleInput.value, DEFAULT_IDLE_MIN, 60);
  const idleSecs = idleMin * 60;
  const autostart = el.autostartBox.checked;
  const background = el.backgroundBox.checked;
  const telemetry = el.telemetryBox.checked;

  if (activeMin !== snap.activeMin) {
    await writeSetting("activeMin", activeMin);
    await invoke("set_active_duration", { activeMin });
  }
  if (idleMin !== snap.idleMin) {
    await writeSetting("idleSecs", idleSecs);
    await invoke("set_idle_threshold", { idleSecs });
  }
  if (background !== snap.startInBackground) await writeSetting("startInBackground", background);
  if (telemetry !== snap.telemetry) await writeSetting("telemetryEnabled", telemetry);
  await saveStore();
  if (autostart !== snap.autostart) {
    try {
      await invoke(autostart ? "plugin:autostart|enable" : "plugin:autostart|disable");
    } catch {
      // the next opening shows the registrar's real state
    }
  }
}

// Saves, then hides the dialog. A failed save keeps it open with its snapshot.
async function closeSettings() {
  if (el.settingsOverlay.hidden) return;
  await saveSettings();
  dialogSnapshot = null;
  el.settingsOverlay.hidden = true;
  releaseFocusFromDialog();
}

function requestCloseSettings() {
  closeSettings().catch((err) => console.error("settings not saved: " + errorText(err)));
}

// Start step 8: autostart is switched on once, at the first launch.
async function initAutostart() {
  if ((await readSetting("autostartInitialized", false)) === true) return;
  await invoke("plugin:autostart|enable");
  await writeSetting("autostartInitialized", true);
  await saveStore();
}

// Start step 9: an enabled autostart entry is written afresh, once.
async function resyncAutostart() {
  if ((await readSetting("autostartMarkerSynced", false)) === true) return;
  if ((await invoke("plugin:autostart|is_enabled")) === true) {
    await invoke("plugin:autostart|disable");
    await invoke("plugin:autostart|enable");
  }
  await writeSetting("autostartMarkerSynced", true);
  await saveStore();
}

// --- update check ----------------------------------------------------------------

async function checkForUpdates() {
  if (updateOrigin === null) return;
  if ((await readSetting("telemetryEnabled", true)) === false) return;
  window.addEventListener("message", onUpdateMessage);
  const newInstall = (await readSetting("hasLaunchedBefore", false)) !== true;
  if (newInstall) {
    try {
      await writeSetting("hasLaunchedBefore", true);
      await saveStore();
    } catch {
      // the request goes out all the same
    }
  }
  const frame = document.createElement("iframe");
  frame.hidden = true;
  frame.setAttribute("aria-hidden", "true");
  frame.style.display = "none";
  const url = UPDATE_CHECK_URL + "?v=" + encodeURIComponent(versionText) + "&new=" + (newInstall ? "1" : "0");
  frame.src = url;
  await logLine(`[update] checking for updates: ${url} (new install: ${newInstall})`);
  document.body.appendChild(frame);
}

async function handleUpdateAnswer(data) {
  const latest = typeof data.latest === "string" ? data.latest : "";
  const available = data.updateAvailable === true;
  await logLine(
    `[update] result: installed v${versionText}, latest v${latest} — ${available ? "update available" : "up to date"}`,
  );
  if (!available || latest === "") return;
  const snoozedVersion = await readSetting("updateSnoozedVersion", null);
  const snoozeUntil = await readSetting("updateSnoozeUntil", 0);
  if (latest === snoozedVersion && Date.now() < snoozeUntil) {
    await logLine(`[update] v${latest} snoozed until ${new Date(snoozeUntil).toISOString()} — not showing`);
    return;
  }
  showUpdateNotice(latest);
}

// Accepts only the update-check page's own answer.
function onUpdateMessage(event) {
  if (event.origin !== updateOrigin) return;
  const data = event.data;
  if (!data || typeof data !== "object" || data.type !== "corvane-version") return;
  handleUpdateAnswer(data).catch((err) => console.error("update answer: " + errorText(err)));
}

function showUpdateNotice(version) {
  pendingUpdate = version;
  el.updateText.textContent = `Version ${version} is available. You're on v${versionText}.`;
  el.updateOverlay.hidden = false;
}

function hideUpdateNotice() {
  el.updateOverlay.hidden = true;
  pendingUpdate = null;
}

async function snoozeUpdate() {
  if (el.updateOverlay.hidden) return;
  const version = pendingUpdate;
  hideUpdateNotice();
  if (version === null || settingsStore === null) return;
  try {
    await writeSetting("updateSnoozedVersion", version);
    await writeSetting("updateSnoozeUntil", Date.now() + UPDATE_SNOOZE_MS);
    await saveStore();
    await logLine(`[update] snoozed v${version} for 1 week`);
  } catch {
    // nothing stored: the notice comes back at the next launch
  }
}

async function downloadUpdate() {
  hideUpdateNotice();
  try {
    await openUrl(SITE_URL);
  } catch (err) {
    await logLine(`[update] failed to open ${SITE_URL}: ${errorText(err)}`);
    return;
  }
  await logLine(`[update] opened download page: ${SITE_URL}`);
}

// --- keys and context menu -------------------------------------------------------

function onKeyDown(e) {
  if ((e.ctrlKey || e.metaKey) && typeof e.key === "string" && e.key.toLowerCase() === "q") {
    e.preventDefault();
    invoke("quit_app").catch(() => {});
    return;
  }
  if (e.key !== "Escape") return;
  if (!el.settingsOverlay.hidden) {
    e.preventDefault();
    requestCloseSettings();
  } else if (!el.updateOverlay.hidden) {
    e.preventDefault();
    hideUpdateNotice();
  }
}

// The web view's menu opens only on inputs, editable text and copyable readouts.
function installContextMenuRule() {
  window.addEventListener("contextmenu", (e) => {
    const target = e.target;
    const allowed =
      target instanceof Element &&
      target.closest("input, textarea, [contenteditable], .copyable") !== null;
    if (!allowed) e.preventDefault();
  });
}

// --- start ---------------------------------------------------------------------

async function guarded(step) {
  try {
    await step();
  } catch {
    // a guarded step may fail; the start goes on
  }
}

export async function startPage() {
  installContextMenuRule();

  settingsStore = await invoke("plugin:store|load", {
    path: "settings.json",
    options: { autoSave: false },
  });

  const activeMin = await readSetting("activeMin", DEFAULT_ACTIVE_MIN);
  const idleSecs = await readSetting("idleSecs", DEFAULT_IDLE_SECS);
  await invoke("set_active_duration", { activeMin });
  await invoke("set_idle_threshold", { idleSecs });

  render(await invoke("get_state"));

  await applyPin(await readSetting("alwaysOnTop", false), false);

  await listen("tick", (event) => render(event.payload));

  await guarded(async () => {
    const version = await invoke("get_version");
    versionText = typeof version === "string" ? version : String(version);
    el.version.textContent = "v" + versionText;
  });
  await guarded(initAutostart);
  await guarded(resyncAutostart);

  const startInBackground = await readSetting("startInBackground", false);
  await guarded(async () => {
    if (startInBackground !== true) return;
    await logLine("start-in-background: on — hiding window on this (fresh) launch");
    await appWindow.hide();
  });

  await guarded(checkForUpdates);
}

// --- on load ---------------------------------------------------------------------

el.ring.style.strokeDasharray = String(RING_CIRCUMFERENCE);
el.ring.style.strokeDashoffset = "0";

el.settingsBtn.addEventListener("click", () => {
  openSettings().catch((err) => console.error("settings: " + errorText(err)));
});
el.widgetBtn.addEventListener("click", () => setWidgetView(true));
el.restoreBtn.addEventListener("click", () => setWidgetView(false));
el.minBtn.addEventListener("click", () => {
  appWindow.minimize().catch(() => {});
});
el.closeBtn.addEventListener("click", () => {
  appWindow.hide().catch(() => {});
});
el.pinBtn.addEventListener("click", () => {
  applyPin(!pinned, true).catch(() => {});
});
el.settingsClose.addEventListener("click", requestCloseSettings);
el.settingsOverlay.querySelector(".overlay-backdrop").addEventListener("click", requestCloseSettings);
el.settingsOverlay.addEventListener("keydown", keepTabInDialog);
el.activeInput.addEventListener("keydown", stepNumberField);
el.idleInput.addEventListener("keydown", stepNumberField);
window.addEventListener("keydown", onKeyDown);
// A hidden window gets no pointer events, so whatever was under the pointer when
// it hid (the close button, typically) would keep its hover look when the window
// comes back. The mark drops those looks until the pointer moves over the page.
document.addEventListener("visibilitychange", () => {
  if (document.hidden) el.body.dataset.pointer = "away";
});
window.addEventListener("mousemove", () => {
  if (el.body.dataset.pointer !== undefined) delete el.body.dataset.pointer;
});

try {
  const origin = new URL(UPDATE_CHECK_URL).origin;
  updateOrigin = origin === "null" ? null : origin;
} catch {
  updateOrigin = null;
}

el.updateClose.addEventListener("click", hideUpdateNotice);
el.updateOverlay.querySelector(".overlay-backdrop").addEventListener("click", hideUpdateNotice);
el.updateDismiss.addEventListener("click", () => {
  snoozeUpdate();
});
el.updateDownload.addEventListener("click", () => {
  downloadUpdate();
});
for (const strip of document.querySelectorAll(".resizer")) {
  strip.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    appWindow.startResizeDragging(strip.dataset.dir).catch(() => {});
  });
}

startPage().catch((err) => console.error("start stopped: " + errorText(err)));
