// URL-opener module of the page-side library: opens addresses with the
// desktop's default handler through the opener plug-in, and takes over link
// clicks that would otherwise open a new browser window.
import { invoke } from "./core.js";

// Opens `url`; `openWith` names an application and is normally left out.
export function openUrl(url, openWith) {
  const args = { url };
  if (openWith !== undefined) args.with = openWith;
  return invoke("plugin:opener|open_url", args);
}

const OPENABLE = new Set(["http:", "https:", "mailto:", "tel:"]);

// A click on a link to a web, mail or telephone address that targets a new
// window, or is made with Ctrl or Shift held, opens through the opener. The
// listener sits on the window in the bubble phase, so a page handler that
// cancelled the click has already run and the click is left alone.
window.addEventListener("click", (e) => {
  if (e.defaultPrevented) return;
  const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
  const link = start ? start.closest("a[href]") : null;
  if (!link) return;
  let url;
  try {
    url = new URL(link.href, document.baseURI);
  } catch {
    return;
  }
  if (!OPENABLE.has(url.protocol)) return;
  const newWindow = link.target === "_blank";
  if (!newWindow && !e.ctrlKey && !e.shiftKey) return;
  e.preventDefault();
  openUrl(url.href).catch((err) => console.error("failed to open " + url.href + ": " + err));
});
