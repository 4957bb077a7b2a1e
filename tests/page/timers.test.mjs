// The page's timers on a faked clock: the retry wrapper's pauses, the network information
// refreshes, auto-lock and clipboard clearing; and the wallet-key prompt.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { pauseClockAhead, scriptCommands, settled } from "./harness.mjs";
import { activate, callsOf, NETWORK_INFO, NODES, useWalletPage, walletSummary } from "./wallet-page.mjs";

let page;

useWalletPage({ clock: true }, async (opened) => {
  ({ page } = opened);
  // Time moves only when a test moves it.
  await pauseClockAhead(page);
});

// Lets answered command calls and their promise chains settle without moving the clock.
const settle = () => settled(page);
// What `probe` answers once the command calls the page made have been answered and what they
// set off has run: for a change that an answered command call brings.
async function eventually(probe) {
  await settle();
  return probe();
}

describe("retry wrapper", () => {
  test("pauses grow from 1.5 s, capped at 15 s", async () => {
    const delays = await page.evaluate(() => [1, 2, 3, 4, 5, 9].map(walletRpcBackoffDelay));
    assert.deepEqual(delays, [1500, 3000, 6000, 12000, 15000, 15000]);
  });

  test("three attempts with pauses of 1.5 s and 3 s; the last failure unchanged", async () => {
    const cases = [
      // failures before success (3 = never), expected outcome
      [2, { ok: "third", gaps: [1500, 3000] }],
      [3, { error: "failure 3", gaps: [1500, 3000] }],
      [0, { ok: "third", gaps: [] }],
    ];
    for (const [failures, expected] of cases) {
      await page.evaluate((n) => {
        window.__attempts = [];
        window.__outcome = null;
        invokeWalletRpcWithBackoff("Probe lookup", () => {
          window.__attempts.push(Date.now());
          const attempt = window.__attempts.length;
          return attempt <= n ? Promise.reject(`failure ${attempt}`) : Promise.resolve("third");
        }).then(
          (value) => (window.__outcome = { ok: value }),
          (error) => (window.__outcome = { error }),
        );
      }, failures);
      for (let i = 0; i < 4; i++) {
        await settle();
        await page.clock.runFor(1500 * 2 ** i);
      }
      await settle();
      const seen = await page.evaluate(() => ({
        ...window.__outcome,
        gaps: window.__attempts.slice(1).map((t, i) => t - window.__attempts[i]),
      }));
      assert.deepEqual(seen, expected, `${failures} failures`);
    }
  });

  test("an empty failure becomes '<label> failed'; a stop before an attempt '<label> cancelled'", async () => {
    const seen = await page.evaluate(async () => {
      const emptyFailure = await invokeWalletRpcWithBackoff("Probe lookup", () => Promise.reject(""), () => {
        window.__tries = (window.__tries ?? 0) + 1;
        return window.__tries < 2;
      }).catch((error) => errorMessageText(error));
      const stopped = await invokeWalletRpcWithBackoff("Probe lookup", () => Promise.resolve(1), () => false).catch((error) =>
        errorMessageText(error),
      );
      return { emptyFailure, stopped };
    });
    assert.deepEqual(seen, { emptyFailure: "Error: Probe lookup failed", stopped: "Error: Probe lookup cancelled" });
  });

  test("a node change during a pause ends the dialog's lookup unseen and asks the new node at once", async () => {
    let fail = true;
    const calls = await scriptCommands(page, { network_info: () => (fail ? { error: "Network info lookup failed: refused" } : NETWORK_INFO) });
    await activate(page, walletSummary("cancel"));
    await settle();
    await page.evaluate(() => toggleNodeModal(true));
    await settle();
    const before = callsOf(calls, "network_info").length;
    fail = false;
    await page.selectOption("[data-broadcast-node]", NODES[1]);
    await page.clock.runFor(1500);
    await settle();
    const height = () => page.textContent("[data-node-info-height]");
    assert.equal(await eventually(height), await page.evaluate(() => formatNumber(1234)));
    const after = callsOf(calls, "network_info").slice(before).map((call) => call.args.broadcastNode);
    assert.ok(after.length > 0 && after.every((node) => node === NODES[1]), `no attempt on the node left: ${after}`);
    assert.doesNotMatch(await page.textContent("[data-node-info-last-checked]"), /cancelled/);
  });
});

