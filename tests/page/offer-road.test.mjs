// Two wallets in one profile folder against the real bridge and the loopback test node: a loan
// payment made from the loans page, then a swap offer and a loan offer that alpha saves and bravo
// finds in the saved list, countersigns and broadcasts.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { openPage, waitUntil } from "./harness.mjs";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { loadFixtureWallet, settledSavedRow } from "./wallet-page.mjs";

const [alpha, bravo] = fixtureWallets;
const SIGNATURE_HEX = 2 * 666;

let page;

const savedFiles = () => readdirSync(chain.unbroadcastFolder).filter((name) => name.endsWith(".json"));
const addressBytes = (wallet) => wallet.short_address.split(".")[0];
const broadcasts = (kind) => chain.node.requests().filter((request) => request.code === 8 && request.payload.startsWith(kind));

// The chain is alpha's: it borrows in the chain's loan contract. Balances are the same for
// every wallet that asks, so bravo can cover its side of both offers.
const chain = useTestNodeBridge(alpha, { wallets: [alpha, bravo], savedTransactions: true });

async function answerKeyPrompt(wallet) {
  await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
  await page.fill("[data-backup-key-input]", wallet.wallet_key);
  await page.click("[data-backup-key-submit]");
}

// Switches through the top bar's wallet picker and waits for the node's registration answer.
async function switchTo(wallet) {
  await page.click("[data-view=dashboard]");
  await page.selectOption("[data-top-wallet-list]", path.join(chain.walletFolder, wallet.file));
  await page.fill("[data-wallet-switch-key]", wallet.wallet_key);
  await page.click("[data-wallet-switch-submit]");
  await page.waitForFunction((short) => activeWalletAddressShort === short, wallet.short_address, { timeout: 20000 });
  await page.waitForFunction(() => registrationRegistered && activeWalletBalances.length > 0, null, { timeout: 30000 });
}

async function openForm(type, ready) {
  await page.click("[data-view=send]");
  await page.click(`[data-transaction-type="${type}"]`);
  await page.waitForFunction(ready, null, { timeout: 20000 });
}

async function fill(fields) {
  for (const [hook, value] of Object.entries(fields)) {
    const selector = `[data-${hook}]`;
    if (await page.$eval(selector, (element) => element.tagName === "SELECT")) await page.selectOption(selector, value);
    else await page.fill(selector, value);
  }
}

// The text of a message line once it reports an outcome, and whether that was a success.
async function waitForMessage(hook) {
  const line = page.locator(`[data-${hook}]`);
  await page.waitForFunction((element) => /\b(success|error)\b/.test(element.className), await line.elementHandle(), { timeout: 30000 });
  return line.evaluate((element) => [element.textContent, element.classList.contains("success")]);
}

// Waits until the active wallet's history store holds a record of `kind`, reading the store
// once a second without asking the node, so that the sync's own requests are not held back.
async function storedKind(kind) {
  const stored = () =>
    page.evaluate(async (wanted) => JSON.parse(await invoke("read_local_transaction_index")).type_to_txids?.[wanted]?.length > 0, kind);
  assert.ok(await waitUntil(stored, { timeout: 90000, every: 1000 }), `a record of kind ${kind} reached the history store`);
}

// The saved offer's file, as alpha wrote it.
function savedOffer() {
  const files = savedFiles();
  assert.equal(files.length, 1, `one saved offer: ${files}`);
  return { fileName: files[0], record: JSON.parse(readFileSync(path.join(chain.unbroadcastFolder, files[0]), "utf8")) };
}

const reviewFields = () =>
  page.$$eval("[data-unbroadcast-review-grid] > .review-cell", (cells) =>
    Object.fromEntries(cells.map((cell) => [cell.children[0].textContent, cell.children[1].textContent])),
  );

