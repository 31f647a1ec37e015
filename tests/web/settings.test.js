// Settings dialog of the widget page: what it shows, how it reads and clamps
// its fields, the order of its writes and commands, and how it closes.
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const T = { timeout: 30000 };

async function quietSite(page) {
  await page.route(h.SITE_URL + "/**", (route) =>
    route.fulfill({ status: 200, contentType: "text/html", body: "<!doctype html><p>quiet</p>" }),
  );
}

// Opens the widget, waits for its start, opens the dialog and returns the
// number of calls made before the dialog was closed.
async function openDialog(env, settings, cfg = {}) {
  const opened = await h.openPage(env, "/index.html", {
    route: quietSite,
    settings: { autostartInitialized: true, autostartMarkerSynced: true, telemetryEnabled: false, ...settings },
    ...cfg,
  });
  const { page } = opened;
  await h.waitForCall(page, "plugin:event|listen");
  await page.waitForFunction(() =>
    window.__core.calls.some((c) => c.name === "plugin:store|get" && c.args.key === "telemetryEnabled"),
  );
  await h.settle(page);
  await page.click("#settings-btn");
  await page.waitForSelector("#settings-overlay:not([hidden])");
  opened.mark = (await h.calls(page)).length;
  return opened;
}

// Whether the dialog's run-only line is shown, how many lines its text takes and its colour.
function noteLook(page) {
  return page.evaluate(() => {
    const note = document.getElementById("settings-run-only");
    if (note.getBoundingClientRect().height === 0) return { shown: false };
    const text = document.createRange();
    text.selectNodeContents(note);
    return { shown: true, lines: text.getClientRects().length, colour: getComputedStyle(note).color };
  });
}

async function callsSince(page, mark) {
  return (await h.calls(page)).slice(mark).map((c) => [c.name, c.args]);
}

async function closeWith(page, how) {
  if (how === "button") await page.click("#settings-close");
  else if (how === "backdrop") await page.mouse.click(5, 300);
  else await page.keyboard.press("Escape");
  await page.waitForSelector("#settings-overlay[hidden]", { state: "attached" });
}

