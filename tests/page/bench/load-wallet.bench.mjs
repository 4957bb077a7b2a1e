// Page benchmark, run by hand (not by the test command):
//   node tests/page/bench/load-wallet.bench.mjs [runs]      (default: 5)
// Needs brevane-wallet-serve and brevane-test-node built in build/.
// Load Wallet to the dashboard: from the click on Load Wallet, with the busy test chain's node
// chosen, until the dashboard shows the registration, the balances with the token block, the
// recent transactions and the node's network information; beside its floor, the six commands
// the dashboard shows (the load, the registration check, the balances, the NFT list that sorts
// them, the latest transactions and the network information), with the page's own arguments,
// sent one after another by a plain loopback client to the same bridge, each after the previous
// one answered. The median of the runs, with the load average; goal: at most 2x the plain
// client's series.
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { launchBrowser, openPage, repoRoot, startBridge } from "../harness.mjs";
import { startTestNode } from "../test-node.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const [alpha] = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));
const runs = Number(process.argv[2] ?? 5) || 5;
const DASHBOARD_COMMANDS = [
  "load_wallet", "check_wallet_registration", "get_active_wallet_balances", "nft_list", "latest_address_transactions", "network_info",
];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const node = await startTestNode(alpha.short_address, { scenario: "busy" });
const bridge = await startBridge({ settingsText: `[Paths]\nWALLET_PATH = \n[Piggyback]\nPIGGYBACK_1 = ${node.address}\n[GUI]\n` });
const browser = await launchBrowser();
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const post = (body) =>
  new Promise((resolve, reject) => {
    const request = http.request(`${bridge.origin}/__invoke`, {
      method: "POST",
      agent,
      headers: { "Content-Type": "application/json", "X-Brevane-Token": bridge.token },
    });
    request.on("response", (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    });
    request.on("error", reject);
    request.end(body);
  });

try {
  const folder = path.join(bridge.home, "gui-wallets", "testnet");
  mkdirSync(folder, { recursive: true });
  copyFileSync(path.join(fixtureDir, alpha.file), path.join(folder, alpha.file));
  const pageTimes = [];
  const plainTimes = [];
  let commands = [];
  const load0 = os.loadavg()[0];
  for (let run = 0; run < runs; run++) {
    const page = (await openPage(browser, bridge.url)).page;
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await page.click("[data-start-mode=load]");
    await page.waitForFunction((file) => [...walletListSelect.options].some((o) => o.text === file), alpha.file);
    await page.selectOption("[data-wallet-list]", { label: alpha.file });
    await page.fill("[data-load-wallet-key]", alpha.wallet_key);
    // Every command the page sends from the click on, with its arguments.
    await page.evaluate(() => {
      const bridgeInvoke = globalThis.invoke;
      globalThis.benchCommands = [];
      globalThis.invoke = (cmd, args) => {
        globalThis.benchCommands.push({ cmd, args, at: performance.now() });
        return bridgeInvoke(cmd, args);
      };
      // From the click as the page receives it (Playwright's own steps before it are not the
      // page's), before any handler of the page.
      document.addEventListener("click", () => (globalThis.benchStart ??= performance.now()), { capture: true });
    });
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(
      () =>
        registrationRegistered &&
        activeWalletBalancesKnown &&
        dashboardNftBalanceKeysReady() &&
        chosenNodeInfo !== null &&
        document.querySelector("[data-recent-transactions] tr") !== null,
      null,
      { timeout: 60000, polling: 5 },
    );
    const { ms, sent } = await page.evaluate(() => {
      const end = performance.now();
      return { ms: end - globalThis.benchStart, sent: globalThis.benchCommands.filter((c) => c.at <= end) };
    });
    pageTimes.push(ms);
    commands = sent;
    await page.close();
    // The page's timers are gone with it; the node's per-request spacing is not a page's.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const series = DASHBOARD_COMMANDS.map((cmd) => sent.find((c) => c.cmd === cmd) ?? { cmd, args: {} });
    const t0 = performance.now();
    for (const { cmd, args } of series) await post(JSON.stringify({ cmd, args }));
    plainTimes.push(performance.now() - t0);
    await post(JSON.stringify({ cmd: "lock_wallet", args: {} }));
  }
  const load = (load0 + os.loadavg()[0]) / 2;
  const pageMs = median(pageTimes);
  const plainMs = median(plainTimes);
  const ratio = pageMs / plainMs;
  console.log(`commands sent until the dashboard was shown: ${commands.map((c) => c.cmd).join(", ")}`);
  console.log(`page runs: ${pageTimes.map((t) => t.toFixed(0)).join(", ")} ms; plain series runs: ${plainTimes.map((t) => t.toFixed(0)).join(", ")} ms`);
  console.log("\n| Load Wallet to the dashboard | time | plain client's series (floor) | ratio | goal | load |\n|---|---|---|---|---|---|");
  console.log(`| median of ${runs} | ${pageMs.toFixed(0)} ms | ${plainMs.toFixed(0)} ms | ${ratio.toFixed(2)}x | <= 2x: ${ratio <= 2 ? "met" : "NOT met"} | ${load.toFixed(1)} |`);
} finally {
  agent.destroy();
  await browser.close();
  await bridge.close();
  await node.close();
}
