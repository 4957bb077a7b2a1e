// Start screen and wallet session: the four start forms, the wallet lists, switching and locking.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { scriptCommands, waitUntil } from "./harness.mjs";
import { activate, callsOf, useWalletPage, walletSummary } from "./wallet-page.mjs";

let page;
let problems;

useWalletPage({}, (opened) => ({ page, problems } = opened));

const message = (hook) =>
  page.evaluate((h) => {
    const element = document.querySelector(`[data-${h}]`);
    return { text: element.textContent, error: element.classList.contains("error"), success: element.classList.contains("success") };
  }, hook);

const walletOpen = () => page.evaluate(() => document.body.classList.contains("wallet-open"));

async function fill(fields) {
  for (const [hook, value] of Object.entries(fields)) {
    await page.locator(`[data-${hook}]`).fill(value);
  }
}

describe("new wallet forms", () => {
  test("the page refuses bad input in order before any command runs", async () => {
    const calls = await scriptCommands(page, { create_wallet: walletSummary("never") });
    await page.click("[data-start-mode=create]");
    assert.deepEqual(await message("startup-message"), {
      text: "Name this wallet and choose the key that will encrypt it.",
      error: false,
      success: false,
    });
    const cases = [
      [{ "wallet-name": "  ", "wallet-key": "k", "wallet-key-confirm": "k" }, "Wallet name cannot be empty.", "wallet-name"],
      [{ "wallet-name": "a", "wallet-key": "   ", "wallet-key-confirm": "   " }, "Wallet key cannot be empty.", "wallet-key"],
      [{ "wallet-name": "a", "wallet-key": "key ", "wallet-key-confirm": "key" }, "Wallet keys do not match.", "wallet-key-confirm"],
    ];
    for (const [fields, text, focused] of cases) {
      await fill(fields);
      await page.click("[data-create-wallet-submit]");
      assert.deepEqual(await message("startup-message"), { text, error: true, success: false }, text);
      assert.equal(await page.evaluate(() => Object.keys(document.activeElement.dataset)[0]), focused.replace(/-(.)/g, (_, c) => c.toUpperCase()));
    }
    assert.deepEqual(callsOf(calls, "create_wallet"), []);
  });

  test("a refusal below the fold is brought into view at the window's opening size", async () => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.click("[data-start-mode=create]");
    await fill({ "wallet-name": "", "wallet-key": "k", "wallet-key-confirm": "k" });
    // Enter in the first field, with the form's foot below the fold.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.focus("[data-wallet-name]");
    await page.keyboard.press("Enter");
    const inView = () =>
      page.evaluate(() => {
        const box = document.querySelector("[data-startup-message]").getBoundingClientRect();
        // Within a pixel: the layout places lines at fractions of one.
        return box.top >= 0 && box.bottom <= innerHeight + 1;
      });
    await page.waitForFunction(() => startupMessage.textContent === "Wallet name cannot be empty.");
    const where = () => page.evaluate(() => [startupMessage.getBoundingClientRect().top, innerHeight, scrollY]);
    assert.ok(await waitUntil(inView, { timeout: 30000 }), `the message is in view: ${JSON.stringify(await where())}`);
  });

  test("create sends name and key as typed, opens the shell and shows the wallet", async () => {
    const wallet = walletSummary("savings");
    const calls = await scriptCommands(page, { create_wallet: wallet });
    await page.click("[data-start-mode=create]");
    await fill({ "wallet-name": " savings ", "wallet-key": " secret ", "wallet-key-confirm": " secret " });
    await page.click("[data-create-wallet-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"));
    assert.deepEqual(callsOf(calls, "create_wallet")[0].args, { network: "testnet", walletName: " savings ", walletKey: " secret " });
    assert.deepEqual(await message("startup-message"), { text: `Wallet saved to ${wallet.wallet_path}`, error: false, success: true });
    const seen = await page.evaluate(() => ({
      inputs: [walletNameInput.value, walletKeyInput.value, walletKeyConfirmInput.value],
      address: document.querySelector("[data-active-address]").textContent,
      short: document.querySelector("[data-active-wallet-short]").textContent,
      vanity: document.querySelector("[data-active-vanity]").textContent,
      copyVanityDisabled: document.querySelector("[data-copy-vanity]").disabled,
      hex: activeWalletAddressHex,
    }));
    assert.deepEqual(seen, {
      inputs: ["", "", ""],
      address: wallet.short_address,
      short: `${wallet.short_address.slice(0, 4)}...${wallet.short_address.slice(36, 40)}`,
      vanity: "N/A",
      copyVanityDisabled: true,
      hex: wallet.short_address_hex,
    });
    assert.deepEqual(problems, []);
  });

  test("a mainnet wallet keeps .bvc in its short label; a vanity address can be copied", async () => {
    const wallet = walletSummary("main", { network: "mainnet", vanity: "shop.bvc" });
    await activate(page, wallet);
    const seen = await page.evaluate(() => ({
      short: document.querySelector("[data-active-wallet-short]").textContent,
      copyVanityDisabled: document.querySelector("[data-copy-vanity]").disabled,
    }));
    assert.deepEqual(seen, { short: `${wallet.short_address.slice(0, 4)}...${wallet.short_address.slice(36)}`, copyVanityDisabled: false });
  });

  test("the create and both import screens say how much of the wallet key counts", async () => {
    const visibleNotes = () =>
      page.evaluate(() =>
        [...document.querySelectorAll("[data-wallet-key-note]")]
          .filter((note) => note.offsetParent !== null)
          .map((note) => note.textContent));
    for (const mode of ["create", "import-key", "import-image"]) {
      await page.click(`[data-start-mode=${mode}]`);
      const notes = await visibleNotes();
      assert.equal(notes.length, 1, mode);
      assert.match(notes[0], /^Only the first 16 characters of the Wallet Encryption Key count .*no strengthening step/, mode);
    }
    await page.click("[data-start-mode=load]");
    assert.deepEqual(await visibleNotes(), []);
  });

  test("a pasted private key leaves its field on import, failed or not, and when the screen is left", async () => {
    await scriptCommands(page, { import_private_key_wallet: { error: "Wallet already exists." } });
    const keyValue = () => page.inputValue("[data-import-private-key]");
    await page.click("[data-start-mode=import-key]");
    await fill({ "import-wallet-name": "again", "import-private-key": "59ab", "import-wallet-key": "k", "import-wallet-key-confirm": "k" });
    await page.click("[data-import-key-submit]");
    await page.waitForFunction(() => importMessage.classList.contains("error"));
    assert.equal((await message("import-message")).text, "Wallet already exists.");
    assert.equal(await keyValue(), "");
    const leaves = [
      ["another start mode", () => page.click("[data-start-mode=load]")],
      ["Cancel", () => page.click("[data-import-key-form] [data-cancel-startup-form]")],
    ];
    for (const [how, leave] of leaves) {
      await page.click("[data-start-mode=import-key]");
      await fill({ "import-private-key": "59cd" });
      await leave();
      assert.equal(await keyValue(), "", how);
    }
  });

  test("import by hex and by a browsed image send their own arguments", async () => {
    const calls = await scriptCommands(page, {
      import_private_key_wallet: walletSummary("hexed"),
      select_private_key_image: { file_path: "/home/ann/key.png", file_name: "key.png" },
      import_private_key_image_wallet: walletSummary("imaged"),
    });
    await page.click("[data-start-mode=import-key]");
    await fill({ "import-wallet-name": "hexed", "import-wallet-key": "k", "import-wallet-key-confirm": "k" });
    await page.click("[data-import-key-submit]");
    assert.deepEqual(await message("import-message"), { text: "Private key cannot be empty.", error: true, success: false });
    await fill({ "import-private-key": "59ab" });
    await page.click("[data-import-key-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"));
    assert.deepEqual(callsOf(calls, "import_private_key_wallet")[0].args, {
      network: "testnet",
      walletName: "hexed",
      walletKey: "k",
      privateKey: "59ab",
    });

    await page.evaluate(() => lockWalletSession());
    await page.click("[data-start-mode=import-image]");
    await fill({ "import-image-wallet-name": "imaged", "import-image-wallet-key": "k", "import-image-wallet-key-confirm": "k" });
    await page.click("[data-import-image-submit]");
    assert.deepEqual(await message("import-image-message"), { text: "Select a private key PNG image.", error: true, success: false });
    await page.click("[data-browse-private-key-image]");
    await page.waitForFunction(() => importImagePathInput.value !== "");
    assert.equal((await message("import-image-message")).text, "Selected key.png.");
    await page.click("[data-import-image-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"));
    assert.deepEqual(callsOf(calls, "import_private_key_image_wallet")[0].args, {
      network: "testnet",
      walletName: "imaged",
      walletKey: "k",
      imagePath: "/home/ann/key.png",
    });
  });
});

