// The transfer form (checks, fee, payload, actions) and the top bar's payment URI entry, with
// scripted command answers.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot, scriptCommands, waitUntil } from "./harness.mjs";
import { activate, callsOf, NODES, useWalletPage, walletSummary } from "./wallet-page.mjs";

const SENDER = walletSummary("sender");
const OTHER = "00112233445566778899aabbccddeeff00112233.bvtc";
const COIN = 100000000;
const BALANCES = [
  { asset: "BVTC", nft_series: 0, balance: String(2 * COIN) },
  { asset: "GOLD", nft_series: 0, balance: String(5 * COIN) },
  { asset: "ART", nft_series: 0, balance: String(COIN) },
  { asset: "PIX", nft_series: 3, balance: String(COIN) },
];
const NFTS = [
  { nft_name: "ART", series: 0, ownership_type: 0, remaining_supply: "0" },
  { nft_name: "PIX", series: 3, ownership_type: 0, remaining_supply: "0" },
];

let page;
let calls;

useWalletPage(
  {
    answers: {
      check_wallet_registration: { registered: true },
      get_active_wallet_balances: BALANCES,
      nft_list: NFTS,
      list_unbroadcast_transactions: [],
      save_transfer_transaction: { file_name: "abc.json" },
      broadcast_transfer_transaction: { response: "", txid: "ab" },
    },
  },
  async (opened) => {
    ({ page, calls } = opened);
    await activate(page, SENDER);
    await page.evaluate(() => {
      guiRuntimeSettings.require_key_before_signing = false;
      openTransactionType("Transfer");
    });
    // The dashboard's balances may fill the list before the form's own load, which waits for the
    // NFT catalogue too, is over: waited for.
    await page.waitForFunction(
      () => transferBalancesRefreshPromise === null && nftOwnershipRegistryKey !== "" && transferAssetSelect.options.length === 4,
    );
  },
);

// Fills the form as a user does (asset chosen, then receiver and amount typed) and presses a button.
async function fill({ asset = "BVTC|0", receiver = OTHER, amount = "" } = {}) {
  await page.selectOption("[data-transfer-asset]", asset);
  await page.fill("[data-transfer-receiver]", receiver);
  if (!(await page.isDisabled("[data-transfer-amount]"))) await page.fill("[data-transfer-amount]", amount);
}

const transferMessageText = () => page.evaluate(() => [transferMessage.textContent, transferMessage.className]);

// Presses a button and waits for the outcome (a message that is not a progress text).
async function press(action) {
  await page.evaluate(() => setTransferMessage(""));
  await page.click(`[data-transfer-${action}]`);
  await page.waitForFunction(
    () => !transferSaveButton.disabled && transferMessage.textContent !== "" && !transferMessage.textContent.endsWith("..."),
  );
  return transferMessageText();
}

