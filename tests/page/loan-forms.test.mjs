// The loan payment and collateral claim forms over contract rows of the local history, against
// the real bridge with scripted command answers.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { scriptCommands } from "./harness.mjs";
import { activate, callsOf, useWalletPage, walletSummary } from "./wallet-page.mjs";

const HASH = "ab".repeat(32);
const LOAN = {
  contract: HASH,
  lender: "lender0123456789abcdef.bvtc",
  loan_asset: "GOLD",
  payment_amount: "1000000000",
  payment_period: "monthly",
  confirmed_paid: "3600000000",
  pending_paid: "0",
  remaining_after_pending: "400000000",
};
const CLAIM = {
  contract: HASH,
  role: "borrower",
  reason: "",
  lender: "lender.bvtc",
  borrower: "ann.bvtc",
  loan_asset: "GOLD",
  loan_amount: "4000000000",
  collateral: "<i>ART</i>",
  collateral_amount: "100000000",
  confirmed_paid: "4000000000",
  remaining_balance: "0",
  fee: "300000000",
};

let page;
let problems;
let calls;

// What the node answers for ann's balances, also after each accepted broadcast.
const BALANCES = [
  { asset: "BVTC", balance: "500000000" },
  { asset: "GOLD", balance: "100000000000" },
];

useWalletPage(
  {
    answers: {
      broadcast_loan_payment_transaction: { error: "error: x" },
      get_active_wallet_balances: BALANCES,
    },
  },
  async (opened) => {
    ({ page, problems, calls } = opened);
    await activate(page, walletSummary("ann"));
    await page.evaluate((rows) => {
      registrationRegistered = true;
      activeWalletBalances = rows;
    }, BALANCES);
  },
);

// Serves `rows` as the local contract rows of both lists, counting the loads.
async function serveRows(loans, claims) {
  await page.evaluate(
    ({ loans, claims }) => {
      globalThis.rowLoads = 0;
      globalThis.activeWalletCacheToken = () => "token-ann";
      globalThis.loadLocalActiveBorrowerLoanContracts = async () => (globalThis.rowLoads += 1, loans);
      globalThis.loadLocalClaimableCollateralContracts = async () => claims;
    },
    { loans, claims },
  );
}

const values = (...hooks) =>
  page.evaluate((list) => list.map((hook) => {
    const element = document.querySelector(`[data-${hook}]`);
    return "value" in element && element.tagName !== "DD" && element.tagName !== "P" ? element.value : element.textContent;
  }), hooks);

