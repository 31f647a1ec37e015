// Small static server for the page tests: serves the front-end files at the
// paths listed in web/assets.json, with the build's tokens filled in as the
// build fills them (a test value for the site address, the core's timer
// defaults), plus a few test-only routes (an emulated IPC path).
"use strict";
const http = require("node:http");
const fs = require("node:fs");
const path = require("node:path");

const WEB_DIR = path.resolve(__dirname, "../../web");
const TIMER_STATE_H = path.resolve(__dirname, "../../src/timer/timer_state.h");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// The core's timer defaults in seconds, read from their one home as the build reads them.
function timerDefaults() {
  const text = fs.readFileSync(TIMER_STATE_H, "utf8");
  const secs = (name) => {
    const m = text.match(new RegExp(`constexpr[^;=]* ${name} = ([0-9]+);`));
    if (!m) throw new Error(`${TIMER_STATE_H}: no ${name}`);
    return Number(m[1]);
  };
  return { activeSecs: secs("DEFAULT_ACTIVE_SECS"), idleSecs: secs("DEFAULT_IDLE_THRESHOLD_SECS") };
}

function buildTokens(siteUrl) {
  const { activeSecs, idleSecs } = timerDefaults();
  return {
    "@CORVANE_SITE_URL@": siteUrl,
    "@CORVANE_DEFAULT_ACTIVE_MIN@": String(activeSecs / 60),
    "@CORVANE_DEFAULT_IDLE_SECS@": String(idleSecs),
    "@CORVANE_DEFAULT_IDLE_MIN@": String(idleSecs / 60),
  };
}

function loadAssets(siteUrl) {
  const list = JSON.parse(fs.readFileSync(path.join(WEB_DIR, "assets.json"), "utf8"));
  const tokens = Object.entries(buildTokens(siteUrl));
  const files = new Map();
  for (const { path: served, source } of list) {
    let text = fs.readFileSync(path.join(WEB_DIR, source), "utf8");
    for (const [token, value] of tokens) text = text.replaceAll(token, value);
    files.set(served, { text, type: TYPES[path.extname(source)] || "application/octet-stream" });
  }
  return { list, files };
}

// Emulated IPC path: /test/ipc/<name>. The command name decides the answer.
function answerIpc(name, req, body, res) {
  const json = (status, value) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(value));
  };
  switch (name) {
    case "echo":
      return json(200, {
        name,
        method: req.method,
        contentType: req.headers["content-type"],
        key: req.headers["corvane-command-key"],
        body: body.toString("utf8"),
      });
    case "plugin:test|bytes":
      return json(200, { contentType: req.headers["content-type"], bytes: [...body] });
    case "nothing":
      res.writeHead(200, { "Content-Type": "application/json" });
      return res.end("");
    case "refuse":
      return json(400, "Command refuse not allowed by ACL");
    case "refuse-object":
      return json(400, { code: 7 });
    case "garbage":
      res.writeHead(200, { "Content-Type": "application/json" });
      return res.end("{not json");
    case "crash":
      res.writeHead(500, { "Content-Type": "text/plain" });
      return res.end("internal failure");
    default:
      return json(400, `Command ${name} not found`);
  }
}

function startServer(siteUrl) {
  const { files } = loadAssets(siteUrl);
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const url = new URL(req.url, "http://localhost");
      if (url.pathname.startsWith("/test/ipc/")) {
        return answerIpc(decodeURIComponent(url.pathname.slice("/test/ipc/".length)), req, Buffer.concat(chunks), res);
      }
      if (url.pathname === "/test/blank.html") {
        res.writeHead(200, { "Content-Type": "text/html" });
        return res.end("<!doctype html><title>blank</title><p>blank</p>");
      }
      const file = files.get(url.pathname === "/" ? "/index.html" : url.pathname);
      if (!file) {
        res.writeHead(404, { "Content-Type": "text/plain" });
        return res.end("not found");
      }
      res.writeHead(200, { "Content-Type": file.type, "Cache-Control": "no-store" });
      res.end(file.text);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({ server, origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

module.exports = { startServer, loadAssets, timerDefaults, WEB_DIR };
