// The data storage form and the address data page end to end against the real commands of the
// test bridge and the loopback test node's storage chain, whose wallet can afford a storage key:
// a key created through the form; a string of three chained chunks written through the form and
// read back whole once the background sync stored them; a saved value whose signature is
// another's, refused by the node; and the page's rules for chunk chains and deletions as one
// table. Each broadcast is mined as typed. The signing key prompt is off, so no wallet key
// travels.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { openPage, waitUntil } from "./harness.mjs";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { loadFixtureWallet, settledSavedRow } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const chain = useTestNodeBridge(alpha, { scenario: "storage", savedTransactions: true, settings: { gui: ["REQUIRE_KEY_BEFORE_SIGNING = false"] } });
const ZERO_HASH = "0".repeat(64);
// The storage chain's own string chunks ("bio" and "title", three each).
const CHAIN_CHUNKS = 6;

let page;

const storedIndex = () => page.evaluate(() => invoke("read_local_transaction_index").then((text) => JSON.parse(text) ?? {}));
const storedOfKind = async (kind) => (await storedIndex()).type_to_txids?.[kind]?.length ?? 0;

// Broadcasts from the data storage form; answers the command's answer.
async function broadcastFromForm() {
  const before = await page.evaluate(() => globalThis.storageAnswers.length);
  await page.click("[data-data-storage-broadcast]");
  await page.waitForFunction(() => /error|success/.test(dataStorageMessage.className), null, { timeout: 30000 });
  const outcome = await page.evaluate(() => [dataStorageMessage.textContent, dataStorageMessage.className]);
  assert.equal(outcome[1], "startup-message success", outcome[0]);
  assert.match(outcome[0], /^Data storage (key|value \S+) broadcast to 127\.0\.0\.1:\d+: accepted\. Transaction id [0-9a-f]{64}\.$/);
  return page.evaluate((index) => globalThis.storageAnswers[index], before);
}

