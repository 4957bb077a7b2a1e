// The address data page and the data storage form against the real commands of the test bridge
// and the loopback test node's storage chain (chain_scenario.h): the wallet's stored application
// data reaches the page through the background sync and the local history store; labels are
// written to the wallet's storage labels file; deletions and values are broadcast to the node.
// The signing key prompt is off, so no wallet key travels.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openPage, saveScreenshot, startBridge } from "./harness.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";
import { callsOf, loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const prefix = `${alpha.short_address.split(".")[0]}2e02`;
// The small chain's own storage value ("counter" under 64 a's) and the storage chain's strings.
const COUNTER_KEY = "a".repeat(64);
const STRING_CHUNKS = 6;
const asciiHex = (text) => Buffer.from(text, "latin1").toString("hex");

let node;
let bridge;
let browser;
let page;
let calls;
let problems;
let walletFolder;
// The storage key of the storage chain: the txid of its kind-100 record, read from the page.
let storageKey;

function storedIndex() {
  const file = path.join(walletFolder, `${prefix}.address_transactions`, "index.json");
  return existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : null;
}

async function waitForStoredChunks(timeout = 60000) {
  const deadline = Date.now() + timeout;
  while ((storedIndex()?.type_to_txids?.["107"]?.length ?? 0) < STRING_CHUNKS) {
    if (Date.now() > deadline) throw new Error("the background sync did not store the string chunks");
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

before(async () => {
  if (!testNodeBinary) return;
  node = await startTestNode(alpha.short_address, { scenario: "storage" });
  bridge = await startBridge();
  const settings = { unbroadcast: path.join(bridge.home, "unbroadcast"), gui: ["REQUIRE_KEY_BEFORE_SIGNING = false"] };
  writeFileSync(bridge.settingsPath, signingSettingsText(node.address, settings));
  walletFolder = installFixtureWallets(bridge, [alpha]);
  browser = await launchBrowser();
  ({ page, calls, problems } = await openPage(browser, bridge.url, { answers: {} }));
  await page.waitForFunction(() => activeBroadcastNode() !== "");
  await loadFixtureWallet(page, alpha);
  await page.waitForFunction(() => activeWalletBalances.length > 0, null, { timeout: 60000 });
  await waitForStoredChunks();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
  await node?.close();
});

const fieldRows = () =>
  page.$$eval("[data-address-data-groups] tbody tr", (rows) =>
    rows.map((row) => [...row.querySelectorAll("td")].slice(0, 3).map((cell) => cell.textContent)),
  );

const addressDataStateText = () => page.textContent("[data-address-data-state]");

// A background query still under way when the view changes may fail; the page logs it.
const unexpected = () => problems.filter((problem) => !problem.startsWith("console: "));

describe("address data and data storage against the test node", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("the stored keys: strings joined in chain order, a deleted chunk left out, a label cut to 80", async () => {
    await page.click("[data-view=addressdata]");
    await page.waitForFunction(() => !addressDataSelect.disabled && !addressDataLoading, null, { timeout: 60000 });
    const options = await page.$$eval("[data-address-data-select] option", (list) => list.map((o) => [o.value, o.text]));
    // The newest group first: the small chain's counter was written last.
    assert.equal(options.length, 3);
    assert.deepEqual(options.slice(0, 2), [["", "Select storage key"], [COUNTER_KEY, COUNTER_KEY]]);
    storageKey = options[2][0];
    assert.match(storageKey, /^[0-9a-f]{64}$/);
    assert.equal(await addressDataStateText(), "Select a storage ID to view its keys.");

    await page.selectOption("[data-address-data-select]", storageKey);
    assert.deepEqual(await fieldRows(), [
      ["active", "true", "Bool"],
      ["bio", "chunk-one|chunk-two|chunk-three", "String"],
      ["title", "alpha-gamma", "String"],
    ]);
    assert.equal(await addressDataStateText(), "3 keys shown");

    const label = "0123456789".repeat(10);
    await page.fill("[data-address-data-label]", label);
    await page.press("[data-address-data-label]", "Enter");
    await page.waitForFunction(() => document.querySelector("[data-address-data-label-status]")?.textContent === "Saved");
    const stored = JSON.parse(readFileSync(path.join(walletFolder, `${prefix}.storage_labels.json`), "utf8"));
    assert.deepEqual(stored, { labels: { [storageKey]: label.slice(0, 80) } });
    assert.equal(await page.$eval("[data-address-data-select]", (select) => select.selectedOptions[0].text), label.slice(0, 80));

    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "address-data-390x844.png");
    await page.setViewportSize({ width: 1180, height: 760 });
    await saveScreenshot(page, "address-data-1180x760.png");
  });

  test("Delete broadcasts the deletion without a wallet key and removes only that field", async () => {
    assert.ok(storageKey, "the stored keys test ran first");
    const before = callsOf(calls, "broadcast_delete_storage_transaction").length;
    await page.click("[data-address-data-delete=active]");
    await page.waitForFunction(() => /^Deletion of active broadcast/.test(addressDataState.textContent), null, { timeout: 60000 });
    assert.match(
      await addressDataStateText(),
      new RegExp(`^Deletion of active broadcast to ${node.address}: accepted\\. Transaction id [0-9a-f]{64}\\. 2 keys shown$`),
    );
    assert.deepEqual((await fieldRows()).map(([key]) => key), ["bio", "title"]);
    assert.equal(await page.isHidden("[data-backup-key-modal]"), true);
    assert.deepEqual(callsOf(calls, "broadcast_delete_storage_transaction").slice(before).map((call) => call.args), [
      { walletKey: null, broadcastNode: node.address, storageKey, fieldKey: "active", txfee: "100000000" },
    ]);
    await node.waitForRequest((r) => r.code === 8 && r.payload.includes(storageKey) && r.payload.includes(asciiHex("active".padEnd(50))));
  });

  test("the data storage form sends the value as the narrowest type that holds it", async () => {
    assert.ok(storageKey, "the stored keys test ran first");
    await page.evaluate(() => openTransactionType("Data Storage"));
    const cases = [
      ["42", "u8", "42"],
      ["+007", "u8", "7"],
      ["256", "u16", "256"],
      ["-1", "i8", "-1"],
      ["-0", "i8", "0"],
      ["1.5", "string", "1.5"],
      ["Yes", "bool", "true"],
      ["18446744073709551616", "u128", "18446744073709551616"],
      ["340282366920938463463374607431768211456", "string", "340282366920938463463374607431768211456"],
    ];
    const sent = [];
    for (const [typed] of cases) {
      const before = callsOf(calls, "save_data_storage_transaction").length;
      await page.selectOption("[data-data-storage-mode]", "write_value");
      await page.waitForFunction((key) => !dataStorageKeySelect.disabled && [...dataStorageKeySelect.options].some((o) => o.value === key), storageKey);
      await page.selectOption("[data-data-storage-key-select]", storageKey);
      await page.fill("[data-data-storage-field-key]", "score");
      await page.fill("[data-data-storage-value]", typed);
      await page.click("[data-data-storage-save]");
      await page.waitForFunction(() => /error|success/.test(dataStorageMessage.className), null, { timeout: 60000 });
      assert.match(await page.textContent("[data-data-storage-message]"), /^Data storage transaction saved: [0-9a-f]{64}\.json$/, typed);
      const [call] = callsOf(calls, "save_data_storage_transaction").slice(before);
      sent.push([typed, call.args.valueType, call.args.value]);
      assert.deepEqual(
        { ...call.args, valueType: undefined, value: undefined },
        { mode: "write_value", valueType: undefined, storageKey, fieldKey: "score", value: undefined, previousHash: "0", txfee: "100000000", walletKey: null },
        typed,
      );
    }
    assert.deepEqual(sent, cases);
    // The known keys fill the drop-down under their labels, sorted by what they show.
    await page.selectOption("[data-data-storage-mode]", "write_value");
    await page.waitForFunction(() => !dataStorageKeySelect.disabled);
    const keyOptions = await page.$$eval("[data-data-storage-key-select] option", (list) => list.map((o) => [o.value, o.text]));
    assert.deepEqual(keyOptions, [
      ["", "Select storage key"],
      [storageKey, "0123456789".repeat(8)],
      [COUNTER_KEY, COUNTER_KEY],
      ["__new__", "Enter new storage key"],
    ]);
  });

  test("the form refuses a 181-character string, a 63-digit previous hash and a key without the key fee", async () => {
    await page.evaluate(() => openTransactionType("Data Storage"));
    const before = calls.length;
    const cases = [
      {
        name: "a string 181 characters long as typed",
        mode: "write_value",
        value: ` ${"x".repeat(180)}`,
        previous: "",
        message: "String value must be ASCII and no longer than 180 characters.",
      },
      {
        name: "a previous hash of 63 digits",
        mode: "write_value",
        value: "hello",
        previous: "f".repeat(63),
        message: "Previous string transaction must be 0 or a 64 character hash.",
      },
      {
        // The storage chain's wallet can afford a key (storage-road.test.mjs creates one); with
        // 12.5 coins held it cannot: a storage key costs 500.
        name: "a storage key",
        mode: "create_key",
        message: "Data storage requires 500.00000000 BVTC for the fee.",
        fee: "500.00000000",
        held: "1250000000",
      },
    ];
    // A held balance is the node's answer while its case runs: the page refreshes its balances
    // on its own (a sync that stored something, its timer), and a balance set only in the page
    // would give way to the wallet's real one, which affords the key.
    let heldBalance = null;
    const answerHeldBalance = async (route) => {
      if (heldBalance === null || JSON.parse(route.request().postData() ?? "{}").cmd !== "get_active_wallet_balances") return route.fallback();
      const value = [{ asset: "BVTC", nft_series: 0, balance: heldBalance }];
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value }) });
    };
    // A refresh of the page's own may be on its way (it answers the balance from before the
    // route changed): the page refreshes again until the balance it shows is the one wanted.
    // Only one refresh runs at a time, and an answer to an earlier ask never replaces a later
    // one's, so the balance stays once it is shown.
    const showBalances = (balance) =>
      page
        .waitForFunction(
          (shown) => {
            if (activeWalletBalances.find((row) => row.asset === "BVTC" && row.nft_series === 0)?.balance === shown) return true;
            refreshDashboardBalances({ force: true, quiet: true, anyView: true });
            return false;
          },
          balance,
          { polling: 100 },
        )
        .then(
          () => true,
          () => false,
        );
    const realBalance = await page.evaluate(() => activeWalletBalances.find((row) => row.asset === "BVTC" && row.nft_series === 0)?.balance);
    await page.route("**/__invoke", answerHeldBalance);
    for (const { name, mode, value, previous, message, fee, held } of cases) {
      if (held) {
        heldBalance = held;
        assert.ok(await showBalances(held), `${name}: the held balance is shown`);
      }
      await page.selectOption("[data-data-storage-mode]", mode);
      if (mode === "write_value") {
        await page.waitForFunction(() => !dataStorageKeySelect.disabled);
        await page.selectOption("[data-data-storage-key-select]", "__new__");
        await page.fill("[data-data-storage-key]", "A".repeat(64));
        await page.fill("[data-data-storage-field-key]", "note");
        await page.fill("[data-data-storage-value]", value);
        await page.fill("[data-data-storage-previous]", previous);
      } else {
        assert.equal(await page.inputValue("[data-data-storage-fee]"), fee, name);
        assert.equal(await page.isHidden("[data-data-storage-value-row]"), true, name);
      }
      await page.click("[data-data-storage-broadcast]");
      await page.waitForFunction(() => dataStorageMessage.classList.contains("error"));
      assert.equal(await page.textContent("[data-data-storage-message]"), message, name);
      if (previous) {
        await saveScreenshot(page, "data-storage-form-1180x760.png");
        await page.setViewportSize({ width: 390, height: 844 });
        await page.locator("[data-data-storage-form]").scrollIntoViewIfNeeded();
        await saveScreenshot(page, "data-storage-form-390x844.png");
        await page.setViewportSize({ width: 1180, height: 760 });
      }
    }
    heldBalance = null;
    await page.unroute("**/__invoke", answerHeldBalance);
    assert.ok(await showBalances(realBalance), "the wallet's own balance is shown again");
    const commands = calls.slice(before).map((call) => call.name);
    assert.deepEqual(commands.filter((name) => /data_storage/.test(name)), []);
  });

  test("a value broadcast from the form reaches the test node", async () => {
    assert.ok(storageKey, "the stored keys test ran first");
    await page.evaluate(() => openTransactionType("Data Storage"));
    await page.selectOption("[data-data-storage-mode]", "write_value");
    await page.waitForFunction((key) => [...dataStorageKeySelect.options].some((o) => o.value === key), storageKey);
    await page.selectOption("[data-data-storage-key-select]", storageKey);
    await page.fill("[data-data-storage-field-key]", "level");
    await page.fill("[data-data-storage-value]", "300");
    assert.equal(await page.inputValue("[data-data-storage-value-type]"), "u16");
    await page.click("[data-data-storage-broadcast]");
    await page.waitForFunction(() => /error|success/.test(dataStorageMessage.className), null, { timeout: 60000 });
    assert.equal(await page.getAttribute("[data-data-storage-message]", "class"), "startup-message success");
    assert.match(
      await page.textContent("[data-data-storage-message]"),
      new RegExp(`^Data storage value level broadcast to ${node.address}: accepted\\. Transaction id [0-9a-f]{64}\\.$`),
    );
    // Kind 103 (u16), the key and 300 little-endian.
    const broadcast = await node.waitForRequest((r) => r.code === 8 && r.payload.includes(asciiHex("level".padEnd(50))));
    assert.ok(broadcast.payload.includes(`${storageKey}${asciiHex("level".padEnd(50))}2c01`), broadcast.payload);
    assert.equal(await page.inputValue("[data-data-storage-mode]"), "create_key", "the form is cleared");
    assert.deepEqual(unexpected(), []);
  });
});
