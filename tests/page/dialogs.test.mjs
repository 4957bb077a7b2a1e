// The page's dialogs and the keyboard, and the form road around the wallet-key prompt: a double
// click, a second signing request while one is open, an answer that comes after a wallet switch.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { waitUntil } from "./harness.mjs";
import { activate, callsOf, heldAnswer, reachedScript, useWalletPage, walletSummary } from "./wallet-page.mjs";

const alpha = walletSummary("alpha");
const beta = walletSummary("beta");
const listed = [alpha, beta].map((w) => ({ wallet_name: w.wallet_name, wallet_path: w.wallet_path }));

let page;
let problems;
let calls;
// Broadcasts wait until the test lets them answer.
const heldBroadcast = heldAnswer({ response: "" });

useWalletPage(
  {
    answers: {
      list_wallets: listed,
      check_wallet_registration: { registered: true },
      get_active_wallet_balances: [
        { asset: "BVTC", nft_series: 0, balance: "100000000000" },
        { asset: "GOLD", nft_series: 0, balance: "1000000000" },
      ],
      save_burn_transaction: { file_name: "burn-1.json" },
      list_unbroadcast_transactions: () => [SAVED],
      load_unbroadcast_transaction: () => SAVED,
      delete_unbroadcast_transaction: null,
      broadcast_burn_transaction: heldBroadcast.answer,
    },
  },
  async (opened) => {
    ({ page, problems, calls } = opened);
    await page.setViewportSize({ width: 1180, height: 760 });
    await activate(page, alpha);
    await page.waitForFunction(() => registrationRegistered && topWalletListSelect.options.length === 2);
  },
);

// A saved transfer, ready to broadcast.
const SAVED = {
  file_name: "saved-1.json",
  transaction_type: 2,
  type_name: "Transfer",
  txid: "ab".repeat(32),
  summary: "1.00000000 BVTC to 00112233445566778899aabbccddeeff00112233.bvtc",
  status: "ready",
  status_message: "Ready to broadcast.",
  can_sign: false,
  can_broadcast: true,
  transaction: { txtype: 2, receiver: "00112233445566778899aabbccddeeff00112233.bvtc", coin: "BVTC", value: 100000000 },
};

// Opens the review of the saved transfer, whose Delete Local Copy asks first.
async function openSavedReview() {
  await page.evaluate(() => setActiveView("send"));
  await page.waitForFunction(() => !unbroadcastRefreshInFlight);
  await page.evaluate((name) => loadUnbroadcastTransaction(name), SAVED.file_name);
  await page.waitForFunction(() => !unbroadcastReviewInFlight && activeUnbroadcastTransaction !== null);
}

// Opens the burn form with 5 GOLD to burn, ready to be signed.
async function fillBurnForm() {
  await page.evaluate(() => openTransactionType("Burn"));
  await page.waitForFunction(() => [...burnAssetSelect.options].some((option) => option.value !== ""));
  await page.selectOption("[data-burn-asset]", { index: 1 });
  await page.fill("[data-burn-amount]", "5");
}

const promptOpen = () => page.evaluate(() => !backupKeyModal.classList.contains("hidden"));
const burnText = () => page.evaluate(() => burnMessage.textContent);

