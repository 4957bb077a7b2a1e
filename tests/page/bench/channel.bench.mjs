// Page benchmark, run by hand (not by the test command):   node tests/page/bench/channel.bench.mjs
// It first builds (in build/) the test bridge (brevane-wallet-serve) and the window probe.
// The command channel's cost per KB of answer: one store text of 10 KB, 100 KB, 1 MB and 3 MB
// (a transaction index, written first), read back with read_local_transaction_index from the page
// in the desktop window (the window probe under a private Xvfb) and from the same page in Chromium
// through the test bridge, with the same wallet and store. Each figure is a round trip of the call
// as the page sees it (the answer parsed), the mean of the middle half of the runs; the cost per KB leaves out a call answered at
// once (get_app_status). Goal: the window within 2x the bridge at each size.
// Then the page's own steps on an answer of each size, timed alone in the window: the base64
// decoding, the unmasking (AES-CTR of the engine), the UTF-8 decoding and JSON.parse.
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { launchBrowser, openPage, repoRoot, startBridge } from "../harness.mjs";
import { buildTargets, runInWindow } from "./window-probe.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const [alpha] = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));
const SIZES = [10 * 1024, 100 * 1024, 1024 * 1024, 3 * 1024 * 1024];

// Runs in the page, in Chromium or the window: the round trips at each size, and with `withSteps`
// the page's own steps on an answer of each size.
async function channelFigures({ walletPath, walletKey, sizes, withSteps }) {
  // The window's clock counts whole milliseconds: the mean of the middle half of the runs.
  const middleMean = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.slice(Math.floor(sorted.length / 4), Math.ceil((sorted.length * 3) / 4));
    return middle.reduce((a, b) => a + b, 0) / middle.length;
  };
  const roundTrips = async (call, runs) => {
    for (let i = 0; i < 2; i++) await call();
    const times = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      await call();
      times.push(performance.now() - t0);
    }
    return middleMean(times);
  };
  // An index text of about `size` bytes of UTF-8, as the sync writes one, with a few labels
  // that are not ASCII.
  const indexText = (size) => {
    const txids = [];
    let bytes = 40;
    for (let n = 0; bytes < size; n++) {
      const txid = n % 50 === 7 ? `é€ ${n} ${"ü".repeat(29)}` : n.toString(16).padStart(64, "0");
      txids.push(txid);
      bytes += new TextEncoder().encode(JSON.stringify(txid)).length + 1;
    }
    return JSON.stringify({ ordered_txids: txids });
  };
  await invoke("load_wallet", { walletPath, walletKey });
  const empty = await roundTrips(() => invoke("get_app_status"), 31);
  const figures = [];
  for (const size of sizes) {
    const text = indexText(size);
    await invoke("write_local_transaction_index", { indexJson: text });
    // The store keeps the text in its own layout: the first answer is checked whole, the others
    // by their length.
    const first = await invoke("read_local_transaction_index");
    if (JSON.stringify(JSON.parse(first)) !== text) throw new Error(`the ${size}-byte answer did not arrive as written`);
    const read = async () => {
      const answer = await invoke("read_local_transaction_index");
      if (answer.length !== first.length) throw new Error(`the ${size}-byte answer did not arrive whole`);
    };
    figures.push({ size, bytes: new TextEncoder().encode(first).length, ms: await roundTrips(read, size > 1e6 ? 12 : 40) });
  }
  if (!withSteps) return { empty, figures };
  // The page's own steps on a sealed answer of each size, made here as the native side makes
  // one (the text's UTF-8 bytes, AES-CTR under a fresh key from a zero counter, base64).
  const steps = [];
  for (const size of sizes) {
    const answer = JSON.stringify({ ok: true, value: JSON.stringify({ pad: "0123456789abcdef".repeat(size / 16) }) });
    const keyBytes = crypto.getRandomValues(new Uint8Array(16));
    const key = await crypto.subtle.importKey("raw", keyBytes, "AES-CTR", false, ["encrypt", "decrypt"]);
    const counter = { name: "AES-CTR", counter: new Uint8Array(16), length: 64 };
    const masked = new Uint8Array(await crypto.subtle.encrypt(counter, key, new TextEncoder().encode(answer)));
    const sealed = `${keyBytes.toBase64()}.${masked.toBase64()}`;
    const times = { base64: [], unmask: [], utf8: [], parse: [] };
    for (let run = 0; run < 16; run++) {
      let t = performance.now();
      const lap = (step) => {
        const now = performance.now();
        times[step].push(now - t);
        t = now;
      };
      const bytes = Uint8Array.fromBase64(sealed.slice(25));
      lap("base64");
      const plain = await crypto.subtle.decrypt(counter, key, bytes);
      lap("unmask");
      const text = new TextDecoder().decode(plain);
      lap("utf8");
      JSON.parse(JSON.parse(text).value);
      lap("parse");
    }
    steps.push({ size, ...Object.fromEntries(Object.entries(times).map(([step, values]) => [step, middleMean(values)])) });
  }
  return { empty, figures, steps };
}

