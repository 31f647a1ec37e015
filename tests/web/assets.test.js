// The embedded front end as a module graph: every file is served under the
// path that mirrors its folder on disk, so a module's relative imports name
// the same file on disk and when served; every import and page reference
// resolves to an embedded file; and each page declares every module its entry
// script needs as a module preload. Runs on the sources, without a browser.
"use strict";
const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { WEB_DIR } = require("./server.js");

const manifest = JSON.parse(fs.readFileSync(path.join(WEB_DIR, "assets.json"), "utf8"));
const bySource = new Map(manifest.map((e) => [e.source, e.path]));
const byPath = new Map(manifest.map((e) => [e.path, e.source]));
const read = (source) => fs.readFileSync(path.join(WEB_DIR, source), "utf8");

// Static import specifiers of a module ("import … from "x"", "import "x"").
function importsOf(source) {
  return [...read(source).matchAll(/^\s*import\s+(?:[^"';]*?\s+from\s+)?["']([^"']+)["']/gm)].map((m) => m[1]);
}

// The served paths that a module imports, resolved against its served path.
function servedImports(servedPath) {
  return importsOf(byPath.get(servedPath)).map((specifier) => new URL(specifier, "http://app" + servedPath).pathname);
}

function closure(entry) {
  const seen = new Set();
  const todo = [entry];
  while (todo.length > 0) {
    for (const dep of servedImports(todo.pop())) {
      if (!seen.has(dep)) {
        seen.add(dep);
        todo.push(dep);
      }
    }
  }
  return seen;
}

describe("embedded front end", () => {
  it("serves pages at the root and every other file under /assets/ at its folder's path", () => {
    for (const { path: served, source } of manifest) {
      const expected = source.endsWith(".html") ? "/" + source : "/assets/" + source;
      assert.equal(served, expected, source);
    }
    for (const folder of ["src", "lib"]) {
      for (const name of fs.readdirSync(path.join(WEB_DIR, folder))) {
        assert.ok(bySource.has(`${folder}/${name}`), `${folder}/${name} is not embedded`);
      }
    }
  });

  it("resolves every import to the same embedded file on disk and when served", () => {
    for (const { path: served, source } of manifest) {
      if (!source.endsWith(".js")) continue;
      for (const specifier of importsOf(source)) {
        assert.match(specifier, /^\.\.?\/.*\.js$/, `${source}: '${specifier}' is not a relative .js path`);
        const onDisk = path.posix.join(path.posix.dirname(source), specifier);
        assert.ok(fs.existsSync(path.join(WEB_DIR, onDisk)), `${source}: '${specifier}' names no file`);
        assert.equal(bySource.get(onDisk), new URL(specifier, "http://app" + served).pathname, `${source}: '${specifier}'`);
      }
    }
  });

  it("has each page load one entry script and preload exactly the modules it needs", () => {
    for (const page of ["index.html", "alert.html", "unsupported.html"]) {
      const html = read(page);
      const scripts = [...html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)].map((m) => m[1]);
      assert.equal(scripts.length, 1, page);
      assert.ok(byPath.has(scripts[0]), `${page}: ${scripts[0]}`);
      const preloads = [...html.matchAll(/<link rel="modulepreload"[^>]*\bhref="([^"]+)"/g)].map((m) => m[1]);
      assert.deepEqual(new Set(preloads), closure(scripts[0]), page);
      const sheets = [...html.matchAll(/<link rel="stylesheet"[^>]*\bhref="([^"]+)"/g)].map((m) => m[1]);
      assert.deepEqual(sheets, ["/assets/style.css"], page);
    }
  });
});
