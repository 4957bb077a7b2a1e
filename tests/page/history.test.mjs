// The page's transaction decoder against the native writer's bytes, the display rows and
// statuses, the history search, the export escapers and the background synchronisation, without
// a browser.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { loadPageScripts, TRANSACTION_HISTORY_SCRIPTS } from "./page-scripts.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
// Integers past 2^53 are read as decimal text, so that the comparison stays exact.
const FIXTURE = JSON.parse(
  readFileSync(path.join(here, "data", "decoder-fixture.json"), "utf8").replace(/(:\s*)(-?\d{16,})(?=\s*[,\n}])/g, '$1"$2"'),
);

const OWN_HEX = "00112233445566778899aabbccddeeff001122332e02";
const OTHER_HEX = "ffeeddccbbaa99887766554433221100ffeeddcc2e02";
const THIRD_HEX = "abababababababababababababababababababab2e02";

// The view switcher is not loaded here: the dashboard is the view shown, as at the page's start.
function loadHistoryScripts(globals, more = [], scripts = ["dashboard_network", "address_book", ...TRANSACTION_HISTORY_SCRIPTS, "history_page"]) {
  const page = loadPageScripts([...scripts, ...more], { currentView: "dashboard", ...globals });
  page.run(`activeWalletAddressHex = "${OWN_HEX}"; activeWalletAddressShort = "${OWN_HEX.slice(0, 40)}.bvtc";`);
  return page;
}

// The decoder, its byte readers and its display rows need no script but the history's own.
const loadDecoderScript = () => loadHistoryScripts({}, [], TRANSACTION_HISTORY_SCRIPTS);

// Plain values out of the script context (its arrays and objects have another prototype).
const plain = (value) => JSON.parse(JSON.stringify(value, (_, v) => (typeof v === "bigint" ? `${v}n` : v)));

// ---- the native record's view of a field, turned into what the page's decoder shows --------

function addressTextToHex(text) {
  const dot = text.lastIndexOf(".");
  const network = text.slice(dot + 1).toLowerCase() === "bvc" ? "01" : "02";
  const head = text.slice(0, dot);
  const body = /^[0-9a-fA-F]{40}$/.test(head) ? head.toLowerCase() : Buffer.from(head.padStart(20, " "), "latin1").toString("hex");
  return `${body}2e${network}`;
}

const ADDRESS_TEXT = /^(?:[0-9a-fA-F]{40}|[ a-z]{20})\.(?:bvtc|bvc)$/i;

function pageFormOf(value) {
  if (typeof value === "string" && ADDRESS_TEXT.test(value)) return addressTextToHex(value);
  if (typeof value === "string") return value.replace(/^[\t\n\v\f\r \u00a0]+|[\t\n\v\f\r \u00a0]+$/g, "");
  return value;
}

function sameValue(pageValue, nativeValue) {
  if (typeof nativeValue === "number" || (typeof nativeValue === "string" && /^-?\d+$/.test(nativeValue) && typeof pageValue !== "string")) {
    return BigInt(String(pageValue)) === BigInt(String(nativeValue));
  }
  if (typeof nativeValue === "string" && /^-?\d+$/.test(nativeValue)) return pageValue === nativeValue;
  return pageValue === pageFormOf(nativeValue);
}

// Keys the page's decoder names otherwise, and keys of the native form that it leaves out.
const PAGE_KEYS = { 4: { desc: "description" } };
const NATIVE_ONLY_KEYS = {
  5: ["campaign", "ad_type", "keyword", "displayed", "impression", "click", "impression_value", "click_value"],
  6: ["offer_expiration"],
};

describe("page decoder against the native writer", () => {
  const page = loadDecoderScript();
  test("every kind the native writer writes decodes to its fields", () => {
    const kinds = new Set();
    for (const { kind, bytes, record } of FIXTURE) {
      kinds.add(kind);
      const decoded = plain(page.call("decodeLightweightTransaction", [...Buffer.from(bytes, "hex")]));
      const [wrapper] = Object.keys(decoded);
      const nativeWrapper = Object.keys(record).find((key) => key.startsWith("unsigned"));
      if (kind === 0 || kind >= 200) {
        assert.deepEqual(decoded, { unknown: { txtype: kind } }, `kind ${kind}`);
        continue;
      }
      assert.equal(wrapper, nativeWrapper, `kind ${kind} wrapper`);
      const inner = decoded[wrapper];
      assert.equal(inner.txtype, kind);
      assert.equal(page.call("decodedTransactionType", decoded), kind);
      const missing = [];
      for (const [key, nativeValue] of Object.entries(record[nativeWrapper])) {
        const pageKey = PAGE_KEYS[kind]?.[key] ?? (key === "timestamp" && kind !== 1 ? "time" : key);
        if (!Object.hasOwn(inner, pageKey)) {
          missing.push(key);
          continue;
        }
        assert.ok(sameValue(inner[pageKey], nativeValue), `kind ${kind} ${key}: ${inner[pageKey]} vs ${nativeValue}`);
      }
      assert.deepEqual(missing, NATIVE_ONLY_KEYS[kind] ?? [], `kind ${kind} keys`);
    }
    assert.equal(kinds.size, 30, "the fixture holds every kind");
  });

  test("64-bit amounts stay exact: numbers while safe, decimal text above", () => {
    const wide = FIXTURE.find((entry) => entry.kind === 2 && entry.bytes.includes("ffffffffffffffff"));
    const inner = plain(page.call("decodeLightweightTransaction", [...Buffer.from(wide.bytes, "hex")])).unsigned_transfer;
    assert.equal(typeof inner.value, "string");
    assert.equal(BigInt(inner.value), BigInt(wide.record.unsigned_transfer.value));
    assert.equal(typeof inner.nft_series, "number");
  });
});

// ---- transaction bytes written by hand for the row and edge cases ---------------------------

function u64Bytes(value) {
  const out = [];
  let rest = BigInt(value);
  for (let i = 0; i < 8; i++) {
    out.push(Number(rest & 0xffn));
    rest >>= 8n;
  }
  return out;
}

// fields: [offset, bytes] pairs over a zeroed array of `length` bytes.
function txBytes(kind, length, fields) {
  const bytes = new Array(length).fill(0);
  bytes[0] = kind;
  for (const [offset, part] of fields) part.forEach((byte, i) => (bytes[offset + i] = byte));
  return bytes;
}

const hexBytes = (hex) => [...Buffer.from(hex, "hex")];
const textBytes = (text, width) => [...Buffer.from(text.padEnd(width, " "), "latin1")];

