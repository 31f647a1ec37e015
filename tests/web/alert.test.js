// Break window page: its two looks, self-closing on an active snapshot, the
// snooze and dismiss buttons, and the context-menu rule.
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const T = { timeout: 30000 };
const VIEW = { width: 840, height: 680 };

function overtime(secs) {
  return h.snapshot({ phase: "break", remaining: 0, overtime: secs });
}
function onBreak(secs) {
  return h.snapshot({ phase: "break", remaining: 0, overtime: 30, breakElapsed: secs, onBreak: true });
}

async function openAlert(env, snap, cfg = {}) {
  const opened = await h.openPage(env, "/alert.html", { label: "alert", snapshot: snap, ...cfg }, VIEW);
  await h.waitForCall(opened.page, "plugin:event|listen");
  return opened;
}

function look(page) {
  return page.evaluate(() => ({
    phase: document.body.dataset.phase,
    label: document.getElementById("alert-phase").textContent,
    title: document.getElementById("alert-title").textContent,
    counter: document.getElementById("alert-elapsed").textContent,
    text: document.getElementById("alert-text").textContent,
    buttons: !document.getElementById("alert-actions").hidden,
    colour: getComputedStyle(document.getElementById("alert-elapsed")).color,
  }));
}

const OVERTIME_LOOK = {
  phase: "overtime",
  label: "Overtime",
  title: "Time for a break!",
  text: "Time flies when you're focused! Enjoy a quick screen-free moment to recharge.",
  buttons: true,
  colour: "rgb(229, 86, 78)",
};
const BREAK_LOOK = {
  phase: "break",
  label: "Break",
  title: "On a break",
  text: "You've been focused for a while. It's a good time to unplug for a bit.",
  buttons: false,
  colour: "rgb(240, 164, 75)",
};

function closes(page) {
  return page.evaluate(() => window.__core.calls.filter((c) => c.name === "plugin:window|close").map((c) => c.args));
}

describe("break window page", () => {
  let env;
  before(async () => {
    env = await h.launch();
  });
  after(async () => {
    await env.close();
  });

  it("shows the overtime look, then the break look, leaving no traces", T, async () => {
    const { page, context, errors } = await openAlert(env, overtime(3725));
    assert.equal(await page.title(), "Corvane \u2014 break");
    assert.deepEqual(await look(page), { ...OVERTIME_LOOK, counter: "62:05" });
    assert.deepEqual(
      (await h.calls(page)).map((c) => [c.name, c.args]).slice(0, 1),
      [["get_state", {}]],
    );
    await h.screenshot(page, "break-overtime");
    await h.emit(page, "tick", onBreak(59));
    assert.deepEqual(await look(page), { ...BREAK_LOOK, counter: "00:59" });
    await page.waitForTimeout(300); // let the colour transition of the buttons settle
    await h.screenshot(page, "break-break");
    await h.emit(page, "tick", overtime(6000));
    assert.deepEqual(await look(page), { ...OVERTIME_LOOK, counter: "100:00" });
    await h.emit(page, "tick", onBreak(0));
    assert.deepEqual(await look(page), { ...BREAK_LOOK, counter: "00:00" });
    assert.deepEqual(await closes(page), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("closes itself on an active snapshot, at start and on every active tick", T, async () => {
    {
      const { page, context } = await openAlert(env, h.snapshot());
      assert.deepEqual(await closes(page), [{ label: "alert" }]);
      const shown = await look(page);
      assert.equal(shown.counter, "00:00");
      assert.equal(shown.buttons, false);
      await context.close();
    }
    {
      const { page, context } = await openAlert(env, overtime(5));
      await h.emit(page, "tick", h.snapshot());
      await h.emit(page, "tick", h.snapshot());
      await h.settle(page);
      assert.deepEqual(await closes(page), [{ label: "alert" }, { label: "alert" }]);
      assert.equal((await look(page)).counter, "00:05", "nothing changes on the page");
      await context.close();
    }
  });

  it("snoozes or dismisses, then closes; a refusal keeps the window open", T, async () => {
    for (const [button, name, args] of [
      ["#act-10", "snooze_overtime", { minutes: 10 }],
      ["#act-20", "snooze_overtime", { minutes: 20 }],
      ["#act-30", "snooze_overtime", { minutes: 30 }],
      ["#act-dismiss", "dismiss_overtime", {}],
    ]) {
      const { page, context } = await openAlert(env, overtime(5));
      const mark = (await h.calls(page)).length;
      await page.click(button);
      await h.waitForCall(page, "plugin:window|close");
      const got = (await h.calls(page)).slice(mark).map((c) => [c.name, c.args]);
      assert.deepEqual(got, [[name, args], ["plugin:window|close", { label: "alert" }]], button);
      await context.close();
    }
    const { page, context } = await openAlert(env, overtime(5), { fail: ["snooze_overtime"] });
    await page.click("#act-10");
    await page.click("#act-10");
    await h.settle(page);
    assert.equal((await h.calls(page)).filter((c) => c.name === "snooze_overtime").length, 2);
    assert.deepEqual(await closes(page), []);
    await context.close();
  });

  it("opens the context menu only on the counter", T, async () => {
    const { page, context } = await openAlert(env, overtime(5));
    const allowed = await page.evaluate(() =>
      ["#alert-elapsed", "#alert-title", "#act-10", "body"].map((sel) =>
        document.querySelector(sel).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })),
      ),
    );
    assert.deepEqual(allowed, [true, false, false, false]);
    await context.close();
  });
});
