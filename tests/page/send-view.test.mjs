// The send view's form pattern (through a small action of the burn form's buttons and scripted
// command answers), forms that must not submit by navigation, and the phone's "more" sheet.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot } from "./harness.mjs";
import { activate, callsOf, useWalletPage, walletSummary } from "./wallet-page.mjs";

let page;
let problems;
let calls;

useWalletPage(
  { answers: { save_burn_transaction: { file_name: "burn-1.json" }, broadcast_burn_transaction: { response: "" } } },
  async (opened) => {
    ({ page, problems, calls } = opened);
    await activate(page, walletSummary("ann"));
    await page.evaluate(() => {
      registrationRegistered = true;
      openTransactionType("Burn");
    });
  },
);

// Starts one burn action in the page (not awaited there); `settled()` answers its outcome.
async function startBurnAction(action) {
  await page.evaluate((kind) => {
    const saving = kind === "save";
    globalThis.burnCleared = 0;
    globalThis.burnOutcome = runTransactionFormAction({
      formType: "Burn",
      activity: "burning",
      checks: [() => ""],
      command: saving ? "save_burn_transaction" : "broadcast_burn_transaction",
      broadcastNode: saving ? undefined : "required",
      payload: () => ({ coin: "BVTC", nftSeries: 0, value: "5", txfee: "10000" }),
      progress: saving ? "Signing and saving burn transaction..." : "Signing and broadcasting burn transaction...",
      ...(saving ? { saved: (name) => `Burn transaction saved: ${name}` } : {}),
      summary: (args) => ({ kind: "Burn", amount: signedAmountText(args.value, args.coin), rows: [["Fee", signedFeeText(args.txfee)]] }),
      buttons: [burnSaveButton, burnBroadcastButton],
      setMessage: (text, kind) => setScopedTransactionMessage("Burn", burnMessage, text, kind),
      clear: () => (globalThis.burnCleared += 1),
    });
  }, action);
}

const settled = () => page.evaluate(() => globalThis.burnOutcome);

const burnState = () =>
  page.evaluate(() => ({
    text: burnMessage.textContent,
    kind: burnMessage.classList.contains("error") ? "error" : burnMessage.classList.contains("success") ? "success" : "",
    hidden: burnMessage.classList.contains("hidden"),
    disabled: [burnSaveButton.disabled, burnBroadcastButton.disabled],
    cleared: globalThis.burnCleared,
  }));

const promptShown = () => page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));

