// Page benchmark, run by hand (not by the test command), after building the bridge and the test
// node:   node tests/page/bench/history.bench.mjs
// Reports, each with its goal:
// (1) one bridge call: the mean time of a command answered at once (get_app_status), from a plain
//     loopback client on one kept-alive connection (the bridge's own figure) and from the page
//     in Chromium (which adds the browser's own way through its processes), also with the page
//     tests' request route, through which every request of theirs waits for Playwright; the
//     figures below are taken without that route (other hosts are kept out by a dead proxy);
// (2) the background sync of the busy test chain into an empty store, from the wallet load with
//     the History view opened at once until every transaction is stored, against the pauses the
//     node client prescribes (2 s before each background request, 50 ms before a foreground one);
// (3) the History view over 10,000 stored records: from the click to its 100 newest rows, one
//     refresh that renders the newest page again (index read, its 100 records, rows and render),
//     one refresh of an unchanged store (the two-second tick), and the rows and render of all
//     10,000 records once they are in memory.
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { launchBrowser, openPage, repoRoot, startBridge } from "../harness.mjs";
import { loadPageScripts } from "../page-scripts.mjs";
import { startTestNode } from "../test-node.mjs";
import { loadFixtureWallet } from "../wallet-page.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const [alpha, bravo] = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));
const STORED = 10000;
const BUSY_TRANSACTIONS = 252;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// 10,000 transfer records to bravo, written as the page's own sync writes them; answers the
// records as the page reads them back.
function writeStore(folder, wallet) {
  const page = loadPageScripts(["dashboard_network", "transaction_history"]);
  const hex = `${wallet.short_address.split(".")[0]}2e02`;
  const index = page.call("normalizeTransactionIndex", {});
  const records = {};
  mkdirSync(folder, { recursive: true });
  for (let n = 1; n <= STORED; n++) {
    const bytes = new Array(84).fill(0);
    bytes[0] = 2;
    bytes.splice(1, 4, n & 0xff, (n >> 8) & 0xff, 0x5e, 0x6b);
    bytes.splice(5, 4, n & 0xff, (n >> 8) & 0xff, 1, 0);
    bytes.splice(54, 22, ...Buffer.from(hex, "hex"));
    const txid = n.toString(16).padStart(64, "0");
    const record = page.call("transactionRecordFromRpc", { txid, block_height: n, transaction_type: 2, transaction_bytes: bytes });
    const fileName = page.call("addIndexTransaction", index, txid, 2);
    writeFileSync(path.join(folder, fileName), JSON.stringify(record));
    records[txid] = JSON.parse(JSON.stringify(record));
  }
  writeFileSync(path.join(folder, "index.json"), JSON.stringify({ ...index, updated_at: new Date().toISOString() }));
  return { transactions: records, ordered_txids: Object.keys(records) };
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

const node = await startTestNode(alpha.short_address, { scenario: "busy" });
const bridge = await startBridge({ settingsText: `[Paths]\nWALLET_PATH = \n[Piggyback]\nPIGGYBACK_1 = ${node.address}\n[GUI]\n` });
const browser = await launchBrowser({ interceptRequests: false });
const routedBrowser = await launchBrowser();
try {
  const folder = path.join(bridge.home, "gui-wallets", "testnet");
  mkdirSync(folder, { recursive: true });
  for (const wallet of [alpha, bravo]) copyFileSync(path.join(fixtureDir, wallet.file), path.join(folder, wallet.file));
  const stored = writeStore(path.join(folder, `${bravo.short_address.split(".")[0]}2e02.address_transactions`), bravo);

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

  const syncPage = (await openPage(browser, bridge.url)).page;
  await syncPage.waitForFunction(() => activeBroadcastNode() !== "");
  const counted = { background: 0, foreground: 0 };
  let counting = false;
  syncPage.on("request", (request) => {
    if (!counting || !request.url().endsWith("/__invoke")) return;
    const { cmd } = JSON.parse(request.postData() ?? "{}");
    for (const lane of ["background", "foreground"]) if (NODE_COMMANDS[lane].has(cmd)) counted[lane] += 1;
  });
  const indexFile = path.join(folder, `${alpha.short_address.split(".")[0]}2e02.address_transactions`, "index.json");
  const storedIndex = () => (existsSync(indexFile) ? JSON.parse(readFileSync(indexFile, "utf8")) : {});
  const started = performance.now();
  counting = true;
  await loadFixtureWallet(syncPage, alpha);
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
      `goal <= pauses + 3 s: ${verdict(syncMs <= prescribedMs + 3000)}`,
  );
  console.log(`  the store records up to date ${(upToDateMs / 1000).toFixed(1)} s after the load`);
  await syncPage.close();

  // Bravo's sync asks the node to skip its 10,000 transactions and so adds nothing.
  const { page } = await openPage(browser, bridge.url);
  await page.waitForFunction(() => activeBroadcastNode() !== "");
  await loadFixtureWallet(page, bravo);
  const clicked = performance.now();
  await page.click("[data-view=history]");
  await page.waitForFunction(() => historyTransactions.children.length === 100, null, { timeout: 120000, polling: 10 });
  const openMs = performance.now() - clicked;
  console.log(`History view, ${STORED} stored: from the click to the newest 100 rows ${openMs.toFixed(0)} ms; goal < 1 s: ${verdict(openMs < 1000)}`);
  const figures = await page.evaluate(async (cache) => {
    stopHistoryRefresh();
    currentView = "history";
    const refresh = [];
    const unchanged = [];
    for (let i = 0; i < 7; i++) {
      historyLastRenderSignature = "";
      const t0 = performance.now();
      await refreshHistoryFromCache();
      refresh.push(performance.now() - t0);
      const t1 = performance.now();
      await refreshHistoryFromCache();
      unchanged.push(performance.now() - t1);
    }
    const indexRead = [];
    for (let i = 0; i < 7; i++) {
      const t0 = performance.now();
      await readTransactionIndexText();
      indexRead.push(performance.now() - t0);
    }
    const recordRead = [];
    for (const fileName of Object.values(historyIndexMemo?.index.txid_to_file ?? {}).slice(0, 100)) {
      const t0 = performance.now();
      await invoke("read_local_transaction_record", { fileName });
      recordRead.push(performance.now() - t0);
    }
    const t1 = performance.now();
    const rows = normalizeHistoryTransactions(cache);
    renderHistoryTransactions(rows);
    return { refresh, unchanged, indexRead, recordRead, renderAll: performance.now() - t1, rows: rows.length };
  }, stored);
  const refreshMs = median(figures.refresh);
  console.log(`History view, ${STORED} stored: one refresh of the newest page ${refreshMs.toFixed(1)} ms (median of 7); goal < 1 s: ${verdict(refreshMs < 1000)}`);
  console.log(`History view, ${STORED} stored: one refresh of an unchanged store ${median(figures.unchanged).toFixed(1)} ms (median of 7)`);
  const recordMean = figures.recordRead.reduce((a, b) => a + b, 0) / Math.max(1, figures.recordRead.length);
  console.log(`  of which: the index text read ${median(figures.indexRead).toFixed(1)} ms (median of 7), one record read ${recordMean.toFixed(1)} ms (mean of ${figures.recordRead.length})`);
  console.log(`History view, rows and render of all ${STORED} records held in memory: ${figures.renderAll.toFixed(0)} ms (${figures.rows} rows)`);
  await page.close();
} finally {
  await browser.close();
  await bridge.close();
  await node.close();
}
