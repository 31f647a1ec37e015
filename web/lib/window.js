// placeholder until the real module lands
import { invoke } from "./core.js";
export function listen(event) { return invoke("plugin:event|listen", { event }); }