describe("decoder edge cases", () => {
  const page = loadDecoderScript();
  const decode = (bytes) => plain(page.call("decodeLightweightTransaction", bytes));
  const storageValue = (kind, width, valueBytes) =>
    Object.values(decode(txBytes(kind, 87 + width + 30, [[87, valueBytes]])))[0].value;

  test("missing, short and unknown arrays", () => {
    assert.deepEqual(decode([]), { unknown: { txtype: 0 } });
    assert.equal(page.call("decodedTransactionType", decode([])), 0);
    assert.equal(page.call("txTypeName", 0), "Genesis");
    assert.deepEqual(decode([200, 1, 2]), { unknown: { txtype: 200 } });
    assert.equal(page.call("decodedTransactionType", decode([200])), 200);
    assert.equal(page.call("txTypeName", 200), "Transaction");
    const short = decode(txBytes(2, 84, [[32, hexBytes(OWN_HEX)]]).slice(0, 41)).unsigned_transfer;
    assert.equal(short.sender, OWN_HEX.slice(0, 18));
    assert.equal(short.receiver, "");
    assert.equal(short.txfee, 0);
    for (const value of [undefined, null, "x", [], {}]) assert.equal(page.call("decodedTransactionType", value), 0);
  });

  test("values: texts trimmed but NULs kept, exact wide integers, two's complement", () => {
    const ticker = decode(txBytes(10, 62, [[27, textBytes("BVTC", 15)]])).unsigned_burn.coin;
    assert.equal(ticker, "BVTC");
    assert.equal(decode(txBytes(10, 62, [])).unsigned_burn.coin, "\u0000".repeat(15));
    const ones = (n) => new Array(n).fill(0xff);
    const cases = [
      [105, 8, ones(8), "18446744073709551615"],
      [106, 16, ones(16), "340282366920938463463374607431768211455"],
      [108, 1, [0xff], "-1"],
      [109, 2, [0x00, 0x80], "-32768"],
      [112, 16, ones(16), "-1"],
      [103, 2, [0x34, 0x12], 0x1234],
      [101, 1, [2], true],
      [101, 1, [0], false],
    ];
    for (const [kind, width, bytes, expected] of cases) assert.equal(storageValue(kind, width, bytes), expected, `kind ${kind}`);
    assert.equal(decode(txBytes(2, 84, [[5, ones(8)]])).unsigned_transfer.value, "18446744073709551615");
  });

  test("kind names and keys take numbers and decimal text", () => {
    assert.equal(page.call("txTypeKey", "7"), "loan_create");
    assert.equal(page.call("txTypeKey", 7), "loan_create");
    assert.equal(page.call("txTypeKey", 14), "transaction");
    assert.equal(page.call("txTypeName", "113"), "Delete Stored Data");
  });

  test("loan contract summaries from bytes and decoded objects", () => {
    assert.equal(page.call("parseLoanContractSummary", txBytes(8, 83, [])), null);
    assert.equal(page.call("parseLoanContractSummary", { unsigned_transfer: {} }), null);
    const decoded = plain(page.call("parseLoanContractSummary", { unsigned_loan_contract: { loan_coin: "", lender: "l" } }));
    assert.deepEqual(decoded, { loanCoin: "Loan", loanAmount: 0, lender: "l", collateral: "Collateral", collateralAmount: 0, borrower: "" });
    // The node's record keeps the names' pad blanks; rows and exports group by the bare name.
    const padded = plain(page.call("parseLoanContractSummary", { unsigned_loan_contract: { loan_coin: "BVTC           ", collateral: " GOLD  " } }));
    assert.deepEqual([padded.loanCoin, padded.collateral], ["BVTC", "GOLD"]);
    const bytes = txBytes(7, 128, [[5, textBytes("TOK", 15)], [20, u64Bytes(5)], [28, hexBytes(OWN_HEX)], [79, hexBytes(OTHER_HEX)]]);
    const summary = plain(page.call("parseLoanContractSummary", bytes));
    assert.deepEqual(summary, {
      loanCoin: "TOK", loanAmount: "5n", lender: OWN_HEX, collateral: "\u0000".repeat(21), collateralAmount: "0n", borrower: OTHER_HEX,
    });
  });
});

describe("statuses and display helpers", () => {
  const page = loadDecoderScript();
  test("statuses by block distance", () => {
    const cases = [
      ["statusForBlock", [100, 120], "Confirmed"],
      ["statusForBlock", [100, 119], "Pending"],
      ["statusForBlock", [100, 0], "Pending"],
      ["statusForBlock", [130, 120], "Pending"],
      ["statusForBlock", [0, 120], "Pending"],
      ["walletStatusForBlock", [0, 500], "Unconfirmed"],
      ["walletStatusForBlock", [null, 500], "Unconfirmed"],
      ["walletStatusForBlock", [480, 500], "Confirmed"],
    ];
    for (const [name, args, expected] of cases) assert.equal(page.call(name, ...args), expected, `${name}(${args})`);
    page.run("latestKnownBlockHeight = 50");
    assert.equal(page.call("statusForBlock", 30), "Confirmed");
    assert.equal(page.call("blockValueFromRecord", { block: null, block_height: 0, blockHeight: 9 }), null);
    assert.equal(page.call("blockValueFromRecord", { blockHeight: 9 }), 9);
  });

  test("amount, asset and field helpers", () => {
    const cases = [
      ["formatAtomicValue", [150000000], "1.5"],
      ["formatAtomicValue", ["1"], "0.00000001"],
      ["formatAtomicValue", [undefined], "0"],
      ["signedAmount", ["-", 0], "0"],
      ["signedAmount", ["+", 250000000n], "+2.5"],
      ["signedBaseFee", ["-", 0], "--"],
      ["assetWithSeries", ["X", 3], "X #3"],
      ["assetWithSeries", ["", 0], "BVTC"],
      ["isActiveWalletAddress", [` ${OWN_HEX.slice(0, 40).toUpperCase()}.BVTC `], true],
      ["isActiveWalletAddress", [OWN_HEX.toUpperCase()], true],
      ["isActiveWalletAddress", [OTHER_HEX], false],
      ["isActiveWalletAddress", [""], false],
      ["recentTransactionField", [{ amount: "  " }, ["amount", "value"], "fallback"], "fallback"],
      ["recentTransactionField", [{ amount: " 1 " }, ["amount"]], " 1 "],
    ];
    for (const [name, args, expected] of cases) assert.equal(page.call(name, ...args), expected, `${name}(${args})`);
    page.run('activeNetwork = "mainnet"');
    assert.equal(page.call("assetWithSeries", "", 0), "BVC");
  });
});