describe("load form and wallet lists", () => {
  const hostile = "<img src=x onerror=window.__x=1>";

  test("a hostile wallet file name is listed as text in both lists", async () => {
    const wallets = [
      { wallet_name: hostile, wallet_path: `/home/ann/gui-wallets/testnet/${hostile}.wallet` },
      { wallet_name: "plain", wallet_path: "/home/ann/gui-wallets/testnet/plain.wallet" },
    ];
    await scriptCommands(page, { list_wallets: wallets });
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => walletListSelect.options.length === 2 && topWalletListSelect.options.length === 2);
    const seen = await page.evaluate(() => ({
      load: [...walletListSelect.options].map((o) => o.text),
      top: [...topWalletListSelect.options].map((o) => o.text),
      injected: window.__x,
      images: document.querySelectorAll("select img, img[src=x]").length,
      message: loadMessage.textContent,
    }));
    assert.deepEqual(seen, {
      load: [hostile, "plain"],
      top: [hostile, "plain"],
      injected: undefined,
      images: 0,
      message: "Choose a saved wallet or browse for a wallet file.",
    });
  });

  test("mainnet lists at once while the load form is open, and not while another form is", async () => {
    const calls = await scriptCommands(page, { list_wallets: [] });
    await page.click("[data-start-mode=create]");
    await page.click("[data-network-toggle=mainnet]");
    assert.deepEqual(callsOf(calls, "list_wallets"), []);
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => loadMessage.textContent.startsWith("No app-managed"));
    assert.ok(callsOf(calls, "list_wallets").every((call) => call.args.network === "mainnet"));
    const before = callsOf(calls, "list_wallets").length;
    await page.click("[data-network-toggle=testnet]");
    await page.waitForFunction(() => !loadMessage.textContent.startsWith("Checking"));
    assert.equal(callsOf(calls, "list_wallets")[before].args.network, "testnet");
    await page.click("[data-network-toggle=mainnet]");
    assert.equal(await page.evaluate(() => networkLabels.map((l) => l.textContent).join()), "Mainnet,Mainnet");
  });

  test("a browsed file replaces the placeholder and loads; a failed load keeps the key", async () => {
    const browsed = { wallet_name: "outside", wallet_path: "/mnt/usb/outside.wallet" };
    let load = { error: "Wallet loading failed: wrong key" };
    const calls = await scriptCommands(page, { list_wallets: [], select_wallet_file: browsed, load_wallet: () => load });
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => loadMessage.textContent.startsWith("No app-managed"));
    await page.click("[data-load-wallet-submit]");
    assert.equal((await message("load-message")).text, "Choose a saved wallet or browse for a wallet file.");
    await page.click("[data-browse-wallet]");
    await page.waitForFunction(() => loadMessage.textContent === "Selected outside.");
    assert.deepEqual(
      await page.evaluate(() => [...walletListSelect.options].map((o) => [o.value, o.text, o.selected])),
      [[browsed.wallet_path, "outside", true]],
    );
    await fill({ "load-wallet-key": "wrong" });
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(() => loadMessage.classList.contains("error"));
    assert.equal((await message("load-message")).text, "Wallet loading failed: wrong key");
    assert.equal(await page.inputValue("[data-load-wallet-key]"), "wrong");
    assert.equal(await walletOpen(), false);

    load = { ...walletSummary("outside"), wallet_path: browsed.wallet_path };
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(() => document.body.classList.contains("wallet-open"));
    assert.deepEqual(callsOf(calls, "load_wallet").at(-1).args, { walletPath: browsed.wallet_path, walletKey: "wrong" });
    assert.equal((await message("load-message")).text, `Wallet loaded from ${browsed.wallet_path}`);
  });
});

