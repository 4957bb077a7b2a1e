// The first screens end to end: the real commands of the test bridge, the fixture wallets and
// the loopback test node's chain scenario.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openPage, repoRoot, scriptDialog, startBridge } from "./harness.mjs";
import { installFixtureWallets, startTestNode, testNodeBinary } from "./test-node.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const fixtures = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));
const [alpha, bravo] = fixtures;

let node;
let bridge;
let browser;

before(async () => {
  if (!testNodeBinary) return;
  node = await startTestNode(alpha.short_address);
  bridge = await startBridge({
    settingsText: `[Paths]\nWALLET_PATH = \n[Piggyback]\nPIGGYBACK_1 = ${node.address}\n[GUI]\n`,
  });
  installFixtureWallets(bridge, [alpha]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
  await node?.close();
});

async function freshPage() {
  const opened = await openPage(browser, bridge.url);
  await opened.page.waitForFunction(() => activeBroadcastNode() !== "");
  return opened;
}

const activeAddress = (page) => page.textContent("[data-active-address]");

// A background query still under way when the wallet changes or is locked fails (cancelled, or
// no wallet to ask for), and the page logs that to the console as it does every failed
// background call; any other problem counts.
const OUTRUN = ["Wallet RPC request was cancelled by wallet state change.", "No wallet is loaded."];
const unexpected = (problems) =>
  problems.filter((p) => !(p.startsWith("console: ") && OUTRUN.some((text) => p.endsWith(text))));

describe("wallet flows against the test bridge and the test node", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("load a saved wallet: registered on the node, its balances and network information shown", async () => {
    const { page, problems } = await freshPage();
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => walletListSelect.options[0]?.text === "alpha.wallet");
    // A mistyped key: the native text, and that the key may be the cause.
    await page.fill("[data-load-wallet-key]", "not the wallet key 0123");
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(() => loadMessage.classList.contains("error"), null, { timeout: 20000 });
    assert.equal(
      await page.textContent("[data-load-message]"),
      "Wallet loading failed: Decryption of private key failed. The Wallet Encryption Key may be wrong.",
    );
    await page.fill("[data-load-wallet-key]", alpha.wallet_key);
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"), null, { timeout: 20000 });
    assert.equal(await activeAddress(page), alpha.short_address);
    await page.waitForFunction(() => registrationRegistered && balanceStatus.textContent.startsWith("Updated"), null, {
      timeout: 20000,
    });
    await page.waitForFunction(() => networkInfoHeight.textContent !== "--", null, { timeout: 20000 });
    const seen = await page.evaluate(() => ({
      badge: registrationBadge.textContent,
      balance: bvcBalance.textContent,
      height: latestKnownBlockHeight,
      status: bridgeStatus.textContent,
      picker: topWalletListSelect.value,
    }));
    assert.equal(seen.badge, "Registered");
    assert.match(seen.balance, /^\d+(\.\d+)? BVTC$/);
    assert.equal(seen.height, 1200);
    assert.match(seen.status, / connected$/);
    assert.ok(seen.picker.endsWith("/alpha.wallet"));
    // The node reports each request once it has answered it, so a report may come after the page
    // has shown the answer: waited for.
    for (const code of [43, 23, 1]) {
      await node.waitForRequest((request) => request.code === code, { timeout: 20000 }).catch(() => {});
      assert.ok(node.requests().some((request) => request.code === code), `request code ${code} reached the node`);
    }
    assert.deepEqual(unexpected(problems), []);
    await page.click("[data-lock-wallet]");
    await page.waitForFunction(() => !document.body.classList.contains("wallet-open"));
    await page.close();
  });

  test("create, import by hex and by image through a scripted dialog, switch and lock", async () => {
    const { page, problems } = await freshPage();
    await page.click("[data-start-mode=create]");
    await page.fill("[data-wallet-name]", "fresh");
    await page.fill("[data-wallet-key]", "fresh key");
    await page.fill("[data-wallet-key-confirm]", "fresh key");
    await page.click("[data-create-wallet-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"), null, { timeout: 60000 });
    const freshPath = path.join(bridge.home, "gui-wallets", "testnet", "fresh.wallet");
    assert.equal(await page.textContent("[data-startup-message]"), `Wallet saved to ${freshPath}`);
    await page.click("[data-lock-wallet]");

    await page.click("[data-start-mode=import-key]");
    await page.fill("[data-import-wallet-name]", "restored");
    await page.fill("[data-import-private-key]", bravo.private_key);
    await page.fill("[data-import-wallet-key]", "restored key");
    await page.fill("[data-import-wallet-key-confirm]", "restored key");
    await page.click("[data-import-key-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"), null, { timeout: 20000 });
    assert.equal(await activeAddress(page), bravo.short_address);
    await page.click("[data-lock-wallet]");

    const image = JSON.parse(readFileSync(path.join(fixtureDir, alpha.file), "utf8")).private_key;
    const imagePath = path.join(bridge.home, "alpha-key.png");
    writeFileSync(imagePath, Buffer.from(image, "base64"));
    await scriptDialog(bridge, { expect: "open", path: imagePath });
    await page.click("[data-start-mode=import-image]");
    await page.click("[data-browse-private-key-image]");
    await page.waitForFunction(() => importImagePathInput.value !== "");
    assert.equal(await page.inputValue("[data-import-image-path]"), imagePath);
    assert.equal(await page.textContent("[data-import-image-message]"), "Selected alpha-key.png.");
    await page.fill("[data-import-image-wallet-name]", "from-image");
    await page.fill("[data-import-image-wallet-key]", alpha.wallet_key);
    await page.fill("[data-import-image-wallet-key-confirm]", alpha.wallet_key);
    await page.click("[data-import-image-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"), null, { timeout: 20000 });
    assert.equal(await activeAddress(page), alpha.short_address);

    await page.waitForFunction(() => [...topWalletListSelect.options].some((o) => o.value.endsWith("/fresh.wallet")));
    await page.selectOption("[data-top-wallet-list]", freshPath);
    await page.fill("[data-wallet-switch-key]", "wrong key");
    await page.click("[data-wallet-switch-submit]");
    await page.waitForFunction(() => walletSwitchMessage.classList.contains("error"), null, { timeout: 20000 });
    assert.equal(await activeAddress(page), alpha.short_address, "a failed switch keeps the wallet");
    await page.fill("[data-wallet-switch-key]", "fresh key");
    await page.click("[data-wallet-switch-submit]");
    await page.waitForFunction(() => activeWalletPath.endsWith("/fresh.wallet"), null, { timeout: 20000 });
    assert.equal(await page.inputValue("[data-top-wallet-list]"), freshPath);

    await page.click("[data-lock-wallet]");
    await page.waitForFunction(() => !document.body.classList.contains("wallet-open"));
    const active = await page.evaluate(() => invoke("active_wallet").then((w) => w, (e) => `failed: ${e}`));
    assert.ok(active === null || String(active).startsWith("failed"), "the native side dropped the wallet too");
    assert.deepEqual(unexpected(problems), []);
    await page.close();
  });
});
