// The widget page's log: every line goes to the page's console and, through the
// `log_line` command, into the program's own log.
import { invoke } from "../lib/core.js";

// The text of a failure: a command's rejection is normally its error text.
export function errorText(err) {
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return String(err);
}

// Writes `text` to the console, then to the core log. A failing `log_line` is
// ignored: the console line is written already, and there is nowhere else to say it.
export async function logLine(text) {
  console.log(text);
  try {
    await invoke("log_line", { message: text });
  } catch {
    // see above
  }
}

// Logs "{what}: {error}" without waiting; for handlers whose failure has no
// other consequence than being told.
export function logFailure(what) {
  return (err) => {
    logLine(`${what}: ${errorText(err)}`);
  };
}
