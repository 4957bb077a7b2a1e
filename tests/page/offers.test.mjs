// The swap offer and loan offer forms: their lists, derived fields, checks and the save, against
// the real bridge with scripted command answers.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot } from "./harness.mjs";
import { activate, callsOf, useWalletPage, walletSummary } from "./wallet-page.mjs";

const COIN = 100000000n;
const atomic = (coins) => (BigInt(coins) * COIN).toString();

// 1000 BVTC, 200 GOLD, one indivisible NFT and one fractional NFT share.
const BALANCES = [
  { asset: "BVTC", balance: atomic(1000) },
  { asset: "GOLD", balance: atomic(200) },
  { asset: "ART", balance: atomic(1), nft_series: 0 },
  { asset: "LAND", balance: "50000000", nft_series: 0 },
];
const TOKENS = [{ ticker: "GOLD" }, { ticker: "bvtc" }, { ticker: "<b>X</b>" }];
const NFTS = [
  { nft_name: "ART", series: 0, ownership_type: 0 },
  { nft_name: "LAND", series: 0, ownership_type: 1 },
  { nft_name: "PIC", series: 12, ownership_type: 0 },
  { nft_name: "BIG", series: 100000, ownership_type: 0 },
  { nft_name: "ABCDEFGHIJKLMNOPQRST", series: 5, ownership_type: 0 },
];

let page;
let problems;
let calls;

useWalletPage(
  {
    answers: {
      get_active_wallet_balances: BALANCES,
      token_list: TOKENS,
      nft_list: NFTS,
      save_swap_offer: { review: { file_name: "swap-1.json" }, file_path: "/home/ann/gui-wallets/swap-1.json" },
      save_loan_offer: { review: {}, file_path: "/home/ann/gui-wallets/loan-1.json" },
    },
  },
  async (opened) => {
    ({ page, problems, calls } = opened);
    await activate(page, walletSummary("ann"));
    await page.evaluate(() => (registrationRegistered = true));
  },
);

async function openForm(type, select) {
  await page.evaluate((t) => openTransactionType(t), type);
  await page.waitForFunction((s) => document.querySelector(s).options.length > 1, select);
}

const optionTexts = (selector) =>
  page.$$eval(`${selector} option`, (options) => options.map((option) => [option.value, option.textContent]));

// Fills the fields (hook name to value; a select gets its value) and answers the form's check.
// Fills the fields (hook name to value; a select gets its value), then `changes` the same way,
// and answers the form's check.
function checkWith(check, fields, changes = {}) {
  return page.evaluate(
    ({ check, steps }) => {
      for (const fields of steps) {
        for (const [hook, value] of Object.entries(fields)) {
          const element = document.querySelector(`[data-${hook}]`);
          element.value = value;
          element.dispatchEvent(new Event("input"));
          if (element.tagName === "SELECT") element.dispatchEvent(new Event("change"));
        }
      }
      return globalThis[check]();
    },
    { check, steps: [fields, changes] },
  );
}

async function answerKeyPrompt() {
  await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
  await page.fill("[data-backup-key-input]", "lender key");
  await page.click("[data-backup-key-submit]");
}