describe("address forms", () => {
  const page = loadDecoderScript();
  const OWN_SHORT = `${OWN_HEX.slice(0, 40)}.bvtc`;
  const BUSY_HEX = `${Buffer.from("busywallet".padStart(20, " "), "latin1").toString("hex")}2e02`;
  test("every stored form shows as the short address; searches find both forms", () => {
    const cases = [
      // [stored text, short address, raw form]
      [OWN_HEX, OWN_SHORT, OWN_HEX],
      [OWN_HEX.toUpperCase(), OWN_SHORT, OWN_HEX],
      [` ${OWN_SHORT} `, OWN_SHORT, OWN_HEX],
      [`${OWN_HEX.slice(0, 40)}2e01`, `${OWN_HEX.slice(0, 40)}.bvc`, `${OWN_HEX.slice(0, 40)}2e01`],
      [BUSY_HEX, "busywallet.bvtc", BUSY_HEX],
      ["busywallet.bvtc", "busywallet.bvtc", BUSY_HEX],
      [`${OWN_HEX.slice(0, 40)}2e07`, `${OWN_HEX.slice(0, 40)}2e07`, `${OWN_HEX.slice(0, 40)}2e07`],
      ["Network", "Network", ""],
      ["", "", ""],
    ];
    for (const [stored, short, raw] of cases) {
      assert.equal(page.call("shortAddressText", stored), short, stored);
      assert.equal(page.call("rawAddressText", stored), raw, stored);
    }
    assert.deepEqual(plain(page.call("addressSearchTexts", OWN_HEX)), [OWN_SHORT, OWN_HEX]);
    assert.deepEqual(plain(page.call("addressSearchTexts", OWN_SHORT)), [OWN_SHORT, OWN_HEX]);
  });

  test("a row's counterparty: a shortened short address on screen, the full one beside it", () => {
    const cases = [
      [{ counterparty: "0011...2233.bvtc", counterparty_full: OWN_SHORT }, { label: "0011...2233.bvtc", full: OWN_SHORT }],
      [{ to: OWN_HEX }, { label: "0011...2233.bvtc", full: OWN_SHORT }],
      [{ address: OWN_SHORT }, { label: "0011...2233.bvtc", full: OWN_SHORT }],
      [{ counterparty: "Network" }, { label: "Network", full: "Network" }],
      [{}, { label: "fallback", full: "" }],
    ];
    for (const [row, expected] of cases) assert.deepEqual(plain(page.call("rowCounterparty", row, "fallback")), expected, JSON.stringify(row));
    assert.equal(page.call("addressLabel", ""), "Unknown");
  });
});

describe("display rows", () => {
  const page = loadDecoderScript();
  const rows = (transaction, linked = {}, earnings = []) =>
    plain(page.call("parseDashboardTransactionRows", "ab".repeat(32), 10, transaction, linked, earnings)).map(
      ({ type, asset, counterparty, amount, fee }) => [type, asset, counterparty, amount, fee],
    );
  const transfer = (sender, receiver, txfee = 5) =>
    txBytes(2, 84, [[5, u64Bytes(150000000)], [13, textBytes("BVTC", 15)], [32, hexBytes(sender)], [54, hexBytes(receiver)], [76, u64Bytes(txfee)]]);
  const swap = (sender1, sender2, tip1, tip2) =>
    txBytes(6, 139, [
      [9, textBytes("AAA", 15)], [28, u64Bytes(300000000)], [36, textBytes("BBB", 15)], [55, u64Bytes(400000000)],
      [63, hexBytes(sender1)], [85, hexBytes(sender2)], [107, u64Bytes(tip1)], [115, u64Bytes(tip2)],
      [123, u64Bytes(100000000)], [131, u64Bytes(100000000)],
    ]);
  const contract = "cd".repeat(32);
  const payment = txBytes(8, 83, [[5, u64Bytes(200000000)], [13, hexBytes(contract)], [45, hexBytes(OWN_HEX)], [67, u64Bytes(1)]]);

  test("byte path rows seen from the active wallet", () => {
    const cases = [
      ["transfer to itself", transfer(OWN_HEX, OWN_HEX), [["Transfer Out", "BVTC", "0011...2233.bvtc", "-1.5", "-0.00000005"]]],
      ["transfer in", transfer(OTHER_HEX, OWN_HEX), [["Transfer In", "BVTC", "ffee...ddcc.bvtc", "+1.5", "--"]]],
      ["transfer of others with zero fee", transfer(OTHER_HEX, THIRD_HEX, 0), [["Fee Earned", "BVTC", "ffee...ddcc.bvtc", "0", "--"]]],
      ["own swap without tip", swap(OWN_HEX, OTHER_HEX, 0, 7), [
        ["Swap Out", "AAA", "ffee...ddcc.bvtc", "-3", "-1"],
        ["Swap In", "BBB", "ffee...ddcc.bvtc", "+4", "--"],
      ]],
      ["swap of others with tips", swap(OTHER_HEX, THIRD_HEX, 100000000, 200000000), [
        ["Fee Earned", "BVTC", "Swap", "+2", "--"],
        ["Tip Earned", "AAA", "Swap", "+1", "--"],
        ["Tip Earned", "BBB", "Swap", "+2", "--"],
      ]],
      ["own loan payment without its contract", payment, [
        ["Loan Payment Sent", "Loan", "cdcdcdcd...cdcdcdcd", "-2", "--"],
        ["Miner Tip Paid", "Loan", "cdcdcdcd...cdcdcdcd", "-0.00000001", "--"],
      ]],
      ["undecodable kind", [0], [["Genesis", "BVTC", "abab...abababab", "", "--"]]],
    ];
    for (const [name, bytes, expected] of cases) assert.deepEqual(rows(bytes), expected, name);
  });

  test("a reward shows the fees and tips the miner earned", () => {
    const reward = txBytes(1, 13, [[5, u64Bytes(5000000000)]]);
    const earnings = [
      { earning_type: 0, asset: "BVTC", nft_series: 0, amount: "100000000" },
      { earning_type: 0, asset: "BVTC", nft_series: 0, amount: "50000000" },
      { earning_type: 1, asset: "TOK", nft_series: 0, amount: "0" },
      { earning_type: 1, asset: "ART", nft_series: 2, amount: "300000000" },
    ];
    assert.deepEqual(rows(reward, {}, earnings), [
      ["Mining Reward", "BVTC", "Network", "+50", "+1.5"],
      ["Miner Tip", "ART #2", "Network", "+3", "--"],
    ]);
  });

  test("object path: both address forms, the linked contract, the fallback", () => {
    const decoded = plain(page.call("decodeLightweightTransaction", payment));
    const lender = `${OTHER_HEX.slice(0, 40)}.bvtc`;
    const linked = { [contract]: { transaction: { unsigned_loan_contract: { loan_coin: "TOK", lender } } } };
    assert.deepEqual(rows(decoded, linked), [
      ["Loan Payment Sent", "TOK", "ffee...ddcc.bvtc", "-2", "--"],
      ["Miner Tip Paid", "TOK", "ffee...ddcc.bvtc", "-0.00000001", "--"],
    ]);
    const received = { unsigned_contract_payment: { ...decoded.unsigned_contract_payment, address: THIRD_HEX } };
    const ownLoan = { [contract]: { transaction: { unsigned_loan_contract: { loan_coin: "TOK", lender: OWN_HEX.toUpperCase() } } } };
    assert.deepEqual(rows(received, ownLoan), [["Loan Payment Received", "TOK", "abab...abab.bvtc", "+2", "--"]]);
    assert.deepEqual(rows({ unsigned_swap: plain(page.call("decodeLightweightTransaction", swap(OTHER_HEX, THIRD_HEX, 1, 1))).unsigned_swap }), [
      ["Fee Earned", "BVTC", "Swap", "+2", "--"],
    ]);
    assert.deepEqual(rows({ txtype: 2 }), [["Genesis", "BVTC", "abab...abababab", "", "--"]]);
    assert.deepEqual(rows({ unsigned_transfer: null }), [["Genesis", "BVTC", "abab...abababab", "", "--"]]);
    const storage = { unsigned_storagekey: { txtype: 100, address: `${OWN_HEX.slice(0, 40)}.bvtc`, txfee: 100000000 } };
    assert.deepEqual(rows(storage), [["Data Storage Key", "Data Storage", "Self", "", "-1"]]);
  });

  test("recent transactions keep the node's order and at most five rows", () => {
    const records = [
      { txid: "1".repeat(64), block_height: 10, transaction: swap(OTHER_HEX, THIRD_HEX, 1, 1) },
      { txid: "2".repeat(64), block_height: 0, transaction: transfer(OTHER_HEX, OWN_HEX) },
      "not a record",
      { txid: "3".repeat(64), block_height: 9, transaction: transfer(OWN_HEX, OTHER_HEX) },
    ];
    page.run("latestKnownBlockHeight = 40");
    const shown = plain(page.call("normalizeRecentTransactionRecords", records, { preserveOrder: true }));
    assert.deepEqual(shown.map((row) => [row.type, row.status]), [
      ["Fee Earned", "Confirmed"], ["Tip Earned", "Confirmed"], ["Tip Earned", "Confirmed"],
      ["Transfer In", "Unconfirmed"], ["Transfer Out", "Confirmed"],
    ]);
  });
});