describe("transfer form", () => {
  test("asset options, fee and summary follow the balances and the chosen asset", async () => {
    const options = await page.evaluate(() =>
      [...transferAssetSelect.options].map((o) => [o.value, o.text, o.dataset.isNft, o.dataset.ownershipType, o.dataset.balance]),
    );
    assert.deepEqual(options, [
      ["ART|0", "ART (1)", "true", "0", "100000000"],
      ["BVTC|0", "BVTC (2)", "false", "-1", "200000000"],
      ["GOLD|0", "GOLD (5)", "false", "-1", "500000000"],
      ["PIX|3", "PIX #3 (1)", "true", "0", "100000000"],
    ]);
    const cases = [
      ["BVTC|0", "1.5", "0.01500000"],
      ["BVTC|0", "0.00000001", "0.00000001"],
      ["BVTC|0", "0.00000101", "0.00000002"],
      ["GOLD|0", "3", "1.00000000"],
      ["BVTC|0", "1e3", ""],
    ];
    for (const [asset, amount, fee] of cases) {
      await fill({ asset, amount });
      assert.equal(await page.inputValue("[data-transfer-fee]"), fee, `${asset} ${amount}`);
    }
    await page.selectOption("[data-transfer-asset]", "PIX|3");
    const nft = await page.evaluate(() => ({
      amount: transferAmountInput.value,
      disabled: transferAmountInput.disabled,
      fee: transferFeeInput.value,
      summary: [transferCoin.textContent, transferNftSeries.textContent, transferBalance.textContent, transferSender.textContent],
    }));
    assert.deepEqual(nft, {
      amount: "1",
      disabled: true,
      fee: "1.00000000",
      summary: ["PIX", "3", "1 PIX #3", SENDER.short_address],
    });
    await page.selectOption("[data-transfer-asset]", "GOLD|0");
    assert.equal(await page.isDisabled("[data-transfer-amount]"), false);

    // While the node is not reached the held amount is the last known one, in the list and in
    // the summary alike.
    // Read in the same turn: another scripted answer would count as the node answering again.
    const [at, ...held] = await page.evaluate(() => {
      applySessionChange({ kind: "reach", node: activeBroadcastNode(), reached: false, cause: "connection refused", startedAt: Date.now(), session: walletSessionId });
      return [localTimeText(activeWalletBalancesAt), transferAssetSelect.selectedOptions[0].text, transferBalance.textContent];
    });
    assert.deepEqual(held, [`GOLD (5, last known at ${at})`, `5 GOLD, last known at ${at}`]);
  });

  test("the checks refuse in order, before any command", async () => {
    const ownShort = SENDER.short_address.toUpperCase();
    const ownHex = SENDER.short_address_hex.toUpperCase();
    const cases = [
      [{ receiver: "" , amount: "1" }, "Enter a receiver address."],
      [{ receiver: ownShort, amount: "1" }, "Receiver cannot be the active wallet address."],
      [{ receiver: ownHex, amount: "1" }, "Receiver cannot be the active wallet address."],
      [{ amount: "0" }, "Amount must be greater than zero."],
      [{ amount: "0.00000000" }, "Amount must be greater than zero."],
      [{ amount: "1,5" }, "Enter a valid amount with up to 8 decimal places."],
      [{ amount: "0.000000001" }, "Enter a valid amount with up to 8 decimal places."],
      [{ amount: "2.5" }, "Amount exceeds the available balance for this asset."],
      [{ amount: "2" }, "Amount plus transaction fee exceeds the available base coin balance."],
      [{ asset: "GOLD|0", amount: "6" }, "Amount exceeds the available balance for this asset."],
    ];
    for (const [form, message] of cases) {
      await fill(form);
      assert.deepEqual(await press("save"), [message, "startup-message error"], JSON.stringify(form));
    }
    // A token transfer whose base-coin balance cannot pay the 1-coin fee.
    await page.evaluate(() => {
      activeWalletBalances = [
        { asset: "BVTC", nft_series: 0, balance: "50000000" },
        { asset: "GOLD", nft_series: 0, balance: "500000000" },
      ];
      refreshTransferAssetOptions();
    });
    await fill({ asset: "GOLD|0", amount: "3" });
    assert.deepEqual(await press("broadcast"), [
      "This transfer needs 1.00000000 BVTC for the transaction fee.",
      "startup-message error",
    ]);
    await page.evaluate(() => {
      clearTransferForm();
      transferReceiverInput.value = "someone.bvtc";
    });
    assert.deepEqual(await press("save"), ["Select a coin, token, or NFT to transfer.", "startup-message error"]);
    assert.deepEqual(callsOf(calls, "save_transfer_transaction").concat(callsOf(calls, "broadcast_transfer_transaction")), []);
  });

  test("a receiver that is no address is refused before the wallet key is asked for", async () => {
    await page.evaluate(() => (guiRuntimeSettings.require_key_before_signing = true));
    for (const action of ["save", "broadcast"]) {
      await fill({ receiver: "not-an-address.bvtc", amount: "1" });
      assert.deepEqual(await press(action), ["Receiver must be a valid short or vanity address.", "startup-message error"], action);
      assert.equal(await page.isHidden("[data-backup-key-modal]"), true, action);
    }
    assert.deepEqual(callsOf(calls, "save_transfer_transaction").concat(callsOf(calls, "broadcast_transfer_transaction")), []);
  });

  test("save and broadcast send the payload, clear the form and report the outcome", async () => {
    await fill({ amount: " 1.5 " });
    assert.deepEqual(await press("save"), ["Transfer saved to unbroadcast transactions: abc.json", "startup-message success"]);
    const [saved] = callsOf(calls, "save_transfer_transaction");
    assert.deepEqual(saved.args, {
      receiver: OTHER,
      coin: "BVTC",
      nftSeries: 0,
      value: "150000000",
      txfee: "1500000",
      broadcastNode: "127.0.0.1:39301",
      walletKey: null,
    });
    // Ready for the next payment: the assets listed again and the base coin chosen.
    const cleared = () =>
      page.evaluate(() => [
        transferReceiverInput.value,
        transferAmountInput.value,
        transferFeeInput.value,
        transferAssetSelect.options.length,
        transferAssetSelect.value,
        transferCoin.textContent,
        transferBalance.textContent,
      ]);
    const ready = ["", "", "", 4, "BVTC|0", "BVTC", "2 BVTC"];
    assert.deepEqual(await cleared(), ready, "after a save");
    await page.waitForFunction(() => !unbroadcastRefreshInFlight);
    assert.ok(callsOf(calls, "list_unbroadcast_transactions").length >= 1, "the saved list is reloaded");

    await fill({ asset: "PIX|3" });
    assert.deepEqual(await press("broadcast"), ["Transfer of 1 PIX #3 broadcast to 127.0.0.1:39301: accepted. Transaction id ab.", "startup-message success"]);
    const [sent] = callsOf(calls, "broadcast_transfer_transaction");
    assert.deepEqual([sent.args.coin, sent.args.nftSeries, sent.args.value, sent.args.txfee], ["PIX", 3, "100000000", "100000000"]);
    assert.deepEqual(await cleared(), ready, "after a broadcast");
    await saveScreenshot(page, "transfer-after-broadcast-1180x760.png");
  });

  test("a failed command keeps the values; a cancelled key prompt sends nothing", async () => {
    await scriptCommands(page, { broadcast_transfer_transaction: { error: "error: rejected by node" } });
    await fill({ asset: "GOLD|0", amount: "2" });
    assert.deepEqual(await press("broadcast"), ["error: rejected by node", "startup-message error"]);
    assert.equal(await page.inputValue("[data-transfer-amount]"), "2");

    await page.evaluate(() => (guiRuntimeSettings.require_key_before_signing = true));
    await page.click("[data-transfer-save]");
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    await page.click("[data-backup-key-cancel]");
    await page.waitForFunction(() => transferMessage.textContent === "Signing cancelled.");
    assert.deepEqual(await transferMessageText(), ["Signing cancelled.", "startup-message"]);
    assert.deepEqual(callsOf(calls, "save_transfer_transaction"), []);

    await page.evaluate(() => {
      guiRuntimeSettings.require_key_before_signing = false;
      // Without a node the balances are not known; the same rows are given back so that only
      // the missing node is refused: with no node the registration cannot be checked either.
      const rows = activeWalletBalances;
      setBroadcastNodeOptions([]);
      applySessionChange({ kind: "balances", rows, node: "" });
    });
    assert.deepEqual(await press("save"), ["Registration could not be checked: No broadcast node is selected.", "startup-message error"]);
    assert.deepEqual(callsOf(calls, "save_transfer_transaction"), []);
  });

  test("the key prompt shows what the key signs, as it is sent", async () => {
    const details = () => page.$$eval("[data-backup-key-details] dt", (terms) => terms.map((term) => [term.textContent, term.nextElementSibling.textContent]));
    await page.evaluate(() => (guiRuntimeSettings.require_key_before_signing = true));
    const typo = OTHER.replace("0011", "0101");
    await fill({ asset: "GOLD|0", receiver: ` ${typo} `, amount: "2.5" });
    await page.click("[data-transfer-broadcast]");
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    assert.deepEqual(await details(), [
      ["Kind", "Transfer"],
      ["Amount", "2.5 GOLD"],
      ["Receiver", typo],
      ["Fee", "1 BVTC"],
    ]);
    await page.fill("[data-backup-key-input]", "sender key");
    await page.click("[data-backup-key-submit]");
    await page.waitForFunction(() => transferMessage.classList.contains("success"));
    const [sent] = callsOf(calls, "broadcast_transfer_transaction");
    assert.deepEqual([sent.args.receiver, sent.args.coin, sent.args.value, sent.args.txfee], [typo, "GOLD", "250000000", "100000000"]);
    assert.equal(await page.textContent("[data-transfer-message]"), "Transfer of 2.5 GOLD broadcast to 127.0.0.1:39301: accepted. Transaction id ab.");
    // A prompt of another use shows none of it.
    await page.evaluate(() => setActiveView("settings"));
    await page.click("[data-backup-private-key]");
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    assert.equal(await page.isHidden("[data-backup-key-details]"), true);
    await page.click("[data-backup-key-cancel]");
  });

  test("screenshots of the filled form at both sizes", async () => {
    await fill({ asset: "GOLD|0", amount: "2.5" });
    await saveScreenshot(page, "transfer-form-1180x760.png");
    assert.equal(await page.isHidden("[data-unbroadcast-list-message]"), true, "the list's line stays with the list");
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => transferForm.scrollIntoView());
    await saveScreenshot(page, "transfer-form-390x844.png");
  });
});