describe("the form action pattern", () => {
  test("the key prompt decides whether and with which key the command is sent", async () => {
    const cases = [
      {
        name: "cancelled",
        answer: () => page.click("[data-backup-key-cancel]"),
        outcome: false,
        state: { text: "Signing cancelled.", kind: "", cleared: 0 },
        sent: [],
      },
      {
        name: "key entered",
        answer: async () => {
          await page.fill("[data-backup-key-input]", "secret key");
          await page.click("[data-backup-key-submit]");
        },
        outcome: true,
        state: { text: "Burn transaction saved: burn-1.json", kind: "success", cleared: 1 },
        sent: [{ coin: "BVTC", nftSeries: 0, value: "5", txfee: "10000", walletKey: "secret key" }],
      },
    ];
    for (const { name, answer, outcome, state, sent } of cases) {
      calls.length = 0;
      await startBurnAction("save");
      await promptShown();
      await answer();
      assert.equal(await settled(), outcome, name);
      assert.deepEqual(await burnState(), { ...state, hidden: false, disabled: [false, false] }, name);
      assert.deepEqual(callsOf(calls, "save_burn_transaction").map((call) => call.args), sent, name);
    }
    assert.deepEqual(problems, []);
  });

  test("without a required key no prompt opens and walletKey is null", async () => {
    await page.evaluate(() => (guiRuntimeSettings.require_key_before_signing = false));
    await startBurnAction("broadcast");
    assert.equal(await settled(), true);
    assert.equal(await page.evaluate(() => backupKeyModal.classList.contains("hidden")), true);
    assert.deepEqual(await burnState(), {
      text: "Burn of 0.00000005 BVTC broadcast to 127.0.0.1:39301: accepted.",
      kind: "success",
      hidden: false,
      disabled: [false, false],
      cleared: 1,
    });
    const [call] = callsOf(calls, "broadcast_burn_transaction");
    assert.equal(call.args.walletKey, null);
    assert.equal(call.args.broadcastNode, "127.0.0.1:39301");
  });

  test("a page failure shows as Error: and a missing node is one", async () => {
    // The form road's own failure: the node is gone by the time the action runs, while the
    // session still holds the address registered on it.
    await page.evaluate(() => {
      guiRuntimeSettings.require_key_before_signing = false;
      globalThis.keptActiveBroadcastNode = globalThis.activeBroadcastNode;
      globalThis.activeBroadcastNode = () => "";
    });
    await startBurnAction("broadcast");
    assert.equal(await settled(), false);
    await page.evaluate(() => (globalThis.activeBroadcastNode = globalThis.keptActiveBroadcastNode));
    const refused = { kind: "error", hidden: false, disabled: [false, false], cleared: 0 };
    assert.deepEqual(await burnState(), { text: "Error: Select a broadcast node before broadcasting.", ...refused });
    // No node left to choose: the address is not known to be registered, and the form says why.
    await page.evaluate(() => setBroadcastNodeOptions([]));
    await startBurnAction("broadcast");
    assert.equal(await settled(), false);
    assert.deepEqual(await burnState(), { text: "Registration could not be checked: No broadcast node is selected.", ...refused });
    assert.deepEqual(callsOf(calls, "broadcast_burn_transaction"), []);
  });

  test("a wallet switch while the key prompt is open drops the action", async () => {
    // The prompt answers only when the test says so, after the switch, with a key.
    await page.evaluate(() => {
      globalThis.answerPrompt = null;
      globalThis.requestSigningWalletKey = () => new Promise((resolve) => (globalThis.answerPrompt = resolve));
    });
    await startBurnAction("save");
    await page.waitForFunction(() => globalThis.answerPrompt !== null);
    await activate(page, walletSummary("bob"));
    await page.evaluate(() => {
      registrationRegistered = true;
      openTransactionType("Burn");
      globalThis.answerPrompt("key of the former wallet");
    });
    assert.equal(await settled(), false);
    assert.deepEqual(await burnState(), { text: "", kind: "", hidden: true, disabled: [false, false], cleared: 0 });
    assert.deepEqual(callsOf(calls, "save_burn_transaction"), []);
  });

  test("the wallet and registration checks come first", async () => {
    await page.evaluate(() => (registrationRegistered = false));
    await startBurnAction("save");
    assert.equal(await settled(), false);
    assert.equal((await burnState()).text, "Address registration is required before burning.");
    assert.equal(await page.evaluate(() => backupKeyModal.classList.contains("hidden")), true);
  });
});