describe("network information timers", () => {
  test("the dashboard refreshes every 60 s, the open dialog every 15 s, and both stop", async () => {
    const calls = await scriptCommands(page, { network_info: NETWORK_INFO });
    await activate(page, walletSummary("timers"));
    await settle();
    const count = (target) => callsOf(calls, "network_info").length - (target ?? 0);
    const start = count();
    await page.clock.runFor(60000);
    await settle();
    assert.equal(await eventually(() => count(start)), 1, "one dashboard refresh a minute");
    const dialog = count();
    await page.evaluate(() => toggleNodeModal(true));
    await settle();
    await page.clock.runFor(15000);
    await settle();
    assert.equal(await eventually(() => count(dialog)), 2, "the dialog refreshes once at opening and each 15 s");
    await page.evaluate(() => {
      toggleNodeModal(false);
      setActiveView("receive");
    });
    const stopped = count();
    await page.clock.runFor(120000);
    await settle();
    assert.equal(count(stopped), 0);
    await page.evaluate(() => setActiveView("dashboard"));
    await settle();
    assert.equal(await eventually(() => count(stopped)), 1, "coming back refreshes at once");
  });
});

describe("auto-lock", () => {
  async function openWith(settings) {
    const calls = await scriptCommands(page, {});
    await page.evaluate((s) => applyRuntimeGuiSettings(s), settings);
    await activate(page, walletSummary("lock"));
    return calls;
  }
  const loaded = () => page.evaluate(() => walletLoaded);

  test("locks after the chosen time without activity; activity starts the period again", async () => {
    const calls = await openWith({ auto_lock_timeout: "5 minutes" });
    await page.clock.runFor(299000);
    await page.mouse.move(10, 10);
    await page.mouse.move(20, 20);
    await page.clock.runFor(299000);
    assert.equal(await loaded(), true);
    await page.clock.runFor(1000);
    assert.equal(await eventually(loaded), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains("wallet-open")), false);
    assert.ok(callsOf(calls, "lock_wallet").length === 1 && callsOf(calls, "clear_system_clipboard").length === 1);
  });

  test("durations: off, not listed, other units and oversized values", async () => {
    const cases = [
      ["Never", 0],
      ["10 minutes", 600000],
      ["30 seconds", 30000],
      ["2 hours", 0],
      ["-5 minutes", 0],
      ["soon", 0],
      ["100000 minutes", 2147483647],
    ];
    for (const [text, ms] of cases) {
      assert.equal(await page.evaluate((t) => durationSettingMs(t), text), ms, text);
    }
    await openWith({ auto_lock_timeout: "Never" });
    assert.equal(await page.evaluate(() => autoLockTimer), null);
    await page.evaluate(() => applyRuntimeGuiSettings({ auto_lock_timeout: "100000 minutes" }));
    await page.clock.runFor(5000);
    assert.equal(await loaded(), true, "an oversized setting does not lock at once");
    await page.evaluate(() => applyRuntimeGuiSettings({ auto_lock_timeout: "10 minutes" }));
    await page.clock.runFor(599000);
    assert.equal(await loaded(), true);
    await page.clock.runFor(1000);
    assert.equal(await eventually(loaded), false);
  });

  test("a page that becomes visible after the period locks even if its timer was held back", async () => {
    await openWith({ auto_lock_timeout: "5 minutes" });
    const now = await page.evaluate(() => Date.now());
    await page.clock.setSystemTime(now + 301000); // the clock moves, the timer does not fire
    assert.equal(await loaded(), true);
    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    assert.equal(await eventually(loaded), false);
  });
});

describe("clipboard clearing", () => {
  async function copyWith(setting, texts) {
    const calls = await scriptCommands(page, {});
    await page.evaluate((s) => {
      Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async () => undefined } });
      applyRuntimeGuiSettings({ clipboard_clear_timeout: s });
    }, setting);
    for (const [i, text] of texts.entries()) {
      if (i > 0) await page.clock.runFor(25000);
      assert.equal(await page.evaluate((t) => writeClipboardText(t), text), text !== "");
    }
    return calls;
  }

  test("the clipboard is emptied the chosen time after the last copy", async () => {
    const calls = await copyWith("30 seconds", ["first", "second"]);
    await page.clock.runFor(29999);
    await settle();
    assert.equal(callsOf(calls, "clear_system_clipboard").length, 0, "a new copy restarts the period");
    await page.clock.runFor(1);
    await settle();
    assert.equal(await eventually(() => callsOf(calls, "clear_system_clipboard").length), 1);
    assert.equal(await page.evaluate(() => lastClipboardText), "");
  });

  test("Never leaves the text; an empty text is not written", async () => {
    const calls = await copyWith("Never", ["kept", ""]);
    await page.clock.runFor(600000);
    await settle();
    assert.equal(callsOf(calls, "clear_system_clipboard").length, 0);
    assert.equal(await page.evaluate(() => [clipboardClearTimer, lastClipboardText].join()), ",kept");
  });
});

