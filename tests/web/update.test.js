// Update check of the widget page: the request, the answer's origin and type,
// the one-week snooze of one version, Download, and Escape with both panels.
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const T = { timeout: 30000 };

const WEEK_MS = 604800000;

// Serves the update-check page: it posts `answer` (when given) to its parent.
function siteAnswering(answer, requests) {
  return async (page) => {
    await page.route(h.SITE_URL + "/**", (route) => {
      requests.push(route.request().url());
      const script =
        answer === undefined ? "" : `<script>parent.postMessage(${JSON.stringify(answer)}, "*");</script>`;
      return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: `<!doctype html>${script}` });
    });
  };
}

async function openChecked(env, { answer, settings = {}, viewport, ...cfg } = {}) {
  const requests = [];
  const opened = await h.openPage(env, "/index.html", {
    route: siteAnswering(answer, requests),
    settings: { autostartInitialized: true, autostartMarkerSynced: true, ...settings },
    ...cfg,
  }, viewport);
  opened.requests = requests;
  await h.waitForCall(opened.page, "plugin:event|listen");
  return opened;
}

function logLines(page) {
  return page.evaluate(() => window.__core.calls.filter((c) => c.name === "log_line").map((c) => c.args.message));
}

function waitForLog(page, prefix) {
  return page.waitForFunction(
    (p) => window.__core.calls.some((c) => c.name === "log_line" && c.args.message.startsWith(p)),
    prefix,
    { timeout: 5000 },
  );
}

const AVAILABLE = { type: "corvane-version", latest: "1.2.0", updateAvailable: true };