describe("switching and locking", () => {
  const alpha = walletSummary("alpha");
  const beta = walletSummary("beta");
  const listed = [alpha, beta].map((w) => ({ wallet_name: w.wallet_name, wallet_path: w.wallet_path }));

  test("the picker opens the key dialog only for another wallet; cancel puts it back", async () => {
    await scriptCommands(page, { list_wallets: listed });
    await activate(page, alpha);
    await page.waitForFunction(() => topWalletListSelect.options.length === 2);
    await page.selectOption("[data-top-wallet-list]", alpha.wallet_path);
    assert.equal(await page.isHidden("[data-wallet-switch-modal]"), true);
    await page.selectOption("[data-top-wallet-list]", beta.wallet_path);
    assert.equal(await page.isVisible("[data-wallet-switch-modal]"), true);
    assert.equal(await page.textContent("[data-wallet-switch-name]"), "Unlock beta");
    for (const close of ["[data-wallet-switch-cancel]", "[data-wallet-switch-close]", "Escape", "backdrop"]) {
      if (close === "Escape") await page.keyboard.press("Escape");
      else if (close === "backdrop") await page.mouse.click(5, 5);
      else await page.click(close);
      assert.equal(await page.isHidden("[data-wallet-switch-modal]"), true, close);
      assert.equal(await page.inputValue("[data-top-wallet-list]"), alpha.wallet_path, close);
      await page.selectOption("[data-top-wallet-list]", beta.wallet_path);
    }
  });

  test("a failed unlock keeps the dialog and the wallet; a good one switches", async () => {
    let load = { error: "Wallet loading failed: wrong key" };
    const calls = await scriptCommands(page, { list_wallets: listed, load_wallet: () => load });
    await activate(page, alpha);
    await page.waitForFunction(() => topWalletListSelect.options.length === 2);
    await page.selectOption("[data-top-wallet-list]", beta.wallet_path);
    await page.fill("[data-wallet-switch-key]", "  ");
    await page.click("[data-wallet-switch-submit]");
    assert.equal(await page.textContent("[data-wallet-switch-message]"), "Wallet key cannot be empty.");
    await page.fill("[data-wallet-switch-key]", "bad");
    await page.click("[data-wallet-switch-submit]");
    await page.waitForFunction(() => walletSwitchMessage.classList.contains("error"));
    assert.equal(await page.textContent("[data-wallet-switch-message]"), "Wallet loading failed: wrong key");
    assert.equal(await page.evaluate(() => [activeWalletPath, pendingWalletSwitch?.walletPath]).then((v) => v.join()), `${alpha.wallet_path},${beta.wallet_path}`);

    load = beta;
    await page.fill("[data-wallet-switch-key]", "good");
    await page.click("[data-wallet-switch-submit]");
    await page.waitForFunction(() => activeWalletPath.endsWith("beta.wallet") && walletSwitchModal.classList.contains("hidden"));
    assert.deepEqual(callsOf(calls, "load_wallet").at(-1).args, { walletPath: beta.wallet_path, walletKey: "good" });
    assert.equal(await page.inputValue("[data-top-wallet-list]"), beta.wallet_path);
  });

  test("lock empties the start forms, clears the clipboard and keeps the chosen network", async () => {
    const calls = await scriptCommands(page, { list_wallets: [] });
    await page.click("[data-network-toggle=mainnet]");
    await page.click("[data-start-mode=create]");
    await fill({ "wallet-name": "typed", "wallet-key": "k" });
    await activate(page, walletSummary("m", { network: "mainnet" }));
    await page.click("[data-lock-wallet]");
    await page.waitForFunction(() => !document.body.classList.contains("wallet-open"));
    const seen = await page.evaluate(() => ({
      inputs: startupInputs().map((i) => i.value).join(""),
      formsShown: startupForms().filter((f) => !f.classList.contains("hidden")).length,
      network: activeNetwork,
      address: document.querySelector("[data-active-address]").textContent,
      loaded: walletLoaded,
      view: currentView,
    }));
    assert.deepEqual(seen, { inputs: "", formsShown: 0, network: "mainnet", address: "No wallet loaded", loaded: false, view: "dashboard" });
    assert.deepEqual(
      calls.filter((c) => c.name === "lock_wallet" || c.name === "clear_system_clipboard").map((c) => c.name),
      ["lock_wallet", "clear_system_clipboard"],
    );
  });

  test("a failing lock command still locks the page", async () => {
    await scriptCommands(page, { lock_wallet: { error: "Wallet session lock was poisoned." } });
    await activate(page, alpha);
    await page.click("[data-lock-wallet]");
    await page.waitForFunction(() => !document.body.classList.contains("wallet-open"));
    assert.equal(await page.evaluate(() => walletLoaded), false);
  });
});
