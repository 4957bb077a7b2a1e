// The address data page's rules for what outlives a wallet: the storage labels are written only
// after a good read, a write on its way lands before the session changes wallets, a late read
// never becomes the next wallet's labels, and the repair of undecoded records writes nothing once
// the wallet changed. The store and the label commands are scripted.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { scriptCommands } from "./harness.mjs";
import { activate, callsOf, heldAnswer, reachedScript, useWalletPage, walletSummary } from "./wallet-page.mjs";

const ann = walletSummary("ann");
const bob = walletSummary("bob");
const KEY = "ab".repeat(32);
const VALUE = "cd".repeat(32);
const LEGACY = "ef".repeat(32);
const EMPTY_LABELS = '{"labels":{}}';

// A store of one storage key with a u8 value written by ann, and a record an older page stored
// undecoded, as the history store keeps them.
const records = {
  "00000001.json": { txid: KEY, txtype: 100, block: 10, transaction: { unsigned_storagekey: { txtype: 100, time: 1000, address: ann.short_address, txfee: 50000000000 } } },
  "00000002.json": {
    txid: VALUE,
    txtype: 102,
    block: 11,
    transaction: { unsigned_storageu8: { txtype: 102, time: 1001, storagekey: KEY, key: "level", value: 7, address: ann.short_address, txfee: 100000000 } },
  },
  "00000003.json": { txid: LEGACY, txtype: 102, block: 12, transaction: { unknown: { txtype: 102 } } },
};
const index = {
  next_id: 4,
  ordered_txids: [KEY, VALUE, LEGACY],
  txid_to_file: { [KEY]: "00000001.json", [VALUE]: "00000002.json", [LEGACY]: "00000003.json" },
  txid_to_type: { [KEY]: 100, [VALUE]: 102, [LEGACY]: 102 },
  type_to_txids: { 100: [KEY], 102: [VALUE, LEGACY] },
};
const lookup = {
  txid: LEGACY,
  block_height: 12,
  transaction_type: 102,
  transaction: { unsigned_storageu8: { txtype: 102, time: 1002, storagekey: KEY, key: "score", value: 9, address: ann.short_address, txfee: 100000000 } },
};

// A gate holds a scripted answer until the test opens it; `reached` resolves when the call came.
function gate() {
  let open;
  let arrived;
  const opened = new Promise((resolve) => (open = resolve));
  const reached = new Promise((resolve) => (arrived = resolve));
  return { open, reached, hold: async (value) => (arrived(), await opened, value) };
}

// Per test: how the next labels read (a function of the read's number), label write and lookup
// answer.
let labelsAnswer;
let writeAnswer;
let lookupAnswer;
let labelReads;
let page;
let calls;
let problems;

useWalletPage(
  {
    answers: {
      read_storage_labels: () => labelsAnswer(labelReads++),
      write_storage_labels: () => writeAnswer(),
      read_local_transaction_index: JSON.stringify(index),
      read_local_transaction_record: ({ fileName }) => JSON.stringify(records[fileName] ?? {}),
      read_local_transaction_records: ({ fileNames }) => fileNames.map((fileName) => ({ text: JSON.stringify(records[fileName] ?? {}) })),
      write_local_transaction_record: () => null,
      transaction_by_txid: () => lookupAnswer(),
    },
  },
  async (opened) => {
    ({ page, calls, problems } = opened);
    labelsAnswer = () => EMPTY_LABELS;
    writeAnswer = () => null;
    lookupAnswer = () => ({ error: "error: transaction not found" });
    labelReads = 0;
    await activate(page, ann);
  },
);

const writtenLabels = () => callsOf(calls, "write_storage_labels").map((call) => JSON.parse(call.args.storageLabelsJson));

const labelStatus = () => page.textContent("[data-address-data-label-status]");

async function openKey() {
  await page.evaluate(() => setActiveView("addressdata"));
  await page.waitForFunction(() => !addressDataLoading && !addressDataSelect.disabled);
  await page.selectOption("[data-address-data-select]", KEY);
}