describe("wallet-key prompt", () => {
  test("spaces only are refused; surrounding spaces are passed on; the signing copy shows", async () => {
    await activate(page, walletSummary("prompt"));
    await page.evaluate(() => {
      window.__key = undefined;
      requestSigningWalletKey().then((key) => (window.__key = key));
    });
    assert.deepEqual(await page.evaluate(() => [backupKeyTitle.textContent, backupKeyCopy.textContent]), [
      "Sign Transaction",
      "Enter the wallet encryption key to sign this transaction.",
    ]);
    await page.fill("[data-backup-key-input]", "   ");
    await page.click("[data-backup-key-submit]");
    assert.equal(await page.textContent("[data-backup-key-message]"), "Wallet encryption key cannot be empty.");
    assert.equal(await page.isVisible("[data-backup-key-modal]"), true);
    await page.fill("[data-backup-key-input]", " key ");
    await page.click("[data-backup-key-submit]");
    await page.waitForFunction(() => window.__key !== undefined);
    assert.equal(await page.evaluate(() => window.__key), " key ");
  });

  test("without the key setting signing asks nothing; a second prompt waits until the first is answered", async () => {
    await activate(page, walletSummary("nokey"));
    const seen = await page.evaluate(async () => {
      applyRuntimeGuiSettings({ require_key_before_signing: false });
      const quiet = await requestSigningWalletKey();
      const hidden = backupKeyModal.classList.contains("hidden");
      applyRuntimeGuiSettings({});
      const first = requestWalletBackupKey("Backup", "Wallet Backup");
      const second = requestWalletBackupKey("", "Second");
      // A real task, not a timer: the clock is paused.
      const task = () =>
        new Promise((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = resolve;
          channel.port2.postMessage(null);
        });
      await task();
      const titleWhileFirst = backupKeyTitle.textContent;
      closeBackupKeyModal("first key");
      const firstKey = await first;
      await task();
      const titleThen = backupKeyTitle.textContent;
      closeBackupKeyModal(null);
      return { quiet, hidden, titleWhileFirst, firstKey, titleThen, secondKey: await second, required: guiRuntimeSettings.require_key_before_signing };
    });
    assert.deepEqual(seen, {
      quiet: null,
      hidden: true,
      titleWhileFirst: "Wallet Backup",
      firstKey: "first key",
      titleThen: "Second",
      secondKey: null,
      required: true,
    });
  });

  test("a wallet change or a lock closes the prompt and the wallet's dialogs; the key goes nowhere", async () => {
    await activate(page, walletSummary("one"));
    for (const change of ["switch", "lock"]) {
      const seen = await page.evaluate(async (how) => {
        historyExportModal.classList.remove("hidden");
        cacheClearModal.classList.remove("hidden");
        const answer = requestSigningWalletKey();
        backupKeyInput.value = "typed for one";
        if (how === "switch") updateActiveWallet({ wallet_name: "two", short_address: "ab.bvtc", wallet_path: "/w/two.wallet" });
        else lockWalletSession();
        return {
          answer: await answer,
          prompt: backupKeyModal.classList.contains("hidden"),
          exportDialog: historyExportModal.classList.contains("hidden"),
          cacheDialog: cacheClearModal.classList.contains("hidden"),
          field: backupKeyInput.value,
        };
      }, change);
      assert.deepEqual(seen, { answer: null, prompt: true, exportDialog: true, cacheDialog: true, field: "" }, change);
    }
  });

  test("a backup message belongs to its session: a lock or switch drops late ones and clears the shown one", async () => {
    const message = () => page.evaluate(() => [settingsMessage.textContent, settingsMessage.className]);
    const cases = [
      { name: "auto-lock closes the key prompt", prompt: true, change: "autolock" },
      { name: "a switch closes the key prompt", prompt: true, change: "switch" },
      { name: "a shown backup message, then a lock", prompt: false, change: "lock" },
    ];
    for (const c of cases) {
      await scriptCommands(page, { backup_active_wallet_private_key: "/home/ann/key.txt" });
      await page.evaluate(() => applyRuntimeGuiSettings({ auto_lock_timeout: "5 minutes" }));
      await activate(page, walletSummary("one"));
      await page.evaluate(() => setActiveView("settings"));
      if (c.prompt) {
        await page.evaluate(() => {
          backupWalletPrivateKey();
        });
        await page.waitForFunction(() => pendingBackupKeyRequest !== null);
      } else {
        await page.evaluate(() => {
          backupWalletPrivateKey();
          backupKeyInput.value = "key";
          backupKeyForm.requestSubmit();
        });
        await page.waitForFunction(() => settingsMessage.textContent.startsWith("Private key saved"));
      }
      if (c.change === "autolock") await page.clock.runFor(300000);
      else if (c.change === "lock") await page.evaluate(() => lockWallet());
      await settle();
      if (c.change === "switch" || c.change === "autolock" || c.change === "lock") await activate(page, walletSummary("two"));
      await settle();
      assert.deepEqual(await message(), ["", "startup-message"], c.name);
    }
  });

  test("the print frame goes when printing ends, with or without afterprint, and at once on a lock or switch", async () => {
    await scriptCommands(page, { printable_wallet_backup: { wallet_name: "one.wallet", private_key: "aa".repeat(8), encryption_key: "secret" } });
    // `engine`: what the stubbed print of the frame does; null leaves it unreached.
    const cases = [
      { name: "afterprint sent", engine: "afterprint", expected: ["Print dialog closed.", "startup-message"] },
      { name: "afterprint never sent", engine: "silent", expected: ["Print dialog closed.", "startup-message"] },
      { name: "lock before the dialog", engine: null, change: "lock", expected: ["", "startup-message"] },
      { name: "switch before the dialog", engine: null, change: "switch", expected: ["", "startup-message"] },
    ];
    for (const c of cases) {
      await activate(page, walletSummary("one"));
      await page.evaluate((engine) => {
        globalThis.printSeen = [];
        const observer = new MutationObserver((changes) => {
          for (const change of changes) {
            for (const frame of change.addedNodes) {
              if (frame.tagName !== "IFRAME") continue;
              observer.disconnect();
              frame.contentWindow.print = () => {
                globalThis.printSeen.push([settingsMessage.textContent, settingsMessage.className]);
                if (engine === "afterprint") frame.contentWindow.dispatchEvent(new Event("afterprint"));
              };
            }
          }
        });
        observer.observe(document.body, { childList: true });
        printWalletPrivateKeyBackup();
        backupKeyInput.value = "key";
        backupKeyForm.requestSubmit();
      }, c.engine);
      const frameShown = () => page.evaluate(() => document.querySelector("iframe[title='Brevane Wallet Backup Print']") !== null);
      await page.waitForFunction(() => document.querySelector("iframe[title='Brevane Wallet Backup Print']") !== null);
      if (c.change === "lock") await page.evaluate(() => lockWalletSession());
      if (c.change === "switch") await page.evaluate((w) => updateActiveWallet(w), walletSummary("two"));
      if (c.change) assert.equal(await frameShown(), false, `${c.name}: removed at once`);
      await page.clock.runFor(100);
      if (c.engine) {
        assert.deepEqual(await page.evaluate(() => globalThis.printSeen), [["Print dialog opened.", "startup-message success"]], c.name);
        assert.equal(await frameShown(), true, `${c.name}: kept until 500 ms after printing ended`);
      } else {
        assert.deepEqual(await page.evaluate(() => globalThis.printSeen), [], `${c.name}: nothing printed`);
      }
      await page.clock.runFor(500);
      assert.equal(await frameShown(), false, c.name);
      assert.deepEqual(await page.evaluate(() => [settingsMessage.textContent, settingsMessage.className]), c.expected, c.name);
    }
  });

  test("htmlEscape replaces the five markup characters, ampersand first", async () => {
    const cases = [
      [null, ""],
      ["plain", "plain"],
      [`<a href="x">&'</a>`, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"],
      ["&lt;", "&amp;lt;"],
    ];
    for (const [input, output] of cases) assert.equal(await page.evaluate((v) => htmlEscape(v), input), output, String(input));
  });
});
