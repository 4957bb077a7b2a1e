// The loans page over a scripted history store and node: cards, filters, the selected loan's
// detail, the actions into the loan forms, failures, and a rebuild outrun by a wallet switch.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import path from "node:path";
import { artefactDir, saveScreenshot } from "./harness.mjs";
import { activate, useWalletPage, walletSummary } from "./wallet-page.mjs";

const ann = walletSummary("ann");
// The wallet's address as a payment record stores it, raw.
const ANN_RAW = `${ann.short_address.split(".")[0]}2e02`;
// Stored raw (the 20 bytes, "2e" for '.', the network byte); shown as its short address.
const OTHER = "89abcdef0123456789abcdef0123456789abcdef2e02";
const OTHER_SHORT = "89abcdef0123456789abcdef0123456789abcdef.bvtc";
const HOSTILE = '<img src=x onerror="globalThis.pwned=1">';
const DAY = 86400;
const COIN = 100000000;
const id = (letter) => letter.repeat(64);

function loanRecords(now) {
  const loan = (fields) => ({
    unsigned_loan_contract: {
      txtype: 7,
      loan_coin: "GOLD",
      loan_amount: 12 * COIN,
      lender: OTHER,
      collateral: "ART",
      collateral_amount: 2 * COIN,
      borrower: ann.short_address_hex,
      payment_period: "d",
      payment_number: 12,
      payment_amount: COIN,
      grace_period: 1,
      max_late_value: 0,
      ...fields,
    },
  });
  const payment = (contract, amount, time) => ({
    unsigned_contract_payment: { txtype: 8, time, payback_amount: amount, contract_hash: id(contract), address: ANN_RAW },
  });
  return {
    // Lent the newest; its asset and collateral come from the counterparty's record.
    [id("b")]: loan({ time: now - DAY, lender: ann.short_address, borrower: OTHER, loan_coin: HOSTILE, collateral: HOSTILE, payment_period: "m" }),
    // Borrowed, 2.5 of the 3 payments due by now paid.
    [id("a")]: loan({ time: now - 3.5 * DAY }),
    [id("1")]: payment("a", 2.5 * COIN, now - 2 * DAY),
    // Borrowed and repaid: its collateral may be reclaimed.
    [id("c")]: loan({ time: now - 10 * DAY, payment_number: 1, payment_amount: 12 * COIN }),
    [id("2")]: payment("c", 12 * COIN, now - 9 * DAY),
    // Borrowed, its collateral claimed on the chain.
    [id("d")]: loan({ time: now - 20 * DAY }),
  };
}

// What the scripted store and node answer; tests change it before the page loads.
const store = { records: {}, failure: null, held: null, claimed: new Set([id("d")]) };

