// Break window page: shows the break or the overtime counter from the newest
// snapshot, offers snooze and dismiss in overtime, and closes its own window as
// soon as a new active session starts. It keeps no timers and no state.
import { invoke } from "../lib/core.js";
import { getCurrentWindow, listen } from "../lib/window.js";
import { formatClock } from "./clock.js";
import { installContextMenuRule } from "./context_menu.js";

const appWindow = getCurrentWindow();

const $ = (id) => document.getElementById(id);
const phaseEl = $("alert-phase");
const titleEl = $("alert-title");
const elapsedEl = $("alert-elapsed");
const textEl = $("alert-text");
const actionsEl = $("alert-actions");

function closeSelf() {
  return appWindow.close();
}

export function renderAlert(snap) {
  if (snap.phase === "active") {
    // a refused close is only noted: the next active tick asks again
    closeSelf().catch((err) => console.warn("close refused: " + err));
    return;
  }
  if (snap.onBreak === true) {
    document.body.dataset.phase = "break";
    phaseEl.textContent = "Break";
    titleEl.textContent = "On a break";
    elapsedEl.textContent = formatClock(snap.breakElapsed);
    textEl.textContent = "You've been focused for a while. It's a good time to unplug for a bit.";
    actionsEl.hidden = true;
  } else {
    document.body.dataset.phase = "overtime";
    phaseEl.textContent = "Overtime";
    titleEl.textContent = "Time for a break!";
    elapsedEl.textContent = formatClock(snap.overtime);
    textEl.textContent = "Time flies when you're focused! Enjoy a quick screen-free moment to recharge.";
    actionsEl.hidden = false;
  }
}

// Runs the command; only when the core accepted it does the window close.
async function actThenClose(name, args) {
  try {
    await invoke(name, args);
  } catch (err) {
    console.warn(name + " refused: " + err);
    return;
  }
  try {
    await closeSelf();
  } catch (err) {
    console.warn("close refused: " + err); // the next active tick asks again
  }
}

for (const minutes of [10, 20, 30]) {
  $("act-" + minutes).addEventListener("click", () => actThenClose("snooze_overtime", { minutes }));
}
$("act-dismiss").addEventListener("click", () => actThenClose("dismiss_overtime", {}));

async function start() {
  installContextMenuRule();
  renderAlert(await invoke("get_state", {}));
  await listen("tick", (event) => renderAlert(event.payload));
}

start().catch((err) => console.error("break page start stopped: " + err));
