// Every list view of the page against lists as long as the native side lets through (a node's
// list of up to 50,000 entries, an address book of thousands of contacts): each view draws one
// page of rows or cards, and the page keeps answering while the lists load and change. The
// views are walked from the page's own table of views; a view added later without a case here
// fails the first test.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { saveScreenshot } from "./harness.mjs";
import { activate, useWalletPage, walletSummary } from "./wallet-page.mjs";

// The longest list a node reply may hold (balances, the token catalog, the NFT list).
const CHAIN_LIST_CAP = 50000;
const BOOK_ENTRIES = 5000;
// How long the page may take to answer one evaluation at any moment: generous for a busy
// 2-core machine, far below the freezes of a view that draws every entry.
const ANSWER_BOUND_MS = 3000;

const WALLET = walletSummary("ann");
// The wallet's address as stored records hold it.
const WALLET_RAW = WALLET.short_address_hex;
const hex40 = (n) => n.toString(16).padStart(40, "0");
const contact = (n) => `${hex40(n + 1)}.bvtc`;
const txid = (n) => n.toString(16).padStart(64, "0");

let scene = {};
let page;
let problems;

beforeEach(() => {
  scene = { balances: [], catalog: [], registry: [], book: { entries: {} }, history: null, records: [], saved: [], provenance: [] };
});

