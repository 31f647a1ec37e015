// placeholder until the real module lands
import "./core.js";
import "./window.js";
import "./opener.js";
export const site = "@CORVANE_SITE_URL@";
