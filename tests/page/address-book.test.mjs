// The address book in the browser against the real test bridge: the fixture wallets are loaded
// for real and the book is read and written as "address_book.json" in their folders; only the
// node's answers (registration, vanity lookups) are scripted.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, pauseClockAhead, repoRoot, saveScreenshot, startBridge, waitUntil } from "./harness.mjs";
import { callsOf, openWalletPage } from "./wallet-page.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
const [alpha, bravo] = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));

const X = "11".repeat(20);
const Y = "22".repeat(20);
const Z = "33".repeat(20);
const raw = (hex) => `${hex}2e02`;
const short = (hex) => `${hex}.bvtc`;
const rawVanity = (name) => `${Buffer.from(name.padStart(20, " "), "latin1").toString("hex")}2e02`;
const UNKNOWN = "<unknown>";

let bridge;
let browser;
let folders;
let page;
let calls;
let problems;

before(async () => {
  bridge = await startBridge({ settingsText: "[Paths]\nWALLET_PATH = \n[GUI]\n" });
  // Two folders, so two books: the wallet's folder decides which file a write reaches.
  folders = { alpha: path.join(bridge.home, "gui-wallets", "testnet"), bravo: path.join(bridge.home, "elsewhere") };
  for (const [name, wallet] of [["alpha", alpha], ["bravo", bravo]]) {
    mkdirSync(folders[name], { recursive: true });
    copyFileSync(path.join(fixtureDir, wallet.file), path.join(folders[name], wallet.file));
  }
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
});

const bookFile = (name) => path.join(folders[name], "address_book.json");
const storedBook = (name) => (existsSync(bookFile(name)) ? JSON.parse(readFileSync(bookFile(name), "utf8")) : null);

beforeEach(() => {
  for (const name of Object.keys(folders)) rmSync(bookFile(name), { force: true });
});

// A page whose node answers no vanity unless `vanities` names one; `clock` pauses time.
async function openBookPage({ vanities = {}, clock = false, answers = {} } = {}) {
  await page?.close();
  ({ page, calls, problems } = await openWalletPage(browser, bridge, {
    clock,
    answers: { lookup_address_vanity: ({ address }) => vanities[address] ?? null, ...answers },
  }));
  if (clock) await pauseClockAhead(page);
}

async function loadWallet(name) {
  const wallet = { alpha, bravo }[name];
  await page.evaluate(
    async ({ walletPath, walletKey }) => {
      updateActiveWallet(await loadWalletByPath(walletPath, walletKey));
      document.body.classList.add("wallet-open");
    },
    { walletPath: path.join(folders[name], wallet.file), walletKey: wallet.wallet_key },
  );
}

async function openView() {
  await page.evaluate(() => setActiveView("addressbook"));
  await page.waitForFunction(() => addressBookLoaded);
}

// A record as the history sync stores it, read back through the store's own commands.
async function syncRecords(records) {
  await page.evaluate(async (list) => {
    for (const [index, { txid, transaction }] of list.entries()) {
      const fileName = `${String(index + 1).padStart(8, "0")}.json`;
      const record = { type: "transfer", txtype: 2, block: 10, status: "Confirmed", transaction, miner_earnings: [] };
      await invoke("write_local_transaction_record", { fileName, recordJson: JSON.stringify(record) });
      const stored = JSON.parse(await invoke("read_local_transaction_record", { fileName }));
      await syncAddressBookFromTransactionRecord(txid, stored);
    }
  }, records);
}

const transfer = (sender, receiver) => ({ unsigned_transfer: { txtype: 2, sender, receiver, coin: "BVTC", value: 5, txfee: 1 } });
const fromAlpha = (hex) => transfer(raw(alpha.short_address.slice(0, 40)), raw(hex));

// Lets the page's chain of writes settle: a write that was queued has reached the bridge.
const writesSettled = () => page.evaluate(() => addressBookWritePromise);
const writes = () => callsOf(calls, "write_address_book").map((call) => JSON.parse(call.args.addressBookJson));
const stateLine = () => page.evaluate(() => ({ text: addressBookState.textContent, error: addressBookState.classList.contains("error") }));