describe("swap offer form", () => {
  const VALID = {
    "swap-offer-asset": "token|GOLD|0",
    "swap-offer-amount": "150",
    "swap-offer-tip": "1.5",
    "swap-request-asset": "coin|BVTC|0",
    "swap-request-amount": "10",
    "swap-request-tip": "0.1",
    "swap-counterparty": "bob.bvtc",
    "swap-expiration": "72",
  };

  test("both lists are built from the wallet and the network, outside names only as text", async () => {
    await openForm("Swap", "[data-swap-request-asset]");
    assert.deepEqual(await optionTexts("[data-swap-offer-asset]"), [
      ["nft|ART|0", "ART (1 item)"],
      ["coin|BVTC|0", "BVTC (1000)"],
      ["token|GOLD|0", "GOLD (200)"],
      ["nft|LAND|0", "LAND (0.5)"],
    ]);
    const requested = await optionTexts("[data-swap-request-asset]");
    assert.ok(requested.some(([value, text]) => value === "nft|PIC|12" && text === "PIC #12 (NFT)"));
    assert.ok(requested.some(([, text]) => text === "LAND (Fractional NFT / RWA)"));
    assert.ok(requested.some(([, text]) => text === "<b>X</b>"));
    assert.equal(await page.$$eval("[data-swap-request-asset] b", (found) => found.length), 0);
  });

  test("the tip follows 1% of the amount until a higher one is typed; a lower one is refused", async () => {
    await openForm("Swap", "[data-swap-offer-asset]");
    await page.selectOption("[data-swap-offer-asset]", "token|GOLD|0");
    await page.fill("[data-swap-offer-amount]", "150");
    assert.equal(await page.inputValue("[data-swap-offer-tip]"), "1.50000000");
    await page.fill("[data-swap-offer-tip]", "2");
    await page.fill("[data-swap-offer-amount]", "151");
    assert.equal(await page.inputValue("[data-swap-offer-tip]"), "2");
    assert.equal(await page.textContent("[data-swap-available]"), "200 GOLD");
    const low = await checkWith("validateSwapOfferForm", VALID, { "swap-offer-tip": "1" });
    assert.equal(low, "Miner tip must be at least 1% of the amount you offer.");
    await page.selectOption("[data-swap-offer-asset]", "nft|ART|0");
    assert.deepEqual(
      await page.evaluate(() => [swapOfferAmountInput.value, swapOfferAmountInput.disabled, swapOfferTipInput.value, swapOfferTipInput.disabled]),
      ["1", true, "0", true],
    );
    assert.equal(await page.textContent("[data-swap-available]"), "1 NFT");
  });

  test("the checks refuse bad expirations, self trades and amounts beyond the balance", async () => {
    await openForm("Swap", "[data-swap-offer-asset]");
    const expiration = "Offer expiration must be between 1 and 720 hours.";
    const cases = [
      [{}, ""],
      [{ "swap-expiration": "0" }, expiration],
      [{ "swap-expiration": "721" }, expiration],
      [{ "swap-expiration": "1e3" }, expiration],
      [{ "swap-expiration": "2.5" }, expiration],
      [{ "swap-expiration": "720" }, ""],
      [{ "swap-counterparty": "  " }, "Enter the counterparty wallet address."],
      [{ "swap-counterparty": walletSummary("ann").short_address.toUpperCase() }, "Counterparty cannot be the active wallet address."],
      [{ "swap-request-tip": "x" }, "Enter a valid miner tip you request."],
      [{ "swap-offer-amount": "199", "swap-offer-tip": "1.99" }, "Offered amount plus miner tip exceeds the available asset balance."],
      [{ "swap-offer-asset": "coin|BVTC|0", "swap-offer-amount": "1000", "swap-offer-tip": "10" }, "Offered amount plus miner tip exceeds the available asset balance."],
      [{ "swap-offer-asset": "coin|BVTC|0", "swap-offer-amount": "990", "swap-offer-tip": "9.9" }, "The offered amount, tip, and 1.00000000 BVTC fee exceed the available balance."],
    ];
    for (const [fields, expected] of cases) {
      assert.equal(await checkWith("validateSwapOfferForm", VALID, fields), expected, JSON.stringify(fields));
    }
    await page.evaluate(() => (activeWalletBalances = activeWalletBalances.filter((row) => row.asset !== "BVTC")));
    assert.equal(await checkWith("validateSwapOfferForm", VALID), "Creating this offer requires 1.00000000 BVTC for your fee.");
    await page.evaluate(() => (activeWalletBalances[0] = { asset: "GOLD", balance: 2 ** 60 }));
    assert.equal(await checkWith("validateSwapOfferForm", VALID), "The available balance is too large to be used exactly.");
  });

  test("a save sends the typed terms, shows the saved path and clears the form", async () => {
    await openForm("Swap", "[data-swap-request-asset]");
    const ready = await checkWith("validateSwapOfferForm", VALID, { "swap-request-asset": "nft|PIC|12", "swap-expiration": "48" });
    assert.equal(ready, "");
    await saveScreenshot(page, "swap-offer-form-1180.png");
    await page.click("[data-swap-offer-save]");
    // The prompt says what the key signs, as it is sent.
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    assert.deepEqual(await page.$$eval("[data-backup-key-details] dt", (terms) => terms.map((term) => [term.textContent, term.nextElementSibling.textContent])), [
      ["Kind", "Swap offer"],
      ["Amount", "150 GOLD"],
      ["In return", "1 PIC #12"],
      ["Counterparty", "bob.bvtc"],
      ["Miner tips", "1.5 GOLD and 0 PIC #12"],
      ["Fee", "1 BVTC"],
    ]);
    await answerKeyPrompt();
    await page.waitForFunction(() => !swapSavedPathPanel.classList.contains("hidden"));
    assert.deepEqual(callsOf(calls, "save_swap_offer").map((call) => call.args), [
      {
        ticker1: "GOLD",
        nftSeries1: 0,
        value1: atomic(150),
        ticker2: "PIC",
        nftSeries2: 12,
        value2: atomic(1),
        sender2: "bob.bvtc",
        tip1: "150000000",
        tip2: "0",
        expirationHours: 48,
        walletKey: "lender key",
        broadcastNode: "127.0.0.1:39301",
      },
    ]);
    assert.deepEqual(
      await page.evaluate(() => [swapOfferMessage.textContent, swapSavedPathInput.value, swapExpirationInput.value, swapOfferAmountInput.value]),
      ["Swap offer signed and saved as swap-1.json. Send this file to the counterparty.", "/home/ann/gui-wallets/swap-1.json", "72", ""],
    );
    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "swap-offer-form-390.png");
    assert.deepEqual(problems, []);
  });

  test("each offer's saved-path panel shows with its own form only, while it holds a path", async () => {
    await page.evaluate(() => {
      setActiveView("send");
      showSavedOfferPath(swapSavedPathPanel, swapSavedPathInput, "/home/ann/gui-wallets/swap-1.json");
      showSavedOfferPath(loanSavedPathPanel, loanSavedPathInput, "/home/ann/gui-wallets/loan-1.json");
    });
    const shown = (type) =>
      page.evaluate((t) => {
        showTransactionForm(t);
        return { swap: !swapSavedPathPanel.classList.contains("hidden"), loan: !loanSavedPathPanel.classList.contains("hidden") };
      }, type);
    const cases = [
      ["Transfer", { swap: false, loan: false }],
      ["Swap", { swap: true, loan: false }],
      ["Create Loan", { swap: false, loan: true }],
      ["Burn", { swap: false, loan: false }],
      ["Swap", { swap: true, loan: false }],
    ];
    for (const [type, expected] of cases) assert.deepEqual(await shown(type), expected, type);
    await page.evaluate(() => setActiveView("dashboard"));
    await page.evaluate(() => setActiveView("send"));
    assert.deepEqual(await shown("Swap"), { swap: false, loan: false }, "leaving the view empties both");
  });
});

