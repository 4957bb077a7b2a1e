// Clearing the history cache from Settings on the test node's storage chain, whose wallet holds a
// borrowed loan and stored application data: Loans and Address Data, entered while the sync
// starts over on the emptied store, say they are loading (never that the wallet has nothing),
// and fill again as the sync stores the records, without being left and entered again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openPage, startBridge, waitUntil } from "./harness.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
// What follows one command or a node that answers: generous for a busy 2-core machine.
const FOLLOW_MS = 30000;
// The sync's pass over the storage chain, from an empty store.
const SYNC_MS = 120000;

// What a person sees of each view: its items, its state line, and the text that would say the
// wallet has nothing.
const VIEWS = {
  loans: {
    items: "[data-loans-list] > *",
    state: "[data-loans-state]",
    loading: "Loading loans...",
    nothing: /^No (locally synced )?loan contracts found/,
  },
  addressdata: {
    items: "[data-address-data-select] option, [data-address-data-groups] tbody tr",
    state: "[data-address-data-state]",
    loading: "Loading stored address data...",
    nothing: /^No stored address data found/,
  },
};

describe("after a history cache clear the views of stored records reload as the sync refills the store", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  let node;
  let bridge;
  let browser;
  let page;
  const fresh = {};

  const shown = (view) => page.$$eval(VIEWS[view].items, (items) => items.map((item) => item.textContent));
  const stateLine = (view) => page.$eval(VIEWS[view].state, (element) => element.childNodes[0]?.textContent ?? "");
  const openView = (view) => page.evaluate((v) => setActiveView(v), view);

  // Records every text the view's state line shows from now on.
  const startRecording = (selector) =>
    page.evaluate((s) => {
      const seen = [];
      const note = () => {
        const text = document.querySelector(s)?.childNodes[0]?.textContent ?? "";
        if (seen.at(-1) !== text) seen.push(text);
      };
      note();
      globalThis.clearTestRecorder = new MutationObserver(note);
      globalThis.clearTestRecorder.observe(document.body, { subtree: true, childList: true, characterData: true });
      globalThis.clearTestSeen = seen;
    }, selector);
  const recorded = () =>
    page.evaluate(() => {
      globalThis.clearTestRecorder.disconnect();
      return globalThis.clearTestSeen;
    });

  before(async () => {
    node = await startTestNode(alpha.short_address, { scenario: "storage" });
    bridge = await startBridge({ settingsText: signingSettingsText(node.address) });
    installFixtureWallets(bridge, [alpha]);
    browser = await launchBrowser();
    ({ page } = await openPage(browser, bridge.url));
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(page, alpha);
    await page.waitForFunction(() => backgroundSyncCaughtUp, null, { timeout: SYNC_MS });
    for (const view of Object.keys(VIEWS)) {
      await openView(view);
      assert.ok(await waitUntil(async () => (await shown(view)).length > 0, { timeout: FOLLOW_MS, every: 200 }), `${view} shows the wallet's records`);
      fresh[view] = await shown(view);
      await openView("dashboard");
    }
  });

  after(async () => {
    await page?.close();
    await browser?.close();
    await bridge?.close();
    await node?.close();
  });

  test("Loans and Address Data entered after the clear say they are loading, then show the records again", async (t) => {
    // The history pages of the sync that starts over are held until the view has been seen on
    // the emptied store.
    let held = Promise.resolve();
    let release = () => {};
    const hold = async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd !== "paged_address_history") return route.fallback();
      if ((await page.textContent("[data-cache-clear-message]")) === "Cache cleared.") await held;
      return route.fallback();
    };
    await page.route("**/__invoke", hold);
    t.after(async () => {
      release();
      await page.unroute("**/__invoke", hold);
    });
    const failed = [];
    for (const view of Object.keys(VIEWS)) {
      const { loading, nothing } = VIEWS[view];
      held = new Promise((resolve) => (release = resolve));
      await openView("settings");
      await page.click("[data-settings-cache-open]");
      await page.click("[data-cache-clear-kind=history]");
      await page.waitForFunction(() => document.querySelector("[data-cache-clear-message]").textContent === "Cache cleared.", null, { timeout: FOLLOW_MS });
      await page.click("[data-cache-clear-close]");
      await openView(view);
      await startRecording(VIEWS[view].state);
      const saidLoading = await waitUntil(async () => (await stateLine(view)) === loading, { timeout: FOLLOW_MS, every: 100 });
      const whileHeld = { state: await stateLine(view), shown: (await shown(view)).length };
      release();
      const filled = await waitUntil(async () => JSON.stringify(await shown(view)) === JSON.stringify(fresh[view]), { timeout: SYNC_MS, every: 200 });
      const states = await recorded();
      if (!saidLoading) failed.push(`${view} on the emptied store: ${JSON.stringify(whileHeld)}`);
      if (states.some((text) => nothing.test(text))) failed.push(`${view} said the wallet has nothing: ${JSON.stringify(states)}`);
      if (!filled) failed.push(`${view} after the sync refilled the store: ${JSON.stringify({ shown: (await shown(view)).slice(0, 3), state: await stateLine(view) })}`);
      await page.waitForFunction(() => backgroundSyncCaughtUp, null, { timeout: SYNC_MS });
    }
    assert.deepEqual(failed, []);
  });
});
