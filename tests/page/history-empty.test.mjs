// History of an address with no transactions at all: a fixture wallet opened for real on the
// test bridge, whose node (scripted) lists nothing.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startBridge } from "./harness.mjs";
import { fixtureWallets, installFixtureWallets } from "./test-node.mjs";
import { openWalletPage } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;

let bridge;
let browser;
let folder;

before(async () => {
  bridge = await startBridge({ settingsText: "[Paths]\nWALLET_PATH = \n[GUI]\n" });
  folder = installFixtureWallets(bridge, [alpha]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
});

test("once the sync has read the whole empty listing, History says the address has no transactions", async () => {
  const { page, problems } = await openWalletPage(browser, bridge, {
    answers: { check_wallet_registration: { registered: true }, paged_address_history: [], current_block_height: 10 },
  });
  await page.evaluate(async ({ walletPath, walletKey }) => {
    updateActiveWallet(await loadWalletByPath(walletPath, walletKey));
    document.body.classList.add("wallet-open");
    setActiveView("history");
  }, { walletPath: `${folder}/${alpha.file}`, walletKey: alpha.wallet_key });
  await page.waitForFunction(() => backgroundSyncCaughtUp, null, { timeout: 60000 });
  await page.waitForFunction(() => !historyState.classList.contains("loading") && historyState.textContent !== "", null, { timeout: 60000 });
  assert.equal(await page.textContent("[data-history-state]"), "No transactions found for this address.");
  assert.deepEqual(problems, []);
});