describe("loan offer form", () => {
  const VALID = {
    "loan-asset": "GOLD",
    "loan-amount": "100",
    "loan-borrower": "bob.bvtc",
    "loan-collateral": "nft|PIC_12",
    "loan-collateral-amount": "1",
    "loan-payment-period": "m",
    "loan-payment-number": "4",
    "loan-payment-amount": "25",
    "loan-grace-period": "1",
    "loan-max-late-value": "0",
  };

  test("NFTs are never lent and collateral is named as the loan record names it", async () => {
    await openForm("Create Loan", "[data-loan-collateral]");
    assert.deepEqual(await optionTexts("[data-loan-asset]"), [
      ["BVTC", "BVTC (1000)"],
      ["GOLD", "GOLD (200)"],
    ]);
    assert.deepEqual(await optionTexts("[data-loan-collateral]"), [
      ["token|<b>X</b>", "<b>X</b> (Token)"],
      ["nft|ART", "ART (NFT)"],
      ["coin|BVTC", "BVTC (Base Coin)"],
      ["token|GOLD", "GOLD (Token)"],
      ["nft|LAND", "LAND (Fractional NFT / RWA)"],
      ["nft|PIC_12", "PIC #12 (NFT)"],
    ]);
    await page.selectOption("[data-loan-collateral]", "nft|PIC_12");
    assert.deepEqual(await page.evaluate(() => [selectedLoanCollateral().series, loanCollateralAmountInput.value, loanCollateralAmountInput.disabled]), [12, "1", true]);
  });

  test("the schedule checks: principal, counts, overdue value, start and balances", async () => {
    await openForm("Create Loan", "[data-loan-collateral]");
    const cases = [
      [{}, ""],
      [{ "loan-payment-amount": "24.99999999" }, "Scheduled payments must repay at least the loan principal."],
      [{ "loan-payment-amount": "101" }, "A single payment cannot exceed the loan amount."],
      [{ "loan-grace-period": "4" }, ""],
      [{ "loan-grace-period": "5" }, "Missed payments allowed must be between 0 and the payment count."],
      [{ "loan-grace-period": "1e0" }, "Missed payments allowed must be between 0 and the payment count."],
      [{ "loan-payment-number": "0" }, "Number of payments must be between 1 and 255."],
      [{ "loan-payment-number": "2.5" }, "Number of payments must be between 1 and 255."],
      [{ "loan-payment-number": "256" }, "Number of payments must be between 1 and 255."],
      [{ "loan-max-late-value": "" }, "Enter a valid maximum overdue value."],
      [{ "loan-max-late-value": "100.00000001" }, "Maximum overdue value cannot exceed the loan amount."],
      [{ "loan-start": "" }, "Enter a valid loan start date and time."],
      [{ "loan-borrower": walletSummary("ann").short_address_hex }, "Borrower cannot be the active lender wallet."],
      [{ "loan-amount": "201", "loan-payment-amount": "201", "loan-payment-number": "1", "loan-grace-period": "0" }, "Loan amount exceeds the available asset balance."],
      [{ "loan-asset": "BVTC", "loan-amount": "1000", "loan-payment-amount": "250" }, "The loan amount and 3.00000000 BVTC fee exceed the available balance."],
    ];
    for (const [fields, expected] of cases) {
      await page.evaluate(() => clearLoanOfferForm());
      assert.equal(await checkWith("validateLoanOfferForm", VALID, fields), expected, JSON.stringify(fields));
    }
    await page.evaluate(() => clearLoanOfferForm());
    await checkWith("validateLoanOfferForm", VALID);
    assert.equal(await page.textContent("[data-loan-total-repayment]"), "100.00000000 GOLD");
  });

  test("the default start is a day ahead to the minute, and a save sends the typed terms", async () => {
    const before = Math.floor(Date.now() / 60000) * 60 + 86400;
    await openForm("Create Loan", "[data-loan-collateral]");
    await page.evaluate(() => clearLoanOfferForm());
    const start = await page.evaluate(() => loanStartTimestamp());
    const after = Math.floor(Date.now() / 60000) * 60 + 86400;
    assert.ok(start >= before && start <= after && start % 60 === 0, `${start}`);
    await checkWith("validateLoanOfferForm", VALID);
    await saveScreenshot(page, "loan-offer-form-1180.png");
    await page.click("[data-loan-offer-save]");
    await answerKeyPrompt();
    await page.waitForFunction(() => !loanSavedPathPanel.classList.contains("hidden"));
    assert.deepEqual(callsOf(calls, "save_loan_offer").map((call) => call.args), [
      {
        loanCoin: "GOLD",
        loanAmount: atomic(100),
        borrower: "bob.bvtc",
        collateral: "PIC_12",
        collateralAmount: atomic(1),
        paymentPeriod: "m",
        paymentNumber: 4,
        paymentAmount: atomic(25),
        gracePeriod: 1,
        maxLateValue: "0",
        startTimestamp: start,
        walletKey: "lender key",
        broadcastNode: "127.0.0.1:39301",
      },
    ]);
    assert.equal(
      await page.textContent("[data-loan-offer-message]"),
      "Loan offer signed and saved as a local transaction file. Send this file to the borrower for review and signature.",
    );
    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "loan-offer-form-390.png");
    assert.deepEqual(problems, []);
  });
});
