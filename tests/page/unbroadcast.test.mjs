// Saved transactions with scripted command answers: the list, the review with the viewer's role,
// the checks before countersigning, sign, broadcast, delete and import, and late answers.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot, scriptCommands } from "./harness.mjs";
import { activate, callsOf, heldAnswer, reachedScript, useWalletPage, walletSummary } from "./wallet-page.mjs";

const VIEWER = walletSummary("viewer");
const OTHER = "00112233445566778899aabbccddeeff00112233.bvtc";
const THIRD = "ffeeddccbbaa99887766554433221100ffeeddcc.bvtc";
const HASH = "0123456789abcdef".repeat(4);
const SIGNATURE = "39".padEnd(1332, "ab");
const MARKUP = '<img src=x onerror="globalThis.pwned=1">';

function fileRow(overrides = {}) {
  return {
    file_name: `${HASH}.json`,
    transaction_type: 2,
    type_name: "Transfer",
    txid: HASH,
    summary: "Transfer 1 BVTC",
    status: "ready",
    status_message: "Ready to broadcast.",
    can_sign: false,
    can_broadcast: true,
    ...overrides,
  };
}

function swapReview(sender1, sender2, overrides = {}) {
  return fileRow({
    transaction_type: 6,
    type_name: "Swap",
    status: "needs_active_signature",
    status_message: "Review the swap terms, then sign and broadcast as sender2.",
    can_sign: true,
    can_broadcast: false,
    transaction: {
      txtype: 6,
      sender1,
      sender2,
      ticker1: "GOLD",
      nft_series1: 0,
      value1: 250000000,
      tip1: 2500000,
      txfee1: 100000000,
      ticker2: "BVTC",
      nft_series2: 0,
      value2: 100000000,
      tip2: 1000000,
      txfee2: 100000000,
      offer_expiration: 0,
      signature1: SIGNATURE,
      signature2: "",
      hash: HASH,
      ...overrides,
    },
  });
}

function loanReview(lender, borrower, overrides = {}) {
  return fileRow({
    transaction_type: 7,
    type_name: "Loan",
    status: "needs_active_signature",
    can_sign: true,
    can_broadcast: false,
    transaction: {
      txtype: 7,
      lender,
      borrower,
      loan_coin: "BVTC",
      loan_amount: 1000000000,
      collateral: "GOLD",
      collateral_amount: 300000000,
      timestamp: 1765800000,
      payment_period: "w",
      payment_number: 4,
      payment_amount: 260000000,
      grace_period: 1,
      max_late_value: 50000000,
      txfee: 300000000,
      signature1: SIGNATURE,
      signature2: "",
      hash: HASH,
      ...overrides,
    },
  });
}

let page;
let calls;
let listed;
let loaded;
let balances;

useWalletPage(
  {
    answers: {
      check_wallet_registration: { registered: true },
      get_active_wallet_balances: () => balances,
      nft_list: [{ nft_name: "ART", series: 0, ownership_type: 0, remaining_supply: "0" }],
      list_unbroadcast_transactions: () => listed,
      load_unbroadcast_transaction: () => loaded,
    },
  },
  async (opened) => {
    ({ page, calls } = opened);
    listed = [];
    loaded = fileRow({ transaction: {} });
    balances = [
      { asset: "BVTC", nft_series: 0, balance: "1000000000" },
      { asset: "GOLD", nft_series: 0, balance: "200000000" },
    ];
    await activate(page, VIEWER);
    await page.evaluate(() => setActiveView("send"));
    await settled();
  },
);

const settled = () => page.waitForFunction(() => !unbroadcastRefreshInFlight && !unbroadcastReviewInFlight);

async function showList(items) {
  listed = items;
  await page.evaluate(() => showUnbroadcastList());
  await settled();
}

async function review(answer) {
  loaded = answer;
  await page.evaluate((name) => loadUnbroadcastTransaction(name), answer.file_name);
  await settled();
  return page.evaluate(() =>
    [...unbroadcastReviewGrid.children].map((cell) => [cell.children[0].textContent, cell.children[1].textContent]),
  );
}

const rowsOf = (grid, labels) => labels.map((label) => grid.find(([name]) => name === label)?.[1]);

