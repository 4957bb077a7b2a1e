// The history store, the History view, its export and the dashboard's recent transactions
// against the real commands of the test bridge and the loopback test node's busy chain.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { bridgeEvents, openPage, saveScreenshot, scriptDialog, waitUntil } from "./harness.mjs";
import { fixtureWallets, historyStoreName, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha, bravo, charlie] = fixtureWallets;
// The busy chain: 252 distinct transactions, one of them listed twice by the node.
const BUSY_TRANSACTIONS = 252;
// The sync asks the node for each of them, spaced by the request scheduler: on a busy machine
// the first pass takes minutes, so waits for it are bounded generously.
const SYNC_BOUND = 300000;
// Bound of a page state that follows one command or one node request.
const STATE_BOUND = 60000;

const historyFolder = (wallet) => path.join(chain.walletFolder, historyStoreName(wallet));

function storedIndex(wallet) {
  const file = path.join(historyFolder(wallet), "index.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null;
}

// Broadcasting reads the node sections of the settings too.
const chain = useTestNodeBridge(alpha, { wallets: [alpha, bravo, charlie], scenario: "busy" });

async function openAlpha(options = {}) {
  const opened = await openPage(chain.browser, chain.bridge.url, options);
  await opened.page.waitForFunction(() => activeBroadcastNode() !== "");
  await loadFixtureWallet(opened.page, alpha);
  return opened;
}

// Polls the index file on disk until it names `count` transactions.
async function waitForStore(wallet, count, timeout = SYNC_BOUND) {
  const reached = await waitUntil(() => (storedIndex(wallet)?.ordered_txids?.length ?? 0) >= count, { timeout });
  if (!reached) throw new Error(`the store of ${wallet.file} did not reach ${count} transactions`);
}

const historyView = (page) =>
  page.evaluate(() => ({
    count: historyCount.textContent,
    pages: historyPageTotal.textContent,
    page: historyPageInput.value,
    state: historyState.textContent,
    hashes: [...historyTransactions.querySelectorAll("[data-copy-history-hash]")].map((b) => b.dataset.hash),
  }));

describe("the history sync belongs to the wallet session", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("History opened at once after the load says it is loading, then shows rows the sync stored meanwhile", async () => {
    const { page } = await openPage(chain.browser, chain.bridge.url);
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    // The dashboard's balance load never ends, so that only the session can start the sync; the
    // index reads wait until the loading text has been seen.
    const held = [];
    let holdIndex = false;
    const hold = (route) => {
      const { cmd } = JSON.parse(route.request().postData() ?? "{}");
      if (cmd === "get_active_wallet_balances" || (holdIndex && (cmd === "read_local_transaction_index" || cmd === "read_local_transaction_history_page"))) held.push([cmd, route]);
      else return route.fallback();
    };
    await page.route("**/__invoke", hold);
    await loadFixtureWallet(page, alpha);
    holdIndex = true;
    await page.click("[data-view=history]");
    await page.waitForFunction(() => historyState.textContent === "Loading transaction history...");
    assert.equal(await page.evaluate(() => historyState.classList.contains("loading")), true);
    holdIndex = false;
    for (const [cmd, route] of held.splice(0)) {
      if (cmd === "get_active_wallet_balances") held.push([cmd, route]);
      else await route.fallback();
    }
    await page.waitForFunction(() => historyTransactions.children.length > 0, null, { timeout: SYNC_BOUND });
    // The sync's first pass is not over (it has pages to go, 2 s apart): History says how far it
    // has come beside the rows it stored.
    await page.waitForFunction(() => /^Syncing transaction history\.\.\. Stored [1-9][\d,]*( of about [1-9][\d,]*)?$/.test(historyState.textContent), null, {
      timeout: STATE_BOUND,
    });
    assert.equal(await page.evaluate(() => currentView), "history");
    assert.ok(held.length > 0 && held.every(([cmd]) => cmd === "get_active_wallet_balances"), "the balance load never answered");
    await page.unroute("**/__invoke", hold);
    await page.close();
  });
});