describe("every dialog holds the focus while it is open", () => {
  // Each dialog, what opens it (the opener gets the focus back), the size it is used at, and,
  // where closing it as Cancel does leaves a trace, that trace (`cancelled`).
  const DIALOGS = [
    { name: "node information", dialog: "[data-node-modal]", opener: "[data-node-info]" },
    {
      name: "wallet switch",
      dialog: "[data-wallet-switch-modal]",
      opener: "[data-top-wallet-list]",
      open: async () => {
        await page.focus("[data-top-wallet-list]");
        await page.selectOption("[data-top-wallet-list]", beta.wallet_path);
      },
    },
    { name: "History export", view: "history", dialog: "[data-history-export-modal]", opener: "[data-history-export-open]" },
    { name: "wallet key prompt", view: "settings", dialog: "[data-backup-key-modal]", opener: "[data-backup-private-key]" },
    {
      name: "signing prompt of a form, whose buttons wait for it",
      dialog: "[data-backup-key-modal]",
      opener: "[data-burn-save]",
      open: async () => {
        await fillBurnForm();
        await page.click("[data-burn-save]");
      },
      cancelled: async () => (await burnText()) === "Signing cancelled." && callsOf(calls, "save_burn_transaction").length === 0,
    },
    {
      name: "Delete Local Copy question",
      dialog: "[data-unbroadcast-delete-modal]",
      opener: "[data-unbroadcast-delete]",
      open: async () => {
        await openSavedReview();
        await page.click("[data-unbroadcast-delete]");
      },
      cancelled: async () =>
        callsOf(calls, "delete_unbroadcast_transaction").length === 0 &&
        (await page.evaluate(() => activeUnbroadcastTransaction?.file_name)) === SAVED.file_name,
    },
    { name: "Clear Local Cache", view: "settings", dialog: "[data-cache-clear-modal]", opener: "[data-settings-cache-open]" },
    { name: "NFT instructions", form: "Create NFT", dialog: "[data-nft-instructions-modal]", opener: "[data-nft-instructions-open]" },
    { name: "phone More sheet", phone: true, dialog: "[data-mobile-more-sheet]", opener: "[data-mobile-more]", backdrop: "[data-mobile-more-backdrop]" },
  ];

  // Where the focus is among the dialog's focusable elements (-1 outside them), and how many.
  const positionIn = (selector) =>
    page.evaluate((s) => {
      const focusable = focusableIn(document.querySelector(s));
      return { at: focusable.indexOf(document.activeElement), count: focusable.length };
    }, selector);

  // What a dialog does wrong is collected for every dialog, so that one failure shows them all.
  const waitedFor = (probe, arg) =>
    page.waitForFunction(probe, arg, { timeout: 5000 }).then(
      () => true,
      () => false,
    );

  test("focus moves in, Tab and Shift+Tab stay inside, Escape closes and the opener has the focus again", async () => {
    const faults = [];
    for (const { name, view, form, phone, dialog, opener, open } of DIALOGS) {
      await page.setViewportSize(phone ? { width: 390, height: 844 } : { width: 1180, height: 760 });
      if (view) await page.evaluate((v) => setActiveView(v), view);
      if (form) await page.evaluate((type) => openTransactionType(type), form);
      if (open) await open();
      else await page.click(opener);
      // Some open after a step of their own (the signing prompt once the form is checked).
      const opened = await page.locator(dialog).waitFor({ state: "visible", timeout: 30000 }).then(() => true, () => false);
      assert.equal(opened, true, `${name} opens`);
      if (!(await waitedFor((s) => document.querySelector(s).contains(document.activeElement), dialog))) {
        faults.push(`${name}: the focus stays outside`);
      }
      const focusable = await page.evaluate(
        (s) => [...document.querySelector(s).querySelectorAll("a[href], button, input, select, textarea")].filter((e) => !e.disabled && e.getClientRects().length > 0).length,
        dialog,
      );
      assert.ok(focusable > 0, name);
      // Each press moves one step, forward for Tab and back for Shift+Tab, going round; the
      // desktop window's engine sends Shift+Tab as an unnamed key whose code is Tab.
      const keys = [
        { key: "Tab", step: 1 },
        { key: "Shift+Tab", step: -1 },
        { key: "Shift+Tab as the desktop window sends it", step: -1, event: { key: "Unidentified", code: "Tab", shiftKey: true } },
      ];
      for (const { key, step, event } of keys) {
        let left = false;
        let wrongWay = false;
        for (let i = 0; i <= focusable + 1; i += 1) {
          const before = await positionIn(dialog);
          if (event) await page.evaluate((init) => document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true })), event);
          else await page.keyboard.press(key);
          const after = await positionIn(dialog);
          left ||= after.at < 0;
          if (before.at >= 0 && after.at >= 0) wrongWay ||= after.at !== (before.at + step + after.count) % after.count;
        }
        if (left) faults.push(`${name}: ${key} leaves it`);
        if (wrongWay) faults.push(`${name}: ${key} moves the wrong way`);
      }
      await page.keyboard.press("Escape");
      if (!(await page.isHidden(dialog))) {
        faults.push(`${name}: Escape leaves it open`);
        await page.evaluate((s) => {
          const close = document.querySelector(s).querySelector(".modal-close");
          if (close) close.click();
          else closeMobileMoreMenu();
        }, dialog);
      }
      if (!(await waitedFor((s) => document.activeElement === document.querySelector(s), opener))) {
        faults.push(`${name}: the focus does not return to its opener`);
      }
    }
    assert.deepEqual(faults, []);
    assert.deepEqual(problems, []);
  });

  test("a click on the backdrop closes each dialog as Cancel does", async () => {
    const faults = [];
    for (const { name, view, form, phone, dialog, opener, open, backdrop = dialog, cancelled } of DIALOGS) {
      await page.setViewportSize(phone ? { width: 390, height: 844 } : { width: 1180, height: 760 });
      if (view) await page.evaluate((v) => setActiveView(v), view);
      if (form) await page.evaluate((type) => openTransactionType(type), form);
      if (open) await open();
      else await page.click(opener);
      await page.locator(dialog).waitFor({ state: "visible", timeout: 30000 });
      // A point of the backdrop outside the dialog's box.
      await page.click(backdrop, { position: { x: 3, y: 3 } });
      if (!(await waitedFor((s) => document.querySelector(s).classList.contains("hidden"), dialog))) {
        faults.push(`${name}: stays open`);
        await page.keyboard.press("Escape");
      }
      if (cancelled && !(await waitUntil(cancelled, { timeout: 5000 }))) faults.push(`${name}: not closed as Cancel`);
    }
    assert.deepEqual(faults, []);
    assert.deepEqual(problems, []);
  });
});