describe("list", () => {
  test("rows show outside text literally, in the order received; an empty folder says so", async () => {
    const imagesBefore = await page.evaluate(() => document.images.length);
    await showList([
      fileRow({ type_name: MARKUP, summary: MARKUP, status_message: "" }),
      fileRow({ file_name: `it's "quoted".json`, txid: "", type_name: "", summary: "", status: "needs_other_signature", status_message: "" }),
      fileRow({ file_name: "b.json", status: "", status_message: "" }),
    ]);
    const rows = await page.evaluate(() =>
      [...transactionList.children].map((row) => [row.tagName, row.dataset.unbroadcastFile, ...[...row.children].map((part) => part.textContent)]),
    );
    const cut = "0123456789ab...456789abcdef";
    assert.deepEqual(rows, [
      ["BUTTON", `${HASH}.json`, MARKUP, MARKUP, "Ready", cut],
      ["BUTTON", `it's "quoted".json`, "Transaction", `it's "quoted".json`, "Needs Other Signature", `it's "quoted".json`],
      ["BUTTON", "b.json", "Transfer", "Transfer 1 BVTC", "Unknown", cut],
    ]);
    assert.equal(await page.evaluate(() => document.images.length), imagesBefore);
    assert.equal(await page.evaluate(() => globalThis.pwned), undefined);

    await showList([]);
    const empty = await page.evaluate(() => [transactionList.children.length, unbroadcastListMessage.textContent, unbroadcastListMessage.className]);
    assert.deepEqual(empty, [0, "No unbroadcast transactions found.", "startup-message"]);
  });

  test("a refresh asked for while one runs runs once more afterwards; a failure empties the list", async () => {
    await showList([fileRow()]);
    // A refresh that finds the rows as shown leaves them in place (a row replaced between a
    // click's press and release loses the click); a changed row is drawn anew.
    await page.evaluate(() => (globalThis.shownRow = transactionList.children[0]));
    await showList([fileRow()]);
    assert.equal(await page.evaluate(() => transactionList.children[0] === globalThis.shownRow), true, "the same row element");
    await showList([fileRow({ status_message: "changed" })]);
    assert.deepEqual(await page.evaluate(() => [transactionList.children[0] === globalThis.shownRow, transactionList.children[0].children[2].textContent]), [false, "changed"]);
    await showList([fileRow()]);
    const held = heldAnswer([fileRow()]);
    let answered = 0;
    await scriptCommands(page, {
      list_unbroadcast_transactions: () => {
        answered += 1;
        if (answered === 1) return held.answer();
        return [];
      },
    });
    await page.evaluate(() => {
      globalThis.first = refreshUnbroadcastTransactions();
    });
    await page.waitForFunction(() => unbroadcastRefreshInFlight);
    // The page's refresh starts before its request reaches the scripted answer.
    assert.ok(await reachedScript(held), "the first refresh reached the scripted answer");
    await page.evaluate(() => {
      globalThis.second = refreshUnbroadcastTransactions();
      globalThis.third = refreshUnbroadcastTransactions();
    });
    held.release();
    await page.evaluate(() => globalThis.third);
    assert.equal(answered, 2, "two asks while one ran give one more run");
    assert.equal(await page.evaluate(() => unbroadcastListMessage.textContent), "No unbroadcast transactions found.");

    await showList([fileRow()]);
    await scriptCommands(page, { list_unbroadcast_transactions: { error: "Unable to read unbroadcast transaction directory: denied" } });
    await page.evaluate(() => refreshUnbroadcastTransactions());
    const failed = await page.evaluate(() => [transactionList.children.length, unbroadcastListMessage.textContent, unbroadcastListMessage.className]);
    assert.deepEqual(failed, [0, "Unable to read unbroadcast transaction directory: denied", "startup-message error"]);
  });

  test("a wallet switch from any view forgets the review and its marked row", async () => {
    for (const view of ["send", "dashboard", "history", "settings"]) {
      await activate(page, VIEWER);
      await page.evaluate(() => setActiveView("send"));
      await showList([fileRow()]);
      await review(fileRow({ transaction: {} }));
      await page.evaluate((v) => setActiveView(v), view);
      await activate(page, walletSummary(`next-${view}`));
      await page.evaluate(() => setActiveView("send"));
      await settled();
      const seen = await page.evaluate(() => ({
        review: activeUnbroadcastTransaction,
        reviewShown: !reviewPanel.classList.contains("hidden"),
        marked: transactionList.querySelectorAll(".local-transaction.active").length,
        rows: transactionList.querySelectorAll(".local-transaction").length,
      }));
      assert.deepEqual(seen, { review: null, reviewShown: false, marked: 0, rows: 1 }, view);
    }
  });

  test("answers that arrive after a wallet switch are dropped", async () => {
    const releases = [];
    await scriptCommands(page, {
      list_unbroadcast_transactions: () => new Promise((resolve) => releases.push(() => resolve([fileRow({ summary: "old wallet" })]))),
      load_unbroadcast_transaction: () => new Promise((resolve) => releases.push(() => resolve(fileRow({ transaction: {} })))),
    });
    await page.evaluate(() => {
      refreshUnbroadcastTransactions();
      loadUnbroadcastTransaction("x.json");
    });
    await page.waitForFunction(() => unbroadcastRefreshInFlight && unbroadcastReviewInFlight);
    await scriptCommands(page, { list_unbroadcast_transactions: [] });
    await activate(page, walletSummary("next"));
    for (const release of releases) release();
    await settled();
    const seen = await page.evaluate(() => ({
      review: activeUnbroadcastTransaction,
      reviewShown: !reviewPanel.classList.contains("hidden"),
      summaries: [...transactionList.querySelectorAll("strong")].map((s) => s.textContent),
    }));
    assert.deepEqual(seen, { review: null, reviewShown: false, summaries: [] });
  });
});

