// The widget page's view: the one module that touches the page's elements. It
// finds them once when the script loads, draws what the other modules hand it
// (snapshots, totals, the version, the pin, the widget view, the settings dialog
// and the update notice), and reports the user's actions through bind* callbacks.
// It decides nothing about commands, settings or the update check.
import { formatClock, formatDuration } from "./clock.js";
import { holdFocus, releaseFocus } from "./modal_focus.js";
import { ACTIVE_MIN_LIMITS, IDLE_MIN_LIMITS, stepNumberField } from "./number_field.js";

const RING_CIRCUMFERENCE = 2 * Math.PI * 110;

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
  settingsRunOnly: $("settings-run-only"),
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

// The full ring until the first snapshot arrives.
el.ring.style.strokeDasharray = String(RING_CIRCUMFERENCE);
el.ring.style.strokeDashoffset = "0";

// The clock, with its length handed to the stylesheet (--clock-chars), which
// draws a longer clock ("100:00" and on) smaller so that it stays in the ring.
function setClock(text) {
  if (el.time.textContent.length !== text.length) el.time.style.setProperty("--clock-chars", String(text.length));
  setText(el.time, text);
}

// "active", "break" or "overtime": the same rule as the core's phase label.
export function phaseKey(snap) {
  if (snap.phase === "active") return "active";
  return snap.onBreak === true ? "break" : "overtime";
}

// Writes `text` into the element only when it shows something else. An unchanged
// text is left alone: its box is not repainted and a selection in it survives the
// tick. A changed text is replaced whole: rewriting the data of its text node in
// place measured costlier (the engine then keeps asking for display frames).
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

// The ring's dash offset as last written, and the width of its box in CSS pixels,
// read once and again after the window was resized, so that a tick does not force
// a layout of its own. The box's width in drawing units comes from its viewBox.
let ringOffset = 0;
let ringBoxWidth = null;
const ringBox = el.ring.ownerSVGElement;
const ringViewBoxWidth = ringBox.viewBox.baseVal.width;
window.addEventListener("resize", () => {
  ringBoxWidth = null;
});

// Sets the ring's dash offset. The stylesheet glides every change over 0.45 s;
// when the ring's end moves by less than one device pixel (a 45-minute session
// moves it 691.15 / 2700 = 0.26 px a tick), the write steps instead: such a glide
// shows nothing, yet would repaint the ring's box at every frame. Larger moves (a
// new session, the first snapshot, a new session length, a change of phase) still
// glide.
function drawRing(offset) {
  if (offset === ringOffset) return;
  if (ringBoxWidth === null) ringBoxWidth = ringBox.getBoundingClientRect().width;
  const devicePixels = (Math.abs(offset - ringOffset) * ringBoxWidth * (window.devicePixelRatio || 1)) / ringViewBoxWidth;
  el.ring.classList.toggle("ring-step", devicePixels < 1);
  ringOffset = offset;
  el.ring.style.strokeDashoffset = String(offset);
}

// What a snapshot shows: the phase name, the clock, the ring's dash offset and the
// running phase's share of the day's screen time.
function snapshotLook(snap) {
  const key = phaseKey(snap);
  if (key === "active") {
    const elapsed = snap.activeSecs - snap.remaining;
    const fraction = snap.activeSecs > 0 ? elapsed / snap.activeSecs : 0;
    return {
      key,
      name: "Active",
      clock: formatClock(elapsed),
      offset: RING_CIRCUMFERENCE * (1 - fraction),
      running: Math.max(0, elapsed),
    };
  }
  if (key === "break") {
    return { key, name: "Break", clock: formatClock(snap.breakElapsed), offset: 0, running: 0 };
  }
  return { key, name: "Overtime", clock: formatClock(snap.overtime), offset: 0, running: snap.overtime };
}

// Draws a snapshot: the idle counter, the phase colour and name, the clock, the
// ring, and the widget total of `closedSecs` plus the running phase's share.
// Returns the snapshot's phase key. A hidden page draws too: the engine keeps
// painting it, so that the window shows the current state from its first frame
// when it comes back.
export function drawSnapshot(snap, closedSecs) {
  const look = snapshotLook(snap);
  setText(el.idle, "Idle " + formatClock(snap.idleSecs));
  if (el.idle.hidden) el.idle.hidden = false;
  if (el.body.dataset.phase !== look.key) el.body.dataset.phase = look.key;
  setText(el.phase, look.name);
  setClock(look.clock);
  drawRing(look.offset);
  setText(el.widgetTotal, formatDuration(closedSecs + look.running));
  return look.key;
}

// Today's recorded totals (the reply of get_stats).
export function drawTotals(stats) {
  el.statTotal.textContent = formatDuration(stats.activeSecs + stats.overtimeSecs);
  el.statActive.textContent = formatDuration(stats.activeSecs);
  el.statOvertime.textContent = formatDuration(stats.overtimeSecs);
  el.statBreak.textContent = formatDuration(stats.breakSecs);
  el.statSessions.textContent = String(stats.activeSessions);
}

export function drawVersion(versionText) {
  el.version.textContent = "v" + versionText;
}

// The title bar's buttons move under a pointer that stays where it clicked; the
// engine may give the hover look to whichever button passed under it while the
// window changed size, so the looks stay off until the pointer moves (see below).
export function drawWidgetView(on) {
  if (on) el.body.dataset.view = "widget";
  else el.body.removeAttribute("data-view");
  el.body.dataset.pointer = "away";
}

export function drawPin(on) {
  el.pinBtn.classList.toggle("active", Boolean(on));
  el.pinBtn.setAttribute("aria-pressed", on ? "true" : "false");
}