async function typeLabel(text) {
  await page.fill("[data-address-data-label]", text);
  await page.press("[data-address-data-label]", "Enter");
}

describe("storage labels", () => {
  test("after a failed read no label is written until a read succeeds", async () => {
    const failures = [
      ["an unreadable file", { error: "Unable to read storage labels: Permission denied" }, "Unable to read storage labels: Permission denied"],
      ["a document that is not JSON", '{"labels":', /^Error: /],
    ];
    for (const [name, answer, reason] of failures) {
      calls.length = 0;
      await page.evaluate(() => resetAddressDataPage());
      labelsAnswer = () => answer;
      await openKey();
      await typeLabel("Profile");
      await page.waitForFunction(() => document.querySelector("[data-address-data-label-status]")?.textContent !== "");
      const refusal = await labelStatus();
      assert.match(refusal, /^Unable to save label: the storage labels could not be read \((.+)\)\.$/, name);
      if (typeof reason === "string") assert.ok(refusal.includes(reason), name);
      else assert.match(/\((.+)\)\.$/.exec(refusal)[1], reason, name);
      assert.deepEqual(writtenLabels(), [], name);

      labelsAnswer = () => JSON.stringify({ labels: { [VALUE]: "Kept" } });
      await page.click("[data-address-data-refresh]");
      await page.waitForFunction(() => addressDataLabelReadFailure === "" && !addressDataLoading);
      await typeLabel("Profile");
      await page.waitForFunction(() => document.querySelector("[data-address-data-label-status]")?.textContent === "Saved");
      assert.deepEqual(writtenLabels(), [{ labels: { [VALUE]: "Kept", [KEY]: "Profile" } }], name);
    }
    assert.deepEqual(problems, []);
  });

  test("a label write on its way lands before the session changes wallets", async () => {
    await page.evaluate(() => loadAddressDataLabels());
    const held = gate();
    writeAnswer = () => held.hold(null);
    await page.evaluate((key) => {
      globalThis.changeLog = [];
      const bridge = globalThis.invoke;
      globalThis.invoke = (name, args) => {
        const answer = bridge(name, args);
        answer.finally(() => globalThis.changeLog.push(`answered ${name}`)).catch(() => {});
        return answer;
      };
      globalThis.saving = saveAddressDataLabel(key, "Profile");
      globalThis.changing = changeWalletSession(async () => globalThis.changeLog.push("session changed"));
    }, KEY);
    await held.reached;
    held.open();
    await page.evaluate(() => Promise.all([globalThis.saving, globalThis.changing]));
    assert.deepEqual(await page.evaluate(() => globalThis.changeLog), ["answered write_storage_labels", "session changed"]);
  });

  test("a read that finishes after a wallet switch is not the next wallet's labels", async () => {
    const held = gate();
    labelsAnswer = (number) => (number === 0 ? held.hold(JSON.stringify({ labels: { [KEY]: "Ann's" } })) : EMPTY_LABELS);
    await page.evaluate(() => {
      globalThis.annReading = loadAddressDataLabels();
    });
    await held.reached;
    await activate(page, bob);
    await page.evaluate(() => loadAddressDataLabels());
    held.open();
    await page.evaluate(() => globalThis.annReading);
    assert.deepEqual(await page.evaluate(() => addressDataLabels), { labels: {} });
    assert.equal(await page.evaluate((key) => saveAddressDataLabel(key, "Bob's"), KEY), true);
    assert.deepEqual(writtenLabels(), [{ labels: { [KEY]: "Bob's" } }]);
  });
});