describe("review", () => {
  test("a plain kind: one row per plain field, signatures cut, the JSON preview as text", async () => {
    const transaction = {
      txtype: 2,
      sender: VIEWER.short_address,
      receiver: OTHER,
      coin: "BVTC",
      value: 0,
      [MARKUP]: MARKUP,
      nested: { a: 1 },
      signature: SIGNATURE,
      extra_signature: "",
      hash: HASH,
    };
    const grid = await review(fileRow({ txid: "", summary: "", transaction }));
    assert.deepEqual(grid, [
      ["Type", "Transfer"],
      ["Status", "Ready"],
      ["File", `${HASH}.json`],
      ["Transaction Hash", HASH],
      ["Summary", "--"],
      ["sender", VIEWER.short_address],
      ["receiver", OTHER],
      ["coin", "BVTC"],
      ["value", "0"],
      [MARKUP, MARKUP],
      ["signature", `${SIGNATURE.slice(0, 18)}...${SIGNATURE.slice(-18)}`],
      ["extra_signature", "Missing"],
    ]);
    const panel = await page.evaluate(() => ({
      title: transactionTitle.textContent,
      copy: transactionCopy.textContent,
      json: unbroadcastJson.textContent,
      jsonChildren: unbroadcastJson.children.length,
      wide: [...unbroadcastReviewGrid.children].map((cell) => cell.classList.contains("wide")),
      sign: [unbroadcastSignButton.classList.contains("hidden"), unbroadcastSignButton.textContent],
      broadcast: unbroadcastBroadcastButton.disabled,
      line: unbroadcastReviewMessage.textContent,
      listShown: !transactionList.classList.contains("hidden"),
      activeRow: [...transactionList.querySelectorAll(".local-transaction.active")].length,
    }));
    assert.deepEqual(panel, {
      title: "Transfer Review",
      copy: "Ready to broadcast.",
      json: JSON.stringify(transaction, null, 2),
      jsonChildren: 0,
      wide: [false, false, true, true, true, true, true, false, false, true, true, false],
      sign: [true, "Sign Transaction"],
      broadcast: false,
      line: "Ready to broadcast.",
      listShown: false,
      activeRow: 0,
    });
    assert.equal(await page.evaluate(() => globalThis.pwned), undefined);
  });

  test("swap and loan reviews speak from the viewer's side, in either address form", async () => {
    const hexViewer = VIEWER.short_address_hex.toUpperCase();
    const creator = await review(swapReview(VIEWER.short_address.toUpperCase(), OTHER, { offer_expiration: 1765800000 }));
    assert.deepEqual(rowsOf(creator, ["Your Role", "You Offer", "You Request", "Your Miner Tip", "Your Fee", "Counterparty", "Sender 1 Signature", "Sender 2 Signature"]), [
      "Offer Creator (Sender 1)",
      "2.50000000 GOLD",
      "1.00000000 BVTC",
      "0.02500000 GOLD",
      "1.00000000 BVTC",
      OTHER,
      "Your signature is present",
      "Awaiting sender2 signature",
    ]);
    assert.notEqual(rowsOf(creator, ["Expires"])[0], "--");
    const counterparty = await review(swapReview(OTHER, hexViewer, { ticker2: "ART", nft_series2: 7 }));
    assert.deepEqual(rowsOf(counterparty, ["Your Role", "You Send", "You Receive", "Sender 1 Signature", "Sender 2 Signature", "Expires"]), [
      "Counterparty (Sender 2)",
      "1.00000000 ART #7",
      "2.50000000 GOLD",
      "Signature supplied",
      "Awaiting your signature",
      "--",
    ]);
    assert.equal(await page.textContent("[data-unbroadcast-sign]"), "Sign and Broadcast");
    const third = await review(swapReview(OTHER, THIRD, { value1: 2 ** 60 }));
    assert.deepEqual(rowsOf(third, ["Viewer Role", "Sender 1", "Sender 1 Offers", "Sender 2 Offers", "Your Role"]), [
      "Not a signer",
      OTHER,
      `${2 ** 60} GOLD`,
      "1.00000000 BVTC",
      undefined,
    ]);

    const lender = await review(loanReview(VIEWER.short_address, OTHER));
    assert.deepEqual(rowsOf(lender, ["Your Role", "Loan", "Collateral", "Start Date (UTC)", "Payment Period", "Number of Payments", "Total Scheduled Repayment", "Lender Fee", "Lender Signature", "Borrower Signature"]), [
      "Offer Creator (Lender)",
      "10.00000000 BVTC",
      "3.00000000 GOLD",
      "2025-12-15 12:00:00 UTC",
      "Weekly",
      "4",
      "10.40000000 BVTC",
      "3.00000000 BVTC",
      "Your signature is present",
      "Awaiting borrower signature",
    ]);
    const borrower = await review(loanReview(OTHER, hexViewer, { payment_period: "x", signature1: "" }));
    assert.deepEqual(rowsOf(borrower, ["Your Role", "Payment Period", "Lender Signature", "Borrower Signature"]), ["Borrower", "Unknown", "Missing", "Awaiting your signature"]);
    const outsider = await review(loanReview(OTHER, THIRD, { payment_period: "m", signature2: SIGNATURE }));
    assert.deepEqual(rowsOf(outsider, ["Your Role", "Payment Period", "Borrower Signature"]), ["Not a signer", "Monthly", "Signature supplied"]);
  });
});