describe("the wallet-key prompt and the form road", () => {
  test("a double click on Sign and Broadcast keeps the prompt open and the buttons disabled", async () => {
    await fillBurnForm();
    // The second click lands where the button was, which the prompt's backdrop now covers.
    const box = await page.locator("[data-burn-broadcast]").boundingBox();
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden") || burnMessage.textContent !== "");
    assert.equal(await promptOpen(), true, "the prompt is still open");
    const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y) === backupKeyModal, {
      x: box.x + box.width / 2,
      y: box.y + box.height / 2,
    });
    assert.equal(hit, true, "the second click's point is on the backdrop");
    assert.notEqual(await burnText(), "Signing cancelled.");
    assert.deepEqual(await page.evaluate(() => [burnSaveButton.disabled, burnBroadcastButton.disabled]), [true, true]);
    // A single click on the backdrop still dismisses it, and the buttons come back.
    await page.mouse.click(5, 5);
    await page.waitForFunction(() => burnMessage.textContent === "Signing cancelled.");
    assert.equal(await promptOpen(), false);
    assert.deepEqual(await page.evaluate(() => [burnSaveButton.disabled, burnBroadcastButton.disabled]), [false, false]);
    assert.deepEqual(callsOf(calls, "broadcast_burn_transaction"), []);
  });

  test("the key prompt's close button names what it cancels", async () => {
    const closeLabel = () => page.getAttribute("[data-backup-key-close]", "aria-label");
    await fillBurnForm();
    await page.click("[data-burn-save]");
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    assert.equal(await closeLabel(), "Cancel signing");
    await page.click("[data-backup-key-close]");
    await page.waitForFunction(() => burnMessage.textContent === "Signing cancelled.");
    await page.evaluate(() => setActiveView("settings"));
    await page.click("[data-backup-private-key]");
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    assert.equal(await closeLabel(), "Cancel wallet backup");
    await page.click("[data-backup-key-close]");
  });

  test("a second signing request waits for the open prompt instead of cancelling it", async () => {
    await fillBurnForm();
    await page.click("[data-burn-save]");
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    // Another action asks for the key while the first prompt is open.
    await page.evaluate(() => {
      globalThis.secondKey = "pending";
      requestSigningWalletKey().then((key) => (globalThis.secondKey = key));
    });
    assert.equal(await promptOpen(), true);
    assert.equal(await burnText(), "");
    await page.fill("[data-backup-key-input]", "first key");
    await page.click("[data-backup-key-submit]");
    await page.waitForFunction(() => burnMessage.textContent === "Burn transaction saved: burn-1.json");
    assert.equal(callsOf(calls, "save_burn_transaction")[0].args.walletKey, "first key");
    // Then the second request has its own prompt.
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    assert.equal(await page.evaluate(() => globalThis.secondKey), "pending");
    await page.fill("[data-backup-key-input]", "second key");
    await page.click("[data-backup-key-submit]");
    await page.waitForFunction(() => globalThis.secondKey !== "pending");
    assert.equal(await page.evaluate(() => globalThis.secondKey), "second key");
  });

  test("a broadcast that answers after a wallet switch does nothing in the next wallet's session", async () => {
    await fillBurnForm();
    await page.click("[data-burn-broadcast]");
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    await page.fill("[data-backup-key-input]", "alpha key");
    await page.click("[data-backup-key-submit]");
    await page.waitForFunction(() => burnMessage.textContent === "Signing and broadcasting burn transaction...");
    await activate(page, beta);
    await fillBurnForm();
    await page.fill("[data-burn-amount]", "7");
    // The page says it broadcasts before its request reaches the scripted answer.
    assert.ok(await reachedScript(heldBroadcast), "the broadcast reached the scripted answer");
    heldBroadcast.release();
    await page.waitForFunction(() => !burnBroadcastButton.disabled);
    // The answer is alpha's: beta's balances, its typed amount and its message line stay.
    assert.deepEqual(
      await page.evaluate(() => ({ balances: activeWalletBalances.length, amount: burnAmountInput.value, message: burnMessage.textContent })),
      { balances: 2, amount: "7", message: "" },
    );
  });
});
