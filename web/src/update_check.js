// The update check against the maker's site: once per launch, while "Check for
// updates" is on, a hidden frame loads the site's update-check page with the
// installed version; the page answers with a window message, and a newer version
// that is not snoozed shows the update notice with "Download" and "Not now".
// Without a loaded settings file there is no check. Its log lines begin with
// "[update] ".
import { openUrl } from "../lib/opener.js";
import { errorText, logLine } from "./log.js";
import { isStoreLoaded, isStoreOpen, readSetting, saveSettingsStore, writeSetting } from "./settings_store.js";
import * as view from "./view.js";

const SITE_URL = "@CORVANE_SITE_URL@";
const UPDATE_CHECK_URL = SITE_URL + "/update-check/";
const UPDATE_SNOOZE_MS = 604800000;
// The longest version text the notice shows and the snooze stores; no real version comes near it.
const MAX_VERSION_CHARS = 64;

// The only origin whose messages count; null switches the check off.
const updateOrigin = (() => {
  try {
    const origin = new URL(UPDATE_CHECK_URL).origin;
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
})();

let installedVersion = ""; // the version the request named
let pendingUpdate = null; // the version the notice offers while it is shown

// The last step of the start. A failing store read rejects; the start ignores it quietly.
// Without the user's settings file the user's choice is unknown: no check this run.
export async function checkForUpdates(versionText) {
  if (updateOrigin === null) return;
  if (!isStoreLoaded()) {
    await logLine("[update] 'settings.json' was not loaded — skipping the update check for this run");
    return;
  }
  if ((await readSetting("telemetryEnabled", true)) === false) return;
  installedVersion = versionText;
  window.addEventListener("message", onUpdateMessage);
  const newInstall = (await readSetting("hasLaunchedBefore", false)) !== true;
  if (newInstall) {
    try {
      await writeSetting("hasLaunchedBefore", true);
      await saveSettingsStore();
    } catch (err) {
      // the request goes out all the same
      await logLine(`[update] failed to store the first-launch mark: ${errorText(err)}`);
    }
  }
  const url = UPDATE_CHECK_URL + "?v=" + encodeURIComponent(versionText) + "&new=" + (newInstall ? "1" : "0");
  await logLine(`[update] checking for updates: ${url} (new install: ${newInstall})`);
  view.appendHiddenFrame(url);
}

// True when `text` has more than `max` characters (code points), without walking
// all of a text of megabytes.
function longerThan(text, max) {
  if (text.length <= max) return false;
  if (text.length > 2 * max) return true;
  return Array.from(text).length > max;
}

async function handleUpdateAnswer(data) {
  const latest = typeof data.latest === "string" ? data.latest : "";
  const available = data.updateAvailable === true;
  if (longerThan(latest, MAX_VERSION_CHARS)) {
    // Not a version: logged shortened, and neither shown nor stored.
    const start = Array.from(latest.slice(0, 2 * MAX_VERSION_CHARS)).slice(0, MAX_VERSION_CHARS).join("");
    await logLine(
      `[update] result: installed v${installedVersion}, latest v${start}… — ignored, longer than ${MAX_VERSION_CHARS} characters`,
    );
    return;
  }
  await logLine(
    `[update] result: installed v${installedVersion}, latest v${latest} — ${available ? "update available" : "up to date"}`,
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
  handleUpdateAnswer(data).catch((err) => logLine(`[update] failed to read the snooze: ${errorText(err)}`));
}

function showUpdateNotice(version) {
  pendingUpdate = version;
  view.showUpdateNotice(`Version ${version} is available. You're on v${installedVersion}.`);
}

// Hides the notice without snoozing it: it shows again at the next launch.
export function hideUpdateNotice() {
  view.hideUpdateNotice();
  pendingUpdate = null;
}

// "Not now": the offered version is not shown again for a week.
export async function snoozeUpdate() {
  if (!view.isUpdateShown()) return;
  const version = pendingUpdate;
  hideUpdateNotice();
  if (version === null || !isStoreOpen()) return;
  try {
    await writeSetting("updateSnoozedVersion", version);
    await writeSetting("updateSnoozeUntil", Date.now() + UPDATE_SNOOZE_MS);
    await saveSettingsStore();
    await logLine(`[update] snoozed v${version} for 1 week`);
  } catch {
    // ends silently: nothing is stored and the notice comes back at the next launch
  }
}

// "Download": hides the notice (no snooze) and opens the site's root.
export async function downloadUpdate() {
  hideUpdateNotice();
  try {
    await openUrl(SITE_URL);
  } catch (err) {
    await logLine(`[update] failed to open ${SITE_URL}: ${errorText(err)}`);
    return;
  }
  await logLine(`[update] opened download page: ${SITE_URL}`);
}
