// Page benchmark, run by hand (not by the test command):   node tests/page/bench/history.bench.mjs
// It first builds (in the configured build folder, build/) the programs it runs: the test bridge
// (brevane-wallet-serve), the test node (brevane-test-node), the store benchmark
// (history_store_bench) and the window probe (window_probe).
// Reports, each with its goal:
// (1) one bridge call: the mean time of a command answered at once (get_app_status), from a plain
//     loopback client on one kept-alive connection (the bridge's own figure) and from the page
//     in Chromium (which adds the browser's own way through its processes), also with the page
//     tests' request route, through which every request of theirs waits for Playwright; the
//     figures below are taken without that route (other hosts are kept out by a dead proxy);
// (2) the background sync of the busy test chain into an empty store, from the wallet load with
//     the History view opened at once until every transaction is stored, against the pauses the
//     node client prescribes (2 s before each background request, 50 ms before a foreground one);
//     goal: at most the pauses + 1 s;
// (3) the History view over 10,000 stored records, in Chromium and in the desktop window (the
//     window probe: the real window shell, dispatcher and commands, under a private Xvfb), each
//     beside its floor, the same store reads done natively in one process
//     (build/bench/history_store_bench over the same store):
//     - from the click to its 100 newest rows drawn, with nothing read by the page before (its
//       index memo dropped and the store's index rewritten whole, which the store keeps parsed as
//       it wrote it; floor, timed to the rows drawn as well: the store's page command after the
//       same write natively, each record parsed, then the page's rows of those records rendered
//       and drawn; goal <= 2x the floor in Chromium, <= 3x in the window), and when coming back
//       to the view over an unchanged store;
//     - a refresh of an unchanged store, the two-second tick (floor: the index stamp; goal no
//       index read, and in the window < 5 ms: in Chromium one request of the browser costs as
//       much, whatever answers it);
//     - the export of all 10,000 records as CSV with its progress (floor: the index and every
//       record read and parsed; goal <= 4x the floor); in the window without its save dialog
//       (the reads, rows and text);
//     and the rows and render of all 10,000 records once they are in memory;
// (4) History's first rows after a store change, with the view open, over stores of 1,000 /
//     10,000 / 100,000 records, in Chromium and in the window: from the refresh the change starts
//     to the newest 100 rows drawn, after the sync's append of a page of 100 records and after
//     the index was written whole (the store keeps the index it wrote parsed, either way); each
//     beside its floor over the same store (the page command after the same change natively,
//     each record parsed, then the rows rendered and drawn in the page); goal at 100,000:
//     <= 300 ms in Chromium, <= 450 ms in the window;
// and last a table of every figure with a goal, each beside its floor from the same run, with
// the ratio, the goal and the load average, so that runs at different loads compare row by row.
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import http from "node:http";
import path from "node:path";
import { launchBrowser, openPage, repoRoot, scriptDialog, startBridge } from "../harness.mjs";
import { loadPageScripts, TRANSACTION_HISTORY_SCRIPTS } from "../page-scripts.mjs";
import { historyStoreName, startTestNode } from "../test-node.mjs";
import { loadFixtureWallet } from "../wallet-page.mjs";
import { buildTargets, runInWindow } from "./window-probe.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const [alpha, bravo] = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));
const STORED = 10000;
// The stores over which History's first rows after a store change are timed.
const STORE_SIZES = [1000, 10000, 100000];
// Goals for those first rows at 100,000 records, in milliseconds.
const STORE_CHANGE_GOAL = { Chromium: 300, window: 450 };
const BUSY_TRANSACTIONS = 252;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The address bytes of a wallet as a transfer names its receiver.
const walletHex = (wallet) => `${wallet.short_address.split(".")[0]}2e02`;

// The node's history item of the n-th transfer to the wallet of `hex`, as the sync receives it.
// Also run in the page (its text is sent there), so it names nothing outside itself.
function transferItem(n, txid, hex) {
  const bytes = new Array(84).fill(0);
  bytes[0] = 2;
  bytes.splice(1, 4, n & 0xff, (n >> 8) & 0xff, 0x5e, 0x6b);
  bytes.splice(5, 4, n & 0xff, (n >> 8) & 0xff, 1, 0);
  for (let i = 0; i < 22; i++) bytes[54 + i] = Number.parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return { txid, block_height: n, transaction_type: 2, transaction_bytes: bytes };
}