// Bravo opens the saved offer, reads its side of it, countersigns and broadcasts it; answers the
// review fields before signing and the node's broadcast request.
async function countersignAsBravo(fileName, kind) {
  await switchTo(bravo);
  await page.click("[data-view=dashboard]");
  await page.click("[data-view=send]");
  const row = await settledSavedRow(page, page.locator(`[data-unbroadcast-file="${fileName}"]`));
  await row.click();
  await page.waitForFunction((name) => activeUnbroadcastTransaction?.file_name === name, fileName);
  const fields = await reviewFields();
  const before = broadcasts(kind).length;
  await page.click("[data-unbroadcast-sign]");
  await answerKeyPrompt(bravo);
  const [message, succeeded] = await waitForMessage("unbroadcast-list-message").catch(async () => [await page.textContent("[data-unbroadcast-review-message]"), false]);
  assert.ok(succeeded, message);
  assert.match(message, /^(Swap|Loan) \(.+\) broadcast to 127\.0\.0\.1:\d+: accepted\. Transaction id [0-9a-f]{64}\.$/);
  assert.deepEqual(savedFiles(), [], "the broadcast offer leaves the folder");
  const sent = broadcasts(kind);
  assert.equal(sent.length, before + 1, "the node received it");
  return { fields, payload: sent.at(-1).payload };
}

// The payload ends with both signatures: the creator's from the saved file, then the
// counterparty's, a second FN-DSA signature.
function assertCountersigned(payload, record) {
  const signature1 = payload.slice(-2 * SIGNATURE_HEX, -SIGNATURE_HEX);
  const signature2 = payload.slice(-SIGNATURE_HEX);
  assert.equal(signature1, record.signature1);
  assert.match(signature2, /^39/);
  assert.notEqual(signature2, signature1);
  for (const wallet of [alpha, bravo]) assert.ok(payload.includes(addressBytes(wallet)), `${wallet.file} is a party`);
}