buildTargets(["brevane-wallet-serve", "window_probe"]);
const bridge = await startBridge({ settingsText: "[Paths]\nWALLET_PATH = \n[GUI]\n" });
const browser = await launchBrowser();
try {
  const folder = path.join(bridge.home, "gui-wallets", "testnet");
  mkdirSync(folder, { recursive: true });
  const walletPath = path.join(folder, alpha.file);
  copyFileSync(path.join(fixtureDir, alpha.file), walletPath);
  const input = { walletPath, walletKey: alpha.wallet_key, sizes: SIZES };

  const { page } = await openPage(browser, bridge.url);
  const chromium = await page.evaluate(channelFigures, input);
  await page.close();

  const script = `"use strict";
addEventListener("load", async () => {
  const report = (key, value) => invoke("test_report", { key, value });
  try {
    await report("figures", await (${channelFigures.toString()})(${JSON.stringify({ ...input, withSteps: true })}));
  } catch (error) {
    await report("error", String(error));
  }
  await report("done", true);
});
`;
  const window = await runInWindow(bridge, script);
  const load = (await import("node:os")).loadavg().map((n) => n.toFixed(1)).join(" ");
  console.log(`load average when done: ${load}`);
  if (!window.figures) {
    console.log(`window: not measured: ${window.error ?? "the window reported nothing"}`);
  } else {
    const perKb = (ms, empty, bytes) => (((ms - empty) * 1024) / bytes).toFixed(3);
    console.log(`a call answered at once (get_app_status, the middle half of 31): window ${window.figures.empty.toFixed(2)} ms, bridge in Chromium ${chromium.empty.toFixed(2)} ms`);
    for (const [i, { size, bytes, ms }] of window.figures.figures.entries()) {
      const bridgeMs = chromium.figures[i].ms;
      const ratio = ms / bridgeMs;
      console.log(
        `an answer of ${size / 1024} KB (${bytes} bytes of text): window ${ms.toFixed(1)} ms (${perKb(ms, window.figures.empty, bytes)} ms per KB), ` +
          `bridge in Chromium ${bridgeMs.toFixed(1)} ms (${perKb(bridgeMs, chromium.empty, bytes)} ms per KB); ` +
          `${ratio.toFixed(2)}x; goal <= 2x the bridge: ${ratio <= 2 ? "met" : "NOT met"}`,
      );
    }
  }
  for (const { size, base64, unmask, utf8, parse } of window.figures?.steps ?? []) {
    console.log(
      `  window, the page's steps on an answer of ${size / 1024} KB (the middle half of 16): base64 ${base64.toFixed(2)} ms, unmasking ${unmask.toFixed(2)} ms, ` +
        `UTF-8 ${utf8.toFixed(2)} ms, JSON.parse ${parse.toFixed(2)} ms`,
    );
  }
} finally {
  await browser.close();
  await bridge.close();
}
