// Unsupported-system notice: links to the maker's site for help and offers to
// quit. It reads no state and listens to no event.
import { invoke } from "../lib/core.js";
import { openUrl } from "../lib/opener.js";
import { installContextMenuRule } from "./context_menu.js";

const SITE_URL = "@CORVANE_SITE_URL@";

function siteHost() {
  try {
    return new URL(SITE_URL).hostname;
  } catch {
    return SITE_URL;
  }
}

// Opens the site through the URL opener. The event's default is cancelled first,
// so the link never navigates this window and the opener's own link handling
// leaves the click alone: one click, one opening.
async function openSupport(event) {
  if (event) event.preventDefault();
  try {
    await openUrl(SITE_URL);
  } catch {
    // a refusal is ignored
  }
}

installContextMenuRule();

const link = document.getElementById("support-link");
link.href = SITE_URL;
link.textContent = siteHost();
link.addEventListener("click", openSupport);
document.getElementById("act-support").addEventListener("click", openSupport);
document.getElementById("act-ok").addEventListener("click", () => {
  invoke("quit_app", {}).catch(() => {}); // a refusal leaves the page as it is, without a message
});