// --- settings dialog -------------------------------------------------------------

export function isSettingsShown() {
  return !el.settingsOverlay.hidden;
}

// The number fields (spin buttons to assistive technology, with their limits)
// step with Up and Down.
for (const [field, limits] of [
  [el.activeInput, ACTIVE_MIN_LIMITS],
  [el.idleInput, IDLE_MIN_LIMITS],
]) {
  field.setAttribute("aria-valuemin", String(limits.min));
  field.setAttribute("aria-valuemax", String(limits.max));
  field.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    field.value = String(stepNumberField(field.value, e.key === "ArrowUp", limits));
  });
}

// Fills the fields and boxes with `values` ({activeMin, idleMin, autostart,
// startInBackground, telemetry, runOnly}) and shows the dialog; `runOnly` shows
// the line saying that its changes last until quit.
export function showSettings(values) {
  el.settingsRunOnly.hidden = !values.runOnly;
  el.activeInput.value = String(values.activeMin);
  el.idleInput.value = String(values.idleMin);
  el.autostartBox.checked = values.autostart;
  el.backgroundBox.checked = values.startInBackground;
  el.telemetryBox.checked = values.telemetry;
  el.settingsOverlay.hidden = false;
  holdFocus(el.settingsOverlay, el.activeInput);
  el.activeInput.select();
}

// What the dialog holds now: the two fields' raw texts and the three boxes.
export function readSettings() {
  return {
    activeText: el.activeInput.value,
    idleText: el.idleInput.value,
    autostart: el.autostartBox.checked,
    startInBackground: el.backgroundBox.checked,
    telemetry: el.telemetryBox.checked,
  };
}

export function hideSettings() {
  el.settingsOverlay.hidden = true;
  releaseFocus(el.settingsOverlay);
}

// --- update notice ---------------------------------------------------------------

export function isUpdateShown() {
  return !el.updateOverlay.hidden;
}

export function showUpdateNotice(text) {
  el.updateText.textContent = text;
  el.updateOverlay.hidden = false;
  holdFocus(el.updateOverlay, el.updateDownload);
}

export function hideUpdateNotice() {
  el.updateOverlay.hidden = true;
  releaseFocus(el.updateOverlay);
}

// Appends a frame hidden three ways (attribute, assistive technology, display)
// that loads `url`; appending it starts the request.
export function appendHiddenFrame(url) {
  const frame = document.createElement("iframe");
  frame.hidden = true;
  frame.setAttribute("aria-hidden", "true");
  frame.style.display = "none";
  // The site's page may run its scripts and keep its own origin (which the answer's
  // origin check needs), nothing else: no dialogs, windows, forms, downloads, nor
  // navigation of the widget.
  frame.setAttribute("sandbox", "allow-scripts allow-same-origin");
  frame.src = url;
  document.body.appendChild(frame);
}

// --- the user's actions ------------------------------------------------------------

// A hidden window gets no pointer events, so whatever was under the pointer when
// it hid (the close button, typically) would keep its hover look when the window
// comes back; so can a button that a change of view moved under a still pointer.
// The mark drops those looks until the pointer moves over the page.
// The engine repeats the last pointer position as a move of its own when the page
// hides or shows, so only a move to another place on the screen counts.
let pointerAt = "";
document.addEventListener("visibilitychange", () => {
  if (document.hidden) el.body.dataset.pointer = "away";
});
window.addEventListener("mousemove", (e) => {
  const at = e.screenX + "," + e.screenY;
  if (at === pointerAt) return;
  pointerAt = at;
  if (el.body.dataset.pointer !== undefined) delete el.body.dataset.pointer;
});

export function bindTitleBar({ openSettings, widgetView, togglePin, minimize, hide }) {
  el.settingsBtn.addEventListener("click", openSettings);
  el.widgetBtn.addEventListener("click", () => widgetView(true));
  el.restoreBtn.addEventListener("click", () => widgetView(false));
  el.pinBtn.addEventListener("click", togglePin);
  el.minBtn.addEventListener("click", minimize);
  el.closeBtn.addEventListener("click", hide);
}

// The close button and the backdrop.
export function bindSettingsClose(handler) {
  el.settingsClose.addEventListener("click", handler);
  el.settingsOverlay.querySelector(".overlay-backdrop").addEventListener("click", handler);
}

// `close` for the close button and the backdrop; "Not now" and "Download".
export function bindUpdateNotice({ close, snooze, download }) {
  el.updateClose.addEventListener("click", close);
  el.updateOverlay.querySelector(".overlay-backdrop").addEventListener("click", close);
  el.updateDismiss.addEventListener("click", snooze);
  el.updateDownload.addEventListener("click", download);
}

// A primary-button press on a resize strip: its default is cancelled and
// `handler` gets the strip's direction ("North", "SouthEast", …).
export function bindResizeStrips(handler) {
  for (const strip of document.querySelectorAll(".resizer")) {
    strip.addEventListener("mousedown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      handler(strip.dataset.dir);
    });
  }
}

// Ctrl or Meta with Q quits; Escape closes the settings dialog when it is shown,
// else hides the update notice when that is shown. Other keys pass through.
export function bindKeys({ quit, closeSettings, hideUpdate }) {
  window.addEventListener("keydown", (e) => {
    if ((e.ctrlKey || e.metaKey) && typeof e.key === "string" && e.key.toLowerCase() === "q") {
      e.preventDefault();
      quit();
      return;
    }
    if (e.key !== "Escape") return;
    if (isSettingsShown()) {
      e.preventDefault();
      closeSettings();
    } else if (isUpdateShown()) {
      e.preventDefault();
      hideUpdate();
    }
  });
}
