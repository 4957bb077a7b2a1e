// The address book's pure rules without a browser: canonical addresses from every address form,
// normalising a stored document, the counterparties of a decoded transaction and which changes an
// update makes to an entry.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadAppState } from "./page-scripts.mjs";

const state = loadAppState("address_book");
// Values cross from the script's own realm as JSON, so that they compare as plain data.
const json = (expression) => JSON.parse(state.run(`JSON.stringify(${expression})`));
const call = (name, ...args) => json(`${name}(...${JSON.stringify(args)})`);

const hexOf = (text) => Buffer.from(text, "latin1").toString("hex");
const A = "ab73b47dd08065657bfea0790eb6d1e474a16c18";
const B = "f84db4d65b5df144cb0fad51e2c6b39dd940974a";
const C = "5fc8737f1cb7ac3c1ed294a92e92d39d6cb01619";
const OWN = "0123456789abcdef0123456789abcdef01234567";
const VANITY_RAW = `${hexOf("shop".padStart(20, " "))}2e02`;
const UNKNOWN = "<unknown>";

describe("address forms", () => {
  test("canonical address of every form, and none for vanity or foreign networks", () => {
    const cases = [
      [`${A}.bvtc`, `${A}.bvtc`],
      [`  ${A.toUpperCase()}.BVTC `, `${A}.bvtc`],
      [`${A}.bvc`, `${A}.bvc`],
      [`${A}2e02`, `${A}.bvtc`],
      [`${A.toUpperCase()}2E01`, `${A}.bvc`],
      [`${A}2e03`, ""], // network byte 3
      [`${A}2f02`, ""], // no '.' byte
      [VANITY_RAW, ""],
      [`${hexOf("\tShop".padStart(20, " "))}2e01`, ""], // letters of either case after white space
      [`${hexOf("shop1".padStart(20, " "))}2e02`, `${hexOf("shop1".padStart(20, " "))}.bvtc`],
      ["shop.bvtc", ""],
      [`${A.slice(1)}.bvtc`, ""],
      [`${A}.`, ""],
      ["", ""],
      [null, ""],
    ];
    for (const [input, expected] of cases) {
      assert.equal(call("canonicalAddressBookAddress", input), expected, JSON.stringify(input));
    }
  });

  test("the display form of a raw vanity address", () => {
    const cases = [
      [VANITY_RAW, "shop.bvtc"],
      [`${hexOf("ShopFront".padStart(20, " "))}2e01`, "shopfront.bvc"],
      [`${hexOf("shop".padStart(20, " "))}2e03`, ""],
      [`${hexOf("sh op".padStart(20, " "))}2e02`, ""],
      [`${A}2e02`, ""],
    ];
    for (const [input, expected] of cases) {
      assert.equal(call("vanityAddressFromRawAddressHex", input), expected, input);
    }
  });
});

describe("stored documents", () => {
  test("normalising keeps one fresh entry per address, the later key winning", () => {
    const before = Math.floor(Date.now() / 1000);
    const book = call("normalizeAddressBook", {
      other: 1,
      entries: {
        [`${A}2e02`]: { label: "First", created_at: 5, updated_at: 6 },
        [`${B}.bvtc`]: { label: " Ann ", label_source: " user ", vanity: " ann.bvtc ", latest_txid: " ff ", created_at: 7, updated_at: 8 },
        [VANITY_RAW]: { label: "a vanity key" },
        [`${A.toUpperCase()}.BVTC`]: { label: "  ", label_source: "", vanity: 3, created_at: 0, updated_at: "9" },
        garbage: { label: "x" },
        [`${C}.bvtc`]: "not an object",
        [`${C}2e01`]: ["an array"],
      },
    });
    assert.deepEqual(Object.keys(book), ["entries"]);
    assert.deepEqual(Object.keys(book.entries), [`${A}.bvtc`, `${B}.bvtc`]);
    const later = book.entries[`${A}.bvtc`];
    assert.ok(later.created_at >= before && later.updated_at >= before, "missing, zero or text times become now");
    assert.deepEqual(
      { ...later, created_at: 0, updated_at: 0 },
      { label: UNKNOWN, label_source: "sync", vanity: UNKNOWN, latest_txid: "", created_at: 0, updated_at: 0 },
    );
    assert.deepEqual(book.entries[`${B}.bvtc`], {
      label: "Ann",
      label_source: "user",
      vanity: "ann.bvtc",
      latest_txid: "ff",
      created_at: 7,
      updated_at: 8,
    });
    for (const source of [null, [], "text", { entries: [] }, { entries: null }]) {
      assert.deepEqual(call("normalizeAddressBook", source), { entries: {} }, JSON.stringify(source));
    }
  });
});

describe("counterparties and changes", () => {
  test("a transaction's addresses: named members taken whole, everything else searched, the wallet left out", () => {
    state.run(`activeWalletAddressShort = "${OWN}.bvtc"`);
    const transaction = {
      unsigned_swap: {
        sender1: `${A}2e02`,
        sender2: `${OWN}2e02`,
        Receiver: { nested: `${C}2e02` }, // a named member that is no text names nothing
        terms: { notes: [`${B}.bvtc`, { LENDER: `${OWN.toUpperCase()}.BVTC` }, `${A}.bvtc`] },
        vanity_address: VANITY_RAW,
        amount: 5,
      },
    };
    assert.deepEqual(call("addressBookTransactionAddresses", transaction), [`${A}.bvtc`, `${B}.bvtc`]);
    assert.deepEqual(call("addressBookTransactionAddresses", { unsigned_storage_key: { address: `${OWN}2e02` } }), []);
  });

  test("an update replaces a discovered label, never a typed one, and a URI label only by the user", () => {
    const entry = (label, label_source) => ({ label, label_source, vanity: UNKNOWN, latest_txid: "aa" });
    const uri = { label: "Shop", labelSource: "payment_uri", vanity: "", latestTxid: "" };
    const cases = [
      [entry(UNKNOWN, "sync"), uri, { label: "Shop", label_source: "payment_uri" }],
      [entry("Old", "sync"), uri, { label: "Shop", label_source: "payment_uri" }],
      [entry("Shop", "sync"), uri, {}],
      [entry("Earlier", "payment_uri"), uri, {}],
      [entry("Mine", "user"), uri, {}],
      [entry(UNKNOWN, "user"), uri, {}], // cleared by the user stays cleared
      [entry(UNKNOWN, "sync"), { ...uri, label: "" }, {}],
      [entry("Mine", "user"), { label: "", labelSource: "sync", vanity: "shop.bvtc", latestTxid: "bb" }, { latest_txid: "bb", vanity: "shop.bvtc" }],
      [entry("Mine", "user"), { label: "", labelSource: "sync", vanity: "", latestTxid: "aa" }, {}],
    ];
    for (const [before, options, expected] of cases) {
      assert.deepEqual(call("addressBookEntryChanges", before, options), expected, JSON.stringify([before, options]));
    }
  });
});