describe("offers and loans between two wallets", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  // The page, once the test node, the bridge and the browser run.
  before(async () => {
    ({ page } = await openPage(chain.browser, chain.bridge.url));
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(page, alpha);
    await page.waitForFunction(() => activeWalletBalances.length > 0, null, { timeout: 30000 });
  });

  test("a loan payment from the loans page reaches the node and shows once synced", async () => {
    // The background sync stores the chain's loan contract; the loans page then reads it.
    await storedKind("7");
    await page.click("[data-view=loans]");
    await page.waitForFunction(() => loansContracts.length === 1);
    const contract = await page.evaluate(() => loansContracts[0].contract);
    await page.click(`[data-loan-contract="${contract}"]`);
    await page.click("[data-loan-make-payment]");
    await page.waitForFunction((hash) => loanPaymentContractSelect.value === hash, contract, { timeout: 20000 });
    assert.equal(await page.inputValue("[data-loan-payment-value]"), "105.00000000");
    assert.equal(await page.evaluate(() => validateLoanPaymentForm()), "This wallet cannot cover the payment and 1% miner tip in BVTC.");
    await page.fill("[data-loan-payment-value]", "1.5");
    const shown = { tip: await page.inputValue("[data-loan-payment-tip]"), fee: await page.inputValue("[data-loan-payment-fee]") };
    await page.click("[data-loan-payment-broadcast]");
    await answerKeyPrompt(alpha);
    const [paid, accepted] = await waitForMessage("loan-payment-message");
    assert.ok(accepted, paid);
    assert.match(paid, /^Loan payment of 1\.5 BVTC broadcast to 127\.0\.0\.1:\d+: accepted\. Transaction id [0-9a-f]{64}\.$/);
    const [payment] = broadcasts("08");
    assert.ok(payment.payload.includes(contract), "the payment names the contract");
    const typed = { address: alpha.short_address, contract_hash: contract, payback_amount: atomicUnits("1.5"), tip: atomicUnits(shown.tip), txfee: atomicUnits(shown.fee) };
    assert.deepEqual(await lastMined(chain.node, 8, typed), typed);
    assert.equal(typed.tip, 1500000, "a tip of 1%");

    // Once the next sync has stored the payment, Refresh counts it.
    await storedKind("8");
    await page.click("[data-view=loans]");
    await page.click("[data-loans-refresh]");
    await page.waitForFunction(() => loansContracts[0]?.payments.length === 1);
    await page.click(`[data-loan-contract="${contract}"]`);
    const detail = await page.$$eval("[data-loan-detail-grid] > div", (rows) =>
      Object.fromEntries(rows.map((row) => [row.children[0].textContent, row.children[1].textContent])),
    );
    assert.deepEqual([detail["Confirmed Paid"], detail.Remaining, detail.Role], ["1.50000000 BVTC", "1048.50000000 BVTC", "Borrowing"]);
    const history = await page.$$eval("[data-loan-payment-history] tbody td", (cells) => cells.map((cell) => cell.textContent));
    assert.equal(history[1], "1.50000000 BVTC");
  });

  test("alpha's swap offer is countersigned and broadcast by bravo", async () => {
    await openForm("Swap", () => [...swapOfferAssetSelect.options].some((option) => option.value === "token|TOKA|0"));
    await fill({
      "swap-offer-asset": "token|TOKA|0",
      "swap-offer-amount": "0.00001",
      "swap-offer-tip": "0.0000001",
      "swap-request-asset": "coin|BVTC|0",
      "swap-request-amount": "1",
      "swap-request-tip": "0.01",
      "swap-counterparty": bravo.short_address,
      "swap-expiration": "24",
    });
    await page.click("[data-swap-offer-save]");
    await answerKeyPrompt(alpha);
    const [saved, ok] = await waitForMessage("swap-offer-message");
    assert.ok(ok, saved);
    const { fileName, record } = savedOffer();
    assert.equal(saved, `Swap offer signed and saved as ${fileName}. Send this file to the counterparty.`);

    const { fields, payload } = await countersignAsBravo(fileName, "06");
    const typed = {
      ticker1: "TOKA",
      nft_series1: 0,
      value1: atomicUnits("0.00001"),
      tip1: atomicUnits("0.0000001"),
      ticker2: "BVTC",
      nft_series2: 0,
      value2: atomicUnits("1"),
      tip2: atomicUnits("0.01"),
      sender1: alpha.short_address,
      sender2: bravo.short_address,
      txfee1: atomicUnits("1"),
      txfee2: atomicUnits("1"),
    };
    assert.deepEqual(await lastMined(chain.node, 6, typed), typed);
    assert.deepEqual(
      [fields["Your Role"], fields["You Send"], fields["You Receive"], fields.Counterparty, fields["Sender 2 Signature"]],
      ["Counterparty (Sender 2)", "1.00000000 BVTC", "0.00001000 TOKA", alpha.short_address, "Awaiting your signature"],
    );
    assertCountersigned(payload, record);
  });

  test("alpha's loan offer is countersigned and broadcast by bravo", async () => {
    await switchTo(alpha);
    await openForm("Create Loan", () => [...loanCollateralSelect.options].some((option) => option.value === "token|TOKA"));
    await fill({
      "loan-asset": "BVTC",
      "loan-amount": "2",
      "loan-borrower": bravo.short_address,
      "loan-collateral": "token|TOKA",
      "loan-collateral-amount": "0.00001",
      "loan-payment-period": "m",
      "loan-payment-number": "2",
      "loan-payment-amount": "1",
      "loan-grace-period": "0",
      "loan-max-late-value": "0",
    });
    await page.click("[data-loan-offer-save]");
    await answerKeyPrompt(alpha);
    const [saved, ok] = await waitForMessage("loan-offer-message");
    assert.ok(ok, saved);
    const { fileName, record } = savedOffer();

    const { fields, payload } = await countersignAsBravo(fileName, "07");
    const typed = {
      loan_coin: "BVTC",
      loan_amount: atomicUnits("2"),
      lender: alpha.short_address,
      collateral: "TOKA",
      collateral_amount: atomicUnits("0.00001"),
      borrower: bravo.short_address,
      payment_period: "m",
      payment_number: 2,
      payment_amount: atomicUnits("1"),
      grace_period: 0,
      max_late_value: 0,
      txfee: atomicUnits("3"),
    };
    assert.deepEqual(await lastMined(chain.node, 7, typed), typed);
    assert.deepEqual(
      [fields["Your Role"], fields.Lender, fields.Borrower, fields.Loan, fields.Collateral, fields["Borrower Signature"]],
      ["Borrower", alpha.short_address, bravo.short_address, "2.00000000 BVTC", "0.00001000 TOKA", "Awaiting your signature"],
    );
    assertCountersigned(payload, record);
  });
});
