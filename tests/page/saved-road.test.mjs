// A transfer's whole road against the real commands of the test bridge and the loopback test
// node: fill the form, save it, find it in the list, review it, broadcast it; then broadcast
// straight from the form; an import, which copies the picked file and leaves it where it was,
// and one whose file dialog is cancelled.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { before, describe, test } from "node:test";
import { openPage, scriptDialog, waitUntil } from "./harness.mjs";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { settledSavedRow } from "./wallet-page.mjs";

const [alpha, bravo] = fixtureWallets;

let page;

const savedFiles = () => (existsSync(chain.unbroadcastFolder) ? readdirSync(chain.unbroadcastFolder).filter((name) => name.endsWith(".json")) : []);
// The receiver's 20 address bytes as the binary transfer carries them.
const bravoBytes = bravo.short_address.split(".")[0];
const broadcastsToBravo = () => chain.node.requests().filter((r) => r.code === 8 && r.payload.includes(bravoBytes));

const chain = useTestNodeBridge(alpha, { savedTransactions: true });

// Fills the transfer form; answers what the person typed and the fee it shows, as the node
// must mine them: in atomic units, the asset and series chosen.
async function fillTransfer(amount, { asset = "BVTC|0" } = {}) {
  await page.click("[data-view=send]");
  await page.click("[data-transaction-type=Transfer]");
  await page.waitForFunction(() => transferAssetSelect.value === "BVTC|0", null, { timeout: 20000 });
  if (asset !== "BVTC|0") {
    await page.waitForFunction((value) => [...transferAssetSelect.options].some((option) => option.value === value), asset, { timeout: 20000 });
    await page.selectOption("[data-transfer-asset]", asset);
  }
  await page.fill("[data-transfer-receiver]", bravo.short_address);
  await page.fill("[data-transfer-amount]", amount);
  const [coin, series] = asset.split("|");
  const fee = await page.inputValue("[data-transfer-fee]");
  return { sender: alpha.short_address, receiver: bravo.short_address, coin, nft_series: Number(series), value: atomicUnits(amount), txfee: atomicUnits(fee) };
}

// Answers the key prompt that signing opens.
async function answerKeyPrompt() {
  await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
  await page.fill("[data-backup-key-input]", alpha.wallet_key);
  await page.click("[data-backup-key-submit]");
}

async function transferOutcome() {
  await page.waitForFunction(() => transferMessage.classList.contains("success") || transferMessage.classList.contains("error"), null, {
    timeout: 30000,
  });
  return page.evaluate(() => [transferMessage.textContent, transferMessage.className]);
}

