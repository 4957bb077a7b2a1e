// The loan forms' roads from the loans page against the real commands of the test bridge and the
// loopback test node's busy chain, whose wallet borrowed one loan and lent another, now past its
// term and grace with nothing paid: a payment on the borrowed loan saved to a file; Claim
// Collateral on the lent one, Sign and Save (the saved file lists and reviews as ready) and Sign
// and Broadcast (the node receives the claim; once the history store has it, the loans page
// shows the loan completed).
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { before, describe, test } from "node:test";
import { waitUntil } from "./harness.mjs";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { waitForSyncedSession } from "./synced-store.mjs";
import { openWithFixtureWallet, settledSavedRow } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const BUSY_TRANSACTIONS = 252;

const chain = useTestNodeBridge(alpha, { scenario: "busy", savedTransactions: true, syncedStore: true });
const savedFiles = () => (existsSync(chain.unbroadcastFolder) ? readdirSync(chain.unbroadcastFolder).filter((name) => name.endsWith(".json")) : []);

let page;
let lent;

// The history store's index.
const storedIndex = () => page.evaluate(() => invoke("read_local_transaction_index").then((text) => JSON.parse(text) ?? {}));
const storedCount = async () => (await storedIndex()).ordered_txids?.length ?? 0;

// The collateral claims (kind 9) the node received, as the hex of their binary transactions.
const broadcastClaims = () =>
  chain.node
    .requests()
    .filter((r) => r.code === 8 && r.payload.startsWith("09"))
    .map((r) => r.payload);

async function answerKeyPrompt() {
  await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
  await page.fill("[data-backup-key-input]", alpha.wallet_key);
  await page.click("[data-backup-key-submit]");
}

async function claimOutcome() {
  await page.waitForFunction(() => /success|error/.test(collateralClaimMessage.className), null, { timeout: 30000 });
  return page.evaluate(() => [collateralClaimMessage.textContent, collateralClaimMessage.className]);
}

// The loans page with its contracts rebuilt from the store; the card of `contract`.
async function openLoans() {
  await page.evaluate(() => setActiveView("loans"));
  await page.evaluate(() => loadLoansPage({ force: true }));
  await page.waitForFunction(() => loansContracts.length > 0, null, { timeout: 20000 });
}

const cardStatus = (contract) => page.$eval(`[data-loan-contract="${contract}"] .loan-status`, (element) => element.textContent);

// The file the unbroadcast list shows as ready, opened for review: its status and transaction.
async function reviewSaved(fileName) {
  await page.click("[data-view=dashboard]");
  await page.click("[data-view=send]");
  const row = await settledSavedRow(page, page.locator(`[data-unbroadcast-file="${fileName}"]`));
  assert.equal(await row.locator("span").nth(1).textContent(), "Ready to broadcast.");
  await row.click();
  await page.waitForFunction(
    (name) => activeUnbroadcastTransaction !== null && [...unbroadcastReviewGrid.children].some((cell) => cell.children[1]?.textContent === name),
    fileName,
  );
  return page.evaluate(() => ({ status: activeUnbroadcastTransaction.status, transaction: activeUnbroadcastTransaction.transaction }));
}

// Claim Collateral on the lent loan's card: the form opens with it chosen.
async function openClaimFromLoansPage() {
  await openLoans();
  await page.click(`[data-loan-contract="${lent}"]`);
  await page.click("[data-loan-claim-collateral]");
  await page.waitForFunction((id) => collateralClaimContractSelect.value === id, lent, { timeout: 20000 });
}

