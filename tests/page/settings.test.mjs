// The settings view against the real bridge: the form read from and saved to the settings file,
// the node test on the loopback test node, cache clearing by kind on disk, and the three wallet
// backups. The settings file lists no node, so the wallet stays unregistered and no background
// sync writes the stores while a test looks at them; the node test names the test node itself.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { bridgeEvents, launchBrowser, openPage, saveScreenshot, scriptDialog, startBridge, waitUntil } from "./harness.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";
import { callsOf, loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const storePrefix = `${alpha.short_address.slice(0, 40)}2e02`;

let node;
let bridge;
let browser;
let walletFolder;

before(async () => {
  if (!testNodeBinary) return;
  node = await startTestNode(alpha.short_address);
  bridge = await startBridge({
    settingsText: signingSettingsText("", {
      gui: ["AUTO_LOCK_TIMEOUT = 10 minutes", "AUTO_LOAD_TRUSTED_NFT_IMAGES = false"],
    }),
  });
  walletFolder = installFixtureWallets(bridge, [alpha]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
  await node?.close();
});

// A page with alpha open on the settings view, its form filled.
async function openSettings() {
  const opened = await openPage(browser, bridge.url);
  const { page } = opened;
  await page.waitForFunction(() => broadcastNodeButton.options[0]?.text === "No broadcast nodes");
  await loadFixtureWallet(page, alpha, { registered: false });
  await page.evaluate(() => setActiveView("settings"));
  await page.waitForFunction(() => settingsDefaultNodeInput.value !== "");
  return opened;
}

const messageOf = (page, hook) =>
  page.evaluate((h) => {
    const element = document.querySelector(`[data-${h}]`);
    const kind = element.classList.contains("error") ? "error" : element.classList.contains("success") ? "success" : "";
    return { text: element.textContent, kind };
  }, hook);

async function waitForMessage(page, hook, pattern) {
  await page.waitForFunction(
    ([h, source]) => new RegExp(source).test(document.querySelector(`[data-${h}]`).textContent),
    [hook, pattern.source],
    { timeout: 20000 },
  );
  return messageOf(page, hook);
}

const fileMode = (file) => statSync(file).mode & 0o777;

describe("the settings page", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("the form shows the file and Save writes it back: trimmed nodes, the unchosen auto-lock time and the NFT image flag kept", async () => {
    const original = readFileSync(bridge.settingsPath, "utf8");
    const { page } = await openSettings();
    const shown = await page.evaluate(() => ({
      autoLock: [settingsAutoLockTimeoutSelect.selectedIndex, settingsAutoLockTimeoutSelect.value],
      clipboard: settingsClipboardTimeoutSelect.value,
      requireKey: settingsRequireKeyInput.checked,
      savedNodes: settingsSavedNodesInput.value,
      runtime: guiRuntimeSettings.auto_lock_timeout,
    }));
    assert.deepEqual(shown, { autoLock: [-1, ""], clipboard: "60 seconds", requireKey: true, savedNodes: "", runtime: "10 minutes" });
    await saveScreenshot(page, "settings-1180x760.png");
    await page.setViewportSize({ width: 390, height: 844 });
    await saveScreenshot(page, "settings-390x844.png");
    await page.setViewportSize({ width: 1180, height: 760 });

    // Nothing listens on these: the page only saves them.
    const nodes = ["127.0.0.1:40001", "127.0.0.1:40002", "127.0.0.1:40003"];
    await page.fill("[data-settings-default-node]", ` ${nodes[0]} `);
    await page.fill("[data-settings-saved-nodes]", `\n  ${nodes[1]}  \r\n\r\n\t${nodes[2]}\n   \n${nodes[0]}\n`);
    await page.click("[data-settings-save]");
    assert.deepEqual(await waitForMessage(page, "settings-message", /^Settings saved\.$|error/), {
      text: "Settings saved.",
      kind: "success",
    });
    // The auto-lock choice the person left alone keeps the file's value.
    const stored = await page.evaluate(() => invoke("read_gui_settings"));
    assert.deepEqual(
      [stored.auto_lock_timeout, stored.auto_load_trusted_nft_images, stored.default_node, stored.saved_nodes],
      ["10 minutes", false, nodes[0], nodes],
    );
    const after = await page.evaluate(() => ({
      autoLock: settingsAutoLockTimeoutSelect.value,
      savedNodes: settingsSavedNodesInput.value,
      picker: [...broadcastNodeButton.options].map((option) => option.value),
    }));
    assert.deepEqual(after, { autoLock: "", savedNodes: nodes.join("\n"), picker: nodes });
    // Choosing the default itself in the list that showed no choice is a change, and is saved.
    await page.selectOption("[data-settings-auto-lock-timeout]", "15 minutes");
    await page.click("[data-settings-save]");
    await waitForMessage(page, "settings-message", /^Settings saved\.$|error/);
    assert.equal((await page.evaluate(() => invoke("read_gui_settings"))).auto_lock_timeout, "15 minutes");
    await page.close();
    // The other tests expect a file without nodes.
    writeFileSync(bridge.settingsPath, original);
  });

  test("Save sends back the NFT image flag last read beside the form as it was shown; nothing before a read answered", async () => {
    const cases = [
      { read: { auto_lock_timeout: "5 minutes", auto_load_trusted_nft_images: true }, sent: true },
      { read: { auto_lock_timeout: "5 minutes", auto_load_trusted_nft_images: false }, sent: false },
      { read: { error: "Unable to read GUI settings.ini: Permission denied" }, sent: null },
    ];
    for (const { read, sent } of cases) {
      // A page whose settings are not read does not start: it keeps asking for them.
      const { page, calls } = await openPage(browser, bridge.url, {
        answers: { read_gui_settings: read, save_gui_settings: null, list_broadcast_nodes: [] },
        started: !Object.hasOwn(read, "error"),
      });
      assert.equal(await page.isDisabled("[data-settings-save]"), true, "Save is off before the read");
      await page.evaluate(() => loadSettingsPage());
      assert.equal(await page.isDisabled("[data-settings-save]"), sent === null, JSON.stringify(read));
      await page.evaluate(() => saveSettingsPage());
      const saves = callsOf(calls, "save_gui_settings");
      if (sent === null) {
        assert.equal(saves.length, 0);
        await page.close();
        continue;
      }
      assert.equal(saves.length, 1);
      assert.equal(saves[0].args.settings.auto_load_trusted_nft_images, sent, JSON.stringify(read));
      assert.deepEqual(saves[0].args.shownSettings, saves[0].args.settings);
      assert.deepEqual(Object.keys(saves[0].args.settings), [
        "wallet_path",
        "unbroadcast_transactions_path",
        "address_book_path",
        "default_node",
        "saved_nodes",
        "ipfs_gateway",
        "auto_load_trusted_nft_images",
        "auto_lock_timeout",
        "clipboard_clear_timeout",
        "require_key_before_signing",
        "settings_path",
      ]);
      await page.close();
    }
  });

  // The file's lines, as the native reader takes them (a leading byte-order mark is no line's).
  const linesOf = (text) => text.replace(/^\uFEFF/, "").split("\n").filter((line) => line !== "");

  test("a settings file that cannot be read offers no Save until it reads; a hand edit made after the read stays", async () => {
    const original = readFileSync(bridge.settingsPath, "utf8");
    try {
      // An editor in another encoding added a note: the read names the file and the line.
      writeFileSync(bridge.settingsPath, Buffer.concat([Buffer.from(original), Buffer.from("; caf\xe9 note\n", "latin1")]));
      const badLine = linesOf(original).length + 1;
      // The page's start reads the settings too, so it cannot finish while the file is unreadable.
      const { page, calls } = await openPage(browser, bridge.url, { started: false });
      await loadFixtureWallet(page, alpha, { registered: false });
      await page.evaluate(() => setActiveView("settings"));
      const failed = await waitForMessage(page, "settings-message", /UTF-8/);
      assert.equal(failed.kind, "error");
      assert.equal(
        failed.text,
        `Unable to read GUI settings.ini: stream did not contain valid UTF-8 at line ${badLine} of ${bridge.settingsPath}.` +
          " Settings can be saved once the file has been read: mend it, then open Settings again.",
      );
      assert.equal(await page.isDisabled("[data-settings-save]"), true);

      // Mended on disk: the same page still offers no Save, and pressing it anyway writes nothing.
      writeFileSync(bridge.settingsPath, original);
      await page.evaluate(() => saveSettingsPage());
      assert.equal(await page.isDisabled("[data-settings-save]"), true);
      assert.equal(callsOf(calls, "save_gui_settings").length, 0);
      assert.equal(readFileSync(bridge.settingsPath, "utf8"), original);

      // Opening Settings again reads the file: Save comes back.
      await page.evaluate(() => setActiveView("dashboard"));
      await page.evaluate(() => setActiveView("settings"));
      await page.waitForFunction(() => !settingsSaveButton.disabled);
      assert.equal(await page.inputValue("[data-settings-default-node]"), "testnet.brevane.org:50050");

      // Edited by hand after the read: a note, and a value that the page also shows.
      const edited = original.replace("AUTO_LOCK_TIMEOUT = 10 minutes", "; by hand\nAUTO_LOCK_TIMEOUT = 1 minute");
      assert.notEqual(edited, original);
      writeFileSync(bridge.settingsPath, edited);
      // The page reads the file again by itself (its start asks again after a failed read): that
      // read is not the form's, and Save still sends back what the form was filled from.
      await page.evaluate(() => loadRuntimeGuiSettings({ again: true }));
      await page.fill("[data-settings-ipfs-gateway]", "https://gateway.example/ipfs/");
      await page.click("[data-settings-save]");
      assert.deepEqual(await waitForMessage(page, "settings-message", /^Settings saved\.$|error/), {
        text: "Settings saved.",
        kind: "success",
      });
      // Every line the file had stays; the one value the person changed is added.
      const saved = linesOf(readFileSync(bridge.settingsPath, "utf8"));
      const added = saved.filter((line) => !linesOf(edited).includes(line));
      assert.deepEqual(added, ['IPFS_GATEWAY         = "https://gateway.example/ipfs/"']);
      assert.deepEqual(saved.filter((line) => !added.includes(line)), linesOf(edited));
      await page.close();
    } finally {
      writeFileSync(bridge.settingsPath, original);
    }
  });

  test("Test Selected Node asks the typed node, else the one selected in the top bar", async () => {
    const { page } = await openSettings();
    const cases = [
      { typed: node.address, picker: [], status: /^Active - node time \S/, kind: "success" },
      { typed: "  ", picker: [node.address], status: /^Active - node time \S/, kind: "success" },
      { typed: "", picker: [], status: /^Select a node before testing\.$/, kind: "error" },
      { typed: "not a node", picker: [node.address], status: /./, kind: "error" },
    ];
    for (const { typed, picker, status, kind } of cases) {
      await page.evaluate((nodes) => {
        setBroadcastNodeOptions(nodes.map((address) => ({ address })));
        setNodeTestStatus("", "");
      }, picker);
      await page.fill("[data-settings-default-node]", typed);
      await page.click("[data-settings-test-node]");
      const seen = await waitForMessage(page, "settings-node-test-status", /^(?!Testing node\.\.\.$)./);
      assert.match(seen.text, status, typed);
      assert.equal(seen.kind, kind, `${typed}: ${seen.text}`);
      assert.equal(await page.isDisabled("[data-settings-test-node]"), false);
    }
    await page.close();
  });

  test("each cache kind removes only its own files", async () => {
    const { page } = await openSettings();
    const files = {
      history: [`${storePrefix}.address_transactions.json`, `${storePrefix}.address_transactions/index.json`, `${storePrefix}.address_transactions/00000001.json`],
      nft: [`${storePrefix}_nfts/entry/image.bin`],
      nft_details: [`${storePrefix}_nfts/entry/record.json`],
      address_book: ["address_book.json"],
      // Never cleared: the storage labels, and a file lying directly in the NFT cache folder.
      kept: [`${storePrefix}.storage_labels.json`, `${storePrefix}_nfts/image.bin`],
    };
    const place = () => {
      for (const name of Object.values(files).flat()) {
        mkdirSync(path.dirname(path.join(walletFolder, name)), { recursive: true });
        writeFileSync(path.join(walletFolder, name), "{}");
      }
    };
    await page.click("[data-settings-cache-open]");
    for (const kind of ["history", "nft", "nft_details", "address_book"]) {
      place();
      await page.click(`[data-cache-clear-kind=${kind}]`);
      assert.deepEqual(await waitForMessage(page, "cache-clear-message", /^(?!Clearing cache\.\.\.$)./), {
        text: "Cache cleared.",
        kind: "success",
      }, kind);
      for (const [owner, names] of Object.entries(files)) {
        for (const name of names) assert.equal(existsSync(path.join(walletFolder, name)), owner !== kind, `${kind}: ${name}`);
      }
      assert.ok(existsSync(path.join(walletFolder, `${storePrefix}_nfts/entry`)), `${kind} leaves the entry folder`);
    }
    assert.equal(await page.isVisible("[data-cache-clear-modal]"), true, "the dialog stays open");
    await page.click("[data-cache-clear-close]");
    assert.equal(await page.isVisible("[data-cache-clear-modal]"), false);
    await page.close();
  });

  test("a folder picker starts at the nearest existing folder of its field; the key image picker where key backups go", async () => {
    const { page } = await openSettings();
    const dialogs = async () => (await bridgeEvents(bridge)).filter((event) => event.event === "dialog");
    const nextDialog = async (open) => {
      const before = (await dialogs()).length;
      await open();
      let all = [];
      assert.ok(await waitUntil(async () => (all = await dialogs()).length > before, { timeout: 20000 }));
      return all[all.length - 1];
    };
    const notYet = path.join(bridge.home, "not-yet");
    rmSync(notYet, { recursive: true, force: true });
    await page.fill("[data-settings-unbroadcast-path]", path.join(notYet, "unbroadcast"));
    await scriptDialog(bridge, { expect: "folder", cancel: true });
    const folder = await nextDialog(() => page.click('[data-settings-browse="unbroadcast_transactions_path"]'));
    assert.deepEqual([folder.kind, folder.folder], ["folder", bridge.home]);

    await scriptDialog(bridge, { expect: "save", cancel: true });
    const backup = await nextDialog(() => page.click("[data-backup-wallet-image]"));
    await scriptDialog(bridge, { expect: "open", cancel: true });
    const image = await nextDialog(() => page.evaluate(() => invoke("select_private_key_image", { network: "testnet" })));
    assert.deepEqual([image.kind, image.folder, image.force_folder], ["open", backup.folder, backup.force_folder]);
    await page.close();
  });

  test("the image backup is a wallet image that imports back to the same wallet; the key backup is 0600", async () => {
    const { page } = await openSettings();
    const logged = [];
    page.on("console", (message) => logged.push(message.text()));
    const folder = path.join(bridge.home, "backups");
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder);

    const imagePath = path.join(folder, "alpha.png");
    await scriptDialog(bridge, { expect: "save", path: imagePath });
    await page.click("[data-backup-wallet-image]");
    assert.deepEqual(await waitForMessage(page, "settings-message", /saved to|error|failed/), {
      text: `Wallet image saved to ${imagePath}`,
      kind: "success",
    });
    assert.equal(fileMode(imagePath), 0o600);

    const keyPath = path.join(folder, "alpha-key.txt");
    await scriptDialog(bridge, { expect: "save", path: keyPath });
    await page.click("[data-backup-private-key]");
    await page.fill("[data-backup-key-input]", alpha.wallet_key);
    await page.click("[data-backup-key-submit]");
    assert.deepEqual(await waitForMessage(page, "settings-message", /saved to|error|failed/), {
      text: `Private key saved to ${keyPath}`,
      kind: "success",
    });
    assert.equal(fileMode(keyPath), 0o600);
    const keyText = readFileSync(keyPath, "utf8");
    assert.ok(keyText.startsWith("Brevane Wallet Private Key Backup\n"));
    assert.ok(keyText.includes(`Private Key: ${alpha.private_key}\n`));

    await scriptDialog(bridge, { expect: "save", cancel: true });
    await page.click("[data-backup-wallet-image]");
    assert.deepEqual(await waitForMessage(page, "settings-message", /cancelled|error/), {
      text: "Wallet image backup cancelled.",
      kind: "",
    });

    const imported = await page.evaluate(
      ([walletKey, imagePath]) =>
        invoke("import_private_key_image_wallet", { network: "testnet", walletName: "from-backup", walletKey, imagePath }),
      [alpha.wallet_key, imagePath],
    );
    assert.equal(imported.short_address, alpha.short_address);
    assert.deepEqual(logged.filter((text) => text.includes(alpha.private_key) || text.includes(folder)), []);
    await page.close();
  });

  test("the printout holds the wallet, its private key and encryption key as text, in a frame removed after printing", async () => {
    const { page } = await openSettings();
    await page.evaluate(() => {
      globalThis.printed = [];
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const frame of change.addedNodes) {
            if (frame.tagName !== "IFRAME") continue;
            frame.contentWindow.print = () => {
              const doc = frame.contentDocument;
              globalThis.printed.push({
                status: [settingsMessage.textContent, settingsMessage.className],
                title: doc.title,
                headings: [...doc.querySelectorAll("h1, h2")].map((h) => h.textContent),
                values: [...doc.querySelectorAll("pre")].map((pre) => pre.textContent),
                warning: doc.querySelector("p").textContent,
              });
              frame.contentWindow.dispatchEvent(new Event("afterprint"));
            };
          }
        }
      }).observe(document.body, { childList: true });
    });
    await page.click("[data-print-private-key]");
    await page.fill("[data-backup-key-input]", alpha.wallet_key);
    await page.click("[data-backup-key-submit]");
    assert.deepEqual(await waitForMessage(page, "settings-message", /closed|error|Unable/), {
      text: "Print dialog closed.",
      kind: "",
    });
    const [printout] = await page.evaluate(() => globalThis.printed);
    assert.deepEqual(printout, {
      status: ["Print dialog opened.", "startup-message success"],
      title: "Brevane Wallet Backup",
      headings: ["Brevane Wallet Backup", "Wallet", "Private Key", "Encryption Key"],
      values: [alpha.file, alpha.private_key, alpha.wallet_key],
      warning: "Keep this page private. Anyone with the private key and encryption key can control this wallet.",
    });
    await page.waitForFunction(() => document.querySelector("iframe[title='Brevane Wallet Backup Print']") === null);
    await page.close();
  });
});
