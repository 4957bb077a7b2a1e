// Page benchmark, run by hand (not by the test command), after building the bridge and the test
// node:   node tests/page/bench/history.bench.mjs
// Reports (1) the background sync of the busy test chain into an empty store, from the wallet
// load until every transaction is stored, and (2) the History view over 10,000 stored records:
// one refresh of the newest page (index read, its 100 records, rows and render), and the rows and
// render of all 10,000 records once they are in memory.
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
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

const node = await startTestNode(alpha.short_address, { scenario: "busy" });
const bridge = await startBridge({ settingsText: `[Paths]\nWALLET_PATH = \n[Piggyback]\nPIGGYBACK_1 = ${node.address}\n[GUI]\n` });
const browser = await launchBrowser();
try {
  const folder = path.join(bridge.home, "gui-wallets", "testnet");
  mkdirSync(folder, { recursive: true });
  for (const wallet of [alpha, bravo]) copyFileSync(path.join(fixtureDir, wallet.file), path.join(folder, wallet.file));
  const stored = writeStore(path.join(folder, `${bravo.short_address.split(".")[0]}2e02.address_transactions`), bravo);

  const syncPage = (await openPage(browser, bridge.url)).page;
  await syncPage.waitForFunction(() => activeBroadcastNode() !== "");
  const started = performance.now();
  await loadFixtureWallet(syncPage, alpha);
  const indexFile = path.join(folder, `${alpha.short_address.split(".")[0]}2e02.address_transactions`, "index.json");
  const synced = () => (existsSync(indexFile) ? JSON.parse(readFileSync(indexFile, "utf8")).ordered_txids.length : 0);
  while (synced() < BUSY_TRANSACTIONS) await new Promise((resolve) => setTimeout(resolve, 100));
  const syncMs = performance.now() - started;
  console.log(`sync of the busy chain (${BUSY_TRANSACTIONS} transactions) from an empty store: ${(syncMs / 1000).toFixed(1)} s`);
  await syncPage.close();

  // Bravo's sync asks the node to skip its 10,000 transactions and so adds nothing.
  const { page } = await openPage(browser, bridge.url);
  await page.waitForFunction(() => activeBroadcastNode() !== "");
  await loadFixtureWallet(page, bravo);
  await page.click("[data-view=history]");
  await page.waitForFunction(() => historyTransactions.children.length === 100, null, { timeout: 60000 });
  const figures = await page.evaluate(async (cache) => {
    stopHistoryRefresh();
    currentView = "history";
    const refresh = [];
    for (let i = 0; i < 7; i++) {
      historyLastRenderSignature = "";
      const t0 = performance.now();
      await refreshHistoryFromCache();
      refresh.push(performance.now() - t0);
    }
    const t1 = performance.now();
    const rows = normalizeHistoryTransactions(cache);
    renderHistoryTransactions(rows);
    return { refresh, renderAll: performance.now() - t1, rows: rows.length };
  }, stored);
  console.log(`History view, ${STORED} stored: one refresh of the newest page ${median(figures.refresh).toFixed(1)} ms (median of 7)`);
  console.log(`History view, rows and render of all ${STORED} records held in memory: ${figures.renderAll.toFixed(0)} ms (${figures.rows} rows)`);
  await page.close();
} finally {
  await browser.close();
  await bridge.close();
  await node.close();
}
