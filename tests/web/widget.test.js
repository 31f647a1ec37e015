// Widget page: start sequence, rendering of the three phases, today's totals,
// number formats, widget view, pin, window buttons, keys and context menu.
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const T = { timeout: 30000 };

const CIRC = 2 * Math.PI * 110;

// Routes the update-check site to an empty page so that no request leaves.
async function quietSite(page) {
  await page.route(h.SITE_URL + "/**", (route) =>
    route.fulfill({ status: 200, contentType: "text/html", body: "<!doctype html><p>quiet</p>" }),
  );
}

function waitStarted(page) {
  return page.waitForFunction(
    () =>
      window.__core.calls.some(
        (c) => c.name === "log_line" && c.args.message.startsWith("[update] checking for updates"),
      ),
    null,
    { timeout: 5000 },
  );
}

async function openWidget(env, cfg = {}, viewport) {
  const opened = await h.openPage(env, "/index.html", { route: quietSite, ...cfg }, viewport);
  return opened;
}

function dashOffset(page) {
  return page.evaluate(() => parseFloat(document.getElementById("ring-progress").style.strokeDashoffset));
}

function text(page, id) {
  return page.evaluate((i) => document.getElementById(i).textContent, id);
}

describe("widget page", () => {
  let env;
  before(async () => {
    env = await h.launch();
  });
  after(async () => {
    await env.close();
  });

  it("runs its whole start on the defaults when the store refuses the file, and writes nothing", T, async () => {
    const { page, context, errors } = await openWidget(env, { fail: ["plugin:store|load"] });
    await page.waitForFunction(
      () => window.__core.calls.some((c) => c.name === "log_line" && c.args.message.startsWith("[update] ")),
      null,
      { timeout: 5000 },
    );
    const all = await h.calls(page);
    const names = all.map((c) => c.name);
    const byName = (n) => all.find((c) => c.name === n).args;
    assert.deepEqual(byName("set_active_duration"), { activeMin: 45 });
    assert.deepEqual(byName("set_idle_threshold"), { idleSecs: 180 });
    assert.deepEqual(byName("set_always_on_top"), { enabled: false });
    assert.ok(names.includes("plugin:event|listen"));
    assert.equal(await text(page, "version"), "v1.0.0");
    assert.ok(!names.some((n) => n.startsWith("plugin:autostart|")), "no autostart step: " + names.join(","));
    assert.ok(!names.some((n) => n.startsWith("plugin:store|") && n !== "plugin:store|load"), names.join(","));
    const logged = all.filter((c) => c.name === "log_line").map((c) => c.args.message);
    assert.equal(
      logged[0],
      "settings: cannot load 'settings.json': plugin:store|load failed \u2014 using the defaults for this run, nothing is saved",
    );
    assert.equal(logged.at(-1), "[update] 'settings.json' was not loaded \u2014 skipping the update check for this run");
    assert.equal(await page.evaluate(() => document.querySelector("iframe")), null, "no update check");

    // the pin still works for the run; only the save is skipped, with a line
    await page.click("#pin-btn");
    await page.waitForFunction(() => window.__core.calls.filter((c) => c.name === "set_always_on_top").length === 2);
    await h.waitForCall(page, "log_line", logged.length + 1);
    const after = await h.calls(page);
    assert.deepEqual(after.filter((c) => c.name === "set_always_on_top").at(-1).args, { enabled: true });
    assert.equal(
      after.filter((c) => c.name === "log_line").at(-1).args.message,
      "settings: 'settings.json' was not loaded \u2014 not saved, changes hold for this run only",
    );
    assert.ok(!after.some((c) => c.name.startsWith("plugin:store|") && c.name !== "plugin:store|load"));
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("pushes a stored value only when it is of its key's kind, else the default with one line", T, async () => {
    const COUNT = "a whole number from 0 to 9007199254740991";
    const SWITCH = "true or false";
    // [key, stored, what the start uses, logged as]; logged null: no line
    const table = [
      ["activeMin", 0, 0, null],
      ["activeMin", 200, 200, null],
      ["activeMin", 9007199254740991, 9007199254740991, null],
      ["activeMin", null, 45, null],
      ["activeMin", 1.5, 45, "1.5"],
      ["activeMin", -5, 45, "-5"],
      ["activeMin", "abc", 45, '"abc"'],
      ["activeMin", 1e308, 45, "1e+308"],
      ["activeMin", 18446744073709551615, 45, "18446744073709552000"],
      ["activeMin", 307445734561825861, 45, "307445734561825860"],
      ["activeMin", 9007199254740992, 45, "9007199254740992"],
      ["activeMin", true, 45, "true"],
      ["activeMin", [50], 45, "[50]"],
      ["activeMin", { m: 50 }, 45, '{"m":50}'],
      ["idleSecs", 600, 600, null],
      ["idleSecs", "600", 180, '"600"'],
      ["idleSecs", 60.5, 180, "60.5"],
      ["alwaysOnTop", true, true, null],
      ["alwaysOnTop", "yes", false, '"yes"'],
      ["alwaysOnTop", 1, false, "1"],
      ["startInBackground", "true", false, '"true"'],
      ["telemetryEnabled", "no", true, '"no"'],
      ["telemetryEnabled", 0, true, "0"],
    ];
    const used = {
      activeMin: (all) => all.find((c) => c.name === "set_active_duration").args.activeMin,
      idleSecs: (all) => all.find((c) => c.name === "set_idle_threshold").args.idleSecs,
      alwaysOnTop: (all) => all.find((c) => c.name === "set_always_on_top").args.enabled,
      startInBackground: (all) => all.some((c) => c.name === "plugin:window|hide"),
      telemetryEnabled: (all) => all.some((c) => c.name === "log_line" && c.args.message.startsWith("[update] checking")),
    };
    const defaults = { activeMin: 45, idleSecs: 180, alwaysOnTop: false, startInBackground: false, telemetryEnabled: true };
    for (const [key, stored, expected, found] of table) {
      const label = `${key}: ${JSON.stringify(stored)}`;
      const { page, context, errors } = await openWidget(env, { settings: { [key]: stored } });
      await waitStarted(page);
      const all = await h.calls(page);
      assert.equal(used[key](all), expected, label);
      assert.equal(await text(page, "version"), "v1.0.0", label);
      const lines = all.filter((c) => c.name === "log_line" && c.args.message.startsWith("settings: "));
      const kind = typeof defaults[key] === "boolean" ? SWITCH : COUNT;
      const want = found === null ? [] : [`settings: '${key}' holds ${found}, not ${kind} \u2014 using ${defaults[key]} for this run`];
      assert.deepEqual(lines.map((c) => c.args.message), want, label);
      const kept = await page.evaluate((k) => window.__core.store.get(k), key);
      assert.deepEqual(kept, stored, label + ": the file keeps what it held");
      assert.deepEqual(errors, [], label);
      await context.close();
    }
  });

  it("runs the start sequence in order on a first launch", T, async () => {
    const { page, context, errors } = await openWidget(env, {
      settings: { activeMin: 50, idleSecs: 240, alwaysOnTop: true },
    });
    await waitStarted(page);
    const all = await h.calls(page);
    const seq = all
      .filter((c) => c.name !== "get_stats")
      .map((c) => (c.name.startsWith("plugin:store|get") ? "get " + c.args.key : c.name));
    assert.deepEqual(seq, [
      "plugin:store|load",
      "get activeMin",
      "get idleSecs",
      "set_active_duration",
      "set_idle_threshold",
      "get_state",
      "get alwaysOnTop",
      "set_always_on_top",
      "plugin:event|listen",
      "get_version",
      "get autostartInitialized",
      "plugin:autostart|enable",
      "plugin:store|set",
      "plugin:store|save",
      "get autostartMarkerSynced",
      "plugin:autostart|is_enabled",
      "plugin:autostart|disable",
      "plugin:autostart|enable",
      "plugin:store|set",
      "plugin:store|save",
      "get startInBackground",
      "plugin:window|page_started",
      "get telemetryEnabled",
      "get hasLaunchedBefore",
      "plugin:store|set",
      "plugin:store|save",
      "log_line",
    ]);
    const byName = (n) => all.find((c) => c.name === n).args;
    assert.deepEqual(byName("plugin:store|load"), { path: "settings.json", options: { autoSave: false } });
    assert.deepEqual(byName("set_active_duration"), { activeMin: 50 });
    assert.deepEqual(byName("set_idle_threshold"), { idleSecs: 240 });
    assert.deepEqual(byName("set_always_on_top"), { enabled: true });
    assert.deepEqual(byName("plugin:window|page_started"), {});
    assert.deepEqual(byName("plugin:event|listen"), { event: "tick", target: { kind: "Any" }, handler: byName("plugin:event|listen").handler });
    assert.equal(typeof byName("plugin:event|listen").handler, "number");
    const store = await page.evaluate(() => Object.fromEntries(window.__core.store));
    assert.equal(store.autostartInitialized, true);
    assert.equal(store.autostartMarkerSynced, true);
    assert.equal(store.hasLaunchedBefore, true);
    assert.equal(store.alwaysOnTop, true, "the start's pin is not written back");
    assert.equal(await page.evaluate(() => window.__core.autostart), true);
    assert.equal(await text(page, "version"), "v1.0.0");
    assert.equal(await page.getAttribute("#pin-btn", "aria-pressed"), "true");
    assert.ok(await page.evaluate(() => document.getElementById("pin-btn").classList.contains("active")));
    assert.deepEqual(errors, []);
    await h.screenshot(page, "widget-full");
    await context.close();
  });

  it("pushes stored values as they are, skips failing guarded steps and hides a background start", T, async () => {
    const { page, context } = await openWidget(env, {
      settings: { activeMin: 500, idleSecs: 2, startInBackground: true, autostartInitialized: true },
      fail: ["get_version", "plugin:autostart|is_enabled", "plugin:autostart|enable"],
    });
    await waitStarted(page);
    const all = await h.calls(page);
    assert.deepEqual(all.find((c) => c.name === "set_active_duration").args, { activeMin: 500 });
    assert.deepEqual(all.find((c) => c.name === "set_idle_threshold").args, { idleSecs: 2 });
    const logIdx = all.findIndex(
      (c) => c.name === "log_line" && c.args.message === "start-in-background: on \u2014 hiding window on this (fresh) launch",
    );
    const hideIdx = all.findIndex((c) => c.name === "plugin:window|hide");
    assert.ok(logIdx >= 0 && hideIdx > logIdx, "log line, then hide");
    assert.deepEqual(all[hideIdx].args, { label: "main" });
    const store = await page.evaluate(() => Object.fromEntries(window.__core.store));
    assert.equal(store.autostartMarkerSynced, undefined, "a failed re-registration leaves its mark unset");
    assert.equal(await text(page, "version"), "");
    const logged = all.filter((c) => c.name === "log_line").map((c) => c.args.message);
    assert.deepEqual(logged.slice(0, 2), [
      "start: reading the version failed: get_version failed",
      "start: re-registering autostart failed: plugin:autostart|is_enabled failed",
    ]);
    // the update check went out with an empty version
    const check = all.find((c) => c.name === "log_line" && c.args.message.startsWith("[update] checking"));
    assert.match(check.args.message, /\?v=&new=1 \(new install: true\)$/);
    await context.close();
  });

  // The shell reloads a page whose web process ended as recovered only once the page has said
  // that its start ran to its end; said before the update check, and whether the check runs or not.
  it("marks its start as done only when it ran to its end, before the update check", T, async () => {
    const marked = (all) => all.filter((c) => c.name === "plugin:window|page_started").length;
    const cases = [
      { name: "a full start", cfg: {}, done: "[update] checking", marks: 1 },
      { name: "with the update check off", cfg: { settings: { telemetryEnabled: false } }, done: null, marks: 1 },
      { name: "get_state refused", cfg: { fail: ["get_state"] }, done: "start: stopped", marks: 0 },
      { name: "the subscription refused", cfg: { fail: ["plugin:event|listen"] }, done: "start: stopped", marks: 0 },
      {
        name: "the mark refused",
        cfg: { fail: ["plugin:window|page_started"] },
        done: "[update] checking",
        marks: 1,
        line: "start: marking the start as done failed: plugin:window|page_started failed",
      },
    ];
    for (const c of cases) {
      const { page, context, errors } = await openWidget(env, c.cfg);
      if (c.done) {
        await page.waitForFunction(
          (d) => window.__core.calls.some((x) => x.name === "log_line" && x.args.message.startsWith(d)),
          c.done,
        );
      } else {
        await h.waitForCall(page, "plugin:store|get", 1);
        await page.waitForFunction(() =>
          window.__core.calls.some((x) => x.name === "plugin:store|get" && x.args.key === "telemetryEnabled"),
        );
      }
      await h.settle(page);
      const all = await h.calls(page);
      assert.equal(marked(all), c.marks, c.name);
      const names = all.map((x) => (x.name === "plugin:store|get" ? "get " + x.args.key : x.name));
      const logged = all.filter((x) => x.name === "log_line").map((x) => x.args.message);
      if (c.marks > 0) {
        const at = names.indexOf("plugin:window|page_started");
        assert.equal(names[at - 1], "get startInBackground", c.name + ": after the last step before the check");
        assert.ok(!names.slice(0, at).includes("get telemetryEnabled"), c.name + ": before the update check");
      }
      if (c.line) {
        const at = logged.indexOf(c.line);
        assert.ok(at >= 0 && logged[at + 1].startsWith("[update] checking"), c.name + ": " + logged.join(" | "));
      }
      assert.deepEqual(errors, [], c.name);
      await context.close();
    }
  });

  it("leaves autostart alone once both marks are set and the entry is off", T, async () => {
    const { page, context } = await openWidget(env, {
      settings: { autostartInitialized: true, autostartMarkerSynced: true },
    });
    await waitStarted(page);
    const names = await page.evaluate(() => window.__core.names());
    assert.ok(!names.some((n) => n.startsWith("plugin:autostart|")), names.join(","));
    await context.close();
  });

  // Reloaded by the shell after its web process ended: the core still runs the session with the
  // settings it was given, so nothing is pushed to it again, and the desktop is left alone.
  for (const { resizable, view } of [
    { resizable: false, view: "widget" },
    { resizable: true, view: null },
  ]) {
    it(`a recovered page renders, pins and listens only, in the ${view ?? "full"} view of its window`, T, async () => {
      const { page, context, errors } = await h.openPage(env, "/index.html#recovered", {
        route: quietSite,
        resizable,
        settings: { activeMin: 50, alwaysOnTop: true, startInBackground: true },
        stats: { activeSecs: 1200, overtimeSecs: 60, breakSecs: 30, activeSessions: 3 },
      });
      await h.waitForCall(page, "get_version");
      await h.waitForCall(page, "get_stats");
      await h.settle(page);
      const seq = (await h.calls(page))
        .filter((c) => c.name !== "get_stats")
        .map((c) => (c.name === "plugin:store|get" ? "get " + c.args.key : c.name));
      assert.deepEqual(seq, [
        "plugin:store|load",
        "plugin:window|is_resizable",
        "get_state",
        "get alwaysOnTop",
        "set_always_on_top",
        "plugin:event|listen",
        "get_version",
      ]);
      assert.equal(await page.getAttribute("body", "data-view"), view);
      assert.equal(await text(page, "stat-total"), "21m");
      await h.emit(page, "tick", h.snapshot({ activeSecs: 2700, remaining: 2640 }));
      assert.equal(await text(page, "time"), "01:00");
      assert.equal(await text(page, "version"), "v1.0.0");
      assert.equal(await page.locator("iframe").count(), 0, "no update check");
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  it("renders the three phases: clock, ring, data-phase and widget total", T, async () => {
    const { page, context } = await openWidget(env, {
      stats: { activeSecs: 1200, overtimeSecs: 60, breakSecs: 30, activeSessions: 3 },
    });
    await waitStarted(page);
    await h.waitForCall(page, "get_stats");
    await h.settle(page);

    // active: 75-minute session, 30 minutes done
    await h.emit(page, "tick", h.snapshot({ activeSecs: 4500, remaining: 2700, idleSecs: 65 }));
    assert.equal(await text(page, "phase"), "Active");
    assert.equal(await text(page, "time"), "30:00");
    assert.equal(await page.getAttribute("body", "data-phase"), "active");
    assert.ok(Math.abs((await dashOffset(page)) - CIRC * (1 - 1800 / 4500)) < 0.01);
    assert.equal(await text(page, "idle"), "Idle 01:05");
    assert.equal(await text(page, "widget-total-val"), "51m"); // 1260 closed + 1800 running

    // the whole session gone: 75:00 on the clock and a full ring
    await h.emit(page, "tick", h.snapshot({ activeSecs: 4500, remaining: 0 }));
    assert.equal(await text(page, "time"), "75:00");
    assert.ok(Math.abs(await dashOffset(page)) < 0.01);

    // activeSecs 0: empty ring, no division
    await h.emit(page, "tick", h.snapshot({ activeSecs: 0, remaining: 0 }));
    assert.ok(Math.abs((await dashOffset(page)) - CIRC) < 0.01);
    assert.equal(await text(page, "time"), "00:00");

    // overtime: phase "break", not on break
    await h.emit(page, "tick", h.snapshot({ phase: "break", remaining: 0, overtime: 6000, idleSecs: 3 }));
    assert.equal(await text(page, "phase"), "Overtime");
    assert.equal(await text(page, "time"), "100:00");
    assert.equal(await page.getAttribute("body", "data-phase"), "overtime");
    assert.equal(await dashOffset(page), 0);
    assert.equal(await text(page, "widget-total-val"), "2h 1m"); // 1260 + 6000 s

    // break
    await h.emit(page, "tick", h.snapshot({ phase: "break", remaining: 0, overtime: 6000, breakElapsed: 59, onBreak: true }));
    assert.equal(await text(page, "phase"), "Break");
    assert.equal(await text(page, "time"), "00:59");
    assert.equal(await page.getAttribute("body", "data-phase"), "break");
    assert.equal(await dashOffset(page), 0);
    assert.equal(await text(page, "widget-total-val"), "21m"); // closed only
    const accent = await page.evaluate(() => getComputedStyle(document.getElementById("phase")).color);
    assert.equal(accent, "rgb(240, 164, 75)");
    const total = await page.evaluate(() => getComputedStyle(document.getElementById("stat-total")).color);
    assert.equal(total, "rgb(63, 182, 168)", "totals stay in the active colour");
    await context.close();
  });

  it("fetches today's totals at the first render and then only on a phase change", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    await h.waitForCall(page, "get_stats");
    await h.settle(page);
    const statsCalls = async () => (await h.calls(page)).filter((c) => c.name === "get_stats");
    const first = await statsCalls();
    assert.equal(first.length, 1);
    const midnight = await page.evaluate(() => {
      const d = new Date();
      d.setHours(0, 0, 0, 0);
      return Math.floor(d.getTime() / 1000);
    });
    assert.deepEqual(first[0].args, { since: midnight });
    assert.equal(await text(page, "stat-total"), "1h 5m");
    assert.equal(await text(page, "stat-active"), "1h 0m");
    assert.equal(await text(page, "stat-overtime"), "5m");
    assert.equal(await text(page, "stat-break"), "15m");
    assert.equal(await text(page, "stat-sessions"), "2");

    for (const remaining of [2699, 2698, 2697]) await h.emit(page, "tick", h.snapshot({ remaining }));
    await h.settle(page);
    assert.equal((await statsCalls()).length, 1, "same phase: no new query");

    await h.emit(page, "tick", h.snapshot({ phase: "break", remaining: 0, overtime: 1 }));
    await h.emit(page, "tick", h.snapshot({ phase: "break", remaining: 0, overtime: 2 }));
    await h.settle(page);
    assert.equal((await statsCalls()).length, 2, "overtime started: one query");
    await h.emit(page, "tick", h.snapshot({ phase: "break", remaining: 0, overtime: 2, onBreak: true }));
    await h.emit(page, "tick", h.snapshot({ phase: "active" }));
    await h.settle(page);
    assert.equal((await statsCalls()).length, 4);

    // a failing query changes nothing on the page
    await page.evaluate(() => {
      window.__core.fail.add("get_stats");
    });
    await h.emit(page, "tick", h.snapshot({ phase: "break", remaining: 0, overtime: 0, onBreak: true }));
    await h.settle(page);
    assert.equal(await text(page, "stat-total"), "1h 5m");
    const logged = (await h.calls(page)).filter((c) => c.name === "log_line").map((c) => c.args.message);
    assert.equal(logged.at(-1), "stats: failed to read today's totals: get_stats failed");
    await context.close();
  });

  it("formats clock and durations", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    const out = await page.evaluate(async () => {
      const m = await import("/assets/src/clock.js");
      return {
        clock: [0, 59, 75, 3725, 4500, 6000].map(m.formatClock),
        dur: [0, 59, 59.6, 60, 119, 3599, 3600, 3661, 36000].map(m.formatDuration),
      };
    });
    assert.deepEqual(out.clock, ["00:00", "00:59", "01:15", "62:05", "75:00", "100:00"]);
    assert.deepEqual(out.dur, ["0s", "59s", "1m", "1m", "1m", "59m", "1h 0m", "1h 1m", "10h 0m"]);
    // the module was not run a second time by the import
    assert.equal((await h.calls(page)).filter((c) => c.name === "plugin:store|load").length, 1);
    await context.close();
  });

  it("switches the widget view, pins, minimises and hides", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    assert.equal(await page.isVisible("#restore-btn"), false);
    // pointing anywhere on a statistic cell shows its help
    await page.hover(".stat:nth-child(2) .stat-label");
    await page.waitForFunction(() => getComputedStyle(document.querySelectorAll(".stat .help-text")[1]).opacity === "1");
    await h.screenshot(page, "widget-cell-help");
    await page.mouse.move(230, 200);
    await page.click("#widget-btn");
    assert.equal(await page.getAttribute("body", "data-view"), "widget");
    await page.setViewportSize({ width: 300, height: 384 });
    for (const hidden of ["#settings-btn", "#widget-btn", "#min-btn", "#close-btn", ".stats", ".resizer-n"]) {
      assert.equal(await page.isVisible(hidden), false, hidden);
    }
    for (const shown of ["#pin-btn", "#restore-btn", "#widget-total", ".ring"]) {
      assert.equal(await page.isVisible(shown), true, shown);
    }
    await h.emit(page, "tick", h.snapshot({ remaining: 1500 }));
    await h.screenshot(page, "widget-compact");
    await page.hover("#widget-total .stats-title");
    await page.waitForFunction(() => getComputedStyle(document.querySelector("#widget-total .help-text")).opacity === "1");
    await h.screenshot(page, "widget-compact-help");
    await page.click("#restore-btn");
    assert.equal(await page.getAttribute("body", "data-view"), null);
    assert.equal(await page.isVisible("#widget-total"), false);
    await page.setViewportSize({ width: 460, height: 600 });

    await page.click("#pin-btn");
    await h.waitForCall(page, "set_always_on_top", 2);
    await h.settle(page);
    assert.equal(await page.getAttribute("#pin-btn", "aria-pressed"), "true");
    await page.click("#min-btn");
    await page.click("#close-btn");
    await h.settle(page);
    const all = await h.calls(page);
    const after = all.slice(all.findIndex((c) => c.name === "set_widget_view"));
    assert.deepEqual(
      after.map((c) => [c.name, c.args]),
      [
        ["set_widget_view", { enabled: true }],
        ["set_widget_view", { enabled: false }],
        ["set_always_on_top", { enabled: true }],
        ["plugin:store|set", { rid: 7, key: "alwaysOnTop", value: true }],
        ["plugin:store|save", { rid: 7 }],
        ["plugin:window|minimize", { label: "main" }],
        ["plugin:window|hide", { label: "main" }],
      ],
    );

    // a refused pin is logged, keeps the button's new state and writes nothing; refused
    // widget-view, minimise and hide requests are not reported
    await page.evaluate(() => {
      for (const n of ["set_always_on_top", "set_widget_view", "plugin:window|minimize", "plugin:window|hide"]) {
        window.__core.fail.add(n);
      }
    });
    const mark = (await h.calls(page)).length;
    await page.click("#pin-btn");
    await page.click("#widget-btn");
    await page.click("#restore-btn");
    await page.click("#min-btn");
    await page.click("#close-btn");
    await h.waitForCall(page, "log_line", 2);
    await h.settle(page);
    const later = (await h.calls(page)).slice(mark);
    assert.deepEqual(
      later.filter((c) => c.name === "log_line" || c.name === "plugin:store|set").map((c) => c.args),
      [{ message: "pin: failed to set always on top: set_always_on_top failed" }],
    );
    assert.equal(await page.getAttribute("#pin-btn", "aria-pressed"), "false");
    await context.close();
  });

  it("quits on Ctrl+Q, Ctrl+Shift+Q and Meta+Q only", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    const quits = async () => (await h.calls(page)).filter((c) => c.name === "quit_app").length;
    await page.keyboard.press("q");
    await page.keyboard.press("Alt+q");
    await h.settle(page);
    assert.equal(await quits(), 0);
    await page.keyboard.press("Control+q");
    await h.settle(page);
    assert.equal(await quits(), 1);
    await page.keyboard.press("Control+Shift+Q");
    await h.settle(page);
    assert.equal(await quits(), 2);
    await page.keyboard.press("Meta+q");
    await h.settle(page);
    assert.equal(await quits(), 3);
    await context.close();
  });

  it("opens the context menu only on inputs and the copyable readout", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    const allowed = await page.evaluate(() => {
      const fire = (sel) => {
        const target = document.querySelector(sel);
        return target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
      };
      return {
        time: fire("#time"),
        readout: fire(".readout"),
        ring: fire(".ring"),
        titlebar: fire(".titlebar"),
        stat: fire("#stat-active"),
        input: fire("#active"),
        body: fire("body"),
      };
    });
    assert.deepEqual(allowed, {
      time: true,
      readout: true,
      ring: false,
      titlebar: false,
      stat: false,
      input: true,
      body: false,
    });
    const select = await page.evaluate(() => ({
      time: getComputedStyle(document.getElementById("time")).userSelect,
      stat: getComputedStyle(document.getElementById("stat-active")).userSelect,
    }));
    assert.equal(select.time, "text");
    assert.equal(select.stat, "none");
    await context.close();
  });

  it("keeps every value inside its box at every window size: long clocks, long totals, 1000+ sessions", T, async () => {
    const stats = { activeSecs: 86340, overtimeSecs: 46800, breakSecs: 0, activeSessions: 12345 };
    const clocks = [
      h.snapshot({ activeSecs: 10800, remaining: 10800 - 5999 }), // 99:59
      h.snapshot({ phase: "break", onBreak: false, overtime: 60000, idleSecs: 359999 }), // 1000:00
      h.snapshot({ phase: "break", onBreak: true, breakElapsed: 5999999, idleSecs: 5999999 }), // 99999:59
    ];
    const sizes = [
      { width: 460, height: 600, widget: false },
      { width: 400, height: 460, widget: false },
      { width: 300, height: 384, widget: true },
    ];
    for (const size of sizes) {
      const { page, context } = await openWidget(env, { settings: { telemetryEnabled: false }, stats }, size);
      await h.waitForCall(page, "plugin:event|listen");
      if (size.widget) await page.evaluate(() => (document.body.dataset.view = "widget"));
      for (const snap of clocks) {
        await h.emit(page, "tick", snap);
        const faults = await page.evaluate(() => {
          const out = [];
          const box = (n) => n.getBoundingClientRect();
          const ring = box(document.querySelector(".ring"));
          const cx = ring.left + ring.width / 2;
          const cy = ring.top + ring.height / 2;
          const inner = (ring.width / 2) * (104 / 125);
          const t = box(document.getElementById("time"));
          for (const [x, y] of [[t.left, t.top], [t.right, t.top], [t.left, t.bottom], [t.right, t.bottom]]) {
            if (Math.hypot(x - cx, y - cy) > inner) out.push(`clock ${document.getElementById("time").textContent} leaves the ring`);
          }
          const inside = (a, b, what) => {
            if (a.left < b.left - 0.5 || a.right > b.right + 0.5 || a.top < b.top - 0.5 || a.bottom > b.bottom + 0.5) {
              out.push(what);
            }
          };
          const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
          for (const id of ["idle", "version", "stat-total", "widget-total-val"]) {
            const n = document.getElementById(id);
            if (n.offsetParent !== null) inside(box(n), view, `${id} outside the window`);
          }
          const cells = [...document.querySelectorAll(".stat")];
          if (cells[0].offsetParent !== null) {
            const widths = cells.map((c) => Math.round(box(c).width));
            if (Math.max(...widths) - Math.min(...widths) > 1) out.push(`cells unequal: ${widths}`);
            for (const c of cells) {
              const v = c.querySelector(".stat-val");
              if (v.scrollWidth > v.clientWidth + 1) out.push(`${v.id} wider than its box`);
              inside(box(v), box(c), `${v.id} outside its cell`);
              inside(box(c), box(document.querySelector(".stats")), "cell outside the panel");
            }
          }
          return out;
        });
        assert.deepEqual(faults, [], `${size.width}x${size.height}${size.widget ? " widget" : ""}`);
      }
      await h.screenshot(page, `widget-extremes-${size.width}x${size.height}`);
      await context.close();
    }
  });

  it("resize strips react to the primary button only; the title bar is a drag region", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    const base = (await h.calls(page)).length;
    await page.mouse.move(2, 300);
    await page.mouse.down({ button: "right" });
    await page.mouse.up({ button: "right" });
    await page.mouse.down({ button: "middle" });
    await page.mouse.up({ button: "middle" });
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(458, 598);
    await page.mouse.down();
    await page.mouse.up();
    // the title text lets presses through to the bar: dragged from there, the window moves
    const title = await page.locator(".titlebar-title").boundingBox();
    await page.mouse.move(title.x + title.width / 2, title.y + title.height / 2);
    await page.mouse.down();
    await page.mouse.move(title.x + title.width / 2 + 30, title.y + title.height / 2 + 10);
    await page.mouse.up();
    // a click on a free spot of the bar does not, a drag from there does, a double press maximises
    await page.mouse.click(200, 17, { clickCount: 1 });
    await page.mouse.down();
    await page.mouse.move(230, 40);
    await page.mouse.up();
    await page.mouse.dblclick(260, 17);
    // a press on a button group's gap does not move the window
    await page.evaluate(() =>
      document.querySelector(".titlebar-controls").dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 })),
    );
    await page.evaluate(() =>
      document.querySelector(".titlebar-controls").dispatchEvent(new MouseEvent("mousemove", { bubbles: true, buttons: 1, screenX: 500, screenY: 500 })),
    );
    await h.settle(page);
    const got = (await h.calls(page)).slice(base).map((c) => [c.name, c.args]);
    assert.deepEqual(got, [
      ["plugin:window|start_resize_dragging", { label: "main", value: "West" }],
      ["plugin:window|start_resize_dragging", { label: "main", value: "SouthEast" }],
      ["plugin:window|start_dragging", {}],
      ["plugin:window|start_dragging", {}],
      ["plugin:window|internal_toggle_maximize", {}],
    ]);
    await context.close();
  });

  it("glides the ring only for moves of a device pixel or more, and steps smaller ones", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    await h.settle(page);
    const ring = () =>
      page.evaluate(() => {
        const r = document.getElementById("ring-progress");
        return { step: r.classList.contains("ring-step"), transition: getComputedStyle(r).transitionProperty };
      });
    // a 45-minute session moves the ring's end 691.15 / 2700 = 0.26 px a tick: no glide
    await h.emit(page, "tick", h.snapshot({ remaining: 2000 }));
    await h.emit(page, "tick", h.snapshot({ remaining: 1999 }));
    let r = await ring();
    assert.equal(r.step, true);
    assert.equal(r.transition, "stroke", "only the colour changes over time");
    assert.ok(Math.abs((await dashOffset(page)) - CIRC * (1999 / 2700)) < 0.01, "the end state is written");
    // large moves glide: a new session, a new session length, a change of phase
    const cases = [
      ["new session", h.snapshot({ remaining: 2700 })],
      ["tick of the new session", h.snapshot({ remaining: 2699 })],
      ["a snapshot after a gap", h.snapshot({ remaining: 2000 })],
      ["new session length", h.snapshot({ activeSecs: 600, remaining: 600 })],
      ["a one-minute session moves 11.5 px a tick", h.snapshot({ activeSecs: 60, remaining: 59 })],
      ["break", h.snapshot({ phase: "break", remaining: 0, onBreak: true, breakElapsed: 1 })],
      ["back to a session", h.snapshot({ remaining: 2700 })],
    ];
    const expected = [false, true, false, false, false, false, false];
    for (const [i, [name, snap]] of cases.entries()) {
      await h.emit(page, "tick", snap);
      r = await ring();
      assert.equal(r.step, expected[i], name);
      assert.equal(r.transition, expected[i] ? "stroke" : "stroke-dashoffset, stroke", name);
    }
    await context.close();
  });

  it("leaves unchanged text alone, so a selection in it survives a tick", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    await h.emit(page, "tick", h.snapshot({ remaining: 2000, idleSecs: 4 }));
    await page.evaluate(() => {
      window.__nodes = ["phase", "time", "idle"].map((id) => document.getElementById(id).firstChild);
      const range = document.createRange();
      range.selectNodeContents(document.getElementById("phase"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await h.emit(page, "tick", h.snapshot({ remaining: 1999, idleSecs: 4 }));
    const kept = await page.evaluate(() =>
      ["phase", "time", "idle"].map((id, i) => document.getElementById(id).firstChild === window.__nodes[i]),
    );
    assert.deepEqual(kept, [true, false, true], "only the clock's text was replaced");
    assert.equal(await page.evaluate(() => getSelection().getRangeAt(0).toString()), "Active");
    assert.equal(await text(page, "time"), "11:41");
    await context.close();
  });

  it("keeps hover looks off after a hide until the pointer moves to another place", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    await page.addStyleTag({ content: "* { transition: none !important; }" }); // looks apply at once
    await page.evaluate(() =>
      window.addEventListener("mousemove", (e) => {
        window.__lastMove = { screenX: e.screenX, screenY: e.screenY, clientX: e.clientX, clientY: e.clientY };
      }),
    );
    await page.mouse.move(428, 16); // over the close button, as when it is clicked
    const closeLook = () => page.evaluate(() => getComputedStyle(document.getElementById("close-btn")).backgroundColor);
    const red = await closeLook();
    assert.equal(red, "rgb(229, 86, 78)", "hovered, the close button is red");
    // The window hides; the engine then repeats the pointer's last position as a move of its own.
    const away = await page.evaluate(() => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
      document.dispatchEvent(new Event("visibilitychange"));
      delete document.hidden;
      window.dispatchEvent(new MouseEvent("mousemove", window.__lastMove));
      return document.body.dataset.pointer;
    });
    assert.equal(away, "away", "a repeated position leaves the mark");
    assert.notEqual(await closeLook(), red, "the close button is not drawn hovered");
    await page.mouse.move(300, 200);
    await page.mouse.move(428, 16);
    assert.equal(await page.getAttribute("body", "data-pointer"), null, "a real move drops the mark");
    assert.equal(await closeLook(), red);
    // Leaving the widget view: the full view's buttons move under the pointer that
    // clicked restore, so the looks stay off until it moves to another place.
    await page.click("#widget-btn");
    await page.click("#restore-btn");
    await page.evaluate(() => window.dispatchEvent(new MouseEvent("mousemove", window.__lastMove)));
    assert.equal(await page.getAttribute("body", "data-pointer"), "away", "a change of view sets the mark");
    await page.mouse.move(300, 200);
    assert.equal(await page.getAttribute("body", "data-pointer"), null, "a real move drops it");
    await context.close();
  });

  it("centres the main column and the ring in the window, in both views", T, async () => {
    const { page, context } = await openWidget(env);
    await waitStarted(page);
    await h.emit(page, "tick", h.snapshot({ remaining: 2000 }));
    const box = (sel) => page.locator(sel).boundingBox();
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).display), "flex");
    assert.deepEqual(await box(".app"), { x: 20, y: 0, width: 420, height: 600 });
    const fullRing = await box(".ring");
    assert.deepEqual([fullRing.x, fullRing.width, fullRing.height], [105, 250, 250]);
    await page.evaluate(() => (document.body.dataset.view = "widget"));
    await page.setViewportSize({ width: 300, height: 384 });
    const app = await box(".app");
    const ring = await box(".ring");
    assert.deepEqual([app.x, app.width], [0, 300]);
    assert.deepEqual([ring.x, ring.width], [25, 250]);
    await context.close();
  });
});