describe("saved transactions end to end", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  // The page, once the test node, the bridge and the browser run.
  before(async () => {
    ({ page } = await openPage(chain.browser, chain.bridge.url));
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => walletListSelect.options[0]?.text === "alpha.wallet");
    await page.fill("[data-load-wallet-key]", alpha.wallet_key);
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(() => registrationRegistered && activeWalletBalances.length > 0, null, { timeout: 30000 });
    assert.equal((await page.evaluate(() => invoke("read_gui_settings"))).unbroadcast_transactions_path, chain.unbroadcastFolder);
  });

  test("save, list, review ready, broadcast: the node has it and the file is gone", async () => {
    const typed = await fillTransfer("1.25");
    await page.click("[data-transfer-save]");
    await answerKeyPrompt();
    const [message, className] = await transferOutcome();
    assert.equal(className, "startup-message success", message);
    const [fileName] = savedFiles();
    assert.equal(message, `Transfer saved to unbroadcast transactions: ${fileName} in ${chain.unbroadcastFolder}`);

    await page.click("[data-view=dashboard]");
    await page.click("[data-view=send]");
    const row = await settledSavedRow(page, page.locator(`[data-unbroadcast-file="${fileName}"]`));
    assert.deepEqual(await row.locator("span").allTextContents(), ["Transfer", "Ready to broadcast.", `${fileName.slice(0, 12)}...${fileName.slice(52, 64)}`]);
    await row.click();
    await page.waitForFunction(() => activeUnbroadcastTransaction !== null);
    const review = await page.evaluate(() => ({
      status: activeUnbroadcastTransaction.status,
      statusRow: [...unbroadcastReviewGrid.children][1].textContent,
      value: activeUnbroadcastTransaction.transaction.value ?? activeUnbroadcastTransaction.transaction.amount,
      broadcastable: !unbroadcastBroadcastButton.disabled,
    }));
    assert.deepEqual(review, { status: "ready", statusRow: "StatusReady", value: 125000000, broadcastable: true });

    await page.click("[data-unbroadcast-broadcast]");
    await page.waitForFunction(() => unbroadcastListMessage.classList.contains("success") || unbroadcastReviewMessage.classList.contains("error"), null, {
      timeout: 30000,
    });
    assert.equal(await page.evaluate(() => unbroadcastReviewMessage.classList.contains("error") && unbroadcastReviewMessage.textContent), false);
    assert.deepEqual(savedFiles(), [], "the broadcast file is removed");
    assert.equal(await page.locator("[data-unbroadcast-file]").count(), 0, "and gone from the list");
    assert.equal(broadcastsToBravo().length, 1, "the node received the transfer");
    assert.deepEqual(await lastMined(chain.node, 2, typed), typed, "the node mined what was typed");

    // The history store holds it once the background sync has run again.
    if (await page.evaluate(() => typeof globalThis.startBackgroundTransactionSync === "function")) {
      const txid = fileName.slice(0, -".json".length);
      const stored = () => page.evaluate((id) => invoke("read_local_transaction_index").then((text) => String(text).includes(id)), txid);
      assert.ok(await waitUntil(stored, { timeout: 60000, every: 500 }), "the broadcast transaction reached the history store");
    }
  });

  test("broadcast straight from the form", async () => {
    const before = broadcastsToBravo().length;
    const typed = await fillTransfer("0.5");
    await page.click("[data-transfer-broadcast]");
    await answerKeyPrompt();
    const [message, className] = await transferOutcome();
    assert.equal(className, "startup-message success", message);
    assert.equal(broadcastsToBravo().length, before + 1);
    assert.deepEqual(await lastMined(chain.node, 2, typed), typed);
    assert.deepEqual(savedFiles(), []);
  });

  test("a token transfer broadcast from the form: the node mines the typed amount of TOKA", async () => {
    const typed = await fillTransfer("0.00002", { asset: "TOKA|0" });
    assert.deepEqual([typed.value, typed.coin], [2000, "TOKA"]);
    await page.click("[data-transfer-broadcast]");
    await answerKeyPrompt();
    const [message, className] = await transferOutcome();
    assert.equal(className, "startup-message success", message);
    assert.deepEqual(await lastMined(chain.node, 2, typed), typed);
  });

  test("an import whose dialog is cancelled clears its message", async () => {
    await scriptDialog(chain.bridge, { expect: "open", cancel: true });
    await page.click("[data-view=send]");
    // Let the list that opening the view loads settle first: the folder is empty by now.
    await page.waitForFunction(() => unbroadcastListMessage.textContent === "No unbroadcast transactions found.", null, { timeout: 20000 });
    await page.click("[data-import-transaction]");
    await page.waitForFunction(() => unbroadcastListMessage.textContent !== "Validating imported transaction..." && unbroadcastListMessage.textContent !== "No unbroadcast transactions found.", null, { timeout: 20000 });
    assert.deepEqual(await page.evaluate(() => [unbroadcastListMessage.textContent, unbroadcastListMessage.className]), ["", "startup-message hidden"]);
  });

  test("an import copies the picked file: it stays, unchanged, and a second import leaves it too", async () => {
    // A transaction saved here, then handed over as a file in a folder of the person's own.
    await fillTransfer("0.75");
    await page.click("[data-transfer-save]");
    await answerKeyPrompt();
    const [message, className] = await transferOutcome();
    assert.equal(className, "startup-message success", message);
    const [fileName] = savedFiles();
    const saved = path.join(chain.unbroadcastFolder, fileName);
    const bytes = readFileSync(saved);
    const own = mkdtempSync(path.join(os.tmpdir(), "Mes Dépenses ü "));
    const picked = path.join(own, "tx été 2.json");
    writeFileSync(picked, bytes);
    unlinkSync(saved);
    try {
      // Answers once the import's review is shown, or the error it showed.
      const importPicked = async () => {
        await page.click("[data-view=dashboard]");
        await page.click("[data-view=send]");
        await page.waitForFunction(() => unbroadcastListMessage.textContent !== "Loading unbroadcast transactions...", null, { timeout: 20000 });
        await scriptDialog(chain.bridge, { expect: "open", path: picked });
        await page.click("[data-import-transaction]");
        await page.waitForFunction(
          () => (!reviewPanel.classList.contains("hidden") && activeUnbroadcastTransaction !== null) || unbroadcastListMessage.classList.contains("error"),
          null,
          { timeout: 30000 },
        );
        return page.evaluate(() => (unbroadcastListMessage.classList.contains("error") ? unbroadcastListMessage.textContent : activeUnbroadcastTransaction.file_name));
      };
      assert.equal(await importPicked(), fileName);
      assert.deepEqual(readFileSync(picked), bytes, "the picked file stays, unchanged");
      assert.deepEqual(readFileSync(saved), bytes, "the folder holds a copy under the transaction's name");
      await page.click("[data-view=dashboard]");
      await page.click("[data-view=send]");
      await page.locator(`[data-unbroadcast-file="${fileName}"]`).waitFor({ timeout: 20000 });

      assert.equal(await importPicked(), fileName, "the same file again answers the saved transaction");
      assert.deepEqual(readFileSync(picked), bytes, "and the picked file still stays");
      assert.deepEqual(savedFiles(), [fileName]);
    } finally {
      rmSync(own, { recursive: true, force: true });
      rmSync(saved, { force: true });
    }
  });

  test("a hostile file someone put in the folder renders literally", async () => {
    const markup = '<img src=x onerror="globalThis.pwned=1">';
    const name = `it's "quoted" <b>.json`;
    mkdirSync(chain.unbroadcastFolder, { recursive: true });
    writeFileSync(path.join(chain.unbroadcastFolder, name), JSON.stringify({ txtype: 2, [markup]: markup, sender: markup }));
    const imagesBefore = await page.evaluate(() => document.images.length);
    await page.click("[data-view=dashboard]");
    await page.click("[data-view=send]");
    assert.equal(await page.evaluate(() => activeUnbroadcastTransaction), null, "the send view opens on its list, with no review of an earlier visit");
    const row = await settledSavedRow(page, page.locator("[data-unbroadcast-file]").filter({ hasText: name }));
    await row.click();
    await page.waitForFunction(() => activeUnbroadcastTransaction !== null);
    const seen = await page.evaluate((key) => {
      const cells = [...unbroadcastReviewGrid.children].map((cell) => [cell.children[0].textContent, cell.children[1].textContent]);
      return { file: cells.find(([label]) => label === "File")?.[1], markupRow: cells.find(([label]) => label === key)?.[1] };
    }, markup);
    assert.deepEqual(seen, { file: name, markupRow: markup });
    assert.equal(await page.evaluate(() => document.images.length), imagesBefore);
    assert.equal(await page.evaluate(() => globalThis.pwned), undefined);
    await page.click("[data-unbroadcast-delete]");
    await page.click("[data-unbroadcast-delete-confirm]");
    await page.waitForFunction(() => activeUnbroadcastTransaction === null);
    assert.equal(existsSync(path.join(chain.unbroadcastFolder, name)), false, "deleted");
  });
});
