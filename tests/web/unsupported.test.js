// Unsupported-system notice: the link to the site, Get support, OK quit, the
// fixed overtime colour and the absence of any context menu.
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const T = { timeout: 30000 };
const VIEW = { width: 560, height: 500 };

function opens(page) {
  return page.evaluate(() =>
    window.__core.calls.filter((c) => c.name === "plugin:opener|open_url").map((c) => c.args),
  );
}

describe("unsupported-system page", () => {
  let env;
  before(async () => {
    env = await h.launch();
  });
  after(async () => {
    await env.close();
  });

  it("shows the notice in the overtime colour with the site's host as the link", T, async () => {
    const { page, context, errors } = await h.openPage(env, "/unsupported.html", { label: "unsupported" }, VIEW);
    assert.equal(await page.title(), "Corvane \u2014 unsupported system");
    const link = await page.evaluate(() => {
      const a = document.getElementById("support-link");
      return { href: a.getAttribute("href"), text: a.textContent, colour: getComputedStyle(a).color };
    });
    assert.deepEqual(link, { href: h.SITE_URL, text: "corvane.test", colour: "rgb(229, 86, 78)" });
    assert.equal(
      await page.evaluate(() => document.querySelectorAll(".alert-text")[1].textContent),
      "Visit corvane.test for help and the list of supported platforms.",
    );
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".alert-phase")).color), "rgb(229, 86, 78)");
    // the whole notice fits the window: nothing scrolls
    const fits = await page.evaluate(() => {
      const m = document.querySelector(".alert");
      return m.scrollHeight <= m.clientHeight;
    });
    assert.ok(fits);
    await h.screenshot(page, "unsupported");
    assert.deepEqual(await h.calls(page), [], "no command at load");
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("opens the site once per click, with or without modifiers, and never navigates", T, async () => {
    const { page, context } = await h.openPage(env, "/unsupported.html", { label: "unsupported" }, VIEW);
    const url = page.url();
    await page.click("#support-link");
    await page.click("#support-link", { modifiers: ["Control"] });
    await page.click("#support-link", { modifiers: ["Shift"] });
    await page.click("#act-support");
    await page.click("#act-support");
    await h.settle(page);
    assert.deepEqual(await opens(page), Array(5).fill({ url: h.SITE_URL }));
    assert.equal(page.url(), url);
    assert.equal(context.pages().length, 1, "no other window opened");
    await context.close();
  });

  it("swallows a refused opening, and quits on OK", T, async () => {
    const { page, context } = await h.openPage(env, "/unsupported.html", {
      label: "unsupported",
      fail: ["plugin:opener|open_url"],
    }, VIEW);
    await page.click("#act-support");
    await page.click("#act-ok");
    await h.waitForCall(page, "quit_app");
    assert.deepEqual(
      (await h.calls(page)).map((c) => [c.name, c.args]),
      [
        ["plugin:opener|open_url", { url: h.SITE_URL }],
        ["quit_app", {}],
      ],
    );
    const menus = await page.evaluate(() =>
      ["#support-link", ".alert-title", "body"].map((sel) =>
        document.querySelector(sel).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })),
      ),
    );
    assert.deepEqual(menus, [false, false, false]);
    await context.close();
  });
});
