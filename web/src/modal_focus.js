// Keyboard focus of the panels that show over the widget (the settings dialog and
// the update notice). The panel shown last holds the keyboard: the focus moves
// into it, Tab wraps round inside it, and everything else in the page (the other
// panel too) is inert, so that nothing behind it takes the focus or opens a
// tooltip over it. When a panel lets go, the focus goes back where it was before
// the panel took it, or, when that place is gone or hidden, into the panel still
// shown or onto the first control of the page.

// The panels that hold the focus, the last one on top: { panel, returnTo }.
const held = [];

// The controls of `root` that Tab stops at, in document order.
function stopsIn(root) {
  return [...root.querySelectorAll("button, input, select, textarea, a[href], [tabindex]")].filter(
    (node) => node.tabIndex >= 0 && !node.disabled && node.getClientRects().length > 0,
  );
}

// True when `node` can take the focus now: still in the page, laid out and not inert.
function canTakeFocus(node) {
  return (
    node instanceof HTMLElement &&
    node !== document.body &&
    node.isConnected &&
    node.getClientRects().length > 0 &&
    node.closest("[inert]") === null
  );
}

function applyInert() {
  const top = held.length > 0 ? held[held.length - 1].panel : null;
  for (const part of document.body.children) part.inert = top !== null && part !== top;
}

// Makes `panel` (a child of the body) hold the keyboard and focuses `first`
// inside it. A panel that already holds it keeps its place and its focus.
export function holdFocus(panel, first) {
  if (held.some((entry) => entry.panel === panel)) return;
  held.push({ panel, returnTo: document.activeElement });
  applyInert();
  first.focus();
}

// Lets go of the keyboard held by `panel`. When it was on top, the focus goes
// back to where it was before the panel took it, if that can still take it.
export function releaseFocus(panel) {
  const at = held.findIndex((entry) => entry.panel === panel);
  if (at === -1) return;
  const [entry] = held.splice(at, 1);
  applyInert();
  if (at !== held.length) return; // a panel above it keeps the keyboard
  if (canTakeFocus(entry.returnTo)) {
    entry.returnTo.focus();
    return;
  }
  const fallback = stopsIn(held.length > 0 ? held[held.length - 1].panel : document.body)[0];
  if (fallback) fallback.focus();
}

// Tab moves between the top panel's controls as usual; past the last one (or
// before the first), or from outside the panel, it wraps round inside it.
window.addEventListener("keydown", (e) => {
  if (e.key !== "Tab" || held.length === 0) return;
  const stops = stopsIn(held[held.length - 1].panel);
  if (stops.length === 0) return;
  const at = stops.indexOf(document.activeElement);
  let next = null;
  if (at === -1) next = e.shiftKey ? stops.length - 1 : 0;
  else if (e.shiftKey && at === 0) next = stops.length - 1;
  else if (!e.shiftKey && at === stops.length - 1) next = 0;
  if (next === null) return;
  e.preventDefault();
  stops[next].focus({ focusVisible: true });
});
