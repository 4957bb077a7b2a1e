// Browser test harness for the page: Debian's Chromium driven by playwright-core, against the
// loopback test bridge (brevane-wallet-serve) started per test file with HOME and SETTINGS_PATH
// in a temporary folder. Nothing here talks to anything but 127.0.0.1.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";
import { artefactDir, repoRoot } from "./paths.mjs";

export { artefactDir, frontendDir, repoRoot } from "./paths.mjs";

export const CHROMIUM = process.env.BREVANE_CHROMIUM ?? "/usr/bin/chromium";

export function findServeBinary() {
  const candidates = [
    process.env.BREVANE_SERVE,
    path.join(repoRoot, "build", "app", "brevane-wallet-serve"),
    path.join(repoRoot, "build", "brevane-wallet-serve"),
  ].filter(Boolean);
  return candidates.find((candidate) => existsSync(candidate)) ?? null;
}

// Every program a test file starts (the bridges, the test nodes) ends with the file's process.
// A test that fails before its own close leaves its programs running, and each one kept the
// process alive: the file never ended, and the test command waited on it for good. The test
// command ends each file's process once its tests are done (--test-force-exit), and this ends
// what the file started.
const startedPrograms = new Set();
export function endsWithTheFile(child) {
  startedPrograms.add(child);
  child.once("exit", () => startedPrograms.delete(child));
  return child;
}
process.once("exit", () => {
  for (const child of startedPrograms) child.kill("SIGKILL");
});

// Starts the test bridge with its own HOME and settings file; answers its URL (with the token
// fragment) and a close function that ends it through /__test/close.
export async function startBridge({ settingsText } = {}) {
  const binary = findServeBinary();
  if (!binary) throw new Error("brevane-wallet-serve not found; build it first (cmake --build build)");
  const home = mkdtempSync(path.join(os.tmpdir(), "brevane-page-"));
  const settingsPath = path.join(home, "settings.ini");
  if (settingsText !== undefined) writeFileSync(settingsPath, settingsText, { mode: 0o600 });
  const child = endsWithTheFile(
    spawn(binary, [], {
      env: { PATH: process.env.PATH, HOME: home, SETTINGS_PATH: settingsPath, LANG: "C.UTF-8" },
      stdio: ["ignore", "pipe", "pipe"],
    }),
  );
  let stderr = "";
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`bridge did not start: ${stderr}`)), 20000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`bridge exited with ${code}: ${stderr}`));
    });
  });
  if (!/^http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64}$/.test(url)) {
    child.kill("SIGTERM");
    throw new Error(`unexpected bridge URL line: ${url}`);
  }
  const origin = new URL(url).origin;
  const token = url.slice(url.indexOf("#token=") + "#token=".length);
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    url,
    origin,
    token,
    home,
    settingsPath,
    async close() {
      try {
        await fetch(`${origin}/__test/close`, { method: "POST", headers: { "X-Brevane-Token": token } });
      } catch {
        child.kill("SIGTERM");
      }
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Queues the answer of the bridge's next native dialog: {expect, path} or {expect, cancel: true}.
export async function scriptDialog(bridge, dialog) {
  const answer = await fetch(`${bridge.origin}/__test/dialogs`, {
    method: "POST",
    headers: { "X-Brevane-Token": bridge.token, "Content-Type": "application/json" },
    body: JSON.stringify(dialog),
  });
  if (answer.status !== 200) throw new Error(`scripting the dialog failed: ${await answer.text()}`);
}

// What the bridge's headless platform recorded: [{ event, … }] (opened links, dialogs, clipboard).
export async function bridgeEvents(bridge) {
  const answer = await fetch(`${bridge.origin}/__test/events`, { headers: { "X-Brevane-Token": bridge.token } });
  return answer.json();
}

// Other hosts are kept out through a proxy that does not exist (Chromium goes to loopback
// without a proxy), not through a request route: with a route, every request of every page,
// each of the page's calls to the bridge among them, waits for this process to let it go, and on
// a busy machine the calls of all the pages open at once waited seconds for it together.
export async function launchBrowser() {
  const userDataDir = mkdtempSync(path.join(os.tmpdir(), "brevane-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1180, height: 760 },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-extensions",
      "--metrics-recording-only",
      "--no-default-browser-check",
      // Chromium's own services (accounts, updates, safe browsing) would look up outside
      // hosts: every name but loopback resolves to nothing.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1",
      "--disable-domain-reliability",
      "--disable-breakpad",
      "--disable-client-side-phishing-detection",
      "--proxy-server=http://127.0.0.1:9",
    ],
  });
  // Waits without a bound of their own (clicks, fills, page states) get a minute, not
  // Playwright's 30 s: the test command runs every file at once, often on a busy machine.
  context.setDefaultTimeout(60000);
  // Every request the browser makes is recorded; close() fails when one left loopback.
  const offLoopback = [];
  context.on("request", (request) => {
    const url = request.url();
    if (/^(data|blob|about|chrome-error):/.test(url)) return;
    if (!/^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?\//.test(url)) offLoopback.push(url);
  });
  // Every page the tests open gets a window of its own: Chromium lowers the priority of a tab
  // that is not at the front of its window (to nice 5 on Linux, whatever the page itself is told
  // of its visibility), and pages open side by side as tabs of one window were starved beside
  // other work at the normal priority, for seconds without a timer or an answer. The window that
  // came with the browser stays to ask for the others; they are made one at a time, so that each
  // call takes the page it asked for.
  const opener = await context.newCDPSession(context.pages()[0] ?? (await context.newPage()));
  let opening = Promise.resolve();
  const newPage = () => {
    const made = opening.then(() =>
      Promise.all([context.waitForEvent("page"), opener.send("Target.createTarget", { url: "about:blank", newWindow: true })]).then(([page]) => page),
    );
    opening = made.catch(() => {});
    return made;
  };
  return {
    context,
    newPage,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
      if (offLoopback.length) {
        throw new Error(`requests left 127.0.0.1: ${offLoopback.slice(0, 5).join(", ")}`);
      }
    },
  };
}