// Moves the paused clock on by the pause between vanity lookups until `probe` holds.
const runClockUntil = async (probe) =>
  assert.ok(await waitUntil(async () => (await probe()) || (await page.clock.runFor(650), false)), "condition not met in time");

async function editLabel(address, text) {
  const input = page.locator(`[data-address-book-rows] [data-address-book-label="${address}"]`);
  await input.fill(text);
  await input.press("Enter");
}

describe("filling the book", () => {
  test("stored history records add their counterparties once, with the last txid; the wallet never lists itself", async () => {
    await openBookPage();
    await loadWallet("alpha");
    await openView();
    await syncRecords([
      { txid: "a1", transaction: fromAlpha(X) },
      { txid: "a2", transaction: transfer(short(Y), alpha.short_address.toUpperCase()) },
      { txid: "a3", transaction: { unsigned_vanity_address: { address: raw(Z), vanity_address: rawVanity("zed") } } },
      { txid: "a4", transaction: { unsigned_storage_key: { address: raw(alpha.short_address.slice(0, 40)), key: "k" } } },
      { txid: "a5", transaction: fromAlpha(X) },
    ]);
    await page.evaluate(() => flushAddressBookWrite());
    const { entries } = storedBook("alpha");
    assert.deepEqual(Object.keys(entries), [short(X), short(Y), short(Z)]);
    const fields = ({ label, label_source, vanity, latest_txid }) => ({ label, label_source, vanity, latest_txid });
    assert.deepEqual(fields(entries[short(X)]), { label: UNKNOWN, label_source: "sync", vanity: UNKNOWN, latest_txid: "a5" });
    assert.deepEqual(fields(entries[short(Y)]), { label: UNKNOWN, label_source: "sync", vanity: UNKNOWN, latest_txid: "a2" });
    assert.deepEqual(fields(entries[short(Z)]), { label: UNKNOWN, label_source: "sync", vanity: "zed.bvtc", latest_txid: "a3" });
    assert.deepEqual(await stateLine(), { text: "3 contacts", error: false });
    assert.equal(await page.locator("[data-address-book-rows] tr").count(), 3);
    assert.deepEqual(problems, []);
  });

  test("a book that another wallet of the folder filled never lists the active wallet as its contact", async () => {
    const entry = { label: UNKNOWN, label_source: "sync", vanity: UNKNOWN, latest_txid: "", created_at: 1, updated_at: 1 };
    writeFileSync(bookFile("alpha"), JSON.stringify({ entries: { [alpha.short_address]: entry, [short(X)]: entry } }));
    await openBookPage();
    await loadWallet("alpha");
    await openView();
    assert.deepEqual(await stateLine(), { text: "1 contact", error: false });
    const listed = await page.evaluate(() =>
      [...document.querySelectorAll("[data-address-book-rows] [data-address-book-label], [data-address-book-cards] [data-address-book-label]")].map(
        (input) => input.dataset.addressBookLabel,
      ),
    );
    assert.deepEqual(listed, [short(X), short(X)]);
  });

  test("typed labels win over every other source; a URI label fills only a discovered one and is saved at once", async () => {
    await openBookPage();
    await loadWallet("alpha");
    await openView();
    await syncRecords([{ txid: "b1", transaction: fromAlpha(Y) }]);
    const uri = (hex, label) => page.evaluate(([a, l]) => addPaymentUriAddressBookEntry(a, l), [short(hex), label]);

    assert.equal(await uri(X, "Shop"), true, "a new receiver with its label");
    assert.equal(storedBook("alpha").entries[short(X)].label, "Shop", "written before the call answers");
    assert.equal(await uri(X, "Other shop"), false, "an earlier URI label stays");
    assert.equal(await uri(Y, "Cafe"), true, "a discovered entry takes the URI label");
    assert.equal(await uri("shop.bvtc", "Vanity"), false, "a vanity receiver is not recorded");

    await editLabel(short(X), "  Mine ");
    await editLabel(short(Y), "");
    assert.equal(await uri(X, "Shop again"), false);
    assert.equal(await uri(Y, "Cafe again"), false, "a label the user cleared stays cleared");
    const labels = async () =>
      Object.fromEntries(Object.entries(await page.evaluate(() => addressBookCache.entries)).map(([a, e]) => [a, [e.label, e.label_source]]));
    assert.deepEqual(await labels(), { [short(Y)]: [UNKNOWN, "user"], [short(X)]: ["Mine", "user"] });
    const input = page.locator(`[data-address-book-rows] [data-address-book-label="${short(Y)}"]`);
    assert.deepEqual([await input.inputValue(), await input.getAttribute("placeholder")], ["", UNKNOWN]);

    await page.waitForFunction(() => addressBookWriteTimer === null);
    await writesSettled();
    assert.equal(storedBook("alpha").entries[short(X)].label, "Mine");
    assert.deepEqual(problems, []);
  });

  test("a label with markup is shown as text in the table and the cards", async () => {
    await openBookPage();
    await loadWallet("alpha");
    await openView();
    const hostile = `<img src=x onerror="window.__ran=1"><b>Bob</b> & 'co'`;
    await page.evaluate(([a, l]) => addPaymentUriAddressBookEntry(a, l), [short(X), hostile]);
    const seen = await page.evaluate(() => ({
      values: Array.from(document.querySelectorAll("[data-address-book-label]"), (input) => input.value),
      markup: document.querySelectorAll("#addressbook-view img, #addressbook-view b").length,
      ran: window.__ran ?? null,
    }));
    assert.deepEqual(seen, { values: [hostile, hostile], markup: 0, ran: null });
  });
});