describe("history against the busy test chain", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  let page;
  let problems;

  before(async () => {
    ({ page, problems } = await openAlpha());
    await waitForStore(alpha, BUSY_TRANSACTIONS);
  });

  test("the listing names one transaction twice, and the store still records up to date", async () => {
    // Up to date is recorded when the node has nothing past the sync's position in its listing.
    const upToDate = await waitUntil(() => storedIndex(alpha)?.address_history_last_checked_at !== undefined, { timeout: SYNC_BOUND });
    assert.ok(upToDate, "address_history_last_checked_at is written");
    assert.equal(storedIndex(alpha).ordered_txids.length, BUSY_TRANSACTIONS);
  });

  after(async () => {
    await page?.close();
  });

  test("the sync fills the store: an index and one record file per transaction, once each", async () => {
    const index = storedIndex(alpha);
    const txids = index.ordered_txids;
    assert.equal(txids.length, BUSY_TRANSACTIONS);
    assert.equal(new Set(txids).size, BUSY_TRANSACTIONS, "the twice-listed transaction is stored once");
    const files = readdirSync(historyFolder(alpha)).filter((name) => name !== "index.json" && name !== "sync_times.json").sort();
    assert.deepEqual(files, txids.map((_, i) => `${String(i + 1).padStart(8, "0")}.json`));
    assert.deepEqual(Object.values(index.txid_to_file).sort(), files);
    assert.equal(index.next_id, BUSY_TRANSACTIONS + 1);
    const kinds = new Set(Object.values(index.txid_to_type));
    assert.ok(kinds.size >= 10, `ten kinds or more, got ${[...kinds]}`);
    for (const [kind, list] of Object.entries(index.type_to_txids)) {
      assert.ok(list.every((txid) => String(index.txid_to_type[txid]) === kind));
    }
    const payments = index.type_to_txids["8"] ?? [];
    assert.ok(payments.length > 0, "the chain holds loan payments");
    const payment = JSON.parse(readFileSync(path.join(historyFolder(alpha), index.txid_to_file[payments[0]]), "utf8"));
    const [contract] = Object.values(payment.linked_transactions);
    assert.equal(contract.type, "loan_create");
    assert.ok(Object.keys(contract.transaction).some((key) => key === "unsigned_loan_contract"));
    assert.deepEqual(problems.filter((p) => !p.startsWith("console: ")), []);
  });

  test("the History view pages newest first and searches by kind alias and by part of a txid", async () => {
    const { txid_to_type: types, ordered_txids: txids } = storedIndex(alpha);
    await page.click("[data-view=history]");
    await page.waitForFunction(() => historyTransactions.children.length > 0 && historyCount.textContent !== "");
    const first = await historyView(page);
    assert.equal(first.count, "Showing 1-100 of 252");
    assert.equal(first.pages, "3");
    assert.deepEqual(new Set(first.hashes), new Set(txids.slice(-100)));
    await saveScreenshot(page, "history-1180x760.png");

    await page.click("[data-history-page=last]");
    await page.waitForFunction(() => historyCount.textContent.startsWith("Showing 201"));
    const last = await historyView(page);
    assert.equal(last.count, "Showing 201-252 of 252");
    assert.equal(last.page, "3");
    assert.deepEqual(new Set(last.hashes), new Set(txids.slice(0, 52)));

    await page.fill("[data-history-search]", "Loan_Payment");
    const payments = txids.filter((txid) => types[txid] === 8);
    await page.waitForFunction((n) => historyCount.textContent.includes(`of ${n} matches`), payments.length);
    assert.deepEqual(new Set((await historyView(page)).hashes), new Set(payments));

    const target = txids[17];
    await page.fill("[data-history-search]", target.slice(20, 32).toUpperCase());
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-1 of 1 matches (252 total)");
    assert.deepEqual((await historyView(page)).hashes, [target]);

    await page.fill("[data-history-search]", "no such transaction");
    await page.waitForFunction(() => historyState.textContent === "No transactions match this search.");
    assert.equal((await historyView(page)).count, "No matches (252 total)");
    await page.fill("[data-history-search]", "");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252");
    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "history-390x844.png");
    await page.setViewportSize({ width: 1180, height: 760 });
  });

  test("the search finds a counterparty by its short address, its raw form or a part of either", async () => {
    const { txid_to_type: types, ordered_txids: txids } = storedIndex(alpha);
    // The chain's other party is the counterparty of every transfer, swap, loan and loan payment.
    const withCounterparty = txids.filter((txid) => [2, 6, 7, 8].includes(types[txid])).length;
    await page.click("[data-view=history]");
    const counterparty = "89abcdef0123456789abcdef0123456789abcdef.bvtc";
    const cases = [
      [counterparty, `Showing 1-100 of ${withCounterparty} matches (252 total)`],
      [counterparty.toUpperCase(), `Showing 1-100 of ${withCounterparty} matches (252 total)`],
      ["89abcdef0123456789abcdef0123456789abcdef2e02", `Showing 1-100 of ${withCounterparty} matches (252 total)`],
      ["456789abcdef.bvtc", `Showing 1-100 of ${withCounterparty} matches (252 total)`],
      [bravo.short_address, "No matches (252 total)"],
    ];
    for (const [term, count] of cases) {
      await page.fill("[data-history-search]", term);
      await page.waitForFunction((text) => historyCount.textContent === text, count, { timeout: 30000 });
      const parties = await page.$$eval("[data-history-transactions] tr td:nth-child(4)", (cells) => [...new Set(cells.map((cell) => cell.title))]);
      assert.deepEqual(parties, count.startsWith("No") ? [] : [counterparty], term);
    }
    assert.equal(await page.getAttribute("[data-history-search]", "placeholder"), "Search txid, type or address");
    await page.fill("[data-history-search]", "");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252");
  });

  test("the search finds what the table shows: the shortened counterparty and the wallet's vanity name", async () => {
    const { txid_to_type: types, ordered_txids: txids } = storedIndex(alpha);
    const withCounterparty = txids.filter((txid) => [2, 6, 7, 8].includes(types[txid])).length;
    await page.click("[data-view=history]");
    const shown = await page.$eval("[data-history-transactions] tr td[title='89abcdef0123456789abcdef0123456789abcdef.bvtc']", (cell) => cell.textContent);
    assert.equal(shown, "89ab...cdef.bvtc");
    await page.fill("[data-history-search]", shown);
    await page.waitForFunction((n) => historyCount.textContent === `Showing 1-100 of ${n} matches (252 total)`, withCounterparty, { timeout: 30000 });
    const registration = txids.filter((txid) => types[txid] === 12);
    await page.fill("[data-history-search]", "BusyWallet");
    await page.waitForFunction((n) => historyCount.textContent === `Showing 1-${n} of ${n} matches (252 total)`, registration.length, { timeout: 30000 });
    assert.deepEqual(new Set((await historyView(page)).hashes), new Set(registration));
    await page.fill("[data-history-search]", "");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252");
  });

  test("a page number being typed stays through the two-second refreshes and counts once committed", async () => {
    await page.click("[data-view=history]");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252");
    await page.click("[data-history-page-input]");
    await page.keyboard.press("Control+A");
    await page.keyboard.type("3");
    const refreshes = await page.evaluate(() => historyRefreshReadId);
    await page.waitForFunction((seen) => historyRefreshReadId >= seen + 2 && !historyRefreshInFlight, refreshes, { timeout: 30000 });
    assert.equal(await page.inputValue("[data-history-page-input]"), "3");
    assert.equal(await page.evaluate(() => historyCount.textContent), "Showing 1-100 of 252");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => historyCount.textContent === "Showing 201-252 of 252");
    assert.equal(await page.inputValue("[data-history-page-input]"), "3");
    await page.click("[data-history-page=first]");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252");
  });

  test("a page chosen while a refresh is on its way is the page shown, whatever that refresh answers", async () => {
    await page.click("[data-view=history]");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252" && !historyRefreshInFlight);
    // The view's next refresh of page 1 is held until the person has moved to page 2.
    const held = [];
    let pageReads = 0;
    const hold = (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd !== "read_local_transaction_history_page") return route.fallback();
      if (held.length === 0) return held.push(route);
      pageReads += 1;
      return route.fallback();
    };
    await page.route("**/__invoke", hold);
    try {
      assert.ok(await waitUntil(() => held.length === 1, { timeout: STATE_BOUND }), "a refresh asked its page");
      await page.click("[data-history-page=next]");
      await page.waitForFunction(() => historyCount.textContent === "Showing 101-200 of 252", null, { timeout: STATE_BOUND });
      await held[0].fallback();
      // Two more refreshes after the held answer came back: the page chosen stays.
      const reads = pageReads;
      assert.ok(await waitUntil(() => pageReads >= reads + 2, { timeout: STATE_BOUND }), "the view went on refreshing");
      await page.waitForFunction(() => !historyRefreshInFlight);
      assert.equal((await historyView(page)).count, "Showing 101-200 of 252");
      assert.equal(await page.inputValue("[data-history-page-input]"), "2");
    } finally {
      await page.unroute("**/__invoke", hold);
    }
    await page.click("[data-history-page=first]");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252");
  });

  test("a tick over an unchanged store is one page command answered unchanged that touches no element; a changed store is drawn again", async () => {
    // Once a pass has stored only its checked time, the sync's passes read and write no index.
    const times = path.join(historyFolder(alpha), "sync_times.json");
    assert.ok(await waitUntil(() => existsSync(times), { timeout: SYNC_BOUND }), "a pass that found nothing new stored its time");
    await page.click("[data-view=history]");
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252" && historyLastRenderSignature !== "");
    // The store commands the page sends (the view's and the sync's), each with whether it was
    // answered "unchanged", and every change made to the view's elements.
    await page.evaluate(() => {
      const inner = globalThis.invoke;
      const log = { calls: [], mutations: [], inner };
      log.observer = new MutationObserver((records) => log.mutations.push(...records.map((r) => `${r.type} ${r.target.nodeName}`)));
      log.observer.observe(document.querySelector(".history-view"), { subtree: true, childList: true, attributes: true, characterData: true });
      globalThis.invoke = async (cmd, args) => {
        const answer = await inner(cmd, args);
        if (/_local_transaction/.test(cmd)) log.calls.push(cmd === "read_local_transaction_history_page" && answer?.unchanged === true ? "page unchanged" : cmd);
        return answer;
      };
      globalThis.tickLog = log;
    });
    const ticks = () => page.evaluate(() => globalThis.tickLog.calls.filter((call) => call.startsWith("read_local_transaction_history_page") || call === "page unchanged").length);
    const counted = await waitUntil(async () => (await ticks()) >= 3, { timeout: STATE_BOUND });
    const quiet = await page.evaluate(() => ({ calls: globalThis.tickLog.calls.splice(0), mutations: globalThis.tickLog.mutations.splice(0) }));
    assert.ok(counted, `three ticks were seen: ${quiet.calls}`);
    // The sync may ask the stamp and store its times meanwhile; it reads no index either.
    const sync = new Set(["read_local_transaction_index_stamp", "write_local_transaction_sync_times"]);
    assert.deepEqual(quiet.calls.filter((call) => !sync.has(call)), quiet.calls.filter((call) => call === "page unchanged"));
    assert.deepEqual(quiet.mutations, []);

    const { ordered_txids: txids } = storedIndex(alpha);
    const text = await page.evaluate(() => globalThis.tickLog.inner("read_local_transaction_index"));
    const index = JSON.parse(text);
    const write = (indexJson) => page.evaluate((json) => globalThis.tickLog.inner("write_local_transaction_index", { indexJson: json }), indexJson);
    try {
      await write(JSON.stringify({ ...index, ordered_txids: index.ordered_txids.slice(0, -1) }));
      await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 251", null, { timeout: STATE_BOUND });
      assert.deepEqual(new Set((await historyView(page)).hashes), new Set(txids.slice(-101, -1)));
    } finally {
      await write(text);
    }
    await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252", null, { timeout: STATE_BOUND });
    assert.deepEqual(new Set((await historyView(page)).hashes), new Set(txids.slice(-100)));
    await page.evaluate(() => {
      globalThis.tickLog.observer.disconnect();
      globalThis.invoke = globalThis.tickLog.inner;
    });
  });

  test("a loan payment whose contract cannot be fetched keeps the rows and shows the failure", async () => {
    const index = storedIndex(alpha);
    const payment = index.type_to_txids["8"][0];
    const file = path.join(historyFolder(alpha), index.txid_to_file[payment]);
    const stored = JSON.parse(readFileSync(file, "utf8"));
    writeFileSync(file, JSON.stringify({ ...stored, linked_transactions: {} }));
    const failing = (route) =>
      JSON.parse(route.request().postData() ?? "{}").cmd === "transaction_by_txid"
        ? route.fulfill({ contentType: "application/json", body: '{"ok":false,"error":"Transaction lookup failed: node down"}' })
        : route.fallback();
    await page.route("**/__invoke", failing);
    await page.click("[data-view=history]");
    await page.fill("[data-history-search]", "loan payment");
    // The lookup's failure, or, once it told the page the node was not reached, that the rows
    // shown are stored ones not brought up to date, with the same cause.
    await page.waitForFunction(
      () => /^(Transaction lookup failed: node down|Stored records, not brought up to date: the node 127\.0\.0\.1:\d+ is not reached since .+: node down)$/.test(historyState.textContent),
      null,
      { timeout: STATE_BOUND },
    );
    const shown = await historyView(page);
    assert.ok(shown.hashes.includes(payment), "the rows stay, the payment among them");
    await page.unroute("**/__invoke", failing);
    await page.waitForFunction(() => historyState.textContent === "", null, { timeout: STATE_BOUND });
    const completed = JSON.parse(readFileSync(file, "utf8"));
    assert.deepEqual(Object.keys(completed.linked_transactions), Object.keys(stored.linked_transactions));
    await page.fill("[data-history-search]", "");
  });

  test("a sync that fails on a node that answers leaves the rows marked as stored records not brought up to date, with its cause", async () => {
    const refusal = "Address history response refused: node 127.0.0.1:1 answered 5000 entries for a page of 100.";
    const refusing = (route) =>
      JSON.parse(route.request().postData() ?? "{}").cmd === "paged_address_history"
        ? route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: false, error: refusal }) })
        : route.fallback();
    await page.click("[data-view=history]");
    await page.waitForFunction(() => historyCount.textContent.startsWith("Showing 1-100 of "), null, { timeout: STATE_BOUND });
    await page.route("**/__invoke", refusing);
    try {
      // The sync's next pass (it idles 15 s between passes) meets the refusal.
      await page.waitForFunction((cause) => historyState.textContent === `Stored records, not brought up to date: ${cause}`, refusal, { timeout: 60000 });
      assert.ok((await historyView(page)).hashes.length > 0, "the rows stay");
    } finally {
      await page.unroute("**/__invoke", refusing);
    }
    await page.waitForFunction(() => historyState.textContent === "", null, { timeout: 90000 });
  });

  test("export JSON, XML and CSV through the save dialog: the written files hold every row", async () => {
    await page.click("[data-view=history]");
    const expected = await page.evaluate(async () => historyExportRows(normalizeHistoryTransactions(await readTransactionCacheObject())));
    assert.ok(expected.length >= BUSY_TRANSACTIONS);
    await page.click("[data-history-export-open]");
    const stem = alpha.short_address;
    for (const format of ["json", "xml", "csv"]) {
      const target = path.join(chain.bridge.home, `export.${format}`);
      await scriptDialog(chain.bridge, { expect: "save", path: target });
      await page.click(`[data-history-export-format=${format}]`);
      await page.waitForFunction((text) => historyExportMessage.textContent === text, `Saved to ${target}`, { timeout: STATE_BOUND });
      assert.equal(await page.evaluate(() => historyExportMessage.className.includes("success")), true);
      const text = readFileSync(target, "utf8");
      if (format === "json") {
        const parsed = JSON.parse(text);
        assert.equal(parsed.address, stem);
        assert.deepEqual(parsed.transactions, expected);
      } else if (format === "xml") {
        const parsed = await page.evaluate((xml) => {
          const doc = new DOMParser().parseFromString(xml, "application/xml");
          if (doc.querySelector("parsererror")) return null;
          return [...doc.querySelectorAll("transaction")].map((t) => t.querySelector("txid").textContent);
        }, text);
        assert.deepEqual(parsed, expected.map((row) => row.txid));
      } else {
        const lines = text.split("\r\n");
        assert.equal(lines[0], "date,timestamp,type,asset,counterparty,status,amount,fee,txid,block");
        assert.equal(lines.length, expected.length + 1);
        assert.ok(lines.slice(1).every((line, i) => line.includes(`,${expected[i].txid},`)));
      }
    }
    const events = await bridgeEvents(chain.bridge);
    const names = JSON.stringify(events);
    for (const format of ["json", "xml", "csv"]) assert.ok(names.includes(`${stem}-history.${format}`), format);
    await scriptDialog(chain.bridge, { expect: "save", cancel: true });
    await page.click("[data-history-export-format=json]");
    await page.waitForFunction(() => historyExportMessage.textContent === "Export cancelled.");
    assert.equal(await page.evaluate(() => historyExportMessage.className.includes("error")), false);

    const wellFormed = await page.evaluate(() => {
      const rows = historyExportRows([{ type: "T\u0000x\u0008", asset: "A&B", txid: "t", counterparty: "<c>" }]);
      const doc = new DOMParser().parseFromString(historyRowsToXml(rows), "application/xml");
      return doc.querySelector("parsererror") ? null : doc.querySelector("type").textContent;
    });
    assert.equal(wellFormed, "T\ufffdx\ufffd");
    await page.click("[data-history-export-close]");
  });

  test("an export reads the records in batches and says how far it has got", async () => {
    await page.click("[data-view=history]");
    await page.click("[data-history-export-open]");
    await page.evaluate(() => {
      globalThis.exportMessages = [];
      new MutationObserver(() => globalThis.exportMessages.push(historyExportMessage.textContent)).observe(historyExportMessage, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    const target = path.join(chain.bridge.home, "progress.csv");
    await scriptDialog(chain.bridge, { expect: "save", path: target });
    await page.click("[data-history-export-format=csv]");
    await page.waitForFunction((text) => historyExportMessage.textContent === text, `Saved to ${target}`, { timeout: 60000 });
    const messages = (await page.evaluate(() => globalThis.exportMessages)).filter((text, i, all) => text !== all[i - 1]);
    assert.deepEqual(messages, [
      "Preparing export. This may take several minutes.",
      `Preparing export: 250 of ${BUSY_TRANSACTIONS} records`,
      `Preparing export: ${BUSY_TRANSACTIONS} of ${BUSY_TRANSACTIONS} records`,
      `Saved to ${target}`,
    ]);
    assert.ok(readFileSync(target, "utf8").startsWith("date,timestamp,type,"));
    await page.click("[data-history-export-close]");
  });
});

const recentRows = (page) =>
  page.evaluate(() => [...recentTransactionsBody.querySelectorAll("tr")].map((tr) => [...tr.children].map((td) => td.textContent)));

describe("dashboard and wallet changes against the busy test chain", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("the dashboard shows the five latest rows and picks up a broadcast at its next 5-second refresh", async () => {
    const { page } = await openAlpha({ clock: true });
    await page.waitForFunction(() => recentTransactionsBody.children.length === 5, null, { timeout: STATE_BOUND });
    const before = await recentRows(page);
    assert.equal(before.length, 5);
    const statuses = await page.evaluate(() => [...recentTransactionsBody.querySelectorAll(".table-status")].map((s) => [s.textContent, s.className]));
    for (const [status, className] of statuses) {
      assert.equal(className, `table-status ${status === "Confirmed" ? "confirmed" : "pending"}`, status);
    }
    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "dashboard-390x844.png");
    await page.setViewportSize({ width: 1180, height: 760 });
    await saveScreenshot(page, "dashboard-1180x760.png");

    const answer = await page.evaluate(
      ({ key, receiver }) =>
        invoke("broadcast_transfer_transaction", {
          walletKey: key,
          broadcastNode: activeBroadcastNode(),
          receiver,
          coin: "BVTC",
          nftSeries: 0,
          value: "123456789",
          txfee: "100000000",
        }),
      { key: alpha.wallet_key, receiver: bravo.short_address },
    ).catch((error) => ({ error: String(error) }));
    assert.ok(answer.txid, JSON.stringify(answer));
    assert.deepEqual(await recentRows(page), before, "nothing changes before the next refresh");
    await page.clock.runFor(5000);
    await page.waitForFunction(() => recentTransactionsBody.querySelector("tr td:last-child")?.textContent === "-1.23456789");
    const after = await recentRows(page);
    assert.deepEqual(after[0].slice(0, 2), ["Transfer Out", "BVTC"]);
    assert.equal(after[0][4], "-1.23456789");
    assert.equal(after.length, 5);
    await page.close();
  });

  test("a wallet switch while a history page is on its way writes nothing into the next wallet's store", async () => {
    // Charlie's first page is held until bravo is active; the store commands then write into
    // bravo's folder, so nothing of that page may be written at all. Bravo's own pages are empty.
    const { page } = await openPage(chain.browser, chain.bridge.url, { clock: true });
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let pagesAsked = 0;
    await page.route("**/__invoke", async (route) => {
      const body = JSON.parse(route.request().postData() ?? "{}");
      if (body.cmd !== "paged_address_history") return route.fallback();
      pagesAsked += 1;
      if (pagesAsked > 1) return route.fulfill({ contentType: "application/json", body: '{"ok":true,"value":[]}' });
      await held;
      return route.fallback();
    });
    await loadFixtureWallet(page, charlie);
    await page.waitForFunction(() => backgroundTransactionSyncId > 0);
    while (pagesAsked === 0) await page.clock.runFor(1000);
    await page.selectOption("[data-top-wallet-list]", path.join(chain.walletFolder, bravo.file));
    await page.fill("[data-wallet-switch-key]", bravo.wallet_key);
    await page.click("[data-wallet-switch-submit]");
    await page.waitForFunction((short) => activeWalletAddressShort === short, bravo.short_address, { timeout: STATE_BOUND });
    await page.waitForFunction(() => registrationRegistered, null, { timeout: STATE_BOUND });
    release();
    let stopped = false;
    const stopping = page.evaluate(() => stopBackgroundTransactionSync()).then(() => (stopped = true));
    while (!stopped) await page.clock.runFor(16000);
    await stopping;
    assert.equal(existsSync(historyFolder(charlie)), false, "charlie's store was not written");
    const bravoFiles = existsSync(historyFolder(bravo)) ? readdirSync(historyFolder(bravo)) : [];
    assert.deepEqual(bravoFiles.filter((name) => name !== "index.json"), [], "no record in bravo's store");
    assert.deepEqual(storedIndex(bravo)?.ordered_txids ?? [], []);
    await page.close();
  });

  test("the send view at both sizes", async () => {
    const { page } = await openAlpha();
    await page.click("[data-view=send]");
    await saveScreenshot(page, "send-1180x760.png");
    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "send-390x844.png");
    await page.close();
  });
});