// `count` transfer records to `wallet` (10,000 unless told), written as the page's own sync writes
// them, in a folder emptied first; answers the records as the page reads them back.
function writeStore(folder, wallet, count = STORED) {
  const page = loadPageScripts(TRANSACTION_HISTORY_SCRIPTS);
  const hex = walletHex(wallet);
  const index = page.call("normalizeTransactionIndex", {});
  const records = {};
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  for (let n = 1; n <= count; n++) {
    const txid = n.toString(16).padStart(64, "0");
    const record = page.call("transactionRecordFromRpc", transferItem(n, txid, hex));
    const fileName = page.call("addIndexTransaction", index, txid, 2);
    writeFileSync(path.join(folder, fileName), JSON.stringify(record));
    if (count === STORED) records[txid] = JSON.parse(JSON.stringify(record));
  }
  writeFileSync(path.join(folder, "index.json"), JSON.stringify({ ...index, updated_at: new Date().toISOString() }));
  return { transactions: records, ordered_txids: Object.keys(records) };
}

// Runs in the page (Chromium's or the window's) with the wallet loaded and the dashboard shown:
// the History view's figures, timed inside the page.
async function historyFigures() {
  const until = async (check, ms = 120000) => {
    const end = performance.now() + ms;
    while (!check()) {
      if (performance.now() > end) throw new Error("the History view did not show its rows in time");
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  };
  // The index text as stored, written back (unchanged) before each open with nothing read
  // before: the store's stamp moves, so that the page's memo cannot answer; the store keeps the
  // index it wrote parsed.
  const storedIndexText = await readTransactionIndexText();
  const moveStamp = () => invoke("write_local_transaction_index", { indexJson: storedIndexText });
  let indexReads = 0;
  // A script's function is a property of the global object, so replacing that property counts
  // every call the page's own scripts make. The view's index reads are counted: its own read of
  // the index text, and each answer of the store's page command other than "unchanged" (the
  // store read its index for it). The sync's reads are not the view's: its first pass after the
  // writes above reads the index once, whenever its idle pause ends.
  const readIndex = readHistoryIndex;
  const readPage = readHistoryPageFromStore;
  globalThis.readHistoryIndex = async (...args) => {
    indexReads += 1;
    return readIndex(...args);
  };
  globalThis.readHistoryPageFromStore = async (...args) => {
    const answer = await readPage(...args);
    if (answer && !answer.unchanged) indexReads += 1;
    return answer;
  };
  // Rows are drawn once the frame that shows them is made: the first task after the next
  // animation frame.
  const rowsDrawn = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const openHistory = async () => {
    setActiveView("dashboard");
    clearHistoryRows();
    const t0 = performance.now();
    document.querySelector("[data-view=history]").click();
    await until(() => historyTransactions.children.length === 100);
    await rowsDrawn();
    return performance.now() - t0;
  };
  const fresh = [];
  for (let i = 0; i < 5; i++) {
    historyIndexMemo = null;
    historyPageMemo = null;
    await moveStamp();
    fresh.push(await openHistory());
  }
  const back = [];
  for (let i = 0; i < 5; i++) back.push(await openHistory());
  stopHistoryRefresh();
  currentView = "history";
  await refreshHistoryFromCache();
  const readsBefore = indexReads;
  // Each tick is timed once the page has drawn what came before it (two frames), as the view's
  // own ticks come two seconds after the render they follow.
  const drawn = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const ticks = [];
  for (let i = 0; i < 9; i++) {
    await drawn();
    const t0 = performance.now();
    await refreshHistoryFromCache();
    ticks.push(performance.now() - t0);
  }
  const tickIndexReads = indexReads - readsBefore;
  // What a tick cannot go below in this browser: the same call of the page command alone, and
  // the bridge's lightest command.
  const tickCall = [];
  const emptyCall = [];
  const call = walletBridgeInvoke();
  const asked = { page: historyCurrentPage, pageSize: HISTORY_PAGE_SIZE, search: "", stamp: historyPageMemo?.stamp ?? null };
  for (let i = 0; i < 9; i++) {
    await drawn();
    let t0 = performance.now();
    await call("read_local_transaction_history_page", asked);
    tickCall.push(performance.now() - t0);
    t0 = performance.now();
    await call("get_app_status");
    emptyCall.push(performance.now() - t0);
  }
  globalThis.readHistoryIndex = readIndex;
  globalThis.readHistoryPageFromStore = readPage;
  // Where the first rows' time goes: each step of a refresh with nothing read before, timed
  // alone: the page command (the store parses its index again), the same with the index kept,
  // the records' parse, the rows and their render, their style and layout, and the frame that
  // draws them; the last three together are the page's share of the floor.
  const steps = { page: [], pageKept: [], records: [], rows: [], layout: [], frame: [], drawn: [] };
  let t = 0;
  const lap = (step) => {
    const now = performance.now();
    steps[step].push(now - t);
    t = now;
  };
  const token = activeWalletCacheToken();
  for (let i = 0; i < 3; i++) {
    await moveStamp();
    historyPageMemo = null;
    t = performance.now();
    await readHistoryPageFromStore(token, "");
    lap("page");
    historyPageMemo = null;
    const shown = await readHistoryPageFromStore(token, "");
    lap("pageKept");
    const cache = await shown.records();
    lap("records");
    renderHistoryTransactions(normalizeHistoryTransactions(cache));
    lap("rows");
    // Style and layout forced at once, so that the frame is timed apart from them.
    void historyTransactions.offsetHeight;
    lap("layout");
    await rowsDrawn();
    lap("frame");
    steps.drawn.push(steps.rows.at(-1) + steps.layout.at(-1) + steps.frame.at(-1));
  }
  const exportSteps = {};
  t = performance.now();
  const index = await readTransactionIndexObject();
  const cache = await readTransactionCacheRecordBatches(index, index.ordered_txids);
  exportSteps.reads = performance.now() - t;
  t = performance.now();
  const rows = historyExportRows(normalizeHistoryTransactions(cache));
  exportSteps.rows = performance.now() - t;
  t = performance.now();
  const csv = historyRowsToCsv(rows);
  exportSteps.text = performance.now() - t;
  const exportPrepare = exportSteps.reads + exportSteps.rows + exportSteps.text;
  updateHistoryRefreshState();
  return { fresh, back, ticks, tickIndexReads, tickCall, emptyCall, steps, exportSteps, exportPrepare, exportLines: csv.split("\r\n").length - 1 };
}

// Runs in the page (Chromium's or the window's) with the wallet loaded and the dashboard shown,
// over a store of `stored` transfers to the wallet of `hex`: History's first rows after the
// store changed, with the view open, from the refresh the change starts (the one the view makes
// when the sync says it stored records) to the newest 100 rows drawn:
// - `append`: the sync's own change, a page of 100 new records appended with its command (the
//   store keeps its parsed index);
// - `write`: the index written whole (as the page does with an index not in the sync's shape),
//   which the store keeps parsed as it wrote it.
// Beside each, `drawn`: the same rows rendered and drawn from records in memory, the page's share
// of the floor. The sync is stopped first, so that its own reads of the changed index fall
// outside the figures. `transferItem` is the function of that name above, sent along.
async function storeChangeFigures({ stored, hex, runs }, transferItem) {
  const until = async (check, ms = 120000) => {
    const end = performance.now() + ms;
    while (!check()) {
      if (performance.now() > end) throw new Error("the History view did not show its rows in time");
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  };
  const rowsDrawn = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const shows = (txid) => historyTransactions.children.length === 100 && historyTransactions.querySelector(`[data-hash="${txid}"]`) !== null;
  await stopBackgroundTransactionSync();
  document.querySelector("[data-view=history]").click();
  await until(() => historyTransactions.children.length === 100, 300000);
  let next = stored;
  const append = async () => {
    const txids = [];
    const recordJsons = [];
    for (let i = 0; i < 100; i++) {
      next += 1;
      const txid = next.toString(16).padStart(64, "0");
      txids.push(txid);
      recordJsons.push(JSON.stringify(transactionRecordFromRpc(transferItem(next, txid, hex))));
    }
    const answer = await invoke("append_local_transaction_history", {
      txids, kinds: txids.map(() => "2"), recordJsons, syncedAt: new Date().toISOString(),
    });
    if (!Array.isArray(answer?.files)) throw new Error(`the store refused the append: ${JSON.stringify(answer)}`);
    return txids.at(-1);
  };
  const firstRows = async (newest) => {
    clearHistoryRows();
    const t0 = performance.now();
    refreshHistoryFromStart();
    await until(() => shows(newest));
    await rowsDrawn();
    return performance.now() - t0;
  };
  const figures = { append: [], write: [], drawn: [] };
  for (let i = 0; i < runs; i++) figures.append.push(await firstRows(await append()));
  // The index text after the appends, written back as it is before each run.
  const newest = next.toString(16).padStart(64, "0");
  const indexText = await readTransactionIndexText();
  for (let i = 0; i < runs; i++) {
    await invoke("write_local_transaction_index", { indexJson: indexText });
    figures.write.push(await firstRows(newest));
  }
  historyPageMemo = null;
  const shown = await readHistoryPageFromStore(activeWalletCacheToken(), "");
  const cache = await shown.records();
  for (let i = 0; i < runs; i++) {
    clearHistoryRows();
    await rowsDrawn();
    const t0 = performance.now();
    renderHistoryTransactions(normalizeHistoryTransactions(cache));
    await rowsDrawn();
    figures.drawn.push(performance.now() - t0);
  }
  return figures;
}

// The rows of the closing table, one per figure with its goal: where it was taken, the page's
// figure, its floor in the same run, the ratio, whether the goal is met and the load average
// (one minute) when the figure was reported.
const summary = [];
function summarise(figure, where, page, floor, ratio, goal, met) {
  summary.push([figure, where, page, floor, ratio, goal, met === null ? "-" : verdict(met), os.loadavg()[0].toFixed(1)]);
}
function printSummary() {
  const head = ["figure", "where", "page", "floor, same run", "ratio", "goal", "verdict", "load"];
  console.log(`\nsummary (load average ${os.loadavg().map((n) => n.toFixed(1)).join(" ")}):`);
  for (const row of [head, head.map(() => "---"), ...summary]) console.log(`| ${row.join(" | ")} |`);
}

function reportHistoryFigures(where, figures, floor) {
  const firstRows = median(figures.fresh);
  const rowsGoal = where === "Chromium" ? 2 : 3;
  // The floor is timed to the rows drawn, as the figure is: the store's page read natively, then
  // the page's own rows of those records, rendered and drawn.
  const drawn = median(figures.steps.drawn);
  const rowsFloor = floor.pageAfterWrite + drawn;
  console.log(
    `${where}: History, ${STORED} stored, from the click to the newest 100 rows drawn with nothing read before: ${firstRows.toFixed(1)} ms ` +
      `(median of 5; the first ${figures.fresh[0].toFixed(1)} ms) beside its floor ${rowsFloor.toFixed(1)} ms (${(firstRows / rowsFloor).toFixed(2)}x); ` +
      `goal <= ${rowsGoal}x the floor: ${verdict(firstRows <= rowsGoal * rowsFloor)}`,
  );
  console.log(
    `  its floor: the store's page command after its index was written, natively, each record parsed ${floor.pageAfterWrite.toFixed(1)} ms, ` +
      `then the rows rendered and drawn in the page ${drawn.toFixed(1)} ms (the former floor, the index text and the newest 100 records ` +
      `through the batch read, each parsed whole: ${floor.newestPage.toFixed(1)} ms; the page command natively after a change ` +
      `from outside, which parses the index again: ${floor.pageCold.toFixed(1)} ms)`,
  );
  summarise(
    `History click to the newest 100 rows drawn, ${STORED} stored`, where, `${firstRows.toFixed(1)} ms`, `${rowsFloor.toFixed(1)} ms`,
    `${(firstRows / rowsFloor).toFixed(2)}x`, `<= ${rowsGoal}x`, firstRows <= rowsGoal * rowsFloor,
  );
  const step = (name) => median(figures.steps[name]).toFixed(1);
  console.log(
    `  of which (each step alone, median of 3): the page command with the index parsed again ${step("page")} ms ` +
      `(with the index kept ${step("pageKept")} ms), its records' parse ${step("records")} ms, rows and render ${step("rows")} ms, ` +
      `their style and layout ${step("layout")} ms, the frame that draws them ${step("frame")} ms`,
  );
  console.log(`${where}: History, coming back to the view over an unchanged store: ${median(figures.back).toFixed(1)} ms (median of 5)`);
  const tick = median(figures.ticks);
  // In Chromium only the tick's index reads have a goal: its time is one request of the browser,
  // whatever answers it (the goal of under 5 ms there is retired).
  const tickMet = where === "Chromium" ? figures.tickIndexReads === 0 : tick < 5 && figures.tickIndexReads === 0;
  const tickGoal = where === "Chromium" ? "no index read" : "< 5 ms and no index read";
  console.log(
    `${where}: History, a tick over an unchanged store: ${tick.toFixed(2)} ms (median of 9) beside its floor ${floor.stamp.toFixed(3)} ms; ` +
      `index reads in 9 ticks: ${figures.tickIndexReads}; goal ${tickGoal}: ${verdict(tickMet)}`,
  );
  console.log(
    `  of which (median of 9): the page command's call alone ${median(figures.tickCall).toFixed(2)} ms; ` +
      `the lightest command's call (get_app_status) ${median(figures.emptyCall).toFixed(2)} ms`,
  );
  // In Chromium the tick's one request costs what any request of the browser does (the plain
  // loopback server's figure above), shown beside the store's own floor.
  const request = where === "Chromium" && floor.request ? `; one request ${floor.request.toFixed(2)} ms` : "";
  summarise(
    "tick over an unchanged store", where, `${tick.toFixed(2)} ms, ${figures.tickIndexReads} index reads in 9`, `stamp ${floor.stamp.toFixed(3)} ms${request}`,
    "-", tickGoal, tickMet,
  );
  const { reads, rows, text } = figures.exportSteps;
  const exportRatio = figures.exportPrepare / floor.exportReads;
  console.log(
    `${where}: export of ${STORED} records without the save dialog: ${(figures.exportPrepare / 1000).toFixed(2)} s (every record read ${(reads / 1000).toFixed(2)} s, ` +
      `rows ${(rows / 1000).toFixed(2)} s, CSV text ${(text / 1000).toFixed(2)} s; ${figures.exportLines} rows) beside its floor ${(floor.exportReads / 1000).toFixed(2)} s ` +
      `(${exportRatio.toFixed(2)}x); goal <= 4x the floor: ${verdict(exportRatio <= 4)}`,
  );
  summarise(
    `${STORED}-record export without the save dialog`, where, `${(figures.exportPrepare / 1000).toFixed(2)} s`, `${(floor.exportReads / 1000).toFixed(2)} s`,
    `${exportRatio.toFixed(2)}x`, "<= 4x", exportRatio <= 4,
  );
}

// History's first rows after a store change over a store of `count` records, each beside its
// floor: the store's page command after the same change natively (the index kept after either),
// each record parsed, then the page's rows of
// those records rendered and drawn. The goal is the one at 100,000 records.
function reportStoreChange(where, count, figures, floor) {
  const drawn = median(figures.drawn);
  const goal = count === 100000 ? STORE_CHANGE_GOAL[where] : null;
  for (const [key, label, store] of [
    ["append", "after the sync's append of 100", floor.pageKept],
    ["write", "after the index was written whole", floor.pageAfterWrite],
  ]) {
    const ms = median(figures[key]);
    const rowsFloor = store + drawn;
    console.log(
      `${where}: History, ${count} stored, first rows ${label}: ${ms.toFixed(1)} ms (median of ${figures[key].length}; ` +
        `${figures[key].map((v) => v.toFixed(0)).join(", ")}) beside its floor ${rowsFloor.toFixed(1)} ms ` +
        `(the page command natively ${store.toFixed(1)} ms, rows rendered and drawn ${drawn.toFixed(1)} ms; ${(ms / rowsFloor).toFixed(2)}x)` +
        (goal === null ? "" : `; goal <= ${goal} ms: ${verdict(ms <= goal)}`),
    );
    summarise(
      `History first rows ${label}, ${count} stored`, where, `${ms.toFixed(1)} ms`, `${rowsFloor.toFixed(1)} ms`,
      `${(ms / rowsFloor).toFixed(2)}x`, goal === null ? "-" : `<= ${goal} ms`, goal === null ? null : ms <= goal,
    );
  }
}

// The store benchmark over the wallet's store: the median of each figure in milliseconds.
// `filter` names the benchmarks to run (all of those over the wallet's store unless told).
function nativeFloor(walletPath, shortAddress, filter = "^BM_[A-Za-z]+/(iterations:[0-9]+/)?real_time$") {
  const program = path.join(repoRoot, "build", "bench", "history_store_bench");
  const flags = [`--benchmark_filter=${filter}`, "--benchmark_format=json", "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"];
  const run = spawnSync(program, flags, {
    env: { ...process.env, BREVANE_HISTORY_WALLET: walletPath, BREVANE_HISTORY_ADDRESS: shortAddress },
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
  if (run.status !== 0) throw new Error(`${program} failed: ${run.error ?? run.stderr}`);
  const medians = Object.fromEntries(
    JSON.parse(run.stdout)
      .benchmarks.filter((b) => b.aggregate_name === "median")
      .map((b) => [b.run_name.split("/")[0], b.real_time]),
  );
  return {
    stamp: medians.BM_IndexStamp,
    indexRead: medians.BM_IndexRead,
    newestPage: medians.BM_NewestPage,
    recordByRecord: medians.BM_NewestPageRecordByRecord,
    exportReads: medians.BM_ExportReads,
    pageKept: medians.BM_HistoryPageKept,
    pageAfterWrite: medians.BM_HistoryPageAfterWrite,
    pageCold: medians.BM_HistoryPageCold,
  };
}

// The same figures in the desktop window: the window probe (the real window shell, dispatcher,
// commands and desktop platform) shows a copy of the page with a script that loads the wallet
// and reports what `figures` (the text of a page function's call) answers, under a private Xvfb.
async function windowHistoryFigures(bridge, wallet, figures = `(${historyFigures.toString()})()`) {
  const script = `"use strict";
addEventListener("load", async () => {
  const report = (key, value) => invoke("test_report", { key, value });
  const until = async (check) => {
    const end = performance.now() + 120000;
    while (!check()) {
      if (performance.now() > end) throw new Error("timed out");
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  };
  try {
    await until(() => activeBroadcastNode() !== "");
    document.querySelector("[data-start-mode=load]").click();
    await until(() => [...walletListSelect.options].some((o) => o.text === ${JSON.stringify(wallet.file)}));
    walletListSelect.value = [...walletListSelect.options].find((o) => o.text === ${JSON.stringify(wallet.file)}).value;
    walletListSelect.dispatchEvent(new Event("change", { bubbles: true }));
    const key = document.querySelector("[data-load-wallet-key]");
    key.value = ${JSON.stringify(wallet.wallet_key)};
    key.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector("[data-load-wallet-submit]").click();
    await until(() => registrationRegistered);
    await report("figures", await ${figures});
  } catch (error) {
    await report("error", String(error));
  }
  await report("done", true);
});
`;
  const reports = await runInWindow(bridge, script);
  return reports.figures ?? { error: reports.error ?? "the window reported nothing" };
}

const NODE_COMMANDS = {
  background: new Set(["paged_address_history", "transaction_by_txid"]),
  foreground: new Set([
    "current_block_height", "check_wallet_registration", "get_active_wallet_balances", "network_info", "nft_list",
    "latest_address_transactions", "token_list", "node_info",
  ]),
};
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const verdict = (ok) => (ok ? "met" : "NOT met");

buildTargets(["brevane-wallet-serve", "brevane-test-node", "history_store_bench", "window_probe"]);

const node = await startTestNode(alpha.short_address, { scenario: "busy" });
const bridge = await startBridge({ settingsText: `[Paths]\nWALLET_PATH = \n[Piggyback]\nPIGGYBACK_1 = ${node.address}\n[GUI]\n` });
const browser = await launchBrowser();
const routedBrowser = await launchBrowser();
try {
  const folder = path.join(bridge.home, "gui-wallets", "testnet");
  mkdirSync(folder, { recursive: true });
  for (const wallet of [alpha, bravo]) copyFileSync(path.join(fixtureDir, wallet.file), path.join(folder, wallet.file));
  const stored = writeStore(path.join(folder, historyStoreName(bravo)), bravo);

  const { origin } = new URL(bridge.url);
  const token = /#token=([0-9a-f]{64})/.exec(bridge.url)[1];
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const post = (body) =>
    new Promise((resolve, reject) => {
      const request = http.request(`${origin}/__invoke`, {
        method: "POST",
        agent,
        headers: { "Content-Type": "application/json", "X-Brevane-Token": token, "Accept-Encoding": "br, gzip" },
      });
      request.on("response", (response) => {
        response.resume();
        response.on("end", () => resolve(response.headers["content-encoding"] ?? ""));
      });
      request.on("error", reject);
      request.end(body);
    });
  const direct = [];
  for (let i = 0; i < 320; i++) {
    const t0 = performance.now();
    await post('{"cmd":"get_app_status"}');
    if (i >= 20) direct.push(performance.now() - t0);
  }
  agent.destroy();
  const directMs = mean(direct);
  console.log(`one bridge call from a loopback client (get_app_status, mean of ${direct.length}): ${directMs.toFixed(2)} ms; goal < 3 ms: ${verdict(directMs < 3)}`);

  for (const [label, from] of [["", browser], [", with the page tests' request route", routedBrowser]]) {
    const callPage = (await openPage(from, bridge.url)).page;
    const calls = await callPage.evaluate(async () => {
      const times = [];
      for (let i = 0; i < 20; i++) await invoke("get_app_status");
      for (let i = 0; i < 300; i++) {
        const t0 = performance.now();
        await invoke("get_app_status");
        times.push(performance.now() - t0);
      }
      return times;
    });
    console.log(`one bridge call from the page in Chromium${label} (get_app_status, mean of ${calls.length}): ${mean(calls).toFixed(2)} ms`);
    await callPage.close();
  }
  await routedBrowser.close();

  // What one request costs this browser on this machine, whatever answers it: a page of a plain
  // loopback server (Node's own, answering two bytes) fetching from it. A tick in Chromium makes
  // one such request.
  const plain = http.createServer((request, response) => {
    response.setHeader("Content-Type", "text/html");
    response.end("ok");
  });
  await new Promise((resolve) => plain.listen(0, "127.0.0.1", resolve));
  const plainPage = await browser.newPage();
  await plainPage.goto(`http://127.0.0.1:${plain.address().port}/`);
  const fetches = await plainPage.evaluate(async () => {
    const times = [];
    for (let i = 0; i < 320; i++) {
      const t0 = performance.now();
      await (await fetch("/again", { method: "POST", body: "{}", cache: "no-store" })).text();
      if (i >= 20) times.push(performance.now() - t0);
    }
    return times;
  });
  await plainPage.close();
  plain.close();
  const requestMs = mean(fetches);
  console.log(`one request from Chromium to a plain loopback server (mean of ${fetches.length}): ${requestMs.toFixed(2)} ms`);

  const syncPage = (await openPage(browser, bridge.url)).page;
  await syncPage.waitForFunction(() => activeBroadcastNode() !== "");
  const counted = { background: 0, foreground: 0 };
  let counting = false;
  syncPage.on("request", (request) => {
    if (!counting || !request.url().endsWith("/__invoke")) return;
    const { cmd } = JSON.parse(request.postData() ?? "{}");
    for (const lane of ["background", "foreground"]) if (NODE_COMMANDS[lane].has(cmd)) counted[lane] += 1;
  });
  const indexFile = path.join(folder, historyStoreName(alpha), "index.json");
  const storedIndex = () => (existsSync(indexFile) ? JSON.parse(readFileSync(indexFile, "utf8")) : {});
  const started = performance.now();
  counting = true;
  await loadFixtureWallet(syncPage, alpha);
  const loadedMs = performance.now() - started;
  await syncPage.click("[data-view=history]");
  while ((storedIndex().ordered_txids?.length ?? 0) < BUSY_TRANSACTIONS) await new Promise((resolve) => setTimeout(resolve, 50));
  const syncMs = performance.now() - started;
  const until = { ...counted };
  while (storedIndex().address_history_last_checked_at === undefined) await new Promise((resolve) => setTimeout(resolve, 50));
  const upToDateMs = performance.now() - started;
  counting = false;
  const prescribedMs = 2000 * until.background + 50 * until.foreground;
  console.log(
    `sync of the busy chain (${BUSY_TRANSACTIONS} transactions, History view open) into an empty store: ${(syncMs / 1000).toFixed(1)} s; ` +
      `prescribed pauses ${(prescribedMs / 1000).toFixed(1)} s (${until.background} background requests x 2 s, ${until.foreground} foreground x 50 ms); ` +
      `(${(syncMs / prescribedMs).toFixed(2)}x the pauses); goal <= pauses + 1 s: ${verdict(syncMs <= prescribedMs + 1000)}`,
  );
  summarise(
    `busy-chain sync (${BUSY_TRANSACTIONS} transactions)`, "Chromium", `${(syncMs / 1000).toFixed(1)} s`, `pauses ${(prescribedMs / 1000).toFixed(1)} s`,
    `${(syncMs / prescribedMs).toFixed(2)}x`, "<= pauses + 1 s", syncMs <= prescribedMs + 1000,
  );
  console.log(
    `  of which the wallet's load and its registration answered ${(loadedMs / 1000).toFixed(2)} s; ` +
      `the store records up to date ${(upToDateMs / 1000).toFixed(1)} s after the load`,
  );
  await syncPage.close();

  // Bravo's sync asks the node to skip its 10,000 transactions and so adds nothing.
  const bravoWallet = path.join(folder, bravo.file);
  const floor = { ...nativeFloor(bravoWallet, bravo.short_address), request: requestMs };
  console.log(
    `native floor over the same store, one process (median of 5): the index read and parsed, then the newest 100 records in one batch, parsed ` +
      `${floor.newestPage.toFixed(1)} ms (one command per record: ${floor.recordByRecord.toFixed(1)} ms); index read alone ${floor.indexRead.toFixed(1)} ms; ` +
      `index stamp ${floor.stamp.toFixed(3)} ms; every record for the export ${floor.exportReads.toFixed(0)} ms`,
  );
  const { page } = await openPage(browser, bridge.url);
  await page.waitForFunction(() => activeBroadcastNode() !== "");
  await loadFixtureWallet(page, bravo);
  const chromium = await page.evaluate(historyFigures);
  reportHistoryFigures("Chromium", chromium, floor);

  const exportTarget = path.join(bridge.home, "bench-export.csv");
  await scriptDialog(bridge, { expect: "save", path: exportTarget });
  await page.click("[data-history-export-open]");
  const exported = await page.evaluate(async () => {
    const messages = [];
    new MutationObserver(() => messages.push(historyExportMessage.textContent)).observe(historyExportMessage, { childList: true, characterData: true, subtree: true });
    const t0 = performance.now();
    document.querySelector("[data-history-export-format=csv]").click();
    while (!historyExportMessage.textContent.startsWith("Saved to") && !historyExportMessage.classList.contains("error")) {
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    return { ms: performance.now() - t0, messages: messages.filter((text, i) => text !== messages[i - 1]), last: historyExportMessage.textContent };
  });
  const progress = exported.messages.filter((text) => /^Preparing export: [\d,]+ of [\d,]+ records$/.test(text));
  console.log(
    `Chromium: export of ${STORED} records as CSV, from the click to "Saved to": ${(exported.ms / 1000).toFixed(2)} s beside its floor ${(floor.exportReads / 1000).toFixed(2)} s; ` +
      `(${(exported.ms / floor.exportReads).toFixed(2)}x); ${progress.length} progress messages (${progress[0] ?? "none"} ... ${progress.at(-1) ?? "none"}); ` +
      `goal <= 4x the floor with progress: ${verdict(exported.ms <= 4 * floor.exportReads && progress.length > 1 && exported.last.startsWith("Saved to"))}`,
  );
  summarise(
    `${STORED}-record CSV export, click to "Saved to"`, "Chromium", `${(exported.ms / 1000).toFixed(2)} s`, `${(floor.exportReads / 1000).toFixed(2)} s`,
    `${(exported.ms / floor.exportReads).toFixed(2)}x`, "<= 4x, with progress",
    exported.ms <= 4 * floor.exportReads && progress.length > 1 && exported.last.startsWith("Saved to"),
  );
  const t1 = await page.evaluate((cache) => {
    const t0 = performance.now();
    const rows = normalizeHistoryTransactions(cache);
    renderHistoryTransactions(rows);
    return { ms: performance.now() - t0, rows: rows.length };
  }, stored);
  console.log(`Chromium: rows and render of all ${STORED} records held in memory: ${t1.ms.toFixed(0)} ms (${t1.rows} rows)`);
  await page.close();

  const windowFigures = await windowHistoryFigures(bridge, bravo);
  if (windowFigures.error) console.log(`window: not measured: ${windowFigures.error}`);
  else reportHistoryFigures("window", windowFigures, floor);

  // History's first rows after a store change, over stores of each size written afresh for each
  // of Chromium and the window, beside their floors over the same store.
  const bravoStore = path.join(folder, historyStoreName(bravo));
  for (const count of STORE_SIZES) {
    writeStore(bravoStore, bravo, count);
    const sized = nativeFloor(bravoWallet, bravo.short_address, "BM_HistoryPage");
    const call = `(${storeChangeFigures.toString()})(${JSON.stringify({ stored: count, hex: walletHex(bravo), runs: 5 })}, ${transferItem.toString()})`;
    const sizedPage = (await openPage(browser, bridge.url)).page;
    await sizedPage.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(sizedPage, bravo);
    reportStoreChange("Chromium", count, await sizedPage.evaluate(call), sized);
    await sizedPage.close();
    writeStore(bravoStore, bravo, count);
    const inWindow = await windowHistoryFigures(bridge, bravo, call);
    if (inWindow.error) console.log(`window: ${count} stored, not measured: ${inWindow.error}`);
    else reportStoreChange("window", count, inWindow, sized);
  }
  printSummary();
} finally {
  await browser.close();
  await bridge.close();
  await node.close();
}