describe("writing", () => {
  test("changes less than 500 ms apart give one write, 500 ms after the last; the sync's changes wait for its own write", async () => {
    await openBookPage({ clock: true });
    await loadWallet("alpha");
    await openView();
    for (const [txid, hex] of [["c1", X], ["c2", Y], ["c3", Z]]) {
      await syncRecords([{ txid, transaction: fromAlpha(hex) }]);
      await page.clock.runFor(200);
    }
    await page.clock.runFor(5000);
    await writesSettled();
    assert.equal(writes().length, 0, "the sync's changes wait for the sync's write");
    await page.evaluate(() => flushUnwrittenAddressBookChanges());
    assert.equal(writes().length, 1);
    assert.deepEqual(Object.keys(storedBook("alpha").entries), [short(X), short(Y), short(Z)]);

    for (const hex of [X, Y, Z]) {
      await page.evaluate(([address, label]) => setAddressBookLabel(address, label), [short(hex), `label ${hex}`]);
      await page.clock.runFor(200);
    }
    await page.clock.runFor(299);
    await writesSettled();
    assert.equal(writes().length, 1, "nothing before 500 ms after the last change");
    await page.clock.runFor(1);
    await page.waitForFunction(() => addressBookWriteTimer === null);
    await writesSettled();
    await page.clock.runFor(5000);
    await writesSettled();
    assert.equal(writes().length, 2);
    assert.deepEqual(Object.values(storedBook("alpha").entries).map((entry) => entry.label), [X, Y, Z].map((hex) => `label ${hex}`));
    // Everything is written: the sync's write of its next page has nothing to write.
    await page.evaluate(() => flushUnwrittenAddressBookChanges());
    assert.equal(writes().length, 2);
  });

  test("after a failed read nothing is written and the view says so, until a read succeeds", async () => {
    writeFileSync(bookFile("alpha"), "{ broken");
    await openBookPage({ clock: true });
    await loadWallet("alpha");
    await openView();
    const failed = await stateLine();
    assert.equal(failed.error, true);
    // The store answers only the JSON its kind holds: a broken file is refused by name.
    assert.match(
      failed.text,
      /^The address book could not be read, so changes are not saved: Unable to read address book: its text is not JSON /,
    );

    await syncRecords([{ txid: "d1", transaction: fromAlpha(X) }]);
    await page.evaluate(([a]) => addPaymentUriAddressBookEntry(a, "Shop"), [short(Y)]);
    await page.clock.runFor(1000);
    await writesSettled();
    assert.equal(writes().length, 0);
    assert.equal(readFileSync(bookFile("alpha"), "utf8"), "{ broken");

    writeFileSync(bookFile("alpha"), JSON.stringify({ entries: { [short(Z)]: { label: "Zed" } } }));
    await page.evaluate(() => setActiveView("dashboard"));
    await page.evaluate(() => setActiveView("addressbook"));
    await page.waitForFunction(() => addressBookReadFailure === "");
    assert.deepEqual(await stateLine(), { text: "1 contact", error: false });
    await editLabel(short(Z), "Zoe");
    await page.clock.runFor(500);
    await page.waitForFunction(() => addressBookWriteTimer === null);
    await writesSettled();
    assert.equal(writes().length, 1);
    assert.equal(storedBook("alpha").entries[short(Z)].label, "Zoe");
  });

  test("an edit just before a wallet switch is written for the old wallet only", async () => {
    await openBookPage({ clock: true });
    await loadWallet("alpha");
    await openView();
    await syncRecords([{ txid: "e1", transaction: fromAlpha(X) }]);
    await page.clock.runFor(200);
    await loadWallet("bravo");
    await page.clock.runFor(5000);
    await writesSettled();
    assert.deepEqual(Object.keys(storedBook("alpha").entries), [short(X)]);
    assert.equal(storedBook("bravo"), null, "nothing reached the other wallet's folder");
    const order = calls.map((call) => call.name).filter((name) => name === "write_address_book" || name === "load_wallet");
    assert.deepEqual(order, ["load_wallet", "write_address_book", "load_wallet"]);
    assert.deepEqual(await page.evaluate(() => Object.keys(addressBookCache.entries)), []);
  });

  test("a read that answers after a lock or a switch never becomes the next book", async () => {
    // The first two reads (alpha's) answer only when the test lets them; later ones at once.
    const gates = [0, 1].map(() => {
      let open;
      const answer = new Promise((resolve) => (open = resolve));
      return { answer, open: () => open(JSON.stringify({ entries: { [short(X)]: { label: "Alpha's" } } })) };
    });
    let reads = 0;
    const bravoBook = JSON.stringify({ entries: { [short(Y)]: { label: "Bravo's" } } });
    await openBookPage({ answers: { read_address_book: () => gates[reads++]?.answer ?? bravoBook } });
    const holdRead = () =>
      page.evaluate(() => {
        window.__heldRead = addressBookLoadingPromise;
      });
    const book = () => page.evaluate(() => ({ loaded: addressBookLoaded, addresses: Object.keys(addressBookCache.entries) }));

    await loadWallet("alpha");
    await holdRead();
    await page.evaluate(() => lockWallet());
    gates[0].open();
    await page.evaluate(() => window.__heldRead);
    assert.deepEqual(await book(), { loaded: false, addresses: [] }, "after the lock");

    await loadWallet("alpha");
    await holdRead();
    await loadWallet("bravo");
    await openView();
    gates[1].open();
    await page.evaluate(() => window.__heldRead);
    assert.equal(reads, 3);
    assert.deepEqual(await book(), { loaded: true, addresses: [short(Y)] }, "after the switch");
    await page.evaluate(() => flushAddressBookWrite());
    assert.deepEqual(Object.keys(storedBook("bravo").entries), [short(Y)]);
    assert.equal(storedBook("alpha"), null);
  });
});