describe("the loan forms from the loans page end to end", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  before(async () => {
    page = await openWithFixtureWallet(chain, alpha);
    await waitForSyncedSession(page);
    assert.ok(await waitUntil(async () => (await storedCount()) >= BUSY_TRANSACTIONS, { timeout: 120000, every: 500 }), "the store holds the chain");
    await openLoans();
    lent = await page.evaluate(() => loansContracts.find((contract) => activeLoanRole(contract) === "lender")?.contract ?? "");
    assert.match(lent, /^[0-9a-f]{64}$/, "the wallet lent a loan");
  });

  test("a payment on the borrowed loan, saved to a file that lists and reviews as ready", async () => {
    await openLoans();
    const borrowed = await page.evaluate(() => loansContracts.find((contract) => activeLoanRole(contract) === "borrower")?.contract ?? "");
    await page.click(`[data-loan-contract="${borrowed}"]`);
    await page.click("[data-loan-make-payment]");
    await page.waitForFunction((id) => loanPaymentContractSelect.value === id, borrowed, { timeout: 20000 });
    assert.equal(await page.inputValue("[data-loan-payment-value]"), "105.00000000", "one scheduled payment is suggested");
    await page.fill("[data-loan-payment-value]", "105");
    await page.click("[data-loan-payment-save]");
    await answerKeyPrompt();
    await page.waitForFunction(() => /success|error/.test(loanPaymentMessage.className) && !loanPaymentMessage.textContent.startsWith("Signing"), null, {
      timeout: 30000,
    });
    const [message, className] = await page.evaluate(() => [loanPaymentMessage.textContent, loanPaymentMessage.className]);
    assert.equal(className, "startup-message success", message);
    const fileName = savedFiles().find((name) => message.endsWith(name));
    assert.equal(message, `Loan payment saved: ${fileName}`);
    const { status, transaction } = await reviewSaved(fileName);
    assert.deepEqual([status, transaction.txtype, transaction.contract_hash], ["ready", 8, borrowed]);
    assert.equal(transaction.payback_amount ?? transaction.amount, 10500000000);
    assert.equal(chain.node.requests().filter((r) => r.code === 8).length, 0, "saving broadcasts nothing");
  });

  test("Sign and Save: the claim lists and reviews as ready", async () => {
    await openClaimFromLoansPage();
    assert.deepEqual(
      await page.evaluate(() => [collateralClaimRole.textContent, collateralClaimReason.textContent, collateralClaimCollateral.textContent]),
      ["Lender claim", "The full loan term plus allowed grace has passed and an unpaid balance remains.", "0.00020000 TOKA"],
    );
    await page.click("[data-collateral-claim-save]");
    await answerKeyPrompt();
    const [message, className] = await claimOutcome();
    assert.equal(className, "startup-message success", message);
    const fileName = savedFiles().find((name) => message.endsWith(name));
    assert.equal(message, `Collateral claim saved: ${fileName}`);

    const { status, transaction } = await reviewSaved(fileName);
    assert.deepEqual([status, transaction.txtype, transaction.contract_hash], ["ready", 9, lent]);
    assert.deepEqual(broadcastClaims(), [], "saving broadcasts nothing");
  });

  test("Sign and Broadcast: the node receives kind 9 naming the contract, the loans page then shows it completed", async () => {
    await openClaimFromLoansPage();
    await page.click("[data-collateral-claim-broadcast]");
    await answerKeyPrompt();
    const [message, className] = await claimOutcome();
    assert.equal(className, "startup-message success", message);
    const claims = broadcastClaims();
    assert.equal(claims.length, 1);
    const lentText = Buffer.from(lent, "utf8").toString("hex");
    assert.ok(claims[0].includes(lent) || claims[0].includes(lentText), "the claim names the contract");
    assert.ok(claims[0].includes(alpha.short_address.split(".")[0]), "and the wallet");
    const typed = { contract_hash: lent, address: alpha.short_address, txfee: atomicUnits("3") };
    assert.deepEqual(await lastMined(chain.node, 9, typed), typed);
    // The form reloaded its own list before it showed the answer: the node now reports the
    // collateral claimed, so the loan is offered no more.
    assert.deepEqual(
      await page.evaluate((id) => [[...collateralClaimContractSelect.options].some((option) => option.value === id), collateralClaimList.rows.length]),
      [false, 0],
      "the claimed loan left the claim form",
    );

    const storedClaims = async () => (await storedIndex()).type_to_txids?.["9"]?.length ?? 0;
    assert.ok(await waitUntil(async () => (await storedClaims()) === 1, { timeout: 60000, every: 500 }), "the claim reached the store");
    await openLoans();
    assert.equal(await cardStatus(lent), "Completed");
  });
});