describe("loan payment form", () => {
  test("the expected payment is suggested and the amount is checked against the remaining balance", async () => {
    await serveRows([LOAN], []);
    await page.evaluate(() => openTransactionType("Loan Payment"));
    await page.waitForFunction(() => loanPaymentContractSelect.options.length === 2);
    assert.deepEqual(await page.$$eval("[data-loan-payment-contract] option", (options) => options.map((o) => o.textContent)), [
      "Select an active loan",
      "GOLD loan from lend...cdef.bvtc (4 remaining)",
    ]);
    await page.selectOption("[data-loan-payment-contract]", HASH);
    assert.deepEqual(await values("loan-payment-value", "loan-payment-tip", "loan-payment-scheduled", "loan-payment-remaining"), [
      "4.00000000",
      "0.04000000",
      "Monthly: 10.00000000 GOLD",
      "4.00000000 GOLD",
    ]);
    const cases = [
      ["3", "0.03000000", "", true],
      ["0.00000001", "0.00000001", "", true],
      ["5", "0.05000000", "Payment cannot exceed the remaining 4.00000000 GOLD.", false],
      ["x", "0.00000000", "Enter a valid payment amount.", false],
      ["4", "0.04000000", "", false],
    ];
    for (const [amount, tip, check, warned] of cases) {
      await page.fill("[data-loan-payment-value]", amount);
      const state = await page.evaluate(() => [loanPaymentTipInput.value, validateLoanPaymentForm(), !loanPaymentWarning.classList.contains("hidden")]);
      assert.deepEqual(state, [tip, check, warned], amount);
    }
    await page.evaluate(() => (activeWalletBalances = []));
    assert.equal(await page.evaluate(() => validateLoanPaymentForm()), "This wallet cannot cover the payment and 1% miner tip in GOLD.");
    assert.deepEqual(problems, []);
  });

  test("a refused broadcast stays on the form after the forced reload", async () => {
    await serveRows([LOAN], []);
    await page.evaluate(() => {
      guiRuntimeSettings.require_key_before_signing = false;
      openTransactionType("Loan Payment");
    });
    await page.waitForFunction(() => loanPaymentContractSelect.options.length === 2);
    await page.selectOption("[data-loan-payment-contract]", HASH);
    await page.click("[data-loan-payment-broadcast]");
    await page.waitForFunction(() => loanPaymentMessage.textContent === "error: x" && globalThis.rowLoads === 2);
    assert.deepEqual(callsOf(calls, "broadcast_loan_payment_transaction").map((call) => call.args), [
      { contractHash: HASH, paybackAmount: "400000000", walletKey: null, broadcastNode: "127.0.0.1:39301" },
    ]);
    assert.equal(await page.evaluate(() => loanPaymentMessage.classList.contains("error")), true);
  });

  test("a broadcast whose contract reload fails says both: sent, and the list not reloaded", async () => {
    const cases = [
      { type: "Loan Payment", hook: "loan-payment", command: "broadcast_loan_payment_transaction", response: "Payment accepted.", sent: `Loan payment of 4 GOLD broadcast to 127.0.0.1:39301: Payment accepted. Transaction id ${HASH}.` },
      { type: "Collateral Claim", hook: "collateral-claim", command: "broadcast_collateral_claim_transaction", response: "", sent: `Collateral claim broadcast to 127.0.0.1:39301: accepted. Transaction id ${HASH}.` },
    ];
    for (const c of cases) {
      await scriptCommands(page, { [c.command]: { response: c.response, txid: HASH } });
      await page.evaluate(
        ({ loan, claim }) => {
          globalThis.rowLoads = 0;
          globalThis.activeWalletCacheToken = () => `token-${Math.random()}`;
          // The first load (opening the form) answers; every later one fails.
          const rows = (answer) => async () => {
            globalThis.rowLoads += 1;
            if (globalThis.rowLoads > 1) throw "Unable to read local transactions: denied";
            return answer;
          };
          globalThis.loadLocalActiveBorrowerLoanContracts = rows([loan]);
          globalThis.loadLocalClaimableCollateralContracts = rows([claim]);
          guiRuntimeSettings.require_key_before_signing = false;
        },
        { loan: LOAN, claim: CLAIM },
      );
      await page.evaluate((t) => openTransactionType(t), c.type);
      await page.waitForFunction((h) => document.querySelector(`[data-${h}-contract]`).options.length === 2, c.hook);
      await page.selectOption(`[data-${c.hook}-contract]`, HASH);
      await page.click(`[data-${c.hook}-broadcast]`);
      await page.waitForFunction(() => globalThis.rowLoads === 3);
      await page.waitForFunction((h) => !document.querySelector(`[data-${h}-message]`).textContent.endsWith("..."), c.hook);
      const message = await page.evaluate((h) => {
        const element = document.querySelector(`[data-${h}-message]`);
        return [element.textContent, element.classList.contains("error")];
      }, c.hook);
      assert.deepEqual(message, [`${c.sent} The loan list could not be reloaded: Unable to read local transactions: denied`, true], c.type);
    }
  });

  test("without borrower loans the list says so", async () => {
    await serveRows([], []);
    await page.evaluate(() => openTransactionType("Loan Payment"));
    await page.waitForFunction(() => loanPaymentMessage.textContent === "No active loans require payment.");
    assert.deepEqual(await page.$$eval("[data-loan-payment-contract] option", (options) => options.map((o) => o.textContent)), [
      "No active borrower loans",
    ]);
  });
});

describe("collateral claim form", () => {
  test("a borrower's repaid loan reads as a reclaim, outside names only as text", async () => {
    await serveRows([], [CLAIM]);
    await page.evaluate(() => openTransactionType("Collateral Claim"));
    await page.waitForFunction(() => collateralClaimContractSelect.options.length === 2);
    await page.selectOption("[data-collateral-claim-contract]", HASH);
    assert.equal(await page.textContent(`[data-collateral-claim-contract] option[value="${HASH}"]`), "reclaim 1.00000000 <i>ART</i> from abababab...abababab");
    assert.deepEqual(await values("collateral-claim-role", "collateral-claim-reason", "collateral-claim-collateral"), [
      "Borrower reclaim",
      "Collateral claim is currently allowed.",
      "1.00000000 <i>ART</i>",
    ]);
    assert.equal(await page.evaluate(() => validateCollateralClaimForm()), "");
    await page.evaluate(() => (activeWalletBalances = []));
    assert.equal(await page.evaluate(() => validateCollateralClaimForm()), "Claiming collateral requires 3.00000000 BVTC for the transaction fee.");
    assert.equal(await page.$$eval("[data-collateral-claim-form] i", (found) => found.length), 0);
    assert.deepEqual(problems, []);
  });
});
