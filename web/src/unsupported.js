// placeholder until the real module lands
import "./core.js";
import "./opener.js";