describe("settings dialog", () => {
  let env;
  before(async () => {
    env = await h.launch();
  });
  after(async () => {
    await env.close();
  });

  it("shows the stored values, rounding the idle seconds to minutes, and the registrar's state", T, async () => {
    const cases = [
      { settings: {}, active: "45", idle: "3", bg: false, tel: true },
      { settings: { activeMin: 200, idleSecs: 90, startInBackground: true, telemetryEnabled: false }, active: "200", idle: "2", bg: true, tel: false },
      { settings: { idleSecs: 200, activeMin: null }, active: "45", idle: "3", bg: false, tel: true },
      { settings: { idleSecs: 10 }, active: "45", idle: "1", bg: false, tel: true },
    ];
    for (const c of cases) {
      const { page, context } = await openDialog(env, {}, { settings: { autostartInitialized: true, autostartMarkerSynced: true, ...c.settings }, autostart: true });
      const shown = await page.evaluate(() => ({
        active: document.getElementById("active").value,
        idle: document.getElementById("idle-threshold").value,
        autostart: document.getElementById("autostart").checked,
        bg: document.getElementById("start-background").checked,
        tel: document.getElementById("telemetry").checked,
      }));
      assert.deepEqual(shown, { active: c.active, idle: c.idle, autostart: true, bg: c.bg, tel: c.tel }, JSON.stringify(c.settings));
      assert.equal((await noteLook(page)).shown, false, "no run-only line with a loaded file");
      await context.close();
    }
  });

  it("reads and clamps the number fields", T, async () => {
    const table = [
      { text: "", active: 45, idleMin: 3 },
      { text: "0", active: 45, idleMin: 3 },
      { text: "-5", active: 1, idleMin: 1 },
      { text: "12.9", active: 12, idleMin: 12 },
      { text: "500", active: 180, idleMin: 60 },
      { text: "12abc", active: 12, idleMin: 12 },
      { text: " +7 min", active: 7, idleMin: 7 },
    ];
    for (const row of table) {
      // stored values differ from every expected result, so each row writes
      const { page, context, mark } = await openDialog(env, { activeMin: 30, idleSecs: 600 });
      await page.fill("#active", row.text);
      await page.fill("#idle-threshold", row.text);
      await closeWith(page, "button");
      const got = await callsSince(page, mark);
      assert.deepEqual(
        got,
        [
          ["plugin:store|set", { rid: 7, key: "activeMin", value: row.active }],
          ["set_active_duration", { activeMin: row.active }],
          ["plugin:store|set", { rid: 7, key: "idleSecs", value: row.idleMin * 60 }],
          ["set_idle_threshold", { idleSecs: row.idleMin * 60 }],
          ["plugin:store|save", { rid: 7 }],
        ],
        `field text ${JSON.stringify(row.text)}`,
      );
      await context.close();
    }
  });

  it("holds the keyboard focus inside while open and steps its number fields with the arrow keys", T, async () => {
    const { page, context } = await openDialog(env, { activeMin: 180 });
    const where = () =>
      page.evaluate(() => {
        const a = document.activeElement;
        return { id: a.id || a.className, inside: document.getElementById("settings-overlay").contains(a) };
      });
    assert.deepEqual(await where(), { id: "active", inside: true });
    const seen = new Set();
    for (let i = 0; i < 24; i++) {
      await page.keyboard.press(i % 5 === 4 ? "Shift+Tab" : "Tab");
      const at = await where();
      assert.equal(at.inside, true, `focus left the dialog after ${i + 1} presses: ${at.id}`);
      seen.add(at.id);
    }
    assert.ok(seen.has("settings-close") && seen.has("telemetry") && seen.has("idle-threshold"), [...seen].join());
    const behind = await page.evaluate(() =>
      [...document.body.children].filter((n) => n.id !== "settings-overlay").every((n) => n.inert),
    );
    assert.equal(behind, true, "everything behind the dialog is inert");
    await page.focus("#active");
    await page.keyboard.press("ArrowUp"); // at the upper limit
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.inputValue("#active"), "178");
    await page.fill("#idle-threshold", "");
    await page.focus("#idle-threshold");
    await page.keyboard.press("ArrowDown"); // no number yet: the lower limit
    assert.equal(await page.inputValue("#idle-threshold"), "1");
    await closeWith(page, "escape");
    const after = await page.evaluate(() => ({
      focus: document.activeElement.id,
      inert: [...document.body.children].some((n) => n.inert),
    }));
    assert.deepEqual(after, { focus: "settings-btn", inert: false });
    await context.close();
  });

  it("saves in order: timer values with their commands, the boxes, the file, then autostart", T, async () => {
    const { page, context, mark } = await openDialog(env, { activeMin: 45, idleSecs: 180, telemetryEnabled: true });
    await h.screenshot(page, "widget-settings");
    await page.fill("#active", "50");
    await page.fill("#idle-threshold", "4");
    await page.check("#autostart");
    await page.check("#start-background");
    await page.uncheck("#telemetry");
    await closeWith(page, "escape");
    await h.settle(page);
    assert.deepEqual(await callsSince(page, mark), [
      ["plugin:store|set", { rid: 7, key: "activeMin", value: 50 }],
      ["set_active_duration", { activeMin: 50 }],
      ["plugin:store|set", { rid: 7, key: "idleSecs", value: 240 }],
      ["set_idle_threshold", { idleSecs: 240 }],
      ["plugin:store|set", { rid: 7, key: "startInBackground", value: true }],
      ["plugin:store|set", { rid: 7, key: "telemetryEnabled", value: false }],
      ["plugin:store|save", { rid: 7 }],
      ["plugin:autostart|enable", {}],
    ]);
    await context.close();
  });

  it("rewrites the file and sends no command when nothing changed", T, async () => {
    for (const how of ["button", "backdrop", "escape"]) {
      const { page, context, mark } = await openDialog(env, { idleSecs: 200, activeMin: 30 });
      assert.equal(await page.inputValue("#idle-threshold"), "3");
      await closeWith(page, how);
      assert.deepEqual(await callsSince(page, mark), [["plugin:store|save", { rid: 7 }]], how);
      assert.equal(await page.evaluate(() => window.__core.store.get("idleSecs")), 200);
      await context.close();
    }
  });

  it("clamps a hand-edited session length at the first close, and switches only autostart when only it changed", T, async () => {
    {
      const { page, context, mark } = await openDialog(env, { activeMin: 200 });
      assert.equal(await page.inputValue("#active"), "200");
      await closeWith(page, "button");
      assert.deepEqual(await callsSince(page, mark), [
        ["plugin:store|set", { rid: 7, key: "activeMin", value: 180 }],
        ["set_active_duration", { activeMin: 180 }],
        ["plugin:store|save", { rid: 7 }],
      ]);
      await context.close();
    }
    {
      const { page, context, mark } = await openDialog(env, {}, {
        autostart: true,
        settings: { autostartInitialized: true, autostartMarkerSynced: true, telemetryEnabled: false },
      });
      await page.uncheck("#autostart");
      await closeWith(page, "button");
      await h.settle(page);
      assert.deepEqual(await callsSince(page, mark), [
        ["plugin:store|save", { rid: 7 }],
        ["plugin:autostart|disable", {}],
      ]);
      await context.close();
    }
  });

  it("keeps the dialog open when a write fails, and saves again at the next close", T, async () => {
    const { page, context, mark } = await openDialog(env, { activeMin: 30 });
    await page.fill("#active", "40");
    await page.evaluate(() => window.__core.fail.add("set_active_duration"));
    await page.click("#settings-close");
    await h.settle(page);
    assert.equal(await page.isVisible("#settings-overlay"), true);
    await page.evaluate(() => window.__core.fail.delete("set_active_duration"));
    await closeWith(page, "escape");
    const got = await callsSince(page, mark);
    assert.deepEqual(got[2], ["log_line", { message: "settings: not saved: set_active_duration failed" }]);
    assert.deepEqual(got.map((c) => c[0]), [
      "plugin:store|set",
      "set_active_duration",
      "log_line",
      "plugin:store|set",
      "set_active_duration",
      "plugin:store|save",
    ]);
    await context.close();
  });

  it("writes what it shows in place of a stored value of the wrong kind, even unchanged", T, async () => {
    const { page, context, mark } = await openDialog(env, { activeMin: "abc", idleSecs: 1.5, startInBackground: "yes" });
    const shown = await page.evaluate(() => ({
      active: document.getElementById("active").value,
      idle: document.getElementById("idle-threshold").value,
      bg: document.getElementById("start-background").checked,
    }));
    assert.deepEqual(shown, { active: "45", idle: "3", bg: false });
    await closeWith(page, "button");
    const all = await h.calls(page);
    assert.deepEqual(await callsSince(page, mark), [
      ["plugin:store|set", { rid: 7, key: "activeMin", value: 45 }],
      ["set_active_duration", { activeMin: 45 }],
      ["plugin:store|set", { rid: 7, key: "idleSecs", value: 180 }],
      ["set_idle_threshold", { idleSecs: 180 }],
      ["plugin:store|set", { rid: 7, key: "startInBackground", value: false }],
      ["plugin:store|save", { rid: 7 }],
    ]);
    // one line per replaced value, although the start and the dialog both read it
    const logged = all.filter((c) => c.name === "log_line").map((c) => c.args.message);
    assert.deepEqual(logged, [
      "settings: 'activeMin' holds \"abc\", not a whole number from 0 to 9007199254740991 \u2014 using 45 for this run",
      "settings: 'idleSecs' holds 1.5, not a whole number from 0 to 9007199254740991 \u2014 using 180 for this run",
      "settings: 'startInBackground' holds \"yes\", not true or false \u2014 using false for this run",
    ]);
    await context.close();
  });

  it("with a refused file shows the defaults, applies a change for the run and saves nothing", T, async () => {
    const { page, context } = await h.openPage(env, "/index.html", { route: quietSite, fail: ["plugin:store|load"] });
    await page.waitForFunction(() => window.__core.calls.some((c) => c.name === "log_line" && c.args.message.startsWith("[update] ")));
    await page.click("#settings-btn");
    await page.waitForSelector("#settings-overlay:not([hidden])");
    assert.equal(await page.textContent("#settings-run-only:not([hidden])"), "Settings file not loaded: changes last until quit.");
    await h.screenshot(page, "settings-run-only");
    assert.deepEqual(await noteLook(page), { shown: true, lines: 1, colour: await page.evaluate(() => getComputedStyle(document.querySelector(".field")).color) });
    assert.equal(await page.inputValue("#active"), "45");
    assert.equal(await page.inputValue("#idle-threshold"), "3");
    const mark = (await h.calls(page)).length;
    await page.fill("#active", "50");
    await closeWith(page, "button");
    await h.settle(page);
    assert.deepEqual(await callsSince(page, mark), [
      ["set_active_duration", { activeMin: 50 }],
      ["log_line", { message: "settings: 'settings.json' was not loaded \u2014 not saved, changes hold for this run only" }],
    ]);
    await page.click("#settings-btn");
    await page.waitForSelector("#settings-overlay:not([hidden])");
    assert.equal(await page.inputValue("#active"), "50", "the run keeps the change");
    assert.ok(!(await page.evaluate(() => window.__core.names())).some((n) => n.startsWith("plugin:store|") && n !== "plugin:store|load"));
    await context.close();
  });

  it("treats a failing autostart query as off", T, async () => {
    const { page, context, mark } = await openDialog(env, {}, {
      autostart: true,
      fail: ["plugin:autostart|is_enabled"],
      settings: { autostartInitialized: true, autostartMarkerSynced: true, telemetryEnabled: false },
    });
    assert.equal(await page.isChecked("#autostart"), false);
    const logged = (await h.calls(page)).slice(0, mark).filter((c) => c.name === "log_line");
    assert.deepEqual(logged.map((c) => c.args.message), [
      "settings: autostart state unknown, shown as off: plugin:autostart|is_enabled failed",
    ]);
    await closeWith(page, "button");
    assert.deepEqual(await callsSince(page, mark), [["plugin:store|save", { rid: 7 }]]);
    await context.close();
  });
});
