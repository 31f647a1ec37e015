// Window-and-event module of the page-side library: the page's own window and
// its operations, event subscription and emitting, and the drag region (an
// element marked data-corvane-drag-region moves the window when the pointer is
// dragged from a primary press aimed at the element itself, and toggles
// maximise on a double click).
import {
  invoke,
  metadataText,
  registerEventHandler,
  setHandlerEventId,
  removeEventHandler,
} from "./core.js";

// Subscribes `callback` to `event` from any source. Resolves with a function
// that ends the subscription.
export async function listen(event, callback) {
  const handlerId = registerEventHandler(event, callback);
  let eventId;
  try {
    eventId = await invoke("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: handlerId,
    });
  } catch (err) {
    removeEventHandler(handlerId);
    throw err;
  }
  setHandlerEventId(handlerId, eventId);
  return async () => {
    removeEventHandler(handlerId);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

export function emit(event, payload) {
  return invoke("plugin:event|emit", { event, payload });
}

export function emitTo(label, event, payload) {
  return invoke("plugin:event|emit_to", {
    target: { kind: "WebviewWindow", label },
    event,
    payload,
  });
}

// A window of the program, addressed by its label.
export class AppWindow {
  constructor(label) {
    this.label = label;
  }
  #call(cmd, extra = {}) {
    const args = this.label === undefined ? { ...extra } : { label: this.label, ...extra };
    return invoke("plugin:window|" + cmd, args);
  }
  close() { return this.#call("close"); }
  hide() { return this.#call("hide"); }
  minimize() { return this.#call("minimize"); }
  startDragging() { return this.#call("start_dragging"); }
  toggleMaximize() { return this.#call("internal_toggle_maximize"); }
  startResizeDragging(direction) { return this.#call("start_resize_dragging", { value: direction }); }
  isVisible() { return this.#call("is_visible"); }
  isAlwaysOnTop() { return this.#call("is_always_on_top"); }
  isResizable() { return this.#call("is_resizable"); }
  innerSize() { return this.#call("inner_size"); }
  scaleFactor() { return this.#call("scale_factor"); }
  title() { return this.#call("title"); }
  listen(event, callback) { return listen(event, callback); }
}

// Tells the shell that this page's start has run to its end: should the web
// process end from now on, the shell loads the page again marked as recovered
// ("#recovered"), and not for a full start. It always names the caller's own
// window.
export function pageStarted() {
  return invoke("plugin:window|page_started", {});
}

// The window in which this page was loaded.
export function getCurrentWindow() {
  return new AppWindow(metadataText("windowLabel"));
}

const DRAG_ATTR = "data-corvane-drag-region";
// How far (CSS pixels, either axis) the pointer must travel with the button held
// before a press on the drag region becomes a move.
const DRAG_START_DISTANCE = 3;

function isDragRegion(target) {
  return target instanceof Element && target.hasAttribute(DRAG_ATTR);
}

// Drag region: only presses whose target is the marked element itself count,
// so buttons and other children inside a marked bar keep their own behaviour.
// The move is handed to the window manager only once the pointer has moved
// with the primary button held: a plain click or a quick tap never starts one,
// and both presses of a double click reach the page, which toggles maximise.
let pressAt = null;
document.addEventListener("mousedown", (e) => {
  pressAt = e.button === 0 && e.detail === 1 && isDragRegion(e.target) ? { x: e.screenX, y: e.screenY } : null;
});
document.addEventListener("mousemove", (e) => {
  if (pressAt === null) return;
  if ((e.buttons & 1) === 0) {
    pressAt = null;
    return;
  }
  if (Math.abs(e.screenX - pressAt.x) < DRAG_START_DISTANCE && Math.abs(e.screenY - pressAt.y) < DRAG_START_DISTANCE) return;
  pressAt = null;
  invoke("plugin:window|start_dragging", {}).catch(() => {});
});
document.addEventListener("mouseup", () => {
  pressAt = null;
});
document.addEventListener("dblclick", (e) => {
  if (e.button !== 0 || !isDragRegion(e.target)) return;
  pressAt = null;
  invoke("plugin:window|internal_toggle_maximize", {}).catch(() => {});
});