// The balance check every form makes before the key is asked for, shown on the data storage
// form, whose key fee (500 BVTC) needs no asset chosen.
describe("a form's balance check", () => {
  const KEY_FEE = 500n * BigInt(COIN);
  const baseRows = (atomic) => [{ asset: "BVTC", nft_series: 0, balance: String(atomic) }];

  async function openKeyForm() {
    await page.evaluate(() => openTransactionType("Data Storage"));
    await page.selectOption("[data-data-storage-mode]", "create_key");
  }

  // Presses Save and waits for the outcome, bounded past the form's own 40 s wait for balances,
  // so that a wait that never ends shows its text rather than a timeout.
  async function saveKey() {
    await page.evaluate(() => setDataStorageMessage(""));
    await page.click("[data-data-storage-save]");
    await page.waitForFunction(
      () => !dataStorageSaveButton.disabled && dataStorageMessage.textContent !== "" && !dataStorageMessage.textContent.endsWith("..."),
      null,
      { timeout: 60000 },
    );
    return page.evaluate(() => [dataStorageMessage.textContent, dataStorageMessage.className]);
  }

  test("on a node whose balances are not known yet the check waits for them, or says why they are not known", async () => {
    const refused = "Block height lookup failed: Connection refused";
    // While the check waits, the second node's balances answer, or fail, or another call finds
    // the node not reached while they are still on their way.
    const cases = [
      { name: "answered", answer: () => baseRows(KEY_FEE), outcome: ["Data storage transaction saved: key.json", "startup-message success"] },
      {
        name: "failed",
        answer: () => ({ error: "error: node busy" }),
        outcome: [`The wallet's balances are not known yet: Balances could not be refreshed on node ${NODES[1]}: error: node busy`, "startup-message error"],
      },
      {
        name: "not reached",
        unreached: true,
        answer: () => baseRows(KEY_FEE),
        outcome: [`The wallet's balances are not known yet: the node ${NODES[1]} is not reached: Connection refused`, "startup-message error"],
      },
    ];
    for (const c of cases) {
      // The second node's balances are held until the case lets them answer.
      let letThrough;
      const gate = new Promise((resolve) => (letThrough = resolve));
      const seen = await scriptCommands(page, {
        save_data_storage_transaction: { file_name: "key.json" },
        get_active_wallet_balances: async (args) => {
          if (args.broadcastNode !== NODES[1]) return BALANCES;
          await gate;
          return c.answer();
        },
      });
      await page.selectOption("[data-broadcast-node]", NODES[0]);
      await page.waitForFunction(() => currentSessionBalances() !== null && !chosenNodeUnreached());
      await openKeyForm();
      await page.evaluate(() => setDataStorageMessage(""));
      await page.selectOption("[data-broadcast-node]", NODES[1]);
      const asked = () => callsOf(seen, "get_active_wallet_balances").some((call) => call.args.broadcastNode === NODES[1]);
      assert.ok(await waitUntil(asked), `${c.name}: the second node is asked for the balances`);
      await page.click("[data-data-storage-save]");
      await page.waitForFunction(() => dataStorageMessage.textContent !== "");
      assert.deepEqual(await page.evaluate(() => [dataStorageMessage.textContent, dataStorageSaveButton.disabled]), ["Checking the wallet's balances...", true], c.name);
      assert.deepEqual(callsOf(seen, "save_data_storage_transaction"), [], `${c.name}: nothing is checked or sent before the balances are known`);
      if (c.unreached) {
        await scriptCommands(page, { current_block_height: { error: refused } });
        await page.evaluate((node) => invoke("current_block_height", { broadcastNode: node }).catch(() => {}), NODES[1]);
      }
      else letThrough();
      // Bounded past the form's own 40 s wait: a wait that never ends shows its text, not a timeout.
      await page.waitForFunction(() => !dataStorageSaveButton.disabled, null, { timeout: 60000 });
      assert.deepEqual(await page.evaluate(() => [dataStorageMessage.textContent, dataStorageMessage.className]), c.outcome, c.name);
      assert.equal(callsOf(seen, "save_data_storage_transaction").length, c.name === "answered" ? 1 : 0, c.name);
      letThrough();
    }
  });

  test("the fee is checked against the base coin balance to the atomic unit", async () => {
    let rows = [];
    await scriptCommands(page, { save_data_storage_transaction: { file_name: "key.json" }, get_active_wallet_balances: () => rows });
    const gold = { asset: "GOLD", nft_series: 0, balance: String(5 * COIN) };
    const transferGold = async () => {
      await page.evaluate(() => openTransactionType("Transfer"));
      await fill({ asset: "GOLD|0", amount: "3" });
      return press("save");
    };
    const transferBase = async () => {
      await page.evaluate(() => openTransactionType("Transfer"));
      await fill({ amount: "1" });
      return press("save");
    };
    const storageKey = async () => {
      await openKeyForm();
      return saveKey();
    };
    const TRANSFER_SAVED = ["Transfer saved to unbroadcast transactions: abc.json", "startup-message success"];
    // Each form with a base balance one unit short of what it needs, then exactly that.
    const cases = [
      { form: storageKey, rows: [...baseRows(KEY_FEE - 1n)], outcome: ["Data storage requires 500.00000000 BVTC for the fee.", "startup-message error"] },
      { form: storageKey, rows: [...baseRows(KEY_FEE)], outcome: ["Data storage transaction saved: key.json", "startup-message success"] },
      { form: transferGold, rows: [...baseRows(COIN - 1), gold], outcome: ["This transfer needs 1.00000000 BVTC for the transaction fee.", "startup-message error"] },
      { form: transferGold, rows: [...baseRows(COIN), gold], outcome: TRANSFER_SAVED },
      // 1 BVTC and its fee of 0.01 BVTC.
      { form: transferBase, rows: [...baseRows(COIN + COIN / 100 - 1)], outcome: ["Amount plus transaction fee exceeds the available base coin balance.", "startup-message error"] },
      { form: transferBase, rows: [...baseRows(COIN + COIN / 100)], outcome: TRANSFER_SAVED },
    ];
    for (const c of cases) {
      rows = c.rows;
      await page.evaluate(() => askSession("balances", { force: true, quiet: true, anyView: true }));
      await page.waitForFunction((r) => JSON.stringify(currentSessionBalances()) === r, JSON.stringify(rows));
      assert.deepEqual(await c.form(), c.outcome, JSON.stringify(rows));
    }
  });
});