// Opens the page and records every page error and console error it produces. With `clock`
// the page's timers run on Playwright's fake clock from the first script on (page.clock).
// `answers` scripts command answers from the first call on (see scriptCommands); `prepare(page)`
// runs before the page is opened. It answers once the page has started (see pageStarted);
// `started: false` answers at the load event, for a test whose page is not to start yet.
export async function openPage(browser, url, { viewport, clock, answers, prepare, started = true } = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (clock) await page.clock.install(clock === true ? {} : clock);
  // The bridge answers only requests that carry its token; the page's own calls add it too.
  const token = /#token=([0-9a-f]{64})/.exec(url)?.[1];
  if (token) await page.setExtraHTTPHeaders({ "X-Brevane-Token": token });
  const calls = answers ? await scriptCommands(page, answers) : [];
  if (prepare) await prepare(page);
  const problems = [];
  page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
  page.on("console", (message) => {
    // The browser asks for a tab icon the page never names (the desktop window does not); the
    // bridge has none.
    if (message.type() !== "error" || new URL(message.location().url || "about:blank").pathname === "/favicon.ico") return;
    problems.push(`console: ${message.text()}`);
  });
  // What the page asked of the bridge and the browser, and how each ended, until its start is
  // done: told when the start does not come.
  const opened = Date.now();
  const traffic = [];
  const named = (request) => `${request.method()} ${new URL(request.url()).pathname} ${/"cmd":"(\w+)"/.exec(request.postData() ?? "")?.[1] ?? ""}`;
  const watch = {
    request: (request) => `asked ${named(request)}`,
    requestfinished: (request) => `done ${named(request)}`,
    requestfailed: (request) => `failed ${named(request)}: ${request.failure()?.errorText}`,
    console: (message) => `console ${message.type()}: ${message.text()}`,
  };
  const listeners = Object.entries(watch).map(([event, tell]) => [event, (item) => traffic.push(`+${Date.now() - opened} ms ${tell(item)}`)]);
  for (const [event, listener] of listeners) page.on(event, listener);
  await page.goto(url, { waitUntil: "load" });
  if (started) {
    try {
      await pageStarted(page);
    } catch (error) {
      error.message += `\nthe start, as it went:\n${traffic.slice(-80).join("\n")}`;
      throw error;
    }
  }
  for (const [event, listener] of listeners) page.off(event, listener);
  return { page, problems, calls };
}

// Pauses the page's fake clock a second ahead of its time. The clock runs until it is paused,
// so on a busy machine the time read can be past before the pause reaches the page: then it is
// read again.
export async function pauseClockAhead(page) {
  for (;;) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
      return;
    } catch (error) {
      if (!/Cannot fast-forward to the past/.test(String(error?.message))) throw error;
    }
  }
}

// Waits for the page's own signal that its start is done: every script has run and the first
// calls (the app's status, the settings, the node list) have answered, each asked again by the
// page until it did. The load event alone says neither.
export async function pageStarted(page, { timeout } = {}) {
  await page.waitForSelector("html[data-page-started]", { state: "attached", timeout });
}

// Waits until every command call the page has made is answered and what the answers set off
// has run: the bridge counts the calls not yet answered, and one real task after the last
// answer lets the page's promise chains run (and start new calls, which are waited for too).
// A real task, not a timer or a frame, so that it also settles a page on a paused fake clock.
export async function settled(page) {
  await page.evaluate(async () => {
    const task = () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      });
    do {
      await globalThis.invokeTracker.idle();
      await task();
    } while (globalThis.invokeTracker.pending > 0);
  });
}

// Waits until `probe` (which may be async) holds, checking it every `every` ms, for a
// condition outside the page (a file on disk, a request the test node saw, a call the test
// recorded) or one the test moves towards between checks. A probe that asks the bridge checks
// less often, so as not to hold back the page's own calls. Answers whether it held within
// `timeout` ms; the caller fails on false.
export async function waitUntil(probe, { timeout = 30000, every = 20 } = {}) {
  const deadline = Date.now() + timeout;
  while (!(await probe())) {
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
  return true;
}

export async function saveScreenshot(page, name) {
  mkdirSync(artefactDir, { recursive: true });
  const file = path.join(artefactDir, name);
  await page.screenshot({ path: file, fullPage: false });
  return file;
}

// Scripted command answers: every /__invoke call is answered by `answers[name]`, a value, an
// { error } object or a function of the arguments, through the real bridge shim's own fetch.
export async function scriptCommands(page, answers) {
  const calls = [];
  await page.route("**/__invoke", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    calls.push({ name: body.cmd, args: body.args });
    if (!Object.hasOwn(answers, body.cmd)) return route.fallback();
    let answer = answers[body.cmd];
    if (typeof answer === "function") answer = await answer(body.args);
    const payload =
      answer && typeof answer === "object" && Object.hasOwn(answer, "error")
        ? { ok: false, error: answer.error }
        : { ok: true, value: answer ?? null };
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(payload) });
  });
  return calls;
}