function storeIndex() {
  const txids = Object.keys(store.records);
  const index = { next_id: txids.length + 1, ordered_txids: txids, txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  txids.forEach((txid, i) => {
    const kind = String(Object.values(store.records[txid])[0].txtype);
    index.txid_to_file[txid] = `${String(i + 1).padStart(8, "0")}.json`;
    (index.type_to_txids[kind] ??= []).push(txid);
  });
  return index;
}

function recordText(fileName) {
  const txid = Object.keys(store.records)[Number.parseInt(fileName, 10) - 1];
  return JSON.stringify({ txid, type: "loan", txtype: 7, block: 100, transaction: store.records[txid] });
}

let page;
let problems;
let opened;

useWalletPage(
  {
    answers: {
      read_local_transaction_index: () => (store.failure ? { error: store.failure } : JSON.stringify(storeIndex())),
      read_local_transaction_record: ({ fileName }) => recordText(fileName),
      read_local_transaction_records: ({ fileNames }) => fileNames.map((fileName) => ({ text: recordText(fileName) })),
      collateral_status: async ({ contractHash }) => {
        await store.held;
        return { claimed: store.claimed.has(contractHash) };
      },
    },
  },
  async (fresh) => {
    opened = fresh;
    ({ page, problems } = fresh);
    Object.assign(store, { records: loanRecords(Math.floor(Date.now() / 1000)), failure: null, held: null });
    await activate(page, ann);
  },
);

async function openLoans(stateText) {
  await page.click("[data-view=loans]");
  await page.waitForFunction((text) => loansState.textContent === text, stateText);
}

const cards = () =>
  page.$$eval("[data-loans-list] .loan-card", (list) =>
    list.map((card) => [card.dataset.loanContract[0], card.classList.contains("active"), ...[...card.children].map((child) => child.textContent)]),
  );
const detail = () =>
  page.$$eval("[data-loan-detail-grid] > div", (rows) => Object.fromEntries(rows.map((row) => [row.children[0].textContent, row.children[1].textContent])));
const buttons = () =>
  page.evaluate(() => [loanCopyContractButton, loanMakePaymentButton, loanClaimCollateralButton].map((button) => !button.disabled));

describe("loans page", () => {
  test("cards newest first with roles, statuses and the next due date; the first is shown in detail", async () => {
    await openLoans("4 loans shown");
    const shown = await cards();
    assert.deepEqual(
      shown.map(([letter, active, , counterparty, metrics]) => [letter, active, counterparty, metrics]),
      [
        ["b", true, "Borrower 89ab...cdef.bvtc", `Principal12.00000000 ${HOSTILE}Remaining12.00000000 ${HOSTILE}Payments0 / 12`],
        ["a", false, "Lender 89ab...cdef.bvtc", "Principal12.00000000 GOLDRemaining9.50000000 GOLDPayments1 / 12"],
        ["c", false, "Lender 89ab...cdef.bvtc", "Principal12.00000000 GOLDRemaining0.00000000 GOLDPayments1 / 1"],
        ["d", false, "Lender 89ab...cdef.bvtc", "Principal12.00000000 GOLDRemaining12.00000000 GOLDPayments0 / 12"],
      ],
    );
    assert.deepEqual(
      shown.map(([, , head]) => head),
      ["Loan bbbbbb...bbbbbbLendingActive", "Loan aaaaaa...aaaaaaBorrowingDelinquent", "Loan cccccc...ccccccBorrowingActive", "Loan dddddd...ddddddBorrowingCompleted"],
    );
    assert.deepEqual(
      await page.$$eval(".loan-card .loan-status", (badges) => badges.map((badge) => badge.className)),
      ["loan-status active", "loan-status due", "loan-status active", "loan-status claimable"],
    );
    assert.match(shown[1][5], /^Next payment due by: .*\d{2}/);
    assert.deepEqual([shown[2][5], shown[3][5]], ["Next payment due by: No remaining payments", "Next payment due by: No remaining payments"]);

    assert.deepEqual(await detail(), {
      "Contract Hash": id("b"),
      Role: "Lending",
      Status: "Active",
      Principal: `12.00000000 ${HOSTILE}`,
      "Payment Amount": `1.00000000 ${HOSTILE}`,
      Collateral: `2.00000000 ${HOSTILE}`,
      "Payment Schedule": "12 monthly",
      "Confirmed Paid": `0.00000000 ${HOSTILE}`,
      "Pending Total": `0.00000000 ${HOSTILE}`,
      Remaining: `12.00000000 ${HOSTILE}`,
      Lender: ann.short_address,
      Borrower: OTHER_SHORT,
    });
    assert.equal(await page.textContent("[data-loan-payment-history]"), "No confirmed payments recorded for this loan.");
    assert.deepEqual(await buttons(), [true, false, true], "a lender makes no payment");
    assert.equal(await page.locator("#loans-view img").count(), 0);
    assert.equal(await page.evaluate(() => globalThis.pwned), undefined);

    await page.click('[data-loan-contract="' + id("a") + '"]');
    assert.deepEqual(
      await page.$$eval("[data-loan-payment-history] tr", (rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent))).then((rows) =>
        rows.map((row) => row.slice(1)),
      ),
      [
        ["Amount", "Payer", "Tx Hash"],
        ["2.50000000 GOLD", "616e...2323.bvtc", "11111111...11111111"],
      ],
    );
    assert.deepEqual(await buttons(), [true, true, true]);
    await page.click('[data-loan-contract="' + id("d") + '"]');
    assert.deepEqual(await buttons(), [true, false, false], "nothing to pay or claim once claimed");
    assert.deepEqual(problems, []);
  });

  test("status pills, role and search filter the cards; a hidden selection keeps its detail", async () => {
    await openLoans("4 loans shown");
    const steps = [
      [() => page.click("[data-loans-status-filter=delinquent]"), "1 loan shown", ["a"], "a"],
      [() => page.click("[data-loans-status-filter=inactive]"), "1 loan shown", ["d"], "d"],
      [() => page.click("[data-loans-status-filter=all]"), "4 loans shown", ["b", "a", "c", "d"], "b"],
      [() => page.selectOption("[data-loans-role-filter]", "borrower"), "3 loans shown", ["a", "c", "d"], "b"],
      [() => page.fill("[data-loans-search]", " CCCC "), "1 loan shown", ["c"], "b"],
      // an address is found by either form, whichever the record holds
      [() => page.fill("[data-loans-search]", "CDEF2E02"), "3 loans shown", ["a", "c", "d"], "b"],
      [() => page.fill("[data-loans-search]", "cdef.bvtc"), "3 loans shown", ["a", "c", "d"], "b"],
      [() => page.fill("[data-loans-search]", "nothing like it"), "No loans match the current filters.", [], "b"],
    ];
    for (const [act, state, letters, selected] of steps) {
      await act();
      assert.equal(await page.textContent("[data-loans-state]"), state);
      assert.deepEqual((await cards()).map(([letter]) => letter), letters, state);
      assert.equal((await detail())["Contract Hash"], id(selected), state);
    }
    assert.equal(await page.$eval("[data-loans-status-filter].active", (pill) => pill.textContent), "All");
  });

  test("Make Payment and Claim Collateral open their forms with the loan chosen; the hash is copied", async () => {
    await page.evaluate(() => (registrationRegistered = true));
    const cases = [
      ["a", "[data-loan-make-payment]", "Loan Payment", "loan-payment-contract", "loan-payment-value", "1.00000000"],
      ["c", "[data-loan-claim-collateral]", "Collateral Claim", "collateral-claim-contract", "collateral-claim-reason", "Loan is fully repaid, so the borrower can reclaim collateral."],
    ];
    for (const [letter, button, form, select, field, value] of cases) {
      await openLoans("4 loans shown");
      await page.click(`[data-loan-contract="${id(letter)}"]`);
      await page.click(button);
      await page.waitForFunction(({ select, hash }) => document.querySelector(`[data-${select}]`).value === hash, { select, hash: id(letter) });
      const shown = await page.evaluate(
        ({ field }) => {
          const element = document.querySelector(`[data-${field}]`);
          return [currentView, currentTransactionType, element.value ?? element.textContent];
        },
        { field },
      );
      assert.deepEqual(shown, ["send", form, value], form);
    }
    // The loan chosen last is still selected when the view opens again.
    await openLoans("4 loans shown");
    await opened.browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: opened.bridge.origin });
    await page.click("[data-loan-copy-contract]");
    await page.waitForFunction(() => loanCopyContractButton.textContent === "Copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), id("c"));
    await page.waitForFunction(() => loanCopyContractButton.textContent === "Copy Contract Hash");
    await page.click("[data-loans-create]");
    assert.deepEqual(
      await page.evaluate(() => [currentView, currentTransactionType, document.querySelector("[data-transaction-type].active").dataset.transactionType]),
      ["send", "", "Create Loan"],
    );
    assert.deepEqual(problems, []);
  });

  test("a store that cannot be read, or holds no loans, says so", async () => {
    const cases = [
      [{ failure: "History store is unreadable." }, "Local loan cache lookup failed: History store is unreadable."],
      [{ failure: null, records: {} }, "No locally synced loan contracts found for this wallet."],
    ];
    for (const [change, text] of cases) {
      Object.assign(store, change);
      await page.click("[data-view=loans]");
      await page.click("[data-loans-refresh]");
      await page.waitForFunction((expected) => loansState.textContent === expected, text);
      assert.equal(await page.$$eval(".loan-card", (found) => found.length), 0);
      assert.deepEqual(await buttons(), [false, false, false]);
      assert.equal(await page.textContent("[data-loan-payment-history]"), "No loan selected.");
    }
  });

  test("a rebuild that ends after a wallet switch shows nothing of the old wallet", async () => {
    let release;
    store.held = new Promise((resolve) => (release = resolve));
    // Counts the rebuilds that have ended, so that the test knows when the old one is over.
    await page.evaluate(() => {
      const build = loadLocalLoanContracts;
      globalThis.loadLocalLoanContracts = (token) => build(token).finally(() => (globalThis.loanBuildsEnded = (globalThis.loanBuildsEnded ?? 0) + 1));
    });
    await page.click("[data-view=loans]");
    await page.waitForFunction(() => loansState.textContent === "Loading loans...");
    await activate(page, walletSummary("bob"));
    release();
    // The old wallet's rebuild ends, and so does the new wallet's that the open view starts.
    await page.waitForFunction(() => globalThis.loanBuildsEnded === 2);
    assert.equal(await page.$$eval(".loan-card", (found) => found.length), 0);
    assert.equal(await page.textContent("[data-loans-state]"), "No locally synced loan contracts found for this wallet.");
    assert.equal((await detail())["Selected Loan"], "Select a loan to view details.");
  });

  test("the loans page and a loan's detail at both sizes", async () => {
    await openLoans("4 loans shown");
    await saveScreenshot(page, "loans-1180x760.png");
    await page.click(`[data-loan-contract="${id("a")}"]`);
    await page.locator(".loan-detail-panel").screenshot({ path: path.join(artefactDir, "loan-detail-1180x760.png") });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => window.scrollTo(0, 0));
    await saveScreenshot(page, "loans-390x844.png");
    await page.locator("[data-loan-payment-history]").scrollIntoViewIfNeeded();
    await saveScreenshot(page, "loan-detail-390x844.png");
  });
});