describe("payment URI", () => {
  test("parsing: receiver in both forms, asset, amount and label, and every refusal", async () => {
    const cases = [
      [`brevane:${OTHER}`, { receiver: OTHER, asset: "BVTC", amount: "", label: "" }],
      [`BREVANE://${OTHER}?asset=GOLD&amount=2.5&label=Corner+Shop&x=1`, { receiver: OTHER, asset: "GOLD", amount: "2.5", label: "Corner Shop" }],
      [`brevane:${OTHER}?asset=&amount=%201%20`, { receiver: OTHER, asset: "BVTC", amount: "1", label: "" }],
      ["https://127.0.0.1/pay?asset=BVTC", "Payment URI must begin with brevane:."],
      ["just some text", "Enter a valid Brevane payment URI."],
      [`brevane:${OTHER}?amount=0`, "Payment URI contains an invalid amount."],
      [`brevane:${OTHER}?amount=1.123456789`, "Payment URI contains an invalid amount."],
      [`brevane:${OTHER}?amount=1e3`, "Payment URI contains an invalid amount."],
      [`brevane:${OTHER}?asset=%20%20`, "Payment URI does not contain a valid asset."],
      ["brevane:?asset=BVTC", "Payment URI does not contain a receiver address."],
      ["brevane:%E0%A4%A", "Payment URI contains an invalid receiver address."],
    ];
    for (const [uri, expected] of cases) {
      const seen = await page.evaluate((text) => {
        try {
          return parseTransferPaymentUri(text);
        } catch (error) {
          return error.message;
        }
      }, uri);
      assert.deepEqual(seen, expected, uri);
    }
  });

  // Types a URI into the top bar and presses Enter; answers the field and input states.
  async function enter(uri, from = "dashboard") {
    await page.evaluate((view) => {
      if (currentView !== view) setActiveView(view);
    }, from);
    await page.fill("[data-topbar-payment-uri]", uri);
    await page.press("[data-topbar-payment-uri]", "Enter");
    await page.waitForFunction(
      () => topbarPaymentUriInput.value === "" || topbarPaymentUriInput.validationMessage !== "",
    );
    return page.evaluate(() => ({
      view: currentView,
      type: currentTransactionType,
      validity: topbarPaymentUriInput.validationMessage,
      asset: transferAssetSelect.value,
      receiver: transferReceiverInput.value,
      amount: transferAmountInput.value,
    }));
  }

  test("the top bar fills the form; a label goes to the address book as text", async () => {
    await page.evaluate(() => {
      globalThis.bookEntries = [];
      globalThis.addPaymentUriAddressBookEntry = async (address, label) => globalThis.bookEntries.push([address, label]);
    });
    const imagesBefore = await page.evaluate(() => document.images.length);
    const markup = '<img src=x onerror="globalThis.pwned=1">';
    const uri = `brevane://${OTHER}?asset=gold&amount=2.5&label=${encodeURIComponent(markup)}`;
    assert.deepEqual(await enter(uri), { view: "send", type: "Transfer", validity: "", asset: "GOLD|0", receiver: OTHER, amount: "2.5" });
    assert.equal(await page.inputValue("[data-transfer-fee]"), "1.00000000");
    assert.deepEqual(await page.evaluate(() => globalThis.bookEntries), [[OTHER, markup]]);
    assert.equal(await page.evaluate(() => document.images.length), imagesBefore);
    assert.equal(await page.evaluate(() => globalThis.pwned), undefined);

    assert.deepEqual(await enter(`brevane:${OTHER}`), { view: "send", type: "Transfer", validity: "", asset: "BVTC|0", receiver: OTHER, amount: "" });
  });

  test("refusals: parsing changes nothing; a missing asset is reported after the form opened", async () => {
    await fill({ asset: "GOLD|0", receiver: "kept.bvtc", amount: "1" });
    const garbage = await enter("not a uri", "send");
    const refused = "Enter a valid Brevane payment URI.";
    assert.deepEqual(garbage, { view: "send", type: "Transfer", validity: refused, asset: "GOLD|0", receiver: "kept.bvtc", amount: "1" });
    assert.deepEqual(await transferMessageText(), [refused, "startup-message error"], "shown on the open form too");
    for (const asset of ["SILVER", "PIX"]) {
      const missing = await enter(`brevane:${OTHER}?asset=${asset}`);
      const text = `The active wallet does not have a spendable ${asset} balance.`;
      // (the form's own line may already be cleared by the balance refresh that the dashboard
      // visit started; the top bar keeps the report)
      assert.deepEqual([missing.view, missing.type, missing.validity], ["send", "Transfer", text], asset);
    }
    await page.type("[data-topbar-payment-uri]", "x");
    assert.equal(await page.evaluate(() => topbarPaymentUriInput.validationMessage), "", "typing clears the message");
  });
});