describe("countersigning, broadcast, delete and import", () => {
  const reviewLine = () => page.evaluate(() => [unbroadcastReviewMessage.textContent, unbroadcastReviewMessage.className]);

  test("the checks before signing refuse before the key prompt", async () => {
    const rich = [
      { asset: "BVTC", nft_series: 0, balance: "1000000000" },
      { asset: "GOLD", nft_series: 0, balance: "200000000" },
      { asset: "ART", nft_series: 0, balance: "100000000" },
      { asset: "PIX", nft_series: 123, balance: "500000000" },
    ];
    const cases = [
      [swapReview(OTHER, THIRD), "Error: This swap requires sender2 wallet " + THIRD + "."],
      [swapReview(OTHER, VIEWER.short_address, { ticker2: "ART", tip2: 5 }), "Error: NFT swap tips must be zero."],
      [swapReview(OTHER, VIEWER.short_address, { tip2: 999999 }), "Error: The counterparty miner tip must be at least 1% of the swap amount."],
      [swapReview(OTHER, VIEWER.short_address, { ticker2: "GOLD", value2: 300000000, tip2: 3000000 }), "Error: This wallet does not have enough GOLD for the swap."],
      [swapReview(OTHER, VIEWER.short_address, { value2: 990000000, tip2: 9900000 }), "Error: This wallet cannot cover the requested amount, tip, and BVTC fee."],
      [swapReview(OTHER, VIEWER.short_address, { value2: 2 ** 53 + 2 }), "Error: The swap's value2 is too large to be used exactly."],
      [loanReview(OTHER, THIRD), "Error: This loan requires borrower wallet " + THIRD + "."],
      [loanReview(OTHER, VIEWER.short_address, { collateral: "PIX_123", collateral_amount: 600000000 }), "Error: This wallet requires 6.00000000 PIX #123 as collateral, but only 5.00000000 is available."],
      [loanReview(OTHER, VIEWER.short_address, { collateral: "PIX_123456", collateral_amount: 1 }), "Error: This wallet requires 0.00000001 PIX_123456 as collateral, but only 0.00000000 is available."],
      [loanReview(OTHER, VIEWER.short_address, { collateral_amount: 2 ** 60 }), "Error: The loan's collateral_amount is too large to be used exactly."],
    ];
    balances = rich;
    for (const [file, message] of cases) {
      await review(file);
      await page.evaluate(() => signActiveUnbroadcastTransaction());
      assert.deepEqual(await reviewLine(), [message, "startup-message error"], message);
      assert.equal(await page.isHidden("[data-backup-key-modal]"), true, "no key prompt");
    }
    balances = [{ asset: "BVTC", nft_series: 0, balance: "50000000" }, { asset: "GOLD", nft_series: 0, balance: "900000000" }];
    await review(swapReview(OTHER, VIEWER.short_address, { ticker2: "GOLD", value2: 300000000, tip2: 3000000 }));
    await page.evaluate(() => signActiveUnbroadcastTransaction());
    assert.deepEqual(await reviewLine(), ["Error: This wallet does not have enough BVTC for the swap fee.", "startup-message error"]);
    assert.deepEqual(callsOf(calls, "sign_unbroadcast_transaction"), []);
  });

  test("an offer signed by the borrower is broadcast at once and the list no longer shows it", async () => {
    const offer = loanReview(OTHER, VIEWER.short_address, { collateral_amount: 100000000 });
    const signed = { ...offer, status: "ready", status_message: "Ready to broadcast.", can_sign: false, can_broadcast: true };
    const seen = await scriptCommands(page, {
      sign_unbroadcast_transaction: signed,
      broadcast_unbroadcast_transaction: () => {
        listed = [];
        return { response: "accepted", txid: HASH };
      },
    });
    listed = [offer];
    await page.evaluate(() => (guiRuntimeSettings.require_key_before_signing = false));
    await review(offer);
    await page.click("[data-unbroadcast-sign]");
    await page.waitForFunction(() => unbroadcastListMessage.textContent !== "" && !unbroadcastListMessage.textContent.endsWith("..."));
    assert.equal(
      await page.evaluate(() => unbroadcastListMessage.textContent),
      `Loan (${offer.summary}) broadcast to 127.0.0.1:39301: accepted. Transaction id ${HASH}.`,
    );
    await settled();
    const after = await page.evaluate(() => ({
      title: transactionTitle.textContent,
      rows: transactionList.children.length,
      line: unbroadcastListMessage.className,
      review: activeUnbroadcastTransaction,
      reviewShown: !reviewPanel.classList.contains("hidden"),
    }));
    assert.deepEqual(after, { title: "Unbroadcast Transactions", rows: 0, line: "startup-message success", review: null, reviewShown: false });
    assert.deepEqual(callsOf(seen, "sign_unbroadcast_transaction")[0].args, { walletKey: null, broadcastNode: "127.0.0.1:39301", fileName: offer.file_name });
    assert.deepEqual(callsOf(seen, "broadcast_unbroadcast_transaction")[0].args, { broadcastNode: "127.0.0.1:39301", fileName: offer.file_name });
  });

  test("a failed broadcast keeps the review; delete goes back to the list", async () => {
    const seen = await scriptCommands(page, {
      broadcast_unbroadcast_transaction: { error: "error: duplicate transaction" },
      delete_unbroadcast_transaction: () => {
        listed = [];
        return null;
      },
    });
    listed = [fileRow()];
    await review(fileRow({ transaction: { txtype: 2 } }));
    await page.click("[data-unbroadcast-broadcast]");
    await page.waitForFunction(() => unbroadcastReviewMessage.classList.contains("error"));
    assert.deepEqual(await reviewLine(), ["error: duplicate transaction", "startup-message error"]);
    assert.equal(await page.isEnabled("[data-unbroadcast-broadcast]"), true);
    await page.click("[data-unbroadcast-delete]");
    await page.click("[data-unbroadcast-delete-confirm]");
    await page.waitForFunction(() => activeUnbroadcastTransaction === null);
    await settled();
    assert.deepEqual(callsOf(seen, "delete_unbroadcast_transaction")[0].args, { fileName: `${HASH}.json` });
    assert.equal(await page.evaluate(() => unbroadcastListMessage.textContent), "No unbroadcast transactions found.");
  });

  test("the countersign prompt shows the kind, what the person gives and receives, the counterparty and the fee", async () => {
    await scriptCommands(page, { sign_unbroadcast_transaction: { error: "not signed here" } });
    const cases = [
      [
        swapReview(OTHER, VIEWER.short_address),
        [["Kind", "Swap"], ["You give", "1.00000000 BVTC"], ["You receive", "2.50000000 GOLD"], ["Counterparty", OTHER], ["Miner tip", "0.01000000 BVTC"], ["Fee", "1.00000000 BVTC"]],
      ],
      [
        loanReview(OTHER, VIEWER.short_address, { collateral_amount: 100000000 }),
        [["Kind", "Loan"], ["You give", "1.00000000 GOLD as collateral"], ["You receive", "10.00000000 BVTC"], ["Counterparty", OTHER], ["Fee", "3.00000000 BVTC, paid by the lender"]],
      ],
    ];
    for (const [width, height] of [[1180, 760], [390, 844]]) {
      await page.setViewportSize({ width, height });
      for (const [file, rows] of cases) {
        await review(file);
        await page.click("[data-unbroadcast-sign]");
        await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
        const shown = await page.$$eval("[data-backup-key-details] dt", (terms) => terms.map((term) => [term.textContent, term.nextElementSibling.textContent]));
        assert.deepEqual(shown, rows, `${file.type_name} at ${width}x${height}`);
        // The summary and the key field are on screen together: no row is pushed out of view.
        const fits = await page.$$eval("[data-backup-key-details] dd, [data-backup-key-input]", (list) =>
          list.every((element) => {
            const box = element.getBoundingClientRect();
            return box.left >= 0 && box.right <= innerWidth + 0.5 && box.height > 0;
          }),
        );
        assert.ok(fits, `the prompt fits at ${width}x${height}`);
        await saveScreenshot(page, `countersign-prompt-${file.type_name.toLowerCase()}-${width}x${height}.png`);
        await page.click("[data-backup-key-cancel]");
        await page.waitForSelector("[data-backup-key-modal].hidden", { state: "attached" });
      }
    }
    await page.setViewportSize({ width: 1180, height: 760 });
    assert.deepEqual(callsOf(calls, "sign_unbroadcast_transaction"), []);
  });

  // The saved review's broadcast is a road like the forms': a late outcome belongs to the wallet
  // that asked, a node known not to answer is not asked, and a node that could not check the
  // signature leaves the file to be offered again.
  const notices = () =>
    page.$$eval("[data-broadcast-notices] [data-broadcast-notice]", (list) =>
      list.filter((notice) => notice.getClientRects().length > 0).map((notice) => notice.querySelector("p").textContent),
    );
  const NEXT = walletSummary("next");
  const leave = {
    "a wallet switch": () => activate(page, NEXT),
    "a lock": async () => {
      await page.click("[data-lock-wallet]");
      await page.waitForFunction(() => !walletLoaded);
    },
  };

  test("a saved broadcast answered after a wallet switch or a lock is told to its wallet when it is next open", async () => {
    const what = "Transfer (Transfer 1 BVTC)";
    const outcomes = [
      [{ response: "accepted", txid: HASH }, `${what} broadcast to 127.0.0.1:39301: accepted. Transaction id ${HASH}.`],
      [{ error: "error: duplicate transaction" }, `${what} was not broadcast to 127.0.0.1:39301: error: duplicate transaction`],
    ];
    for (const [how, away] of Object.entries(leave)) {
      for (const [answer, told] of outcomes) {
        const held = heldAnswer(answer);
        await scriptCommands(page, { broadcast_unbroadcast_transaction: held.answer, lock_wallet: null });
        listed = [fileRow()];
        await activate(page, VIEWER);
        await page.evaluate(() => setActiveView("send"));
        await review(fileRow({ transaction: { txtype: 2 } }));
        await page.click("[data-unbroadcast-broadcast]");
        await reachedScript(held);
        await away();
        held.release();
        await page.evaluate(() => invoke("read_gui_settings"));
        assert.deepEqual(await notices(), [], `nothing shows after ${how}`);
        await activate(page, VIEWER);
        assert.deepEqual(await notices(), [told], `after ${how}`);
        await page.click("[data-broadcast-notices] [data-broadcast-notice] button");
      }
    }
  });

  test("with the node not reached the saved broadcast and the countersign give up at once with the cause; a node that could not check keeps the file", async () => {
    const seen = await scriptCommands(page, {
      broadcast_unbroadcast_transaction: { error: "Transfer signature could not be checked on node 127.0.0.1:39301: error: node is resyncing!!!" },
    });
    // The press comes in the same turn as the failed call: another scripted answer would count as
    // the node answering again.
    const pressUnreached = (button) =>
      page.evaluate((hook) => {
        applySessionChange({ kind: "reach", node: activeBroadcastNode(), reached: false, cause: "Connection refused", startedAt: Date.now(), session: walletSessionId });
        document.querySelector(`[data-unbroadcast-${hook}]`).click();
      }, button);
    const gaveUp = /^Gave up at .+: the node 127\.0\.0\.1:39301 is not reached since .+: Connection refused$/;
    for (const [file, button] of [[fileRow({ transaction: { txtype: 2 } }), "broadcast"], [swapReview(OTHER, VIEWER.short_address), "sign"]]) {
      listed = [file];
      await review(file);
      await pressUnreached(button);
      const [text, kind] = await reviewLine();
      assert.match(text, gaveUp, button);
      assert.equal(kind, "startup-message error");
      assert.equal(await page.isHidden("[data-backup-key-modal]"), true, "no key prompt");
      await page.evaluate(() => applySessionChange({ kind: "reach", node: activeBroadcastNode(), reached: true }));
    }
    assert.deepEqual([...callsOf(seen, "broadcast_unbroadcast_transaction"), ...callsOf(seen, "sign_unbroadcast_transaction")], []);

    // The node answered, but not with a verdict: the review stays and offers the broadcast again.
    listed = [fileRow()];
    await review(fileRow({ transaction: { txtype: 2 } }));
    await page.click("[data-unbroadcast-broadcast]");
    await page.waitForFunction(() => unbroadcastReviewMessage.classList.contains("error"));
    assert.deepEqual(await reviewLine(), ["Transfer signature could not be checked on node 127.0.0.1:39301: error: node is resyncing!!!", "startup-message error"]);
    assert.equal(await page.evaluate(() => activeUnbroadcastTransaction?.file_name), `${HASH}.json`);
    assert.equal(await page.isEnabled("[data-unbroadcast-broadcast]"), true);
  });

  test("Delete Local Copy asks first, naming what is deleted, with Cancel the default", async () => {
    const seen = await scriptCommands(page, { delete_unbroadcast_transaction: () => ((listed = []), null) });
    const transfer = fileRow({ summary: "12.50000000 BVTC to " + OTHER, transaction: { txtype: 2, receiver: OTHER, coin: "BVTC", value: 1250000000 } });
    listed = [transfer];
    await review(transfer);
    const question = () =>
      page.evaluate(() => ({
        shown: !unbroadcastDeleteModal.classList.contains("hidden"),
        focus: document.activeElement?.textContent,
        rows: [...unbroadcastDeleteDetails.querySelectorAll("dt")].map((term) => [term.textContent, term.nextElementSibling.textContent]),
      }));
    // Enter on the default answer, Escape, Cancel and a click on the backdrop each keep the file.
    const dismissals = [
      () => page.keyboard.press("Enter"),
      () => page.keyboard.press("Escape"),
      () => page.click("[data-unbroadcast-delete-cancel]"),
      () => page.click("[data-unbroadcast-delete-modal]", { position: { x: 3, y: 3 } }),
    ];
    for (const dismiss of dismissals) {
      await page.click("[data-unbroadcast-delete]");
      await page.waitForSelector("[data-unbroadcast-delete-modal]:not(.hidden)");
      assert.deepEqual(await question(), {
        shown: true,
        focus: "Cancel",
        rows: [
          ["Kind", "Transfer"],
          ["Amount", "12.50000000 BVTC to " + OTHER],
          ["Receiver", OTHER],
          ["File", `${HASH}.json`],
        ],
      });
      await dismiss();
      await page.waitForSelector("[data-unbroadcast-delete-modal].hidden", { state: "attached" });
      await settled();
      assert.deepEqual(callsOf(seen, "delete_unbroadcast_transaction"), []);
      assert.equal(await page.evaluate(() => activeUnbroadcastTransaction?.file_name), transfer.file_name, "the review stays");
    }
    await page.click("[data-unbroadcast-delete]");
    await page.click("[data-unbroadcast-delete-confirm]");
    await page.waitForFunction(() => activeUnbroadcastTransaction === null);
    assert.deepEqual(callsOf(seen, "delete_unbroadcast_transaction")[0].args, { fileName: `${HASH}.json` });
  });

  test("import: a cancelled dialog clears the line, a refused file shows its text, an accepted one its review", async () => {
    let answer = null;
    await scriptCommands(page, { import_unbroadcast_transaction: () => answer });
    const listLine = () => page.evaluate(() => [unbroadcastListMessage.textContent, unbroadcastListMessage.className]);
    await page.click("[data-import-transaction]");
    await page.waitForFunction(() => !unbroadcastListMessage.textContent.startsWith("Validating"));
    assert.deepEqual(await listLine(), ["", "startup-message hidden"]);
    answer = { error: "Transaction hash does not match its fields." };
    await page.click("[data-import-transaction]");
    await page.waitForFunction(() => unbroadcastListMessage.classList.contains("error"));
    assert.deepEqual(await listLine(), ["Transaction hash does not match its fields.", "startup-message error"]);
    answer = fileRow({ file_name: "imported.json", transaction: { txtype: 2 } });
    await page.click("[data-import-transaction]");
    await page.waitForFunction(() => activeUnbroadcastTransaction?.file_name === "imported.json");
    assert.equal(await page.textContent("#transaction-panel-title"), "Transfer Review");
  });

  // An import refused while a review is open: its line of several lines shows whole between the
  // panel's heading and the review, at a laptop window and a phone.
  test("a refused import's text of several lines is not drawn under the open review", async () => {
    const refusal =
      "This wallet currently imports transfer, create-token, create-NFT, marketing, swap, loan, " +
      "loan-payment, collateral-claim, burn, issue-token, vanity-address, and data-storage transactions only.";
    await scriptCommands(page, { import_unbroadcast_transaction: { error: refusal } });
    for (const [width, height] of [[1180, 760], [390, 844]]) {
      await page.setViewportSize({ width, height });
      await review(swapReview(OTHER, VIEWER.short_address));
      await page.click("[data-import-transaction]");
      await page.waitForFunction(() => unbroadcastListMessage.classList.contains("error"));
      await page.evaluate(() => unbroadcastListMessage.scrollIntoView({ block: "center" }));
      await saveScreenshot(page, `unbroadcast-refused-import-${width}x${height}.png`);
      const drawn = await page.evaluate(() => {
        const line = unbroadcastListMessage.getBoundingClientRect();
        const lineHeight = Number.parseFloat(getComputedStyle(unbroadcastListMessage).lineHeight);
        const overlaps = (element) => {
          const box = element.getBoundingClientRect();
          return line.bottom > box.top && line.top < box.bottom && line.right > box.left && line.left < box.right;
        };
        return {
          text: unbroadcastListMessage.textContent,
          lines: Math.round(line.height / lineHeight),
          overGrid: overlaps(unbroadcastReviewGrid),
          overReview: overlaps(reviewPanel),
          overHeading: overlaps(document.querySelector(".transaction-main .panel-header")),
          // The middle of its last line shows the line itself, not what is drawn over it.
          lastLineShown: document.elementFromPoint((line.left + line.right) / 2, line.bottom - lineHeight / 2) === unbroadcastListMessage,
        };
      });
      assert.ok(drawn.lines >= 2, `the refusal takes ${drawn.lines} line(s) at ${width}`);
      delete drawn.lines;
      assert.deepEqual(
        drawn,
        { text: refusal, overGrid: false, overReview: false, overHeading: false, lastLineShown: true },
        `at ${width}x${height}`,
      );
    }
  });

  test("screenshots of the list and a review at both sizes", async () => {
    const list = [fileRow(), fileRow({ file_name: "swap.json", type_name: "Swap", summary: "Swap 2.5 GOLD for 1 BVTC", status: "needs_active_signature", status_message: "Review the swap terms, then sign and broadcast as sender2." })];
    for (const [width, height] of [[1180, 760], [390, 844]]) {
      await page.setViewportSize({ width, height });
      await showList(list);
      await page.evaluate(() => transactionTitle.scrollIntoView());
      await saveScreenshot(page, `unbroadcast-list-${width}x${height}.png`);
      await review(swapReview(OTHER, VIEWER.short_address));
      await page.evaluate(() => transactionTitle.scrollIntoView());
      await saveScreenshot(page, `unbroadcast-review-${width}x${height}.png`);
      // Scrolled to its end, the raw JSON box keeps its lines and the buttons sit below it.
      const end = await page.evaluate(() => {
        const panel = document.querySelector("[data-review-panel]");
        panel.scrollTop = panel.scrollHeight;
        const json = document.querySelector("[data-unbroadcast-json]");
        const box = json.getBoundingClientRect();
        const lineHeight = Number.parseFloat(getComputedStyle(json).lineHeight) || 16;
        const buttons = [...panel.querySelectorAll(".form-actions button")]
          .filter((button) => button.offsetParent !== null)
          .map((button) => button.getBoundingClientRect());
        return {
          lines: Math.round(box.height / lineHeight),
          overlapping: buttons.filter((b) => b.top < box.bottom && b.bottom > box.top).length,
        };
      });
      await saveScreenshot(page, `unbroadcast-review-end-${width}x${height}.png`);
      assert.ok(end.lines >= 5, `the raw JSON box shows ${end.lines} lines at ${width}`);
      assert.equal(end.overlapping, 0, `buttons drawn over the raw JSON box at ${width}`);
    }
  });
});
