// Shared set-up of the page tests: Debian's Chromium driven by playwright-core,
// the static server, and a scripted core that stands in for the native side
// through window.__CORVANE_CHANNEL__ (installed before any page script runs).
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { startServer } = require("./server.js");

const SITE_URL = "https://corvane.test";
const SCREENSHOT_DIR = path.join(__dirname, "screenshots");
const CHROMIUM = process.env.CORVANE_CHROMIUM || "/usr/bin/chromium";

// Runs inside every page before its scripts. `cfg` shapes the scripted core:
// label, settings (initial store content), snapshot, stats, version,
// autostart, resizable (the window's, default true), fail (command names that reject).
function installScriptedCore(cfg) {
  if (window !== window.top) return;
  const calls = [];
  const store = new Map(Object.entries(cfg.settings || {}));
  const core = {
    calls,
    store,
    saves: [],
    fail: new Set(cfg.fail || []),
    snapshot: cfg.snapshot,
    stats: cfg.stats,
    version: cfg.version === undefined ? "1.0.0" : cfg.version,
    autostart: cfg.autostart === true,
    resizable: cfg.resizable !== false,
    nextEventId: 40,
    emit(event, payload) {
      window.__CORVANE_IPC__.dispatchEvent(event, payload);
    },
    names() {
      return calls.map((c) => c.name);
    },
  };
  window.__core = core;
  window.__CORVANE_METADATA__ = Object.freeze({ windowLabel: cfg.label, webviewLabel: cfg.label });
  window.__CORVANE_CHANNEL__ = async (name, args) => {
    calls.push({ name, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
    if (core.fail.has(name)) throw `${name} failed`;
    switch (name) {
      case "plugin:store|load":
        return 7;
      case "plugin:store|get":
        return store.has(args.key) ? [store.get(args.key), true] : [null, false];
      case "plugin:store|set":
        store.set(args.key, args.value);
        return null;
      case "plugin:store|save":
        core.saves.push(Object.fromEntries(store));
        return null;
      case "get_state":
      case "set_active_duration":
      case "set_idle_threshold":
        return core.snapshot;
      case "get_stats":
        return core.stats;
      case "get_version":
        return core.version;
      case "plugin:event|listen":
        return core.nextEventId++;
      case "plugin:autostart|is_enabled":
        return core.autostart;
      case "plugin:autostart|enable":
        core.autostart = true;
        return null;
      case "plugin:autostart|disable":
        core.autostart = false;
        return null;
      case "plugin:window|is_resizable":
        return core.resizable;
      default:
        return null;
    }
  };
}

function snapshot(overrides = {}) {
  return {
    phase: "active",
    remaining: 2700,
    idle: false,
    idleSecs: 0,
    idleThreshold: 180,
    activeSecs: 2700,
    overtime: 0,
    breakElapsed: 0,
    onBreak: false,
    ...overrides,
  };
}

const DEFAULT_STATS = { activeSecs: 3600, overtimeSecs: 300, breakSecs: 900, activeSessions: 2 };

async function launch() {
  const server = await startServer(SITE_URL);
  // The browser gets a home and XDG folders of its own, so nothing of the
  // user's is read or written.
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "corvane-page-tests-"));
  // playwright-core gives every launch a fresh temporary profile folder.
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, "config"),
      XDG_CACHE_HOME: path.join(home, "cache"),
      XDG_DATA_HOME: path.join(home, "data"),
    },
  });
  return {
    browser,
    server,
    origin: server.origin,
    async close() {
      await browser.close();
      await server.close();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// Opens `pagePath` in a new page (of the browser's one shared context) with the
// scripted core configured by cfg. The returned `context` closes just that page.
async function openPage(env, pagePath, cfg = {}, viewport = { width: 460, height: 600 }) {
  if (!env.context) env.context = await env.browser.newContext();
  const page = await env.context.newPage();
  await page.setViewportSize(viewport);
  const errors = [];
  page.on("pageerror", (err) => errors.push(err));
  const config = {
    label: "main",
    snapshot: snapshot(),
    stats: DEFAULT_STATS,
    ...cfg,
  };
  if (!cfg.noCore) await page.addInitScript(installScriptedCore, config);
  if (cfg.route) await cfg.route(page);
  await page.goto(env.origin + pagePath);
  const context = {
    close: () => page.close(),
    pages: () => env.context.pages(),
  };
  return { page, context, errors };
}

// The recorded calls of the scripted core.
function calls(page) {
  return page.evaluate(() => window.__core.calls);
}

function waitForCall(page, name, count = 1) {
  return page.waitForFunction(
    ([n, c]) => window.__core.calls.filter((x) => x.name === n).length >= c,
    [name, count],
    { timeout: 5000 },
  );
}

function emit(page, event, payload) {
  return page.evaluate(([e, p]) => window.__core.emit(e, p), [event, payload]);
}

async function screenshot(page, name) {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, name + ".png") });
}

// Lets pending promise chains of the page settle.
function settle(page) {
  return page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
}

module.exports = {
  SITE_URL,
  DEFAULT_STATS,
  launch,
  openPage,
  calls,
  waitForCall,
  emit,
  snapshot,
  screenshot,
  settle,
};