describe("page-wide", () => {
  // Records whether each submission reached the end of its dispatch with its default prevented.
  const watchSubmits = () =>
    page.evaluate(() => {
      globalThis.submits = [];
      globalThis.pageMark = "still here";
      window.addEventListener("submit", (event) => globalThis.submits.push(event.defaultPrevented));
    });

  test("Enter in the payment URI field and Load Campaign do not reload the page", async () => {
    await watchSubmits();
    await page.fill("[data-topbar-payment-uri]", "brevane:abc");
    await page.press("[data-topbar-payment-uri]", "Enter");
    await page.evaluate(() => setActiveView("marketing"));
    await page.click("[data-marketing-campaign-load]");
    await page.waitForFunction(() => globalThis.submits.length === 2);
    assert.deepEqual(await page.evaluate(() => [globalThis.submits, globalThis.pageMark]), [[true, true], "still here"]);
    assert.equal(await page.evaluate(() => document.body.classList.contains("wallet-open")), true);
  });

  test("at phone width every view is reachable from the bottom bar or the more sheet", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => setActiveView("send"));
    await saveScreenshot(page, "send-view-390x844.png");
    const shown = () =>
      page.evaluate(() => [...document.querySelectorAll("main.content > section")].filter((s) => !s.classList.contains("hidden")).map((s) => s.id));
    const sidebarViews = await page.evaluate(() => [...document.querySelectorAll(".sidebar [data-view]")].map((b) => b.dataset.view));
    assert.equal(sidebarViews.length, 11);
    for (const view of sidebarViews) {
      const inBar = page.locator(`.mobile-nav > [data-view="${view}"]`);
      if ((await inBar.count()) === 0) {
        await page.click("[data-mobile-more]");
        await page.click(`[data-mobile-more-sheet] [data-view="${view}"]`);
        assert.equal(await page.locator("[data-mobile-more]").getAttribute("class").then((c) => c.includes("active")), true, view);
      } else {
        await inBar.click();
      }
      assert.equal(await page.evaluate(() => currentView), view);
      const [section] = await shown();
      const expected = await page.evaluate((v) => VIEW_SECTIONS[v].id, view);
      assert.deepEqual(await shown(), [expected], view);
      assert.ok(section);
    }
    assert.equal(await page.locator("[data-mobile-more-sheet]").isHidden(), true);
  });

  test("leaving the send view and coming back shows the list with every form message empty", async () => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.evaluate(() => setScopedTransactionMessage("Burn", burnMessage, "Something", "error"));
    await saveScreenshot(page, "send-view-1180x760.png");
    await page.evaluate(() => {
      setActiveView("dashboard");
      setActiveView("send");
    });
    const state = await page.evaluate(() => ({
      type: currentTransactionType,
      list: !transactionList.classList.contains("hidden"),
      form: formPanel.classList.contains("hidden"),
      messages: TRANSACTION_FORM_MESSAGES.map((m) => [m.textContent, m.classList.contains("hidden")]),
    }));
    assert.deepEqual(state, { type: "", list: true, form: true, messages: Array(12).fill(["", true]) });
  });
});

describe("at phone width", () => {
  test("a wallet opens at the top, a tapped type shows its fields below the top bar, a saved card fits its list", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    // A wallet opened from a start screen scrolled down opens its dashboard at the top.
    await page.evaluate(() => {
      clearActiveWallet();
      document.body.classList.remove("wallet-open");
      window.scrollTo(0, 400);
    });
    await activate(page, walletSummary("ann"));
    assert.equal(await page.evaluate(() => window.scrollY), 0);

    const faults = [];
    for (const [type, key] of [["Swap", "swap-offer"], ["Create Loan", "loan-offer"], ["Burn", "burn"], ["Vanity Address", "vanity"]]) {
      await page.evaluate(() => {
        setActiveView("send");
        window.scrollTo(0, 0);
      });
      await page.click(`[data-transaction-type="${type}"]`);
      const seen = await page.evaluate((k) => {
        const field = document.querySelector(`[data-${k}-form]`).querySelector("input, select");
        const box = field.getBoundingClientRect();
        return { barBottom: document.querySelector(".topbar").getBoundingClientRect().bottom, top: box.top, bottom: box.bottom };
      }, key);
      if (seen.top < seen.barBottom || seen.bottom > 844) faults.push(`${type}: ${JSON.stringify(seen)}`);
    }
    assert.deepEqual(faults, []);

    const receiver = "00112233445566778899aabbccddeeff00112233.bvtc";
    // Drawn and measured in one step: a refresh of the list the view asked for may redraw it
    // from the folder at any moment after.
    const widths = await page.evaluate((r) => {
      setActiveView("send");
      renderUnbroadcastList([{ file_name: `${"ab".repeat(32)}.json`, type_name: "Transfer", summary: `12.50000000 BVTC to ${r}`, status_message: "Ready to broadcast." }]);
      return [document.querySelector("[data-unbroadcast-file]").getBoundingClientRect().width, transactionList.getBoundingClientRect().width];
    }, receiver);
    assert.ok(widths[0] <= widths[1], `card ${widths[0]} px in a ${widths[1]} px list`);
  });
});
