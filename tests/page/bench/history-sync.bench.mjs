// Page benchmark, run by hand (not by the test command):
//   node tests/page/bench/history-sync.bench.mjs [count ...]      (default: 2000 10000)
// Needs brevane-wallet-serve and brevane-test-node built in build/.
// The first sync of a long history: for each count, a test node serving the small chain with
// that many more transfers, and a wallet loaded with the History view opened at once into an
// empty store, until every transaction is stored; reported against the pauses the node client
// prescribes (2 s before each background request, 50 ms before a foreground one), with the
// load average; goal: at most 1.05x the pauses.
import { existsSync, mkdirSync, readFileSync, copyFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, openPage, repoRoot, startBridge } from "../harness.mjs";
import { historyStoreName, startTestNode } from "../test-node.mjs";
import { loadFixtureWallet } from "../wallet-page.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const [alpha] = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));
// The small chain's own four transactions come after the added transfers.
const SMALL_CHAIN = 4;
const NODE_COMMANDS = {
  background: new Set(["paged_address_history", "transaction_by_txid"]),
  foreground: new Set([
    "current_block_height", "check_wallet_registration", "get_active_wallet_balances", "network_info", "nft_list",
    "latest_address_transactions", "token_list", "node_info",
  ]),
};
const counts = process.argv.slice(2).map(Number).filter((n) => Number.isInteger(n) && n > 0);
const rows = [];

for (const count of counts.length > 0 ? counts : [2000, 10000]) {
  const node = await startTestNode(alpha.short_address, { transfers: count });
  const bridge = await startBridge({ settingsText: `[Paths]\nWALLET_PATH = \n[Piggyback]\nPIGGYBACK_1 = ${node.address}\n[GUI]\n` });
  const browser = await launchBrowser();
  try {
    const folder = path.join(bridge.home, "gui-wallets", "testnet");
    mkdirSync(folder, { recursive: true });
    copyFileSync(path.join(fixtureDir, alpha.file), path.join(folder, alpha.file));
    const page = (await openPage(browser, bridge.url)).page;
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    const counted = { background: 0, foreground: 0 };
    let counting = true;
    page.on("request", (request) => {
      if (!counting || !request.url().endsWith("/__invoke")) return;
      const { cmd } = JSON.parse(request.postData() ?? "{}");
      for (const lane of ["background", "foreground"]) if (NODE_COMMANDS[lane].has(cmd)) counted[lane] += 1;
    });
    const indexFile = path.join(folder, historyStoreName(alpha), "index.json");
    const storedCount = () => (existsSync(indexFile) ? (JSON.parse(readFileSync(indexFile, "utf8")).ordered_txids?.length ?? 0) : 0);
    const load0 = os.loadavg()[0];
    const started = performance.now();
    await loadFixtureWallet(page, alpha);
    await page.click("[data-view=history]");
    while (storedCount() < count + SMALL_CHAIN) await new Promise((resolve) => setTimeout(resolve, 200));
    const syncMs = performance.now() - started;
    counting = false;
    const pausesMs = 2000 * counted.background + 50 * counted.foreground;
    const ratio = syncMs / pausesMs;
    const load = (load0 + os.loadavg()[0]) / 2;
    console.log(
      `first sync of ${count + SMALL_CHAIN} transactions (History open): ${(syncMs / 1000).toFixed(1)} s; pauses ${(pausesMs / 1000).toFixed(1)} s ` +
        `(${counted.background} background x 2 s, ${counted.foreground} foreground x 50 ms); ${ratio.toFixed(2)}x; load ${load.toFixed(1)}; ` +
        `goal <= 1.05x: ${ratio <= 1.05 ? "met" : "NOT met"}`,
    );
    rows.push({ count: count + SMALL_CHAIN, syncMs, pausesMs, ratio, load });
    await page.close();
  } finally {
    await browser.close();
    await bridge.close();
    await node.close();
  }
}

console.log("\n| first sync | time | pauses (floor) | ratio | goal | load |\n|---|---|---|---|---|---|");
for (const row of rows) {
  console.log(
    `| ${row.count} transactions | ${(row.syncMs / 1000).toFixed(1)} s | ${(row.pausesMs / 1000).toFixed(1)} s | ${row.ratio.toFixed(2)}x | <= 1.05x | ${row.load.toFixed(1)} |`,
  );
}