describe("data storage against the storage test chain", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  let storageKey;

  before(async () => {
    ({ page } = await openPage(chain.browser, chain.bridge.url));
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(page, alpha);
    await page.waitForFunction(() => activeWalletBalances.length > 0, null, { timeout: 30000 });
    assert.ok(await waitUntil(async () => (await storedOfKind("107")) >= CHAIN_CHUNKS, { timeout: 60000, every: 250 }), "the chain's chunks are stored");
    storageKey = (await storedIndex()).type_to_txids["100"][0];
    await page.evaluate(() => {
      const real = globalThis.invoke;
      globalThis.storageAnswers = [];
      globalThis.invoke = async (name, args) => {
        const answer = await real(name, args);
        if (name === "broadcast_data_storage_transaction") globalThis.storageAnswers.push(answer);
        return answer;
      };
    });
  });

  test("a storage key created through the form reaches the node", async () => {
    await page.evaluate(() => openTransactionType("Data Storage"));
    await page.selectOption("[data-data-storage-mode]", "create_key");
    assert.equal(await page.inputValue("[data-data-storage-fee]"), "500.00000000");
    const answer = await broadcastFromForm();
    await chain.node.waitForRequest((r) => r.code === 8 && r.payload.startsWith("64"));
    const created = chain.node.requests().filter((r) => r.code === 8 && r.payload.startsWith("64"));
    assert.equal(created.length, 1, "the node received kind 100");
    assert.match(answer.txid, /^[0-9a-f]{64}$/);
    const typed = { address: alpha.short_address, txfee: atomicUnits("500.00000000"), txid: answer.txid };
    assert.deepEqual(await lastMined(chain.node, 100, typed), typed);
  });

  test("a string in three chained chunks, written through the form, reads back whole", async () => {
    const chunks = ["first-".padEnd(150, "a"), "second-".padEnd(150, "b"), "third-".padEnd(100, "c")];
    let previous = "";
    for (const chunk of chunks) {
      await page.evaluate(() => openTransactionType("Data Storage"));
      await page.selectOption("[data-data-storage-mode]", "write_value");
      await page.waitForFunction((key) => [...dataStorageKeySelect.options].some((o) => o.value === key), storageKey);
      await page.selectOption("[data-data-storage-key-select]", storageKey);
      await page.fill("[data-data-storage-field-key]", "essay");
      await page.fill("[data-data-storage-value]", chunk);
      await page.fill("[data-data-storage-previous]", previous);
      const { txid } = await broadcastFromForm();
      const typed = { storagekey: storageKey, key: "essay", value: chunk, address: alpha.short_address, previous: previous || ZERO_HASH, txfee: atomicUnits("1"), txid };
      assert.deepEqual(await lastMined(chain.node, 107, typed), typed);
      previous = txid;
    }
    assert.ok(await waitUntil(async () => (await storedOfKind("107")) >= CHAIN_CHUNKS + 3, { timeout: 60000, every: 250 }), "the chunks are stored");
    await page.evaluate(() => setActiveView("addressdata"));
    await page.evaluate(() => loadAddressDataPage({ force: true }));
    await page.waitForFunction((key) => [...addressDataSelect.options].some((o) => o.value === key), storageKey, { timeout: 20000 });
    await page.selectOption("[data-address-data-select]", storageKey);
    await page.waitForFunction(() => [...document.querySelectorAll("[data-address-data-groups] tbody tr")].some((row) => row.cells[0]?.textContent === "essay"), null, {
      timeout: 20000,
    });
    const row = await page.$$eval("[data-address-data-groups] tbody tr", (rows) =>
      rows.map((r) => [...r.cells].slice(0, 3).map((cell) => cell.textContent)).find((cells) => cells[0] === "essay"),
    );
    assert.deepEqual(row, ["essay", chunks.join(""), "String"]);
  });

  test("a saved value carrying another record's signature is the wallet's own, checked before it is called ready: never sent", async () => {
    const saved = () => readdirSync(chain.unbroadcastFolder).filter((name) => name.endsWith(".json"));
    const save = async (value) => {
      const before = saved();
      await page.evaluate(() => openTransactionType("Data Storage"));
      await page.selectOption("[data-data-storage-mode]", "write_value");
      await page.waitForFunction((key) => [...dataStorageKeySelect.options].some((o) => o.value === key), storageKey);
      await page.selectOption("[data-data-storage-key-select]", storageKey);
      await page.fill("[data-data-storage-field-key]", "motto");
      await page.fill("[data-data-storage-value]", value);
      await page.fill("[data-data-storage-previous]", "");
      await page.click("[data-data-storage-save]");
      await page.waitForFunction(() => /error|success/.test(dataStorageMessage.className) && !dataStorageMessage.textContent.startsWith("Signing"), null, { timeout: 30000 });
      const [message, className] = await page.evaluate(() => [dataStorageMessage.textContent, dataStorageMessage.className]);
      assert.equal(className, "startup-message success", message);
      return saved().find((name) => !before.includes(name));
    };
    const forged = await save("first motto");
    const genuine = await save("second motto");
    const read = (name) => JSON.parse(readFileSync(path.join(chain.unbroadcastFolder, name), "utf8"));
    // The first file takes the second's signature: well formed, made by the wallet, over another digest.
    const record = read(forged);
    assert.match(record.signature, /^[0-9a-f]{1332}$/);
    record.signature = read(genuine).signature;
    writeFileSync(path.join(chain.unbroadcastFolder, forged), JSON.stringify(record));

    const savedRow = async (fileName) => {
      await page.click("[data-view=dashboard]");
      await page.click("[data-view=send]");
      return settledSavedRow(page, page.locator(`[data-unbroadcast-file="${fileName}"]`));
    };
    const broadcastSaved = async (fileName) => {
      const row = await savedRow(fileName);
      assert.equal(await row.locator("span").nth(1).textContent(), "Ready to broadcast.");
      await row.click();
      await page.waitForFunction((name) => activeUnbroadcastTransaction?.file_name === name, fileName);
      await page.click("[data-unbroadcast-broadcast]");
      await page.waitForFunction(() => unbroadcastListMessage.classList.contains("success") || unbroadcastReviewMessage.classList.contains("error"), null, { timeout: 30000 });
      return page.evaluate(() => (unbroadcastReviewMessage.classList.contains("error") ? unbroadcastReviewMessage.textContent : "sent"));
    };
    // The wallet holds its own public key: the forged file is refused in the list and its review.
    const minedBefore = chain.node.mined(107).length;
    const refusal = `Storage-string signature is not valid for ${alpha.short_address}.`;
    const row = await savedRow(forged);
    assert.equal(await row.locator("span").nth(1).textContent(), refusal);
    await row.click();
    await page.waitForFunction((name) => activeUnbroadcastTransaction?.file_name === name, forged);
    assert.equal(await page.isDisabled("[data-unbroadcast-broadcast]"), true, "the forged file cannot be broadcast");
    assert.deepEqual(chain.node.requests().filter((r) => r.code === 8 && r.broadcast?.txid === forged.slice(0, 64)), [], "nothing was sent");
    assert.ok(saved().includes(forged), "the refused file stays");
    assert.equal(chain.node.mined(107).length, minedBefore, "nothing was mined");

    assert.equal(await broadcastSaved(genuine), "sent");
    const typed = { storagekey: storageKey, key: "motto", value: "second motto", address: alpha.short_address, previous: ZERO_HASH, txid: genuine.slice(0, 64) };
    assert.deepEqual(await lastMined(chain.node, 107, typed), typed);
  });

  test("chunk chains and deletions: at most 20 chunks, no circle, <name>_<two digits> below 20 names a chunk", async () => {
    const cases = [
      { name: "a chain of 21 chunks keeps the first 20", chain: 21, deletes: [], fields: [["s", "0123456789".repeat(2)]] },
      { name: "a circular chain shows nothing", circle: true, deletes: [], fields: [] },
      { name: "s_05 removes chunk 5 only", chain: 8, deletes: ["s_05"], fields: [["s", "0123467"]] },
      { name: "s_20 names no chunk of s, which stays whole", chain: 8, deletes: ["s_20"], fields: [["s", "01234567"]] },
      { name: "x_05 cannot remove the scalar x_05", chain: 0, scalar: "x_05", deletes: ["x_05"], fields: [["x_05", "7"]] },
      { name: "name_20 removes the scalar name_20", chain: 0, scalar: "name_20", deletes: ["name_20"], fields: [] },
      { name: "a chunk whose previous is not held shows nothing", chain: 3, orphan: true, deletes: [], fields: [["s", "012"]] },
    ];
    for (const entry of cases) {
      const fields = await page.evaluate((c) => {
        const owner = activeWalletAddressShort;
        const key = "k".repeat(64);
        const id = (n) => n.toString(16).padStart(64, "0");
        const transactions = {};
        let block = 10;
        const add = (txid, txtype, member, wrapper) => {
          block += 1;
          transactions[txid] = { txtype, block, transaction: { [wrapper]: { time: block, address: owner, storagekey: key, ...member } } };
        };
        for (let i = 0; i < (c.chain ?? 0); i += 1) {
          add(id(i + 1), 107, { key: "s", value: String(i % 10), previous: i === 0 ? "0".repeat(64) : id(i) }, "unsigned_storage");
        }
        if (c.circle) {
          add(id(1), 107, { key: "s", value: "a", previous: id(2) }, "unsigned_storage");
          add(id(2), 107, { key: "s", value: "b", previous: id(1) }, "unsigned_storage");
        }
        if (c.orphan) add(id(60), 107, { key: "s", value: "z", previous: id(59) }, "unsigned_storage");
        if (c.scalar) add(id(90), 102, { key: c.scalar, value: 7 }, "unsigned_storageu8");
        c.deletes.forEach((name, i) => add(id(100 + i), 113, { key: name }, "unsigned_deletekey"));
        const [group] = buildAddressDataGroups({ transactions });
        return (group?.fields ?? []).map((field) => [field.key, field.value]);
      }, entry);
      assert.deepEqual(fields, entry.fields, entry.name);
    }
  });
});