// The scripted history store: `scene.records` ([txid, record]) as the index and the record files.
function storeIndex() {
  const index = { next_id: scene.records.length + 1, ordered_txids: [], txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  scene.records.forEach(([id, record], i) => {
    index.ordered_txids.push(id);
    index.txid_to_file[id] = `${String(i + 1).padStart(8, "0")}.json`;
    index.txid_to_type[id] = record.txtype;
    (index.type_to_txids[String(record.txtype)] ??= []).push(id);
  });
  return index;
}

function storedRecordText(fileName) {
  const [id, record] = scene.records[Number.parseInt(fileName, 10) - 1];
  return JSON.stringify({ txid: id, ...record });
}

useWalletPage(
  {
    answers: {
      get_active_wallet_balances: () => scene.balances,
      token_catalog: () => scene.catalog,
      nft_list: () => scene.registry,
      read_nft_cache: ({ series }) => ({ detail: series === 1 ? { history: scene.provenance } : {}, metadata: {}, image_data_url: null }),
      prune_nft_cache: null,
      read_address_book: () => JSON.stringify(scene.book),
      write_address_book: null,
      lookup_address_vanity: null,
      read_local_transaction_history_page: (args) => scene.history?.(args) ?? { error: "No wallet is loaded." },
      read_local_transaction_index: () => JSON.stringify(storeIndex()),
      read_local_transaction_index_stamp: () => `stamp-${scene.records.length}`,
      read_local_transaction_record: ({ fileName }) => storedRecordText(fileName),
      read_local_transaction_records: ({ fileNames }) => fileNames.map((fileName) => ({ text: storedRecordText(fileName) })),
      collateral_status: { claimed: false },
      marketing_campaign_history: (args) => campaignPage(args),
      list_unbroadcast_transactions: () => scene.saved,
    },
  },
  async (opened) => {
    ({ page, problems } = opened);
    await activate(page, WALLET);
    await page.evaluate(() => {
      registrationRegistered = true;
    });
  },
);

// The time the page takes to answer one evaluation, in ms.
async function answerTime() {
  const started = Date.now();
  await page.evaluate(() => 0);
  return Date.now() - started;
}

// Checks, while `job` (an in-page promise's name) runs and once after, that the page answers in
// time and that `counts()` stays within `most`; answers how many checks were made.
async function holdsWhile(done, counts, most) {
  let checks = 0;
  for (;;) {
    const finished = await done();
    const time = await answerTime();
    assert.ok(time < ANSWER_BOUND_MS, `the page answered after ${time} ms`);
    for (const [what, count] of Object.entries(await counts())) assert.ok(count <= most, `${count} ${what} drawn`);
    checks += 1;
    if (finished) return checks;
  }
}

// Opens `view` and waits until `ready` holds; a view that does not get there says what its
// section shows.
async function openView(view, ready) {
  await page.evaluate((name) => setActiveView(name), view);
  try {
    await page.waitForFunction(ready, null, { timeout: 60000 });
  } catch (error) {
    const shown = await page.evaluate((name) => VIEW_SECTIONS[name].innerText.slice(0, 600), view);
    throw new Error(`${error.message}\nthe ${view} view shows: ${shown}\nproblems: ${problems.join("; ")}`);
  }
}

async function screenshotsAtBothSizes(name) {
  await saveScreenshot(page, `${name}-1180x760.png`);
  await page.setViewportSize({ width: 390, height: 844 });
  await saveScreenshot(page, `${name}-390x844.png`);
  await page.setViewportSize({ width: 1180, height: 760 });
}

function bookEntry(n) {
  return { label: `Contact ${n}`, label_source: "user", vanity: "<unknown>", latest_txid: txid(n), created_at: 1, updated_at: 1 + n };
}

function catalogRow(n) {
  return {
    ticker: `TK${String(n).padStart(5, "0")}`,
    origin_txid: txid(n),
    creator: contact(n % 97),
    created_timestamp: 1797200000 + n,
    initial_supply: "100000000000",
    current_supply: "90000000000",
    total_burned: "10000000000",
    holder_count: n % 1000,
    hard_limit: n % 2 === 0,
  };
}

const heldTokens = (count, { step = 1 } = {}) =>
  Array.from({ length: count }, (_, n) => ({ asset: `TK${String(n * step).padStart(5, "0")}`, nft_series: 0, balance: String((n + 1) * 1000) }));

const historyRecord = (n) =>
  JSON.stringify({
    type: "transfer",
    txtype: 2,
    block: 10,
    status: "Confirmed",
    transaction: { unsigned_transfer: { txtype: 2, sender: WALLET.short_address, receiver: contact(n), coin: "BVTC", value: 5, txfee: 1 } },
    miner_earnings: [],
  });

// A store of `total` records answered one asked page at a time, as the store's page command does.
function historyStore(total) {
  return ({ page: asked, pageSize }) => {
    const pages = Math.ceil(total / pageSize);
    const shown = Math.min(Math.max(1, asked), pages);
    const newest = total - (shown - 1) * pageSize;
    const rows = [];
    for (let n = newest; n > Math.max(0, newest - pageSize); n -= 1) {
      rows.push({ txid: txid(n), file: `${String(n).padStart(8, "0")}.json`, kind: 2, record: { text: historyRecord(n) } });
    }
    return { stamp: `stamp-${total}`, page: shown, pages, total, matched: total, rows, updated_at: "1" };
  };
}

const loanRecord = (n) => ({
  type: "loan",
  txtype: 7,
  block: 100,
  status: "Confirmed",
  transaction: {
    unsigned_loan_contract: {
      txtype: 7,
      time: 1797200000 + n,
      loan_coin: "GOLD",
      loan_amount: 1200000000,
      lender: `${hex40(n + 1)}2e02`,
      collateral: "ART",
      collateral_amount: 200000000,
      borrower: WALLET_RAW,
      payment_period: "d",
      payment_number: 12,
      payment_amount: 100000000,
      grace_period: 1,
      max_late_value: 0,
    },
  },
  miner_earnings: [],
});

// A campaign of a million records, answered one asked page at a time: the native side refuses a
// reply of more rows than asked.
function campaignPage({ skip, limit }) {
  const total = 1000000;
  const rows = Array.from({ length: Math.max(0, Math.min(limit, total - skip)) }, (_, i) => ({
    txid: txid(skip + i + 1),
    block_height: 100,
    time: 1765800000 + i,
    campaign: "7",
    ad_type: "banner",
    keyword: `keyword ${skip + i}`,
    displayed: "https://example.test/placement",
    impression: 120,
    click: 7,
    impression_value: 123456,
    click_value: 50,
  }));
  return {
    total_records: String(total),
    total_impressions: "3",
    total_clicks: "0",
    total_impression_value: "1000",
    total_click_value: "234567",
    rows,
  };
}

const STORAGE_KEY = "5".repeat(64);
const storageRecord = (txtype, member) => ({
  type: "storage",
  txtype,
  block: 100,
  status: "Confirmed",
  transaction: { [txtype === 100 ? "unsigned_storagekey" : "unsigned_storageu32"]: { txtype, address: WALLET_RAW, ...member } },
  miner_earnings: [],
});

// One case per view of the page's table of views: how to give it its longest list, and what
// it draws of it. A view without a list of its own says why.
const VIEWS = {
  addressbook: async () => {
    for (let n = 0; n < BOOK_ENTRIES; n += 1) scene.book.entries[contact(n)] = bookEntry(n);
    // The book was read empty when the wallet opened: it is read again as a cleared one is.
    await page.evaluate(() => resetAddressBookPage());
    await openView("addressbook", () => addressBookLoaded && addressBookRows.children.length > 0);
    const drawn = () =>
      page.evaluate(() => ({ rows: addressBookRows.children.length, cards: addressBookCards.children.length }));
    assert.equal(await page.textContent("[data-address-book-state]"), `Showing 1-50 of ${BOOK_ENTRIES} contacts`);
    await screenshotsAtBothSizes("list-views-address-book");
    // The sync stores a thousand records: half of them bring new counterparties, the others
    // name contacts the book holds.
    await page.evaluate(
      ({ own, count }) => {
        globalThis.bookSync = (async () => {
          for (let n = 0; n < count; n += 1) {
            const other = `${(n % 2 === 0 ? 100000 + n : n + 1).toString(16).padStart(40, "0")}.bvtc`;
            const transaction = { unsigned_transfer: { txtype: 2, sender: own, receiver: other, coin: "BVTC", value: 5, txfee: 1 } };
            await syncAddressBookFromTransactionRecord(`sync-${n}`, { transaction });
          }
          globalThis.bookSyncDone = true;
        })();
      },
      { own: WALLET.short_address, count: 1000 },
    );
    await holdsWhile(() => page.evaluate(() => globalThis.bookSyncDone === true), drawn, 50);
    assert.equal(await page.textContent("[data-address-book-state]"), `Showing 1-50 of ${BOOK_ENTRIES + 500} contacts`);
    // A search and the pages draw a page too.
    await page.fill("[data-address-book-search]", "contact 12");
    assert.equal(await page.textContent("[data-address-book-state]"), "Showing 1-50 of 111 contacts");
    await page.click("[data-address-book-page=last]");
    assert.equal(await page.textContent("[data-address-book-state]"), "Showing 101-111 of 111 contacts");
    assert.deepEqual(await drawn(), { rows: 11, cards: 11 });
  },
  assets: async () => {
    scene.catalog = Array.from({ length: CHAIN_LIST_CAP }, (_, n) => catalogRow(n));
    scene.balances = heldTokens(40, { step: 1000 });
    await page.evaluate((rows) => applySessionChange({ kind: "balances", rows }), scene.balances);
    await openView("assets", () => !assetsLoadInFlight && assetsCatalog.length > 0);
    const drawn = () => page.evaluate(() => ({ cards: assetsCards.children.length }));
    assert.equal(await page.textContent("[data-assets-state]"), `Showing 1-30 of ${CHAIN_LIST_CAP} tokens`);
    // Held tokens first, larger balance first.
    assert.equal(await page.textContent("[data-assets-cards] .asset-card .asset-ticker"), "TK39000");
    await screenshotsAtBothSizes("list-views-assets");
    // Balances that change (thousands of tokens held), a node that stops answering, and a search
    // typed key by key.
    let round = 0;
    await holdsWhile(
      async () => {
        round += 1;
        await page.evaluate((rows) => applySessionChange({ kind: "balances", rows }), heldTokens(2000 - round, { step: 7 }));
        return round >= 3;
      },
      drawn,
      30,
    );
    await page.evaluate(() => applySessionChange({ kind: "reach", node: activeBroadcastNode(), reached: false, cause: "Connection refused" }));
    await page.locator("[data-assets-search]").pressSequentially("tk49", { delay: 0 });
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.match(await page.textContent("[data-assets-state]"), /^Showing 1-30 of 1000 tokens; balances as last known/);
    await page.click("[data-assets-page=last]");
    assert.match(await page.textContent("[data-assets-state]"), /^Showing 991-1000 of 1000 tokens/);
    assert.deepEqual(await drawn(), { cards: 10 });
  },
  nfts: async () => {
    scene.registry = Array.from({ length: CHAIN_LIST_CAP }, (_, n) => ({
      nft_name: "ART",
      series: n + 1,
      origin_txid: txid(n),
      ownership_type: 0,
      remaining_supply: "1",
    }));
    scene.balances = scene.registry.map((row) => ({ asset: "ART", nft_series: row.series, balance: "1" }));
    // The first NFT's provenance as long as a node's details reply may hold.
    scene.provenance = Array.from({ length: 5000 }, (_, n) => ({ action: "Transfer", block: n, txid: txid(n), from: contact(n), to: contact(n + 1) }));
    await openView("nfts", () => nftsState.textContent === "Showing 1-30 of 50000 NFTs");
    const drawn = () => page.evaluate(() => ({ cards: nftsList.children.length, provenance: nftHistory.children.length }));
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.deepEqual(await drawn(), { cards: 30, provenance: 20 });
    await page.click("[data-nft-history-page=last]");
    assert.equal(await page.textContent("[data-nft-history] .nft-history-entry strong"), "Transfer");
    assert.equal(await page.textContent("[data-nft-history] .nft-history-entry span"), `Block ${(4980).toLocaleString("en-US")}`);
    await screenshotsAtBothSizes("list-views-nfts");
    await page.click("[data-nfts-page=last]");
    await page.waitForFunction(() => nftsState.textContent === "Showing 49981-50000 of 50000 NFTs");
    assert.deepEqual(await drawn(), { cards: 20, provenance: 1 });
  },
  history: async () => {
    scene.history = historyStore(CHAIN_LIST_CAP);
    const count = () => page.textContent("[data-history-count]");
    await openView("history", () => historyTransactions.children.length > 0);
    assert.equal(await count(), `Showing 1-100 of ${(CHAIN_LIST_CAP).toLocaleString("en-US")}`);
    const drawn = () =>
      page.evaluate(() => ({ rows: historyTransactions.children.length, cards: historyCards.children.length }));
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.deepEqual(await drawn(), { rows: 100, cards: 100 });
    await page.click("[data-history-page=last]");
    await page.waitForFunction(() => historyCount.textContent.startsWith("Showing 49,901-"));
    assert.deepEqual(await drawn(), { rows: 100, cards: 100 });
  },
  loans: async () => {
    const count = 400;
    const payments = 300;
    // The newest loan, selected first, with hundreds of payments.
    const newest = txid(count);
    scene.records = [
      ...Array.from({ length: count }, (_, n) => [txid(n + 1), loanRecord(n)]),
      ...Array.from({ length: payments }, (_, n) => [
        txid(100000 + n),
        {
          type: "loan_payment",
          txtype: 8,
          block: 101,
          status: "Confirmed",
          transaction: { unsigned_contract_payment: { txtype: 8, time: 1797300000 + n, payback_amount: 1000, contract_hash: newest, address: WALLET_RAW } },
          miner_earnings: [],
        },
      ]),
    ];
    await openView("loans", () => !loansPageCall.inFlight && loansList.children.length > 0);
    const drawn = () =>
      page.evaluate(() => ({ cards: loansList.children.length, payments: loanPaymentHistory.querySelectorAll("tbody tr").length }));
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.equal(await page.textContent("[data-loans-state]"), `Showing 1-30 of ${count} loans`);
    assert.deepEqual(await drawn(), { cards: 30, payments: 20 });
    assert.equal(await page.textContent("[data-loan-payments-page-total]"), "15");
    await screenshotsAtBothSizes("list-views-loans");
    await page.click("[data-loans-page=last]");
    assert.equal(await page.textContent("[data-loans-state]"), `Showing 391-400 of ${count} loans`);
    assert.deepEqual(await drawn(), { cards: 10, payments: 20 });
  },
  addressdata: async () => {
    const count = 1000;
    scene.records = [
      [STORAGE_KEY, storageRecord(100, { time: 1 })],
      ...Array.from({ length: count }, (_, n) => [
        txid(n + 1),
        storageRecord(104, { time: 2 + n, storagekey: STORAGE_KEY, key: `key-${n}`, value: String(n) }),
      ]),
    ];
    await openView("addressdata", () => !addressDataLoading && !addressDataSelect.disabled);
    await page.selectOption("[data-address-data-select]", STORAGE_KEY);
    const drawn = () => page.evaluate(() => ({ rows: addressDataGroups.querySelectorAll("tbody tr").length }));
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.equal(await page.textContent("[data-address-data-state]"), `Showing 1-100 of ${count} keys`);
    assert.deepEqual(await drawn(), { rows: 100 });
    await page.click("[data-address-data-page=last]");
    assert.equal(await page.textContent("[data-address-data-state]"), `Showing 901-1000 of ${count} keys`);
    await screenshotsAtBothSizes("list-views-address-data");
  },
  marketing: async () => {
    await page.evaluate(() => setActiveView("marketing"));
    await page.fill("[data-marketing-campaign-advertiser]", "agency.bvtc");
    await page.fill("[data-marketing-campaign-id]", "7");
    await page.click("[data-marketing-campaign-load]");
    await page.waitForFunction(() => !marketingCampaignLoading && marketingCampaignRows.children.length > 0);
    const drawn = () =>
      page.evaluate(() => ({ rows: marketingCampaignRows.children.length, cards: marketingCampaignCards.children.length }));
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.deepEqual(await drawn(), { rows: 100, cards: 100 });
    await page.click("[data-marketing-campaign-page=last]");
    await page.waitForFunction(() => !marketingCampaignLoading && marketingCampaignCount.textContent.startsWith("Showing 999,901-"));
    assert.deepEqual(await drawn(), { rows: 100, cards: 100 });
  },
  send: async () => {
    // The saved transactions' folder holds whatever was saved or imported.
    const count = 2000;
    scene.saved = Array.from({ length: count }, (_, n) => ({
      file_name: `transfer-${n}.json`,
      txid: txid(n + 1),
      type_name: "Transfer",
      summary: `Transfer of ${n} BVTC`,
      status: "ready",
      status_message: "Ready to broadcast.",
    }));
    await openView("send", () => !unbroadcastRefreshInFlight && transactionList.children.length > 0);
    const drawn = () => page.evaluate(() => ({ rows: transactionList.children.length }));
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.equal(await page.textContent("[data-unbroadcast-list-message]"), `Showing 1-30 of ${count} saved transactions`);
    assert.deepEqual(await drawn(), { rows: 30 });
    await screenshotsAtBothSizes("list-views-saved");
    await page.click("[data-unbroadcast-page=last]");
    assert.equal(await page.textContent("[data-unbroadcast-list-message]"), `Showing 1981-2000 of ${count} saved transactions`);
    assert.deepEqual(await drawn(), { rows: 20 });
  },
  // Views without a list of records: the payment request's asset choice and the settings'
  // node choice are form fields.
  receive: null,
  settings: null,
  dashboard: async () => {
    // The token balances block names the largest four of the wallet's balances.
    scene.balances = heldTokens(CHAIN_LIST_CAP);
    await openView("dashboard", () => !balanceRefreshCall.inFlight && tokenBalances.querySelector(".token-row") !== null);
    assert.ok((await answerTime()) < ANSWER_BOUND_MS);
    assert.equal(await page.evaluate(() => tokenBalances.querySelectorAll(".token-row").length), 4);
    // The hidden forms' asset lists are not built for every balance while another view is open:
    // they are built when their form is shown.
    assert.ok((await page.evaluate(() => document.querySelectorAll("option").length)) < 1000);
  },
};

describe("every list view draws one page of its longest list", () => {
  test("each view of the page's table of views has its case", async () => {
    const views = await page.evaluate(() => Object.keys(VIEW_SECTIONS));
    assert.deepEqual(views.filter((view) => !Object.hasOwn(VIEWS, view)), []);
  });

  for (const [view, run] of Object.entries(VIEWS)) {
    if (run === null) continue;
    test(view, async () => {
      await run();
      assert.deepEqual(problems, []);
    });
  }
});