describe("a cleared address book", () => {
  test("the view on screen reads the book again once its file is gone", async () => {
    writeFileSync(bookFile("alpha"), JSON.stringify({ entries: { [short(X)]: { label: "Xena", updated_at: 30 } } }));
    await openBookPage();
    await loadWallet("alpha");
    await openView();
    assert.deepEqual(await stateLine(), { text: "1 contact", error: false });
    const reads = callsOf(calls, "read_address_book").length;
    // As the cache dialog does once the book's file is removed.
    rmSync(bookFile("alpha"));
    await page.evaluate(() => applySessionChange({ kind: "store", store: "address_book", cleared: true }));
    await page.waitForFunction(() => addressBookLoaded);
    assert.ok(callsOf(calls, "read_address_book").length > reads, "the book is read again");
    assert.deepEqual(await page.evaluate(() => Object.keys(addressBookCache.entries)), []);
    assert.notEqual((await stateLine()).text, "1 contact");
    assert.deepEqual(problems, []);
  });
});

describe("vanity names and the view", () => {
  test("the refresh stores and clears vanities; search and sort; copies; delete", async () => {
    writeFileSync(
      bookFile("alpha"),
      JSON.stringify({
        entries: {
          [short(X)]: { label: "Xena", vanity: "old.bvtc", updated_at: 30 },
          [short(Y)]: { label: "Adam", vanity: "yves.bvtc", updated_at: 10 },
          // changed last of all: the refresh below gives the other two the same few seconds
          [short(Z)]: { vanity: "zed.bvtc", latest_txid: "f".repeat(64), updated_at: 4102444800 },
        },
      }),
    );
    await openBookPage({ clock: true, vanities: { [short(X)]: "xena.bvtc", [short(Z)]: " zed.bvtc " } });
    await loadWallet("alpha");
    await openView();
    await runClockUntil(() => page.evaluate(() => !addressBookVanityRefreshRunning));
    const vanities = async () => Object.values(await page.evaluate(() => addressBookCache.entries)).map((e) => e.vanity);
    assert.deepEqual(await vanities(), ["xena.bvtc", UNKNOWN, "zed.bvtc"], "the node no longer knows yves");
    // A vanity not known is shown as absent, not as if "<unknown>" were its name.
    const shownTexts = await page.$$eval("[data-address-book-rows] span, [data-address-book-rows] button", (cells) => cells.map((cell) => cell.textContent));
    assert.equal(shownTexts.includes(UNKNOWN), false, JSON.stringify(shownTexts));

    const shown = () =>
      page.$$eval("[data-address-book-rows] [data-address-book-label]", (inputs) => inputs.map((input) => input.value || "-"));
    assert.equal((await shown())[0], "-", "newest change first");
    const cases = [
      ["label", "", ["-", "Adam", "Xena"]], // "<unknown>" is a label like any other
      ["vanity", "", ["Adam", "Xena", "-"]],
      ["latest", "UNKNOWN", ["-", "Adam"]],
      ["latest", "FFFF", ["-"]],
      ["label", `${X.slice(0, 6)}`, ["Xena"]],
      ["label", `${X.slice(-4)}2E02`, ["Xena"]], // the raw form finds the address too
    ];
    for (const [sort, query, expected] of cases) {
      await page.selectOption("[data-address-book-sort]", sort);
      await page.fill("[data-address-book-search]", query);
      assert.deepEqual(await shown(), expected, `${sort} ${query}`);
    }
    assert.equal((await stateLine()).text, "1 contact");
    await page.fill("[data-address-book-search]", "");
    for (const [width, height] of [
      [390, 844],
      [1180, 760],
    ]) {
      await page.setViewportSize({ width, height });
      await saveScreenshot(page, `address-book-${width}x${height}.png`);
    }
    assert.equal(await page.locator("[data-address-book-cards] .addressbook-card").count(), 3);

    const row = page.locator("[data-address-book-rows] tr", { has: page.locator(`[data-address-book-label="${short(Z)}"]`) });
    assert.deepEqual(await row.locator("td").allTextContents(), ["", "zed.bvtc", short(Z), "ffff...ffffffff", "x"]);
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: bridge.origin });
    const copy = row.locator("[data-address-book-copy]").first();
    await copy.click();
    assert.ok(await waitUntil(async () => (await copy.textContent()) === "Copied"), "the copy button says it copied");
    await page.clock.runFor(999);
    assert.equal(await copy.textContent(), "Copied");
    await page.clock.runFor(1);
    assert.equal(await copy.textContent(), "zed.bvtc");
    await row.locator("[data-address-book-delete]").click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "zed.bvtc");
    assert.deepEqual(await page.evaluate(() => Object.keys(addressBookCache.entries)), [short(X), short(Y)]);
    await page.clock.runFor(500);
    await page.waitForFunction(() => addressBookWriteTimer === null);
    await writesSettled();
    assert.deepEqual(Object.keys(storedBook("alpha").entries), [short(X), short(Y)]);

    const lookups = callsOf(calls, "lookup_address_vanity").length;
    await page.click("[data-address-book-refresh-vanity]");
    await runClockUntil(() => page.evaluate(() => !addressBookVanityRefreshRunning));
    assert.equal(callsOf(calls, "lookup_address_vanity").length, lookups + 2, "the button looks every entry up again");

    assert.deepEqual(problems, []);
  });
});
