// A vanity address registered from the form end to end: the real commands of the test bridge, a
// fixture wallet and the loopback test node, which answers the availability check and receives
// the signed registration.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openPage } from "./harness.mjs";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const chain = useTestNodeBridge(alpha);

const settledMessage = (page) =>
  page.waitForFunction(() => /error|success/.test(vanityMessage.className) && !vanityCheckButton.disabled, null, {
    timeout: 30000,
  });

describe("a vanity registration against the test node", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("check the name, broadcast it, and show it as the wallet's vanity address", async () => {
    const { page, problems } = await openPage(chain.browser, chain.bridge.url);
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(page, alpha);
    await page.waitForFunction(() => baseCoinBalanceAtomic() > 0n, null, { timeout: 30000 });

    await page.evaluate(() => openTransactionType("Vanity Address"));
    await page.fill("[data-vanity-name]", "Alice");
    await page.click("[data-vanity-check]");
    await settledMessage(page);
    assert.equal(await page.textContent("[data-vanity-message]"), "alice.bvtc is available.");

    // The name field, right-aligned in 20 bytes, then "." and the testnet byte.
    const vanityField = Buffer.concat([Buffer.from("alice".padStart(20, " ")), Buffer.from([0x2e, 0x02])]).toString("hex");
    await chain.node.waitForRequest((request) => request.code === 45 && request.payload === vanityField, { timeout: 20000 }).catch(() => {});
    assert.ok(chain.node.requests().some((request) => request.code === 45 && request.payload === vanityField));

    const fee = await page.inputValue("[data-vanity-fee]");
    await page.click("[data-vanity-broadcast]");
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    await page.fill("[data-backup-key-input]", alpha.wallet_key);
    await page.click("[data-backup-key-submit]");
    await settledMessage(page);
    assert.equal(await page.getAttribute("[data-vanity-message]", "class"), "startup-message success");

    const broadcast = await chain.node.waitForRequest((request) => request.code === 8);
    assert.ok(broadcast.payload.startsWith("0c"), "a vanity-address transaction");
    assert.ok(broadcast.payload.includes(vanityField), "carrying the name as typed, lower-cased");
    const typed = { address: alpha.short_address, vanity_address: "alice.bvtc", txfee: atomicUnits(fee) };
    assert.deepEqual(await lastMined(chain.node, 12, typed), typed);
    assert.deepEqual(
      await page.evaluate(() => [...new Set(pageHooks("active-vanity").map((element) => element.textContent))]),
      ["alice.bvtc"],
    );
    assert.equal(await page.inputValue("[data-vanity-name]"), "");
    assert.deepEqual(problems.filter((problem) => !problem.startsWith("console: ")), []);
    await page.close();
  });
});