describe("update check", () => {
  let env;
  before(async () => {
    env = await h.launch();
  });
  after(async () => {
    await env.close();
  });

  it("asks with the version and new=1 once, marks the launch, and shows the offered version", T, async () => {
    const { page, context, requests } = await openChecked(env, { answer: AVAILABLE });
    await page.waitForSelector("#update-overlay:not([hidden])");
    assert.deepEqual(requests, [h.SITE_URL + "/update-check/?v=1.0.0&new=1"]);
    assert.equal(await page.evaluate(() => window.__core.store.get("hasLaunchedBefore")), true);
    assert.equal(await page.textContent("#update-text"), "Version 1.2.0 is available. You're on v1.0.0.");
    const frame = await page.evaluate(() => {
      const f = document.querySelector("iframe");
      return { hidden: f.hidden, aria: f.getAttribute("aria-hidden"), display: getComputedStyle(f).display, sandbox: f.sandbox.value };
    });
    assert.deepEqual(frame, { hidden: true, aria: "true", display: "none", sandbox: "allow-scripts allow-same-origin" });
    assert.deepEqual(await logLines(page), [
      `[update] checking for updates: ${h.SITE_URL}/update-check/?v=1.0.0&new=1 (new install: true)`,
      "[update] result: installed v1.0.0, latest v1.2.0 \u2014 update available",
    ]);
    await h.screenshot(page, "widget-update");
    await context.close();
  });

  it("encodes the version and sends new=0 after the first launch", T, async () => {
    const { page, context, requests } = await openChecked(env, {
      version: "1.0.0 beta/2",
      settings: { hasLaunchedBefore: true },
    });
    await waitForLog(page, "[update] checking");
    await page.waitForFunction(() => document.querySelector("iframe") !== null);
    await h.settle(page);
    assert.deepEqual(requests, [h.SITE_URL + "/update-check/?v=1.0.0%20beta%2F2&new=0"]);
    await context.close();
  });

  it("requests nothing and marks nothing while the check is off", T, async () => {
    const { page, context, requests } = await openChecked(env, { settings: { telemetryEnabled: false } });
    await page.waitForFunction(() =>
      window.__core.calls.some((c) => c.name === "plugin:store|get" && c.args.key === "telemetryEnabled"),
    );
    await h.settle(page);
    assert.deepEqual(requests, []);
    assert.equal(await page.evaluate(() => window.__core.store.has("hasLaunchedBefore")), false);
    assert.equal(await page.evaluate(() => document.querySelector("iframe")), null);
    await context.close();
  });

  it("asks nothing without the user's settings file, and says so once", T, async () => {
    const { page, context, requests } = await openChecked(env, { answer: AVAILABLE, fail: ["plugin:store|load"] });
    await waitForLog(page, "[update] ");
    await h.settle(page);
    assert.deepEqual(requests, []);
    assert.equal(await page.evaluate(() => document.querySelector("iframe")), null);
    const updateLines = (await logLines(page)).filter((l) => l.startsWith("[update] "));
    assert.deepEqual(updateLines, ["[update] 'settings.json' was not loaded \u2014 skipping the update check for this run"]);
    await context.close();
  });

  it("ignores messages of other origins or types, and logs an up-to-date answer", T, async () => {
    const { page, context } = await openChecked(env, {
      answer: { type: "corvane-version", latest: "1.0.0", updateAvailable: false },
    });
    await waitForLog(page, "[update] result");
    // the page's own origin is not the site's, and a wrong type is ignored
    await page.evaluate(() => window.postMessage({ type: "corvane-version", latest: "9.9.9", updateAvailable: true }, "*"));
    await page.evaluate(() => {
      const f = document.querySelector("iframe");
      f.contentWindow.postMessage("probe", "*");
    });
    await h.settle(page);
    assert.deepEqual((await logLines(page)).slice(1), [
      "[update] result: installed v1.0.0, latest v1.0.0 \u2014 up to date",
    ]);
    assert.equal(await page.isVisible("#update-overlay"), false);
    await context.close();
  });

  it("ignores an answer of another type from the site", T, async () => {
    const { page, context } = await openChecked(env, { answer: { type: "other", latest: "2.0.0", updateAvailable: true } });
    await waitForLog(page, "[update] checking");
    await page.waitForFunction(() => document.querySelector("iframe") !== null);
    const frame = page.frames().find((f) => f.url().startsWith(h.SITE_URL));
    await frame.waitForLoadState("load");
    await h.settle(page);
    assert.equal((await logLines(page)).length, 1);
    assert.equal(await page.isVisible("#update-overlay"), false);
    await context.close();
  });

  it("logs and shows nothing for an available update without a version", T, async () => {
    const { page, context } = await openChecked(env, { answer: { type: "corvane-version", latest: "", updateAvailable: true } });
    await waitForLog(page, "[update] result");
    await h.settle(page);
    assert.equal((await logLines(page))[1], "[update] result: installed v1.0.0, latest v \u2014 update available");
    assert.equal(await page.isVisible("#update-overlay"), false);
    await context.close();
  });

  it("shows and snoozes a version text of up to 64 characters, and only logs a longer one, shortened", { timeout: 120000 }, async () => {
    const astral = "\u{1d7d9}".repeat(64); // 64 characters of two UTF-16 code units each
    const cases = [
      { latest: "1." + "2".repeat(62), shown: true },
      { latest: astral, shown: true },
      { latest: "1." + "2".repeat(63), shown: false, logged: "1." + "2".repeat(62) },
      { latest: astral + "x", shown: false, logged: astral },
      { latest: "9.9.9" + "\u200b".repeat(1000000), shown: false, logged: "9.9.9" + "\u200b".repeat(59) },
    ];
    for (const c of cases) {
      const { page, context } = await openChecked(env, { answer: { ...AVAILABLE, latest: c.latest } });
      await waitForLog(page, "[update] result");
      if (c.shown) {
        await page.waitForSelector("#update-overlay:not([hidden])");
        await page.click("#update-dismiss");
        await waitForLog(page, "[update] snoozed");
        assert.equal(await page.evaluate(() => window.__core.store.get("updateSnoozedVersion")), c.latest);
      } else {
        await h.settle(page);
        assert.deepEqual((await logLines(page)).slice(1), [
          `[update] result: installed v1.0.0, latest v${c.logged}\u2026 \u2014 ignored, longer than 64 characters`,
        ]);
        assert.equal(await page.isVisible("#update-overlay"), false);
        assert.equal(await page.evaluate(() => window.__core.store.has("updateSnoozedVersion")), false);
      }
      await context.close();
    }
  });

  it("wraps the longest version text inside the notice and keeps its buttons in view", T, async () => {
    for (const viewport of [{ width: 460, height: 600 }, { width: 300, height: 384 }]) {
      const { page, context } = await openChecked(env, { answer: { ...AVAILABLE, latest: "9".repeat(64) }, viewport });
      await page.waitForSelector("#update-overlay:not([hidden])");
      const boxes = await page.evaluate(() => {
        const box = (id) => document.querySelector(id).getBoundingClientRect().toJSON();
        return { frame: box(".update-frame"), text: box("#update-text"), download: box("#update-download"), dismiss: box("#update-dismiss") };
      });
      const inside = (inner, outer) =>
        inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
      const view = { left: 0, top: 0, right: viewport.width, bottom: viewport.height };
      assert.ok(inside(boxes.frame, view), JSON.stringify({ viewport, boxes }));
      for (const part of ["text", "download", "dismiss"]) assert.ok(inside(boxes[part], boxes.frame), JSON.stringify({ viewport, part, boxes }));
      await h.screenshot(page, `widget-update-long-${viewport.width}`);
      await context.close();
    }
  });

  it("honours a snooze for one version and one week only", T, async () => {
    const now = Date.now();
    const cases = [
      { settings: { updateSnoozedVersion: "1.2.0", updateSnoozeUntil: now + 3600000 }, shown: false },
      { settings: { updateSnoozedVersion: "1.1.0", updateSnoozeUntil: now + 3600000 }, shown: true },
      { settings: { updateSnoozedVersion: "1.2.0", updateSnoozeUntil: now - 1000 }, shown: true },
    ];
    for (const c of cases) {
      const { page, context } = await openChecked(env, { answer: AVAILABLE, settings: { hasLaunchedBefore: true, ...c.settings } });
      await waitForLog(page, "[update] result");
      if (c.shown) {
        await page.waitForSelector("#update-overlay:not([hidden])");
      } else {
        await waitForLog(page, "[update] v1.2.0 snoozed");
        const until = new Date(c.settings.updateSnoozeUntil).toISOString();
        assert.equal((await logLines(page))[2], `[update] v1.2.0 snoozed until ${until} \u2014 not showing`);
        assert.equal(await page.isVisible("#update-overlay"), false);
      }
      await context.close();
    }
  });

  it("Not now snoozes the offered version for a week", T, async () => {
    const { page, context } = await openChecked(env, { answer: AVAILABLE });
    await page.waitForSelector("#update-overlay:not([hidden])");
    const before = Date.now();
    await page.click("#update-dismiss");
    await waitForLog(page, "[update] snoozed");
    const after = Date.now();
    const store = await page.evaluate(() => Object.fromEntries(window.__core.store));
    assert.equal(store.updateSnoozedVersion, "1.2.0");
    assert.ok(store.updateSnoozeUntil >= before + WEEK_MS && store.updateSnoozeUntil <= after + WEEK_MS);
    assert.equal((await logLines(page)).at(-1), "[update] snoozed v1.2.0 for 1 week");
    assert.equal(await page.isVisible("#update-overlay"), false);
    await context.close();
  });

  it("Download hides the notice and opens the site's root, without a snooze", T, async () => {
    const { page, context } = await openChecked(env, { answer: AVAILABLE });
    await page.waitForSelector("#update-overlay:not([hidden])");
    await page.click("#update-download");
    await waitForLog(page, "[update] opened download page");
    const opens = (await h.calls(page)).filter((c) => c.name === "plugin:opener|open_url");
    assert.deepEqual(opens.map((c) => c.args), [{ url: h.SITE_URL }]);
    assert.equal((await logLines(page)).at(-1), `[update] opened download page: ${h.SITE_URL}`);
    assert.equal(await page.evaluate(() => window.__core.store.has("updateSnoozedVersion")), false);
    assert.equal(await page.isVisible("#update-overlay"), false);
    await context.close();
  });

  it("logs a failed opening of the site", T, async () => {
    const { page, context } = await openChecked(env, { answer: AVAILABLE, fail: ["plugin:opener|open_url"] });
    await page.waitForSelector("#update-overlay:not([hidden])");
    await page.click("#update-download");
    await waitForLog(page, "[update] failed");
    assert.equal((await logLines(page)).at(-1), `[update] failed to open ${h.SITE_URL}: plugin:opener|open_url failed`);
    await context.close();
  });

  it("Escape closes the settings dialog first, then the notice, which stores nothing", T, async () => {
    const { page, context } = await openChecked(env, { answer: AVAILABLE });
    await page.waitForSelector("#update-overlay:not([hidden])");
    await page.evaluate(() => document.getElementById("settings-btn").click());
    await page.waitForSelector("#settings-overlay:not([hidden])");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#settings-overlay[hidden]", { state: "attached" });
    assert.equal(await page.isVisible("#update-overlay"), true);
    await page.keyboard.press("Escape");
    await page.waitForSelector("#update-overlay[hidden]", { state: "attached" });
    assert.equal(await page.evaluate(() => window.__core.store.has("updateSnoozedVersion")), false);
    // the close button and the backdrop hide it the same way: a new answer shows it again
    await page.evaluate(() => {
      const f = document.querySelector("iframe");
      f.src = f.src;
    });
    await page.waitForSelector("#update-overlay:not([hidden])");
    await page.click("#update-close");
    assert.equal(await page.isVisible("#update-overlay"), false);
    await page.evaluate(() => {
      const f = document.querySelector("iframe");
      f.src = f.src;
    });
    await page.waitForSelector("#update-overlay:not([hidden])");
    await page.mouse.click(5, 300);
    assert.equal(await page.isVisible("#update-overlay"), false);
    assert.equal(await page.evaluate(() => window.__core.store.has("updateSnoozedVersion")), false);
    await context.close();
  });
  it("holds the keyboard while shown, over the settings dialog too, and hands it back", T, async () => {
    const { page, context } = await openChecked(env, { answer: AVAILABLE });
    await page.waitForSelector("#update-overlay:not([hidden])");
    // where the focus is, whether it is on a visible control, and which panels take input
    const state = () =>
      page.evaluate(() => {
        const a = document.activeElement;
        const live = [...document.body.children].filter((n) => !n.inert && n.tagName !== "IFRAME");
        return {
          focus: a.id || a.tagName,
          visible: a !== document.body && a.getClientRects().length > 0,
          live: live.length === document.body.children.length - 1 ? "all" : live.map((n) => n.id).join(),
        };
      });
    const reload = () =>
      page.evaluate(() => {
        const f = document.querySelector("iframe");
        f.src = f.src;
      });
    assert.deepEqual(await state(), { focus: "update-download", visible: true, live: "update-overlay" });
    const seen = new Set();
    for (let i = 0; i < 10; i++) {
      await page.keyboard.press(i % 4 === 3 ? "Shift+Tab" : "Tab");
      const at = await state();
      assert.ok(at.focus.startsWith("update-"), `focus left the notice after ${i + 1} presses: ${at.focus}`);
      seen.add(at.focus);
    }
    assert.deepEqual([...seen].sort(), ["update-close", "update-dismiss", "update-download"]);
    // "Not now" from the keyboard: the focus lands on a visible control of the page
    await page.focus("#update-dismiss");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#update-overlay[hidden]", { state: "attached" });
    let after = await state();
    assert.deepEqual({ ...after, focus: undefined }, { focus: undefined, visible: true, live: "all" }, after.focus);

    // shown over the open settings dialog: the notice takes the keyboard and gives it back
    await page.click("#settings-btn");
    await page.waitForSelector("#settings-overlay:not([hidden])");
    await page.evaluate(() => window.__core.store.delete("updateSnoozedVersion"));
    await reload();
    await page.waitForSelector("#update-overlay:not([hidden])");
    assert.deepEqual(await state(), { focus: "update-download", visible: true, live: "update-overlay" });
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal((await state()).focus, "update-close");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#update-overlay[hidden]", { state: "attached" });
    assert.deepEqual(await state(), { focus: "active", visible: true, live: "settings-overlay" });
    await page.keyboard.press("Escape");
    await page.waitForSelector("#settings-overlay[hidden]", { state: "attached" });
    assert.deepEqual(await state(), { focus: "settings-btn", visible: true, live: "all" });

    // Escape closes the dialog under the notice first; the notice keeps the keyboard
    await reload();
    await page.waitForSelector("#update-overlay:not([hidden])");
    await page.evaluate(() => document.getElementById("settings-btn").click());
    await page.waitForSelector("#settings-overlay:not([hidden])");
    assert.deepEqual(await state(), { focus: "active", visible: true, live: "settings-overlay" });
    await page.keyboard.press("Escape");
    await page.waitForSelector("#settings-overlay[hidden]", { state: "attached" });
    assert.deepEqual(await state(), { focus: "update-download", visible: true, live: "update-overlay" });
    await page.keyboard.press("Escape");
    await page.waitForSelector("#update-overlay[hidden]", { state: "attached" });
    after = await state();
    assert.deepEqual({ ...after, focus: undefined }, { focus: undefined, visible: true, live: "all" }, after.focus);
    await context.close();
  });
});