describe("repairing undecoded storage records", () => {
  test("a repaired record is written back and shown; after a wallet switch or reload nothing is written", async () => {
    // Opened during the lookup: no wallet, another wallet, or the same wallet again.
    for (const switched of [null, bob, ann]) {
      await activate(page, ann);
      calls.length = 0;
      const held = gate();
      lookupAnswer = () => held.hold(lookup);
      await page.evaluate(() => {
        globalThis.loading = loadAddressDataPage();
      });
      await held.reached;
      if (switched) await activate(page, switched);
      held.open();
      await page.evaluate(() => globalThis.loading);
      const written = callsOf(calls, "write_local_transaction_record").map((call) => [call.args.fileName, JSON.parse(call.args.recordJson)]);
      if (switched) {
        assert.deepEqual(written, [], switched.wallet_name);
        assert.deepEqual(await page.evaluate(() => addressDataRecords), [], switched.wallet_name);
        continue;
      }
      assert.equal(written.length, 1);
      const [fileName, record] = written[0];
      assert.equal(fileName, "00000003.json");
      assert.deepEqual([record.txid, record.txtype, record.block, record.transaction], [LEGACY, 102, 12, lookup.transaction]);
      const fields = await page.evaluate(() => addressDataRecords.map((group) => [group.storageId, group.fields.map((f) => [f.key, f.value, f.type])]));
      assert.deepEqual(fields, [[KEY, [["level", "7", "U8"], ["score", "9", "U8"]]]]);
    }
  });
});

// Deleting a field is a signing road like the forms': the prompt says what is signed, an answer
// that comes after the wallet was left is told to that wallet when it is next open, and a node
// known not to answer is not asked.
describe("deleting a stored field", () => {
  const TXID = "12".repeat(32);
  const notices = () =>
    page.$$eval("[data-broadcast-notices] [data-broadcast-notice]", (list) =>
      list.filter((notice) => notice.getClientRects().length > 0).map((notice) => notice.querySelector("p").textContent),
    );
  const deleteLevel = () => page.click("[data-address-data-delete=level]");

  test("the prompt names the key, the field and the fee; a late answer is told to its wallet", async () => {
    const held = heldAnswer({ response: "accepted", txid: TXID });
    const seen = await scriptCommands(page, { broadcast_delete_storage_transaction: held.answer });
    await openKey();
    await deleteLevel();
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    const shown = await page.$$eval("[data-backup-key-details] dt", (terms) => terms.map((term) => [term.textContent, term.nextElementSibling.textContent]));
    assert.deepEqual(shown, [["Kind", "Storage field deletion"], ["Storage key", KEY], ["Field", "level"], ["Fee", "1 BVTC"]]);
    assert.deepEqual(await page.evaluate(() => [backupKeyTitle.textContent, backupKeyCopy.textContent]), [
      "Delete Stored Data",
      "Deleting this key requires a transaction fee of 1 BVTC. Enter the wallet encryption key to sign and broadcast the transaction.",
    ]);
    await page.fill("[data-backup-key-input]", "ann's key");
    await page.click("[data-backup-key-submit]");
    await reachedScript(held);
    await activate(page, bob);
    held.release();
    await page.evaluate(() => invoke("read_gui_settings"));
    assert.deepEqual(await notices(), [], "nothing of ann's deletion shows for bob");
    await activate(page, ann);
    assert.deepEqual(await notices(), [`Deletion of level broadcast to 127.0.0.1:39301: accepted. Transaction id ${TXID}.`]);
    assert.deepEqual(callsOf(seen, "broadcast_delete_storage_transaction").map((call) => call.args), [
      { walletKey: "ann's key", broadcastNode: "127.0.0.1:39301", storageKey: KEY, fieldKey: "level", txfee: "100000000" },
    ]);
  });

  test("with the node not reached it gives up at once with the cause and asks for no key", async () => {
    const seen = await scriptCommands(page, { broadcast_delete_storage_transaction: { error: "not asked" } });
    await openKey();
    // The press comes in the same turn as the failed call: another scripted answer would count as
    // the node answering again.
    await page.evaluate(() => {
      applySessionChange({ kind: "reach", node: activeBroadcastNode(), reached: false, cause: "Connection refused", startedAt: Date.now(), session: walletSessionId });
      document.querySelector("[data-address-data-delete=level]").click();
    });
    const state = await page.textContent("[data-address-data-state]");
    assert.match(state, /^Gave up at .+: the node 127\.0\.0\.1:39301 is not reached since .+: Connection refused$/);
    assert.equal(await page.isHidden("[data-backup-key-modal]"), true);
    assert.deepEqual(callsOf(seen, "broadcast_delete_storage_transaction"), []);
  });
});
