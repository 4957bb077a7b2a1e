// The page in Chromium against the loopback test bridge: loading, the command bridge, the node
// picker, transaction form messages and the layout at desktop and phone widths.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openPage, pageStarted, saveScreenshot, scriptCommands, startBridge, waitUntil } from "./harness.mjs";
import { hookHandles, pageScriptOrder, readPageScript, topLevelNames } from "./page-scripts.mjs";

const NODES = ["127.0.0.1:39101", "127.0.0.1:39102", "127.0.0.1:39103"];
// What the page is given unless a test asks the bridge itself.
const NODE_LIST = NODES.map((address, i) => ({ label: `PIGGYBACK_${i + 1}`, address }));

let bridge;
let browser;

before(async () => {
  bridge = await startBridge({
    settingsText:
      "[Paths]\nWALLET_PATH = \n[Piggyback]\n" +
      NODES.map((node, i) => `PIGGYBACK_${i + 1} = ${node}\n`).join("") +
      "[GUI]\n",
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
});

async function freshPage({ bridgeNodes = false, ...options } = {}) {
  const answers = bridgeNodes ? undefined : { list_broadcast_nodes: NODE_LIST };
  const opened = await openPage(browser, bridge.url, { answers, ...options });
  // the last script fills the node picker at load; wait until that call has answered
  await opened.page.waitForFunction(() => {
    const picker = document.querySelector("[data-broadcast-node]");
    return picker && picker.options[0]?.text !== "Loading nodes...";
  });
  return opened;
}

async function nodeOptions(page) {
  return page.evaluate(() =>
    Array.from(document.querySelector("[data-broadcast-node]").options, (option) => ({
      value: option.value,
      text: option.text,
      title: option.title,
      selected: option.selected,
    })),
  );
}

describe("loading", () => {
  test("the page loads without a page error or console error and every script defines its names", async () => {
    const { page, problems } = await freshPage();
    for (const script of pageScriptOrder()) {
      const names = topLevelNames(readPageScript(script));
      const missing = await page.evaluate((declared) => {
        return declared.filter(({ name, kind }) => {
          try {
            const value = new Function(`return ${name};`)();
            return kind === "function" ? typeof value !== "function" : false;
          } catch {
            return true;
          }
        });
      }, names);
      assert.deepEqual(missing, [], `${script} leaves names undefined`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a first call the bridge did not answer is said and asked again, and the page starts once all have answered", async () => {
    // The first call of each command fails as a refused request does; the second waits until
    // the test lets it through to the bridge.
    const asked = new Map();
    let release;
    const released = new Promise((resolve) => (release = resolve));
    const { page } = await openPage(browser, bridge.url, {
      started: false,
      prepare: (p) =>
        p.route("**/__invoke", async (route) => {
          const { cmd } = JSON.parse(route.request().postData() ?? "{}");
          asked.set(cmd, (asked.get(cmd) ?? 0) + 1);
          if (asked.get(cmd) === 1) return route.abort("connectionrefused");
          await released;
          return route.fallback();
        }),
    });
    // What each start call's failure shows while it is asked again.
    const shown = () => ({ picker: broadcastNodeButton.options[0]?.text, status: bridgeStatus.textContent });
    await page.waitForFunction((expected) => broadcastNodeButton.options[0]?.text === expected, "No broadcast nodes: Failed to fetch");
    assert.deepEqual(await page.evaluate(shown), { picker: "No broadcast nodes: Failed to fetch", status: "Testnet unavailable" });
    const start = ["get_app_status", "read_gui_settings", "list_broadcast_nodes"];
    assert.ok(await waitUntil(() => start.every((cmd) => asked.get(cmd) === 2)), `asked again: ${JSON.stringify([...asked])}`);
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-page-started")), false, "not started while a call is unanswered");
    release();
    await pageStarted(page);
    assert.deepEqual(await page.evaluate(shown), { picker: NODES[0], status: "Testnet disconnected" });
    assert.equal(await page.evaluate(() => settingsFilePath), bridge.settingsPath);
    await page.close();
  });

  test("every element handle found by a hook exists in the page", async () => {
    const { page } = await freshPage();
    for (const script of pageScriptOrder()) {
      const handles = hookHandles(readPageScript(script));
      const missing = await page.evaluate(
        (list) => list.filter(({ name }) => new Function(`return ${name};`)() === null),
        handles,
      );
      assert.deepEqual(missing, [], `${script} has handles without their element`);
    }
    await page.close();
  });
});

describe("command bridge", () => {
  test("invoke resolves with the JSON value and rejects with the plain error text", async () => {
    const { page } = await freshPage();
    const status = await page.evaluate(() => invoke("get_app_status"));
    // The bridge's settings file exists, so it is the one named.
    assert.deepEqual(status, { app_name: "Brevane Wallet", network: "testnet", bridge: "ready", settings_path: bridge.settingsPath });
    assert.equal(await page.evaluate(() => settingsFilePath), bridge.settingsPath, "the status probe keeps where the settings file is");

    const failure = await page.evaluate(async () => {
      try {
        await invoke("no_such_command", {});
        return { resolved: true };
      } catch (error) {
        return { type: typeof error, text: error, shown: errorMessageText(error) };
      }
    });
    assert.equal(failure.type, "string");
    assert.ok(failure.text.length > 0);
    assert.equal(failure.shown, failure.text, "a command failure is shown unchanged");
    assert.equal(
      await page.evaluate(() => errorMessageText(new Error("Network info lookup cancelled"))),
      "Error: Network info lookup cancelled",
    );
    await page.close();
  });

  test("without the bridge the page loads quietly and asks nothing", async () => {
    const { page, problems, calls } = await openPage(browser, bridge.url, {
      answers: {},
      prepare: (p) =>
        p.route("**/__bridge.js", (route) =>
          route.fulfill({ status: 200, contentType: "text/javascript", body: "" }),
        ),
    });
    const seen = await page.evaluate(async () => {
      await populateBroadcastNodeList();
      await populateTopWalletList();
      return {
        bridge: hasWalletBridge(),
        picker: broadcastNodeButton.options[0].text,
        status: bridgeStatus.textContent,
      };
    });
    assert.deepEqual(seen, { bridge: false, picker: "Loading nodes...", status: "Static prototype" });
    assert.deepEqual(calls, []);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("broadcast node picker", () => {
  test("the nodes of the settings file fill the picker in order, the first selected", async (t) => {
    const { page } = await freshPage({ bridgeNodes: true });
    const unavailable = await page.evaluate(() =>
      invoke("list_broadcast_nodes").then(
        () => "",
        (error) => (/ is not available\.$/.test(error) ? error : ""),
      ),
    );
    if (unavailable) {
      t.skip(unavailable);
      await page.close();
      return;
    }
    const options = await nodeOptions(page);
    assert.deepEqual(
      options.map((option) => option.value),
      NODES,
    );
    assert.deepEqual(
      options.map((option) => option.text),
      NODES,
    );
    assert.ok(options[0].selected);
    assert.equal(await page.evaluate(() => activeBroadcastNode()), NODES[0]);
    await page.close();
  });

  test("an empty, failed, malformed or address-less answer leaves one option without a node", async () => {
    const { page } = await freshPage();
    const failure = "Unable to read GUI settings.ini: denied";
    const none = { value: "", text: "No broadcast nodes", title: "", selected: true };
    const cases = [
      ["an empty list", [], none],
      // The failure says why: an offline first run cannot write the settings file.
      ["a failure", { error: failure }, { ...none, text: `No broadcast nodes: ${failure}`, title: failure }],
      ["no list at all", { nodes: NODES }, none],
      ["entries without an address", [{ label: "PIGGYBACK_1" }, { label: "x", address: "" }, { address: 9001 }, null], none],
    ];
    let answer;
    await scriptCommands(page, { list_broadcast_nodes: () => answer });
    for (const [name, value, option] of cases) {
      answer = value;
      await page.evaluate(() => populateBroadcastNodeList());
      assert.deepEqual(await nodeOptions(page), [option], name);
      assert.equal(await page.evaluate(() => activeBroadcastNode()), "", name);
    }
    await page.close();
  });

  test("a refill keeps the chosen node while it is listed, else selects the first", async () => {
    const { page } = await freshPage();
    let answer = [
      { label: "Home", address: "127.0.0.1:4001" },
      { label: "", address: "127.0.0.1:4002" },
      { address: "127.0.0.1:4003" },
    ];
    await scriptCommands(page, { list_broadcast_nodes: () => answer });
    await page.evaluate(() => populateBroadcastNodeList());
    const titles = (await nodeOptions(page)).map((option) => option.title);
    assert.deepEqual(titles, ["Home: 127.0.0.1:4001", "127.0.0.1:4002", "127.0.0.1:4003"]);

    await page.evaluate(() => document.body.classList.add("wallet-open"));
    await page.selectOption("[data-broadcast-node]", "127.0.0.1:4002");
    answer = [{ address: "127.0.0.1:4003" }, { address: "127.0.0.1:4002" }];
    await page.evaluate(() => populateBroadcastNodeList());
    assert.equal(await page.evaluate(() => activeBroadcastNode()), "127.0.0.1:4002");

    answer = [{ address: "127.0.0.1:4005" }, { address: "127.0.0.1:4001" }];
    await page.evaluate(() => populateBroadcastNodeList());
    assert.equal(await page.evaluate(() => activeBroadcastNode()), "127.0.0.1:4005");
    await page.close();
  });
});

describe("start screen copy and the top-bar wallet picker", () => {
  test("setActiveStartMode moves the selected look and writes the mode's copy", async () => {
    const { page } = await freshPage();
    const cases = [
      ["create", "create", "Create New Wallet", "Generate a new encrypted wallet file."],
      ["import-image", "import-image", "Import Private Key Image", "Restore from a base64 or image-based key backup."],
      ["load", "load", "Open Wallet", "Select a wallet file already on this device."],
      ["no-such-mode", null, "Open Wallet", "Select a wallet file already on this device."],
    ];
    for (const [mode, selected, title, description] of cases) {
      const seen = await page.evaluate((m) => {
        setActiveStartMode(m);
        const marked = startModeButtons.filter((b) => b.classList.contains("primary-start"));
        return {
          selected: marked.length === 1 ? marked[0].dataset.startMode : marked.length === 0 ? null : "many",
          title: startupTitle.textContent,
          description: startupDescription.textContent,
        };
      }, mode);
      assert.deepEqual(seen, { selected, title, description }, mode);
    }
    await page.close();
  });

  test("populateTopWalletList lists the network's wallets with the active one selected", async () => {
    const { page } = await freshPage();
    let answer;
    const calls = await scriptCommands(page, { list_wallets: () => answer });
    const options = () =>
      page.evaluate(() =>
        Array.from(topWalletListSelect.options, (o) => ({ value: o.value, text: o.text, selected: o.selected })),
      );
    answer = [
      { wallet_name: "alpha", wallet_path: "/home/ann/gui-wallets/testnet/alpha.wallet" },
      { wallet_name: "<b>beta</b>", wallet_path: "/home/ann/gui-wallets/testnet/beta.wallet" },
    ];
    await page.evaluate(() => {
      activeWalletPath = "/home/ann/gui-wallets/testnet/beta.wallet";
      return populateTopWalletList();
    });
    assert.deepEqual(await options(), [
      { value: answer[0].wallet_path, text: "alpha", selected: false },
      { value: answer[1].wallet_path, text: "<b>beta</b>", selected: true },
    ]);
    assert.deepEqual(calls.at(-1), { name: "list_wallets", args: { network: "testnet" } });

    answer = { error: "Unable to read wallet folder." };
    await page.evaluate(() => populateTopWalletList());
    assert.equal((await options()).length, 2, "a failure keeps the listed wallets");

    answer = [];
    await page.evaluate(() => populateTopWalletList());
    assert.deepEqual(await options(), [{ value: "", text: "No wallets found", selected: true }]);
    await page.close();
  });
});

describe("transaction form messages", () => {
  test("a message shows only while its form is open; an empty message always clears", async () => {
    const { page } = await freshPage();
    const cases = [
      // view, open form, form type, message, kind, expected text, hidden, error, success
      ["send", "Transfer", "Transfer", "Transfer saved.", "success", "Transfer saved.", false, false, true],
      ["send", "Transfer", "Transfer", "Receiver cannot be empty.", "error", "Receiver cannot be empty.", false, true, false],
      ["send", "Transfer", "Transfer", "Signing transfer...", undefined, "Signing transfer...", false, false, false],
      ["send", "Burn", "Transfer", "Late result", "error", "Signing transfer...", false, false, false],
      ["dashboard", "Transfer", "Transfer", "Late result", "error", "Signing transfer...", false, false, false],
      ["dashboard", "", "Transfer", "", undefined, "", true, false, false],
    ];
    for (const [view, open, formType, message, kind, text, hidden, error, success] of cases) {
      const seen = await page.evaluate(
        ({ view, open, formType, message, kind }) => {
          currentView = view;
          currentTransactionType = open;
          setScopedTransactionMessage(formType, transferMessage, message, kind);
          return {
            text: transferMessage.textContent,
            hidden: transferMessage.classList.contains("hidden"),
            error: transferMessage.classList.contains("error"),
            success: transferMessage.classList.contains("success"),
          };
        },
        { view, open, formType, message, kind },
      );
      assert.deepEqual(seen, { text, hidden, error, success }, `${view}/${open}: ${JSON.stringify(message)}`);
    }
    assert.equal(await page.evaluate(() => setScopedTransactionMessage("Transfer", null, "x", "error")), undefined);
    await page.close();
  });

  test("wallet image marks show the wallet's image, or the letter without one", async () => {
    const { page } = await freshPage();
    const marks = () =>
      page.evaluate(() =>
        Array.from(document.querySelectorAll("[data-wallet-image-mark]"), (mark) => ({
          image: mark.classList.contains("wallet-image"),
          background: mark.style.backgroundImage !== "",
          text: mark.textContent,
        })),
      );
    await page.evaluate(() => setWalletImageMarks("iVBORw0KGgo="));
    assert.deepEqual(await marks(), [
      { image: true, background: true, text: "" },
      { image: true, background: true, text: "" },
    ]);
    await page.evaluate(() => setWalletImageMarks(""));
    assert.deepEqual(await marks(), [
      { image: false, background: false, text: "B" },
      { image: false, background: false, text: "B" },
    ]);
    await page.close();
  });
});

describe("layout", () => {
  const shown = (page, selector) =>
    page.evaluate((s) => {
      const element = document.querySelector(s);
      return Boolean(element) && getComputedStyle(element).display !== "none";
    }, selector);

  test("without an open wallet only the start screen shows, at any width", async () => {
    const { page } = await freshPage();
    for (const width of [1180, 390]) {
      await page.setViewportSize({ width, height: width === 390 ? 844 : 760 });
      assert.equal(await shown(page, ".startup-screen"), true, `${width}`);
      assert.equal(await shown(page, ".app-shell"), false, `${width}`);
      assert.equal(await shown(page, ".mobile-nav"), false, `${width}`);
    }
    await page.setViewportSize({ width: 1180, height: 760 });
    await saveScreenshot(page, "start-1180x760.png");
    await page.close();
  });

  test("the desktop layout at 1180 x 760 and the mobile layout at 980 pixels or less", async () => {
    const { page } = await freshPage();
    await page.evaluate(() => document.body.classList.add("wallet-open"));
    const cases = [
      [1180, 760, { sidebar: true, mobileNav: false, columns: 3 }],
      [981, 760, { sidebar: true, mobileNav: false, columns: 3 }],
      [980, 760, { sidebar: false, mobileNav: true, columns: 1 }],
      [390, 844, { sidebar: false, mobileNav: true, columns: 1 }],
    ];
    for (const [width, height, expected] of cases) {
      await page.setViewportSize({ width, height });
      const seen = {
        sidebar: await shown(page, ".sidebar"),
        mobileNav: await shown(page, ".mobile-nav"),
        columns: await page.evaluate(
          () => getComputedStyle(document.querySelector(".dashboard-grid")).gridTemplateColumns.split(" ").length,
        ),
      };
      assert.deepEqual(seen, expected, `${width} x ${height}`);
      assert.equal(await shown(page, ".startup-screen"), false);
      if (width === 1180 || width === 390) await saveScreenshot(page, `dashboard-${width}x${height}.png`);
    }
    await page.close();
  });

  test("dialogs open at the bottom right corner, the NFT instructions centred", async () => {
    const { page } = await freshPage();
    await page.evaluate(() => {
      document.body.classList.add("wallet-open");
      document.querySelector("[data-node-modal]").classList.remove("hidden");
    });
    const box = await page.locator("[data-node-modal] .node-modal").boundingBox();
    assert.ok(Math.abs(1180 - (box.x + box.width) - 24) <= 1, `right edge ${box.x + box.width}`);
    assert.ok(Math.abs(760 - (box.y + box.height) - 24) <= 1, `bottom edge ${box.y + box.height}`);
    assert.ok(box.width <= 360);

    await page.evaluate(() => {
      document.querySelector("[data-node-modal]").classList.add("hidden");
      document.querySelector("[data-nft-instructions-modal]").classList.remove("hidden");
    });
    const nft = await page.locator("[data-nft-instructions-modal] .node-modal").boundingBox();
    assert.ok(Math.abs(nft.x + nft.width / 2 - 590) <= 1, `centre ${nft.x + nft.width / 2}`);
    assert.ok(nft.width <= 900 && nft.height <= 760 - 48);
    await page.close();
  });
});