describe("history search and export text", () => {
  const page = loadHistoryScripts({}, ["history_export", "settings_page"]);
  test("search by txid part, kind number, key and alias in any spelling", () => {
    const kinds = { a2: 2, b12: 12, c102: 102, d104: 104, e3: 3, f8: 8, g: undefined };
    const index = { txid_to_type: Object.fromEntries(Object.entries(kinds).filter(([, kind]) => kind !== undefined)) };
    const ids = Object.keys(kinds);
    const search = (term) => plain(page.call("historyTxidsForSearch", index, ids, term));
    const cases = [
      ["", ids],
      ["Transfer_Out", ["a2"]],
      ["transfer-out", ["a2"]],
      [" TRANSFER OUT ", ["a2"]],
      ["2", ["a2", "b12", "c102", "d104"]],
      ["storage u32", ["d104"]],
      ["contract payment", ["f8"]],
      ["genesis", ["g"]],
      ["e3", ["e3"]],
      ["nothing like it", []],
    ];
    for (const [term, expected] of cases) assert.deepEqual(search(term), expected, JSON.stringify(term));
  });

  // The native search of a History page (read_local_transaction_history_page) finds kinds by
  // labels of its own; the committed copy is what the native side writes today (a native test
  // checks it), so both searches find every kind from 0 to 260 by the same texts.
  test("the page's kind labels are the native search's, for every kind from 0 to 260", () => {
    const native = JSON.parse(readFileSync(path.join(here, "data", "history-kind-labels.json"), "utf8"));
    assert.equal(Object.keys(native).length, 261);
    const differing = Object.entries(native).filter(([kind, labels]) => JSON.stringify(plain(page.call("historyTypeSearchLabels", Number(kind)))) !== JSON.stringify(labels));
    assert.deepEqual(
      differing.map(([kind, labels]) => ({ kind, native: labels, page: plain(page.call("historyTypeSearchLabels", Number(kind))) })),
      [],
    );
  });

  test("a search finds the counterparty as the table shows it and a vanity address by its name", () => {
    const vanityHex = (name) => `${Buffer.from(name.padStart(20, " "), "latin1").toString("hex")}2e02`;
    const transferFrom = (sender) => ({
      transaction: page.call("decodeLightweightTransaction", txBytes(2, 84, [[5, u64Bytes(7)], [32, hexBytes(sender)], [54, hexBytes(OWN_HEX)]])),
    });
    const registration = {
      transaction: page.call("decodeLightweightTransaction", txBytes(12, 57, [[5, hexBytes(OWN_HEX)], [27, hexBytes(vanityHex("busywallet"))]])),
    };
    const records = { other: transferFrom(OTHER_HEX), alice: transferFrom(vanityHex("alice")), mine: registration };
    const texts = new Map(Object.entries(records).map(([txid, record]) => [txid, page.call("historyRecordCounterpartyTexts", txid, record)]));
    const index = { txid_to_type: { other: 2, alice: 2, mine: 12 } };
    const search = (term) => plain(page.call("historyTxidsForSearch", index, Object.keys(records), term, texts));
    const cases = [
      ["ffee...ddcc.bvtc", ["other"]],
      ["FFEE...DDCC", ["other"]],
      ["alice", ["alice"]],
      ["alice.bvtc", ["alice"]],
      ["busywallet", ["mine"]],
      ["busywallet.bvtc", ["mine"]],
    ];
    for (const [term, expected] of cases) assert.deepEqual(search(term), expected, term);
  });

  test("CSV cells: quotes, separators and formula starts", () => {
    const cases = [
      [null, ""],
      [12, "12"],
      ["plain", "plain"],
      ["a,b", '"a,b"'],
      ['say "hi"', '"say ""hi"""'],
      ["line\nbreak", '"line\nbreak"'],
      ["=SUM(A1)", "'=SUM(A1)"],
      ["@cmd", "'@cmd"],
      ["+x", "'+x"],
      ["-cmd", "'-cmd"],
      ["+1.5", "+1.5"],
      ["-0.00000001", "-0.00000001"],
      ["--", "'--"],
    ];
    for (const [value, expected] of cases) assert.equal(page.call("csvCell", value), expected, String(value));
    // Only outside text (asset, counterparty, txid) is guarded: the page's own "--" placeholders
    // stay as the JSON and XML files hold them.
    const row = { date: "d", timestamp: 1, type: "Transfer In", asset: "BVTC", counterparty: "a,b", status: "Pending", amount: "+1", fee: "--", txid: "t", block: null };
    assert.equal(
      page.call("historyRowsToCsv", [row, { ...row, asset: "=X", counterparty: "-cmd", amount: "--", txid: "@t" }]),
      "date,timestamp,type,asset,counterparty,status,amount,fee,txid,block\r\nd,1,Transfer In,BVTC,\"a,b\",Pending,+1,--,t,\r\n" +
        "d,1,Transfer In,'=X,'-cmd,Pending,--,--,'@t,",
    );
  });

  test("export rows write the counterparty's full address, never its display label", () => {
    const transfer = txBytes(2, 84, [[5, u64Bytes(150000000)], [13, textBytes("BVTC", 15)], [32, hexBytes(OTHER_HEX)], [54, hexBytes(OWN_HEX)], [76, u64Bytes(5)]]);
    const decoded = plain(page.call("decodeLightweightTransaction", transfer));
    const contract = "cd".repeat(32);
    const payment = txBytes(8, 83, [[5, u64Bytes(200000000)], [13, hexBytes(contract)], [45, hexBytes(OWN_HEX)], [67, u64Bytes(0)]]);
    const cases = [
      ["byte record", transfer, `${OTHER_HEX.slice(0, 40)}.bvtc`],
      ["decoded record", decoded, `${OTHER_HEX.slice(0, 40)}.bvtc`],
      ["loan payment without its contract", payment, contract],
    ];
    for (const [name, transaction, expected] of cases) {
      const rows = page.call("parseDashboardTransactionRows", "ab".repeat(32), 10, transaction, {}, []);
      assert.equal(plain(page.call("historyExportRows", rows))[0].counterparty, expected, name);
    }
    const legacy = plain(page.call("historyExportRows", [{ txid: "t", counterparty: "ffee...ddcc.bvtc", to: OTHER_HEX }, { txid: "t", counterparty: "Network" }]));
    assert.deepEqual(legacy.map((row) => row.counterparty), [`${OTHER_HEX.slice(0, 40)}.bvtc`, "Network"]);
  });

  test("XML values are escaped and characters XML cannot hold become U+FFFD", () => {
    assert.equal(page.call("xmlEscape", `a&b<c>"d'`), "a&amp;b&lt;c&gt;&quot;d&apos;");
    assert.equal(page.call("xmlEscape", "n\u0000u\u0008l\u000bx\tok\n\ufffe"), "n\ufffdu\ufffdl\ufffdx\tok\n\ufffd");
    assert.equal(page.call("xmlEscape", null), "");
    const row = { date: "d", timestamp: 0, type: "T", asset: "A", counterparty: "c", status: "s", amount: "", fee: "--", txid: "t", block: null };
    const xml = page.call("historyRowsToXml", [row]);
    assert.ok(xml.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<history>\n  <transaction>\n    <date>d</date>\n'));
    assert.ok(xml.endsWith("    <block></block>\n  </transaction>\n</history>\n"));
    assert.throws(() => page.call("historyRowsToExport", [row], "txt"), /Unsupported export format\./);
  });
});

describe("history view refresh over a scripted store", () => {
  test("a tick asks the index stamp first and reads the index only when it changed; the memo outlives the view, never the wallet", async () => {
    const store = {
      index: JSON.stringify({ next_id: 3, ordered_txids: ["a1", "b2"], txid_to_file: { a1: "00000001.json", b2: "00000002.json" } }),
      stamp: "1:absent",
    };
    const calls = [];
    const invoke = async (name, args) => {
      calls.push(name);
      if (name === "read_local_transaction_index") return store.index;
      if (name === "read_local_transaction_index_stamp") {
        if (store.stamp === null) throw new Error("Command read_local_transaction_index_stamp not found");
        return store.stamp;
      }
      if (name === "read_local_transaction_records") return args.fileNames.map(() => ({ text: "{}" }));
      return "{}";
    };
    const page = loadHistoryScripts({ invoke });
    page.run('walletLoaded = true; registrationRegistered = true; currentView = "history"; activeBroadcastNode = () => "";');
    // Parses of the index text (the record texts are parsed too).
    page.run(`globalThis.reads = { parse: 0 };
      const parse = parseStoreText;
      parseStoreText = (text) => (String(text).includes("ordered_txids") && reads.parse++, parse(text));`);
    const count = (name) => calls.filter((c) => c === name).length;
    const refresh = async ({ forget = false } = {}) => {
      calls.length = 0;
      page.run("reads.parse = 0");
      if (forget) page.run('historyLastRenderSignature = ""');
      await page.call("refreshHistoryFromCache");
      return [page.run("reads.parse"), count("read_local_transaction_index"), count("read_local_transaction_records")];
    };
    // [what happens before the tick, [index parses, index reads, record batches]]
    const steps = [
      ["first tick", () => {}, [1, 1, 1]],
      ["unchanged", () => {}, [0, 0, 0]],
      ["unchanged, page to render again", () => page.run('historyLastRenderSignature = ""'), [0, 0, 1]],
      ["written", () => Object.assign(store, { stamp: "2:9", index: JSON.stringify({ next_id: 2, ordered_txids: ["a1"], txid_to_file: { a1: "00000001.json" } }) }), [1, 1, 1]],
      ["stamp changed, same text", () => (store.stamp = "3:9"), [0, 1, 0]],
      ["view left and entered again", () => {
        page.call("stopHistoryRefresh");
        page.run('currentView = "history"');
      }, [0, 0, 1]],
      ["another wallet with the same stamp", () => {
        page.call("stopHistoryRefresh");
        page.run('activeWalletAddressShort = "ffff.bvtc"; currentView = "history"');
      }, [1, 1, 1]],
      ["a bridge without stamps", () => (store.stamp = null), [0, 1, 0]],
      ["a bridge without stamps, again", () => {}, [0, 1, 0]],
    ];
    for (const [label, before, expected] of steps) {
      before();
      assert.deepEqual(await refresh(), expected, label);
    }
    assert.deepEqual(plain(page.run("historyIndexMemo.ordered")), ["a1"]);
  });

  test("batched record reads give the cache of one read per record, with or without the batch command, and report progress", async () => {
    const txids = Array.from({ length: 600 }, (_, i) => `t${i}`);
    const files = Object.fromEntries(txids.filter((_, i) => i % 7 !== 3).map((txid, i) => [txid, `${String(i + 1).padStart(8, "0")}.json`]));
    // Most records read; one in nine cannot (empty, not JSON, not UTF-8, not an object), so that
    // a record dropped anywhere in a batch (its first, second or last) changes the cache.
    const texts = {};
    for (const [txid, fileName] of Object.entries(files)) {
      const n = Number(txid.slice(1));
      texts[fileName] = [
        () => JSON.stringify({ txtype: 2, block: n, transaction: { unsigned_transfer: { timestamp: n } } }),
        () => "",
        () => "{not json",
        () => ({ error: "Local transaction record is not valid UTF-8." }),
        () => "[]",
      ][n % 9 === 7 ? 1 + (Math.floor(n / 9) % 4) : 0]();
    }
    const index = { next_id: 600, ordered_txids: [...txids, "t1", ""], txid_to_file: files };
    const one = (fileName) => {
      const answer = texts[fileName];
      if (answer?.error) throw new Error(answer.error);
      return answer;
    };
    const make = (batched) => {
      const calls = [];
      const invoke = async (name, args) => {
        calls.push(name);
        if (name === "read_local_transaction_record") return one(args.fileName);
        if (name === "read_local_transaction_records" && batched) {
          return args.fileNames.map((fileName) => (texts[fileName]?.error ? texts[fileName] : { text: texts[fileName] }));
        }
        throw new Error(`Command ${name} not found`);
      };
      const page = loadHistoryScripts({ invoke, console: { error() {}, log() {} } });
      page.run("walletLoaded = true;");
      return { page, calls };
    };
    const reference = make(false);
    const expected = plain(await reference.page.call("readTransactionCacheRecords", index, index.ordered_txids));
    assert.ok(Object.keys(expected.transactions).length > 100);
    for (const batched of [true, false]) {
      const { page, calls } = make(batched);
      page.run("globalThis.progress = []");
      const cache = await page.run(`readTransactionCacheRecordBatches(${JSON.stringify(index)}, ${JSON.stringify(index.ordered_txids)},
        activeWalletCacheToken(), (done, total) => progress.push([done, total]))`);
      assert.deepEqual(plain(cache), expected, `batched ${batched}`);
      assert.deepEqual(plain(page.run("progress")), [[250, 600], [500, 600], [600, 600]]);
      assert.equal(calls.filter((c) => c === "read_local_transaction_records").length, 3);
      assert.equal(calls.filter((c) => c === "read_local_transaction_record").length, batched ? 0 : Object.keys(files).length);
    }
    // A wallet change during the reads answers the empty cache.
    const { page } = make(true);
    page.run("globalThis.progress = []");
    const cache = await page.run(`readTransactionCacheRecordBatches(${JSON.stringify(index)}, ${JSON.stringify(index.ordered_txids)},
      activeWalletCacheToken(), () => { activeWalletAddressShort = "ffff.bvtc"; })`);
    assert.deepEqual(plain(cache).transactions, {});
    assert.deepEqual(plain(cache).ordered_txids, []);
  });
});

// ---- the background synchronisation over a scripted bridge and an instant clock -------------

const txidOf = (n) => n.toString(16).padStart(64, "0");
const historyItem = (n, block = 100 + n) => ({
  txid: txidOf(n),
  block_height: block,
  transaction_type: 2,
  transaction_bytes: txBytes(2, 84, [[32, hexBytes(OTHER_HEX)], [54, hexBytes(OWN_HEX)], [5, u64Bytes(n)]]),
  miner_earnings: [],
});

// How many record files the logged commands wrote.
const recordWrites = (log) =>
  log.reduce(
    (sum, line) =>
      sum + (line === "write_local_transaction_record" ? 1 : Number(/^(?:write_local_transaction_records|append_local_transaction_history) (\d+)$/.exec(line)?.[1] ?? 0)),
    0,
  );

// The store's append as the native side makes it: each txid registered as the sync registers
// it, its record written, then the index (with the sync time, and the check time when given);
// the file names and the new stamp answered. An index that `refuseAppend` turns down is left to
// the page's own writes.
function appendToStore(store, { txids, kinds, recordJsons, syncedAt, lastCheckedAt }) {
  const index = JSON.parse(store.index ?? "{}");
  if (store.refuseAppend?.(index, txids)) return { appended: false };
  index.next_id ??= 1;
  for (const key of ["ordered_txids"]) index[key] ??= [];
  for (const key of ["txid_to_file", "txid_to_type", "type_to_txids"]) index[key] ??= {};
  const files = txids.map((txid, i) => {
    if (!Object.hasOwn(index.txid_to_file, txid)) {
      index.txid_to_file[txid] = `${String(index.next_id).padStart(8, "0")}.json`;
      index.next_id += 1;
    }
    if (!index.ordered_txids.includes(txid)) index.ordered_txids.push(txid);
    index.txid_to_type[txid] = Number(kinds[i]);
    const list = (index.type_to_txids[kinds[i]] ??= []);
    if (!list.includes(txid)) list.push(txid);
    store[index.txid_to_file[txid]] = recordJsons[i];
    return index.txid_to_file[txid];
  });
  if (store.refuseIndexWrite?.(JSON.stringify(index))) throw new Error("Unable to write local transaction index: disk full");
  if (lastCheckedAt != null) index.address_history_last_checked_at = lastCheckedAt;
  index.address_history_synced_at = syncedAt;
  index.updated_at = syncedAt;
  store.index = JSON.stringify(index);
  if (store.indexWrites !== undefined) store.indexWrites += 1;
  return { stamp: String(store.indexWrites ?? "no stamps"), files };
}

// A page whose timers fire at once, logging each pause, and whose bridge answers from `node`
// and an in-memory store; `until(log)` ends the wallet session when it returns true. `globals`
// adds names the scripts find (a clock), `commands` more answers of the bridge.
function syncPage(node, until, globals = {}, commands = {}) {
  const log = [];
  const store = {};
  const answers = {
    current_block_height: () => node.height(),
    read_local_transaction_index: () => store.index ?? "{}",
    // Answered only when the test gives the store stamps: the number of index writes.
    read_local_transaction_index_stamp: () => {
      if (store.indexWrites === undefined) throw new Error("Command read_local_transaction_index_stamp not found");
      return String(store.indexWrites);
    },
    write_local_transaction_index: ({ indexJson }) => {
      if (store.refuseIndexWrite?.(indexJson)) throw new Error("Unable to write local transaction index: disk full");
      store.index = indexJson;
      if (store.indexWrites !== undefined) store.indexWrites += 1;
    },
    read_local_transaction_record: ({ fileName }) => store[fileName] ?? "{}",
    write_local_transaction_record: ({ fileName, recordJson }) => void (store[fileName] = recordJson),
    write_local_transaction_records: ({ fileNames, recordJsons }) => fileNames.forEach((fileName, i) => (store[fileName] = recordJsons[i])),
    write_local_transaction_sync_times: ({ syncTimesJson }) => void (store.syncTimes = syncTimesJson),
    append_local_transaction_history: (args) => appendToStore(store, args),
    paged_address_history: (args) => node.page(args),
    transaction_by_txid: (args) => node.lookup(args),
    ...commands,
  };
  let page;
  const invoke = async (name, args = {}) => {
    const lines = {
      paged_address_history: `${name} ${args.skip}`,
      write_local_transaction_records: `${name} ${args.fileNames?.length}`,
      append_local_transaction_history: `${name} ${args.txids?.length}`,
    };
    log.push(lines[name] ?? name);
    if (until(log)) page.run("walletLoaded = false");
    return answers[name](args);
  };
  const setTimeout = (fn, ms) => {
    log.push(`sleep ${ms}`);
    if (until(log)) page.run("walletLoaded = false");
    return globalThis.setTimeout(fn, 0);
  };
  page = loadHistoryScripts({ invoke, setTimeout, ...globals });
  page.run('activeBroadcastNode = () => "127.0.0.1:1"; walletLoaded = true; registrationRegistered = true;');
  return { page, log, store };
}

async function runSync(page) {
  page.call("startBackgroundTransactionSync");
  await page.run("backgroundTransactionSyncPromise");
}

describe("background synchronisation", () => {
  test("fills an empty store once per txid and pages by the listing's position, so a repeat still ends", async () => {
    // The node lists the first transaction twice: the listing is one entry longer than the
    // store, and the next page starts after all three entries, where the node has nothing more.
    const listed = [historyItem(1), historyItem(1), historyItem(2)];
    const node = { height: () => 500, page: ({ skip, limit }) => listed.slice(skip, skip + limit) };
    const pagedCalls = (log) => log.filter((line) => line.startsWith("paged_address_history"));
    const { page, log, store } = syncPage(node, (lines) => pagedCalls(lines).length > 2);
    await runSync(page);
    const passes = log.filter((line) => line.startsWith("paged") || line === "sleep 15000");
    assert.deepEqual(passes.slice(0, 4), [
      "paged_address_history 0", "paged_address_history 3", "sleep 15000", "paged_address_history 3",
    ]);
    const index = JSON.parse(store.index);
    assert.match(index.address_history_last_checked_at ?? "", /^\d{4}-\d\d-\d\dT/, "the store records up to date");
    assert.deepEqual(
      { next_id: index.next_id, ordered: index.ordered_txids, files: index.txid_to_file, types: index.type_to_txids },
      {
        next_id: 3,
        ordered: [txidOf(1), txidOf(2)],
        files: { [txidOf(1)]: "00000001.json", [txidOf(2)]: "00000002.json" },
        types: { 2: [txidOf(1), txidOf(2)] },
      },
    );
    assert.match(index.updated_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    const record = JSON.parse(store["00000001.json"]);
    assert.deepEqual(Object.keys(record), ["type", "txtype", "block", "status", "transaction", "miner_earnings"]);
    assert.deepEqual([record.type, record.block, record.status], ["transfer", 101, "Confirmed"]);
    assert.equal(record.transaction.unsigned_transfer.value, 1);
    assert.equal(recordWrites(log), 2);
  });

  test("a new loop starts at the store's count; a page of stored txids only moves on at once", async () => {
    const listed = [historyItem(1), historyItem(1), historyItem(2)];
    const node = { height: () => 500, page: ({ skip, limit }) => listed.slice(skip, skip + limit) };
    const first = syncPage(node, (lines) => lines.includes("sleep 15000"));
    await runSync(first.page);
    // The same store in a later session: it starts one entry behind the listing.
    const later = syncPage(node, (lines) => lines.includes("sleep 15000"));
    Object.assign(later.store, first.store);
    await runSync(later.page);
    const passes = later.log.filter((line) => line.startsWith("paged") || line.startsWith("sleep"));
    assert.deepEqual(passes, ["paged_address_history 2", "paged_address_history 3", "sleep 15000"]);
    assert.equal(recordWrites(later.log), 0);
  });

  test("passes that find nothing new store only their times; the index records the first check after a change", async () => {
    // The first check after a change is an append of nothing, which keeps the store's index in
    // place; a store whose index the append turns down gets the whole index written.
    for (const refused of [false, true]) {
      const listed = [historyItem(1)];
      const node = { height: () => 500, page: ({ skip, limit }) => listed.slice(skip, skip + limit) };
      const idles = (lines) => lines.filter((line) => line === "sleep 15000").length;
      const { page, log, store } = syncPage(node, (lines) => {
        // A new transaction after the second check.
        if (idles(lines) === 2 && listed.length === 1) listed.push(historyItem(2));
        return idles(lines) > 4;
      });
      if (refused) store.refuseAppend = (index, txids) => txids.length === 0;
      await runSync(page);
      const writes = log.filter((line) => /^(write_local_transaction_(index|sync)|append_local_transaction_history)/.test(line));
      const check = refused ? ["append_local_transaction_history 0", "write_local_transaction_index"] : ["append_local_transaction_history 0"];
      assert.deepEqual(writes, [
        "append_local_transaction_history 1", // the page with the first transaction
        ...check, // the first check after it
        "write_local_transaction_sync_times",
        "append_local_transaction_history 1", // the page with the second
        ...check,
        "write_local_transaction_sync_times",
        "write_local_transaction_sync_times",
      ], `refused ${refused}`);
      const index = JSON.parse(store.index);
      assert.deepEqual(index.ordered_txids, [txidOf(1), txidOf(2)]);
      assert.match(index.address_history_last_checked_at ?? "", /^\d{4}-\d\d-\d\dT/);
      assert.equal(index.address_history_last_checked_at, index.address_history_synced_at);
      const times = JSON.parse(store.syncTimes);
      assert.deepEqual(Object.keys(times), ["address_history_last_checked_at", "address_history_synced_at"]);
      assert.ok(times.address_history_last_checked_at >= index.address_history_last_checked_at);
    }
  });

  test("passes over an unchanged store ask only its stamp; a stored page keeps its copy, a failed one reads the index again", async () => {
    const listed = [historyItem(1)];
    const node = { height: () => 500, page: ({ skip, limit }) => listed.slice(skip, skip + limit) };
    const count = (lines, line) => lines.filter((l) => l.startsWith(line)).length;
    let refusals = 0;
    const { page, log, store } = syncPage(node, (lines) => {
      // A new transaction once two passes have found nothing new; its first index write fails.
      if (count(lines, "write_local_transaction_sync_times") === 2 && listed.length === 1) listed.push(historyItem(2));
      return count(lines, "paged_address_history") > 8;
    });
    store.indexWrites = 0;
    store.refuseIndexWrite = (indexJson) => {
      const refuse = refusals === 0 && JSON.parse(indexJson).ordered_txids.length === 2;
      if (refuse) refusals += 1;
      return refuse;
    };
    page.run("console.error = () => {}");
    await runSync(page);
    const steps = log.filter((line) => /^(read_local_transaction_index$|paged|write_local_transaction_(index|sync)|append_)/.test(line));
    assert.deepEqual(steps, [
      // A stored page's copy is what its append stored: the next pass reads no index, and its
      // lookup went out before the append.
      "read_local_transaction_index", "paged_address_history 0", "paged_address_history 1", "append_local_transaction_history 1",
      // So is the copy of the first check after it, which records its time in place.
      "append_local_transaction_history 0",
      "paged_address_history 1", "write_local_transaction_sync_times",
      "paged_address_history 1", "write_local_transaction_sync_times",
      // The second transaction: its append fails, and the pass after the wait reads the index
      // again (and asks its page again) rather than take its own changed copy for what is stored.
      "paged_address_history 1", "paged_address_history 2", "append_local_transaction_history 1",
      "read_local_transaction_index", "paged_address_history 1", "paged_address_history 2", "append_local_transaction_history 1",
      "append_local_transaction_history 0",
      "paged_address_history 2",
    ]);
    assert.equal(refusals, 1);
    assert.deepEqual(JSON.parse(store.index).ordered_txids, [txidOf(1), txidOf(2)]);
  });

  test("a page's records are stored with one command, and a contract lookup's pause counts from the previous answer", async () => {
    const contract = "c".repeat(64);
    const payment = (n) => ({
      ...historyItem(n),
      transaction_type: 8,
      transaction_bytes: txBytes(8, 83, [[5, u64Bytes(n)], [13, hexBytes(contract)], [45, hexBytes(OWN_HEX)]]),
    });
    const listed = [payment(1), historyItem(2), payment(3), payment(4)];
    // A clock that moves only by the pauses and by the page's own work on each record.
    const clock = { now: 1_000_000 };
    class ClockDate extends Date {
      static now() {
        return clock.now;
      }
    }
    const node = {
      height: () => 500,
      page: ({ skip, limit }) => listed.slice(skip, skip + limit),
      lookup: () => ({ block_height: 90, transaction_type: 7, transaction: { unsigned_loan_contract: { txtype: 7 } } }),
    };
    const tick = (ms) => (clock.now += ms);
    const { page, log, store } = syncPage(node, (lines) => lines.includes("sleep 15000"), { Date: ClockDate, tick });
    page.run(`{
      const sleep = sleepMs;
      sleepMs = (ms) => (tick(ms), sleep(ms));
      syncAddressBookFromTransactionRecord = async () => tick(700);
    }`);
    await runSync(page);
    // The first lookup waits its whole pause after the page's answer; the second follows two
    // records' work (1,400 ms) after the first answer, the third one record's (700 ms).
    const lookups = log.filter((line) => line.startsWith("sleep") || line === "transaction_by_txid").slice(0, 6);
    assert.deepEqual(lookups, ["sleep 2000", "transaction_by_txid", "sleep 600", "transaction_by_txid", "sleep 1300", "transaction_by_txid"]);
    // (The pass after it, which finds nothing new, appends no records.)
    assert.deepEqual(log.filter((line) => /^(write_local_transaction_record|append_.* [1-9])/.test(line)), ["append_local_transaction_history 4"]);
    assert.equal(log.indexOf("append_local_transaction_history 4") > log.lastIndexOf("transaction_by_txid"), true);
    assert.deepEqual(Object.keys(JSON.parse(store["00000001.json"]).linked_transactions), [contract]);
  });

  test("a page never stores more than it asked for; a store the append turns down gets the page's own writes", async () => {
    // The node answers 150 entries to each request for 100.
    const listed = Array.from({ length: 300 }, (_, i) => historyItem(i + 1));
    const node = { height: () => 500, page: ({ skip }) => listed.slice(skip, skip + 150) };
    const pagedCalls = (log) => log.filter((line) => line.startsWith("paged_address_history"));
    const { page, log, store } = syncPage(node, (lines) => pagedCalls(lines).length > 3);
    // The second page finds an index the append cannot keep in its shape.
    let appends = 0;
    store.refuseAppend = () => (appends += 1) === 2;
    await runSync(page);
    assert.deepEqual(pagedCalls(log).slice(0, 3), ["paged_address_history 0", "paged_address_history 100", "paged_address_history 200"]);
    assert.deepEqual(
      log.filter((line) => /^(write_local_transaction_(record|index)|append_)/.test(line)).slice(0, 4),
      ["append_local_transaction_history 100", "append_local_transaction_history 100", "write_local_transaction_records 100", "write_local_transaction_index"],
    );
    const index = JSON.parse(store.index);
    assert.deepEqual(index.ordered_txids, listed.slice(0, 200).map((item) => item.txid));
    assert.equal(index.next_id, 201);
    assert.equal(index.txid_to_file[txidOf(200)], "00000200.json");
    assert.equal(JSON.parse(store["00000150.json"]).transaction.unsigned_transfer.value, 150);
  });

  test("a start while a pass runs leaves that loop alone; a start during its pause runs a pass at once", async () => {
    let page;
    let restartedDuringPass = false;
    const node = {
      height: () => 500,
      page: ({ skip }) => {
        if (!restartedDuringPass) {
          restartedDuringPass = true;
          page.call("startBackgroundTransactionSync");
        }
        return skip === 0 ? [historyItem(1)] : [];
      },
    };
    const pauses = (lines) => lines.filter((line) => line === "sleep 15000").length;
    const { page: opened, log } = syncPage(node, (lines) => {
      if (lines.at(-1) === "sleep 15000" && pauses(lines) === 1) page.call("startBackgroundTransactionSync");
      return pauses(lines) > 1;
    });
    page = opened;
    await runSync(page);
    const paged = log.filter((line) => line.startsWith("paged") || line === "sleep 15000");
    assert.deepEqual(paged.slice(0, 4), ["paged_address_history 0", "paged_address_history 1", "sleep 15000", "paged_address_history 1"]);
  });

  test("a failed chain-tip lookup keeps the last known height and idles", async () => {
    const node = { height: () => Promise.reject("Block height lookup failed: node down"), page: () => [] };
    const { page, log } = syncPage(node, (lines) => lines.includes("sleep 15000"));
    page.run("latestKnownBlockHeight = 321");
    await runSync(page);
    assert.equal(page.run("latestKnownBlockHeight"), 321);
    assert.ok(!log.some((line) => line.startsWith("paged_address_history")));
  });

  test("a page that arrives after a wallet switch writes nothing into the next wallet's store", async () => {
    let page;
    const node = {
      height: () => 500,
      page: () => {
        page.run('activeWalletAddressShort = "ffeeddccbbaa99887766554433221100ffeeddcc.bvtc"');
        return [historyItem(1), historyItem(2)];
      },
    };
    const opened = syncPage(node, (lines) => lines.length > 40);
    page = opened.page;
    await runSync(page);
    assert.deepEqual(Object.keys(opened.store), []);
    assert.ok(!opened.log.some((line) => line.startsWith("write_local")));
  });

  test("the sync's progress: the records stored, and about how many the node lists once the block heights read allow a guess", async () => {
    const cases = [
      // Blocks 101 to 400 of a chain at 500: a page spans a quarter of the blocks ahead.
      { name: "spread", block: (n) => 100 + n, texts: ["Stored 100 of about 400", "Stored 200 of about 400", "Stored 300 of about 400"] },
      // One block: nothing tells how many the blocks ahead hold.
      { name: "one block", block: () => 450, texts: ["Stored 100", "Stored 200", "Stored 300"] },
    ];
    for (const { name, block, texts } of cases) {
      const listed = Array.from({ length: 300 }, (_, i) => historyItem(i + 1, block(i + 1)));
      const node = { height: () => 500, page: ({ skip, limit }) => listed.slice(skip, skip + limit) };
      let page;
      const seen = [];
      ({ page } = syncPage(node, (lines) => {
        // Each pass begins with the chain tip, after the page before it was stored; the pause
        // follows the pass that found the listing's end.
        if (["current_block_height", "sleep 15000"].includes(lines.at(-1))) seen.push(page.run("backgroundSyncProgressText()"));
        return lines.includes("sleep 15000");
      }));
      await runSync(page);
      // Once the listing has been read to its end, the first pass is over: no progress shows.
      assert.deepEqual(seen, ["", ...texts, ""], name);
    }
  });

  test("the address book is written once per stored page, beside the page's append, and not for a page that changed nothing", async () => {
    // Every record of the first 250 names the same counterparty, so each one changes its last
    // txid; the 100 after them name only the wallet itself.
    const own = (n) => ({ ...historyItem(n), transaction_bytes: txBytes(2, 84, [[32, hexBytes(OWN_HEX)], [54, hexBytes(OWN_HEX)], [5, u64Bytes(n)]]) });
    const listed = [...Array.from({ length: 250 }, (_, i) => historyItem(i + 1)), ...Array.from({ length: 100 }, (_, i) => own(251 + i))];
    const node = { height: () => 500, page: ({ skip, limit }) => listed.slice(skip, skip + limit) };
    let book = "{}";
    let store;
    const { page, log, store: opened } = syncPage(node, (lines) => lines.includes("sleep 15000"), {}, {
      // The store's append takes a while, as on a disk: the page's timers run meanwhile.
      append_local_transaction_history: (args) => new Promise((resolve) => setTimeout(() => resolve(appendToStore(store, args)), 20)),
      read_address_book: () => book,
      write_address_book: ({ addressBookJson }) => void (book = addressBookJson),
      lookup_address_vanity: () => null,
    });
    store = opened;
    await runSync(page);
    const steps = log.filter((line) => /^(append_local_transaction_history [1-9]|write_address_book)/.test(line));
    assert.deepEqual(steps, [
      "append_local_transaction_history 100", "write_address_book",
      "append_local_transaction_history 100", "write_address_book",
      "append_local_transaction_history 100", "write_address_book",
      "append_local_transaction_history 50",
    ]);
    const entries = JSON.parse(book).entries;
    assert.deepEqual(Object.keys(entries), [page.call("canonicalAddressBookAddress", OTHER_HEX)]);
    assert.equal(Object.values(entries)[0].latest_txid, txidOf(250));
  });
});
