// The context-menu rule of every page: the web view's own menu opens only on
// targets inside the elements that `allowed` selects, and is cancelled for every
// other target, one that is not an element included. Which text can be selected
// is the stylesheet's business.

// Readouts that the user may copy: the only place the break and unsupported
// pages allow the menu.
export const COPYABLE = ".copyable";

// The widget page also allows it in its input fields and editable text.
export const COPYABLE_OR_EDITABLE = "input, textarea, [contenteditable], .copyable";

export function installContextMenuRule(allowed = COPYABLE) {
  window.addEventListener("contextmenu", (e) => {
    const target = e.target;
    if (!(target instanceof Element) || target.closest(allowed) === null) e.preventDefault();
  });
}
