// Every view follows the wallet session: for each change (a wallet switch away and back, a lock and
// reopen, a node switch to a working node, one where the address is not registered, a silent node
// and a closed port, Settings saved without the chosen node, an accepted broadcast, the sync
// storing the wallet's own record, a history cache clear) the view open at the time shows the new
// session's state within a bound, and never what the session left behind: a superseded failure, the
// left node's figures, a green "connected" for a node that has not answered, or "0" for a balance
// nobody knows.
//
// One bridge, one page and the wallet synced once on the busy test chain serve the table (only
// the Settings case has a bridge of its own, whose first node is a closed port): the cells of a
// change are checked in a loop and every cell that does not hold is reported together. What a view should show is what it shows when entered afresh on the same node
// (recorded before the change), so the table asserts only what a person sees.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { startIpfsGateway } from "../../test_support/ipfs-gateway.mjs";
import { launchBrowser, openPage, settled, startBridge, waitUntil } from "./harness.mjs";
import { startNodeProxy } from "./node-proxy.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";
import { installSyncedBusyStore, waitForSyncedSession } from "./synced-store.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha, bravo] = fixtureWallets;
const BUSY_TRANSACTIONS = 252;
const NODE_LEFT = "Wallet RPC request was cancelled: another broadcast node was chosen.";
// What follows one command or a node that answers: generous for a busy 2-core machine.
const FOLLOW_MS = 30000;
// What waits on a node that never answers (the node client gives up on a read after 10 s).
const GIVE_UP_MS = 60000;
const READ_LIMIT_MS = 10000;
// The first sync pass of the busy chain.
const SYNC_MS = 300000;
// What is shown at once, before any node answers, once a change was made.
const AT_ONCE_MS = 10000;

// What a person sees of each view.
const VIEWS = {
  dashboard: () => ({
    balance: document.querySelector("[data-bvc-balance]").textContent,
    tokens: document.querySelector("[data-token-balances]").textContent,
  }),
  history: () => [...document.querySelectorAll("[data-history-transactions] tr")].map((row) => row.textContent),
  assets: () => [...document.querySelectorAll("[data-assets-cards] > *")].map((card) => card.textContent),
  nfts: () => [...document.querySelectorAll("[data-nfts-list] > *")].map((card) => card.querySelector("h3, h4, strong")?.textContent ?? card.textContent),
  loans: () => [...document.querySelectorAll("[data-loans-list] > *")].map((card) => card.textContent),
  receive: () => ({
    address: document.querySelector("#receive-view [data-active-address]")?.textContent ?? "",
    registration: document.querySelector("[data-receive-registration]")?.textContent ?? "",
  }),
  addressdata: () => [...document.querySelectorAll("[data-address-data-select] option")].map((option) => option.textContent).filter((text) => !/^Select /.test(text)),
  settings: () => ({
    node: document.querySelector("[data-settings-default-node]")?.value ?? "",
    gateway: document.querySelector("[data-settings-ipfs-gateway]")?.value ?? "",
  }),
};
const STATE_LINES = {
  dashboard: "[data-balance-status]",
  history: "[data-history-state]",
  assets: "[data-assets-state]",
  nfts: "[data-nfts-state]",
  loans: "[data-loans-state]",
  receive: "[data-receive-registration]",
  addressdata: "[data-address-data-state]",
  settings: "[data-settings-message]",
};
// Whether a view has done loading: the NFTs view shows its cards one by one as their details come,
// so a view that shows something may still be filling.
const SETTLED = {
  dashboard: () => document.querySelector("[data-balance-status]").textContent.startsWith("Updated"),
  history: () => !historyRefreshInFlight && !historyRefreshPending,
  // The catalog loaded and the balances its cards show known.
  assets: () => !assetsLoadInFlight && currentSessionBalances() !== null,
  nfts: () => !nftsLoading && !nftsCachingVisible,
  loans: () => loansLoadPromise === null,
  receive: () => document.querySelector("[data-receive-registration]").textContent === "Registered",
  addressdata: () => !addressDataLoading,
  settings: () => document.querySelector("[data-settings-default-node]").value !== "",
};
const NOT_A_FIGURE = ["", "--", "Load wallet", "No wallet loaded"];
const isFilled = (shown) => (Array.isArray(shown) ? shown.length > 0 : Object.values(shown).every((text) => !NOT_A_FIGURE.includes(text)));
const isSettled = (page, view) => page.evaluate(`(${SETTLED[view]})()`);
const shownIn = (page, view) => page.evaluate(`(${VIEWS[view]})()`);
const stateLine = (page, view) => page.$eval(STATE_LINES[view], (element) => element.childNodes[0]?.textContent ?? "");

const card = (page) =>
  page.evaluate(() => ({
    sidebar: document.querySelector("[data-bridge-status]").textContent,
    badge: document.querySelector(".registration-badge")?.textContent ?? "",
    notice: document.querySelector("[data-registration-notice]")?.textContent ?? "",
    balance: document.querySelector("[data-bvc-balance]").textContent,
    status: document.querySelector("[data-balance-status]").textContent,
    height: document.querySelector("[data-network-info-height]").textContent,
    chainTx: document.querySelector("[data-network-info-chain-tx]").textContent,
  }));

// Records every text the elements of `selectors` show from now on, in the page.
async function startRecording(page, selectors) {
  await page.evaluate((list) => {
    const seen = Object.fromEntries(list.map((selector) => [selector, []]));
    const note = () => {
      for (const selector of list) {
        const text = document.querySelector(selector)?.textContent ?? "";
        if (seen[selector].at(-1) !== text) seen[selector].push(text);
      }
    };
    note();
    globalThis.sessionTableRecorder?.disconnect();
    globalThis.sessionTableRecorder = new MutationObserver(note);
    globalThis.sessionTableRecorder.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    globalThis.sessionTableSeen = seen;
  }, selectors);
}
const recorded = (page) =>
  page.evaluate(() => {
    globalThis.sessionTableRecorder?.disconnect();
    return globalThis.sessionTableSeen;
  });

// Waits until `probe()` answers true, up to `timeout`; answers whether it did.
const within = (probe, timeout) => waitUntil(probe, { timeout, every: 200 });

// The cells of one change that did not hold, reported together at the end of the test.
function cells() {
  const failed = [];
  return {
    failed,
    async expect(name, holds, seen) {
      if (!(await holds)) failed.push(`${name}: ${JSON.stringify(await seen())}`);
    },
  };
}

const chooseNode = (page, address) => page.selectOption("[data-broadcast-node]", address);
const openView = (page, view) => page.evaluate((v) => setActiveView(v), view);

// Enters `view` afresh (from another view) and waits until it shows all it holds.
async function freshView(page, view, timeout = FOLLOW_MS) {
  await openView(page, view === "dashboard" ? "receive" : "dashboard");
  await openView(page, view);
  const filled = await within(async () => isFilled(await shownIn(page, view)) && (await isSettled(page, view)), timeout);
  assert.ok(filled, `${view} shows all it holds when entered afresh: ${await stateLine(page, view)}`);
  return shownIn(page, view);
}

describe("every view follows the wallet session", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  let busy;
  let small;
  let gateway;
  let proxies;
  let bridge;
  let browser;
  let page;
  let walletFolder;
  // Node addresses: the busy chain through an open proxy, the small chain, a silent node and a
  // closed port.
  const at = {};
  // What each view shows of alpha when entered afresh, per node.
  const fresh = { busy: {}, small: {} };
  // What the dashboard's balance showed while the wallet was opened.
  let balancesWhileLoading = [];
  const zero = /^0(\.0+)? BVTC$/;

  const storedCount = () => page.evaluate(() => invoke("read_local_transaction_index").then((text) => JSON.parse(text)?.ordered_txids?.length ?? 0));

  async function switchWallet(wallet) {
    await page.selectOption("[data-top-wallet-list]", path.join(walletFolder, wallet.file));
    await page.fill("[data-wallet-switch-key]", wallet.wallet_key);
    await page.click("[data-wallet-switch-submit]");
    await page.waitForSelector("[data-wallet-switch-modal].hidden", { state: "attached", timeout: FOLLOW_MS });
    await page.waitForFunction((short) => document.querySelector("[data-active-wallet-short]").textContent.includes(short.slice(0, 4)), wallet.short_address);
  }

  async function answerKeyPrompt(wallet) {
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    await page.fill("[data-backup-key-input]", wallet.wallet_key);
    await page.click("[data-backup-key-submit]");
  }

  // The Transfer form, opened afresh, with `receiver` and `amount` typed.
  async function fillTransfer(receiver, amount) {
    await page.evaluate(() => openTransactionType("Transfer"));
    await page.waitForFunction(() => [...document.querySelector("[data-transfer-asset]").options].some((o) => o.value === "BVTC|0"));
    await page.selectOption("[data-transfer-asset]", "BVTC|0");
    await page.fill("[data-transfer-receiver]", receiver);
    await page.fill("[data-transfer-amount]", amount);
  }
  const transferMessage = () => page.textContent("[data-transfer-message]");
  const offeredBase = () => page.$eval("[data-transfer-asset]", (select) => [...select.options].find((o) => o.value === "BVTC|0")?.text ?? "");
  // The wallet's base-coin balance as `node` reports it now, as the page writes an amount.
  const nodeBalance = (node) =>
    page.evaluate(async (node) => {
      const rows = await invoke("get_active_wallet_balances", { broadcastNode: node });
      const base = BigInt(rows.find((row) => row.asset === "BVTC" && Number(row.nft_series) === 0)?.balance ?? "0");
      const fraction = (base % 100000000n).toString().padStart(8, "0").replace(/0+$/, "");
      return `${base / 100000000n}${fraction ? `.${fraction}` : ""}`;
    }, node);

  const dashboardUpdated = () => within(async () => (await card(page)).status.startsWith("Updated"), FOLLOW_MS);

  before(async () => {
    busy = await startTestNode(alpha.short_address, { scenario: "busy" });
    small = await startTestNode(alpha.short_address, { scenario: "small" });
    gateway = await startIpfsGateway();
    proxies = {
      busy: await startNodeProxy(busy.address),
      silent: await startNodeProxy(busy.address, { mode: "silent" }),
      closed: await startNodeProxy(busy.address, { mode: "closed" }),
    };
    Object.assign(at, { busy: proxies.busy.address, small: small.address, silent: proxies.silent.address, closed: proxies.closed.address });
    const nodes = [at.busy, at.small, at.silent, at.closed].map((address, i) => `PIGGYBACK_${i + 1} = ${address}`).join("\n");
    const settingsText = (unbroadcast) =>
      signingSettingsText(at.busy, { unbroadcast, gui: [`IPFS_GATEWAY = ${gateway.url}`] }).replace(`PIGGYBACK_1 = ${at.busy}`, nodes);
    bridge = await startBridge({ settingsText: settingsText("") });
    // Sign and Save writes into a folder of the bridge's own home.
    writeFileSync(bridge.settingsPath, settingsText(path.join(bridge.home, "unbroadcast")));
    walletFolder = installFixtureWallets(bridge, [alpha, bravo]);
    await installSyncedBusyStore(walletFolder);
    browser = await launchBrowser();
    ({ page } = await openPage(browser, bridge.url));
    await page.waitForFunction((first) => activeBroadcastNode() === first, at.busy);
    await startRecording(page, ["[data-bvc-balance]"]);
    await loadFixtureWallet(page, alpha);
    balancesWhileLoading = (await recorded(page))["[data-bvc-balance]"];
    assert.ok(await within(async () => (await storedCount()) >= BUSY_TRANSACTIONS, SYNC_MS), "the store holds the busy chain");
    await waitForSyncedSession(page);
    for (const view of Object.keys(VIEWS)) fresh.busy[view] = await freshView(page, view);
    await chooseNode(page, at.small);
    for (const view of ["assets", "nfts"]) fresh.small[view] = await freshView(page, view);
    fresh.small.balance = await nodeBalance(at.small);
    await chooseNode(page, at.busy);
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated(), "the busy node's balances are back");
  });

  after(async () => {
    await page?.close();
    await browser?.close();
    await bridge?.close();
    for (const proxy of Object.values(proxies ?? {})) await proxy.close();
    await gateway?.close();
    await small?.close();
    await busy?.close();
  });

  test("a view open during a switch to another wallet and back, or a lock and reopen, shows the wallet's own records again", async () => {
    const table = cells();
    // The views of the wallet's own stored records: bravo's store is empty when it opens, and its
    // own sync fills it only over a pass of the busy chain. The NFTs view is not one: its cards
    // come from the node's balances, which the test node answers alike for every wallet, so
    // bravo's own load rightly shows alpha's cards within moments; the switch back checks it.
    const recordViews = ["history", "loans", "addressdata"];
    for (const view of Object.keys(VIEWS)) {
      await openView(page, view);
      await startRecording(page, [STATE_LINES[view]]);
      await switchWallet(bravo);
      // Bravo has no records of its own: while it is open, alpha's are never shown.
      if (recordViews.includes(view)) {
        const mine = await shownIn(page, view);
        if (mine.some((item) => fresh.busy[view].includes(item))) table.failed.push(`${view} shows alpha's records for bravo: ${JSON.stringify(mine.slice(0, 2))}`);
      }
      await switchWallet(alpha);
      await table.expect(
        `${view} after a switch to bravo and back`,
        within(async () => JSON.stringify(await shownIn(page, view)) === JSON.stringify(fresh.busy[view]), FOLLOW_MS),
        async () => ({ shown: (await shownIn(page, view)).slice?.(0, 2) ?? (await shownIn(page, view)), fresh: fresh.busy[view].slice?.(0, 2) ?? fresh.busy[view], state: await stateLine(page, view) }),
      );
      const states = (await recorded(page))[STATE_LINES[view]];
      const failure = states.find((text) => text.includes(NODE_LEFT));
      if (failure) table.failed.push(`${view} showed a superseded failure: ${failure}`);
    }

    // A lock and reopen from the view the person was in.
    for (const view of ["assets", "loans"]) {
      await openView(page, view);
      await page.click("[data-lock-wallet]");
      await page.waitForFunction(() => !document.body.classList.contains("wallet-open"));
      await loadFixtureWallet(page, alpha);
      await openView(page, view);
      await table.expect(
        `${view} after a lock and reopen`,
        within(async () => JSON.stringify(await shownIn(page, view)) === JSON.stringify(fresh.busy[view]), FOLLOW_MS),
        async () => ({ shown: (await shownIn(page, view)).length, state: await stateLine(page, view) }),
      );
    }
    assert.deepEqual(table.failed, []);
  });

  test("a node switch: the views show the chosen node's state, a silent node never looks connected, a left node's failure is never shown", async () => {
    const table = cells();
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated());
    const onBusy = await card(page);

    // A silent node: at once the dashboard and the sidebar say it is being asked, then that it failed.
    await startRecording(page, ["[data-bvc-balance]", "[data-bridge-status]"]);
    await chooseNode(page, at.silent);
    const settledOnSilent = async () => {
      const seen = await card(page);
      return !seen.sidebar.endsWith(" connected") && !seen.status.startsWith("Updated") && seen.height !== onBusy.height;
    };
    await table.expect("the dashboard and the sidebar on a silent node, at once", within(settledOnSilent, AT_ONCE_MS), () => card(page));
    await table.expect(
      "the dashboard names the silent node's failure",
      within(async () => `${(await card(page)).status} ${(await card(page)).notice}`.includes(at.silent), GIVE_UP_MS),
      () => card(page),
    );
    for (const balances of [balancesWhileLoading, (await recorded(page))["[data-bvc-balance]"]]) {
      if (balances.some((text) => zero.test(text))) table.failed.push(`a balance not yet known was shown as 0: ${JSON.stringify(balances)}`);
    }

    // Assets opened while the silent node is asked, then the busy node chosen again.
    await openView(page, "assets");
    await startRecording(page, [STATE_LINES.assets]);
    await chooseNode(page, at.busy);
    await table.expect(
      "Assets back on the busy node",
      within(async () => JSON.stringify(await shownIn(page, "assets")) === JSON.stringify(fresh.busy.assets), GIVE_UP_MS),
      () => stateLine(page, "assets"),
    );
    const superseded = (await recorded(page))[STATE_LINES.assets].filter((text) => text.includes(NODE_LEFT));
    if (superseded.length) table.failed.push(`Assets showed a superseded failure: ${superseded[0]}`);

    // A working node with another chain: the open view shows that chain, not the one left.
    for (const view of ["assets", "nfts", "dashboard"]) {
      await chooseNode(page, at.busy);
      await freshView(page, view);
      await chooseNode(page, at.small);
      const expected = view === "dashboard" ? `${fresh.small.balance} BVTC` : JSON.stringify(fresh.small[view]);
      const shown = async () => (view === "dashboard" ? (await card(page)).balance : JSON.stringify(await shownIn(page, view)));
      await table.expect(`${view} after a switch to the small node`, within(async () => (await shown()) === expected, FOLLOW_MS), async () => ({
        shown: await shown(),
        expected,
        state: await stateLine(page, view),
      }));
    }
    // The Transfer form offers the chosen node's balance.
    await chooseNode(page, at.busy);
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated());
    await page.evaluate(() => openTransactionType("Transfer"));
    await chooseNode(page, at.small);
    const offered = () => page.$eval("[data-transfer-asset]", (select) => [...select.options].find((o) => o.value === "BVTC|0")?.text ?? "");
    await table.expect(
      "the Transfer form after a switch to the small node",
      within(async () => (await offered()) === `BVTC (${fresh.small.balance})`, FOLLOW_MS),
      async () => ({ offered: await offered(), small: fresh.small.balance }),
    );

    // A closed port: NFTs shows no NFT of the node left, and says why.
    await chooseNode(page, at.busy);
    await freshView(page, "nfts");
    await startRecording(page, [STATE_LINES.nfts]);
    await chooseNode(page, at.closed);
    await table.expect(
      "NFTs on a closed port",
      within(async () => (await shownIn(page, "nfts")).length === 0 && (await stateLine(page, "nfts")) !== "", GIVE_UP_MS),
      async () => ({ shown: await shownIn(page, "nfts"), state: await stateLine(page, "nfts") }),
    );
    await chooseNode(page, at.busy);
    const left = (await recorded(page))[STATE_LINES.nfts].filter((text) => text.includes(NODE_LEFT));
    if (left.length) table.failed.push(`NFTs showed a superseded failure: ${left[0]}`);
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated());
    assert.deepEqual(table.failed, []);
  });

  // An Assets card's balance is a figure only while the balances are known: after an accepted
  // broadcast they are asked again, and until the node answers each card shows "--", then the
  // node's figure.
  test("Assets while the balances are asked again shows \"--\" for every held balance, then the node's figures", async (t) => {
    await chooseNode(page, at.busy);
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated());
    const settledAssets = await freshView(page, "assets");
    const balances = () => page.$$eval("[data-assets-cards] .asset-balance", (cells) => cells.map((cell) => cell.textContent));
    const figures = await balances();
    assert.ok(figures.length > 0 && figures.every((text) => /^\d/.test(text)), `Assets shows figures: ${JSON.stringify(figures)}`);
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const hold = async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd !== "get_active_wallet_balances") return route.fallback();
      await held;
      return route.fallback();
    };
    await page.route("**/__invoke", hold);
    t.after(async () => {
      release();
      await page.unroute("**/__invoke", hold);
    });
    // What an accepted broadcast does to the balances.
    await page.evaluate(() => refreshBalancesAfterBroadcast());
    const unknown = async () => (await balances()).every((text) => text.startsWith("-- "));
    assert.ok(await within(unknown, AT_ONCE_MS), `Assets while the balances are asked: ${JSON.stringify(await balances())}`);
    release();
    assert.ok(
      await within(async () => JSON.stringify(await shownIn(page, "assets")) === JSON.stringify(settledAssets), FOLLOW_MS),
      `Assets once the node answered: ${JSON.stringify(await balances())}`,
    );
  });

  // The chosen node stops answering while the person touches nothing: its port closed, or it
  // goes silent. The page learns of it from the calls it makes anyway; within a bound no view
  // says it is connected or presents its figures as current, and every form that offers the
  // wallet's balances says they are the last known ones.
  test("the chosen node stops (its port closed, or silent): every view and form says it is not reached, or shows its figures as the last known", async () => {
    const table = cells();
    const AGENCY = "89abcdef0123456789abcdef0123456789abcdef.bvtc";
    // Each form's list of held assets, and its message line.
    const offeredIn = {
      Transfer: ["[data-transfer-asset]", "[data-transfer-message]"],
      Burn: ["[data-burn-asset]", "[data-burn-message]"],
      Swap: ["[data-swap-offer-asset]", "[data-swap-offer-message]"],
      "Create Loan": ["[data-loan-asset]", "[data-loan-offer-message]"],
    };
    // The options of a form's list that show a held amount ("<asset> (<amount>...)").
    const amounts = (type) =>
      page.$eval(offeredIn[type][0], (select) => [...select.options].map((o) => o.text).filter((text) => /\(\d/.test(text)));
    const formMessage = (type) => page.$eval(offeredIn[type][1], (element) => ({ text: element.textContent, error: element.classList.contains("error") }));
    const topbar = () => page.evaluate(() => ({
      text: document.querySelector("[data-topbar-node-state-text]")?.textContent ?? "",
      chip: document.querySelector("[data-topbar-node-state]")?.className ?? "",
    }));
    const text = (selector) => page.$eval(selector, (element) => element.textContent);
    // A saved transfer of alpha's, to broadcast from its review while the node is not reached.
    const saved = await page.evaluate(
      ({ key, receiver, node }) =>
        invoke("save_transfer_transaction", { walletKey: key, broadcastNode: node, receiver, coin: "BVTC", nftSeries: 0, value: "100000000", txfee: "100000000" }),
      { key: alpha.wallet_key, receiver: bravo.short_address, node: at.busy },
    );
    assert.match(String(saved?.file_name), /^[0-9a-f]{64}\.json$/, JSON.stringify(saved));
    for (const mode of ["closed", "silent"]) {
      await chooseNode(page, at.busy);
      await openView(page, "dashboard");
      assert.ok(await dashboardUpdated(), `the busy node's balances before it goes ${mode}`);
      // Every form's list filled while the node answers.
      for (const type of Object.keys(offeredIn)) {
        await page.evaluate((t) => openTransactionType(t), type);
        assert.ok(await within(async () => (await amounts(type)).length > 0, FOLLOW_MS), `${type} offers the wallet's balances`);
      }
      await openView(page, "dashboard");
      assert.ok(await dashboardUpdated());
      const recentShown = () => page.evaluate(() => document.querySelectorAll("[data-recent-transactions] tr").length > 0);
      assert.ok(await within(recentShown, FOLLOW_MS), `the recent transactions before the node goes ${mode}`);
      const before = await card(page);
      await proxies.busy.setMode(mode);
      try {
        // The next calls the dashboard makes anyway (latest transactions every 5 s) find it: a
        // closed port at once, a silent node once the node client's read limit has passed.
        const notReached = async () => / not reached since .+: ./.test((await card(page)).sidebar);
        await table.expect(`${mode}: the status line`, within(notReached, GIVE_UP_MS), () => card(page));
        const seen = await card(page);
        if (/connected/.test(seen.sidebar)) table.failed.push(`${mode}: the status line says connected: ${seen.sidebar}`);
        if (seen.badge === "Registered") table.failed.push(`${mode}: the badge says Registered: ${JSON.stringify(seen)}`);
        if (!/^Last known at .+ not reached since /.test(seen.status)) table.failed.push(`${mode}: the balance line: ${seen.status}`);
        if (seen.balance !== before.balance) table.failed.push(`${mode}: the balance shown is not the last known one: ${seen.balance} (before ${before.balance})`);
        if (seen.height !== "--" || seen.chainTx !== "--") table.failed.push(`${mode}: the network card shows the node's figures: ${seen.height}, ${seen.chainTx}`);
        const chips = await page.$$eval(".network-chip", (list) => list.map((chip) => chip.className));
        if (!chips.every((name) => /\berror\b/.test(name))) table.failed.push(`${mode}: the network chips: ${JSON.stringify(chips)}`);
        const phone = await topbar();
        if (phone.text !== "Not reached") table.failed.push(`${mode}: the top bar: ${JSON.stringify(phone)}`);
        // The recent transactions the node gave last stay, marked as such.
        const recent = await page.evaluate(() => ({
          rows: document.querySelectorAll("[data-recent-transactions] tr").length,
          state: document.querySelector("[data-recent-transactions-state]").textContent,
        }));
        if (recent.rows === 0 || !/^Last known at .+ not reached since .+: ./.test(recent.state)) table.failed.push(`${mode}: the recent transactions: ${JSON.stringify(recent)}`);

        await openView(page, "receive");
        const receive = await text("[data-receive-registration]");
        if (!/^Registered when last answered; node not reached since /.test(receive)) table.failed.push(`${mode}: Receive: ${receive}`);

        // Views that wait on the node give up at once, with the cause, not after their own wait.
        for (const view of ["assets", "nfts"]) {
          await openView(page, view);
          const gaveUp = async () => / is not reached: ./.test(await stateLine(page, view));
          await table.expect(`${mode}: ${view} gives up with the cause`, within(gaveUp, AT_ONCE_MS), () => stateLine(page, view));
        }
        // Assets still lists what the wallet holds, as the last known figures.
        const assets = await shownIn(page, "assets");
        if (assets.length === 0) table.failed.push(`${mode}: Assets lists nothing of the held balances`);
        if (!/balances as last known at /.test(await stateLine(page, "assets"))) table.failed.push(`${mode}: Assets state: ${await stateLine(page, "assets")}`);

        // Views over the wallet's own stores show what is stored, marked as not brought up to date.
        for (const view of ["history", "loans", "addressdata"]) {
          await openView(page, view);
          const marked = async () => isFilled(await shownIn(page, view)) && /Stored records, not brought up to date: .* not reached since .+: ./.test(await stateLine(page, view));
          await table.expect(`${mode}: ${view} shows its stored records, not brought up to date`, within(marked, FOLLOW_MS), async () => ({
            shown: [(await shownIn(page, view)).length],
            state: await stateLine(page, view),
          }));
        }

        // The saved review's broadcast and Address Data's delete do not ask a node known not to
        // answer: they give up at once with the cause, and ask for no key.
        const gaveUpText = /^Gave up at .+: the node .+ is not reached since .+: ./;
        await openView(page, "send");
        await page.evaluate((name) => loadUnbroadcastTransaction(name), saved.file_name);
        await page.waitForFunction((name) => activeUnbroadcastTransaction?.file_name === name && !unbroadcastBroadcastButton.disabled, saved.file_name, { timeout: FOLLOW_MS });
        await page.click("[data-unbroadcast-broadcast]");
        const reviewLine = () => text("[data-unbroadcast-review-message]");
        await table.expect(`${mode}: the saved broadcast gives up at once`, within(async () => gaveUpText.test(await reviewLine()), AT_ONCE_MS), reviewLine);
        await openView(page, "addressdata");
        await page.waitForFunction(() => !addressDataLoading && !addressDataSelect.disabled, null, { timeout: FOLLOW_MS });
        await page.selectOption("[data-address-data-select]", { index: 1 });
        const deleteButton = page.locator("[data-address-data-delete]:not([disabled])").first();
        if ((await deleteButton.count()) === 0) table.failed.push(`${mode}: Address Data offers no field to delete`);
        else {
          await deleteButton.click();
          const stateText = () => stateLine(page, "addressdata");
          await table.expect(`${mode}: Address Data's delete gives up at once`, within(async () => gaveUpText.test(await stateText()), AT_ONCE_MS), stateText);
        }
        if (await page.isVisible("[data-backup-key-modal]")) table.failed.push(`${mode}: a road asked for the key of a node not reached`);

        // A form offers the last known balances as such; one whose lists need the node's
        // catalogue says why it offers nothing.
        for (const type of Object.keys(offeredIn)) {
          await page.evaluate((t) => openTransactionType(t), type);
          const holds = async () => {
            const offered = await amounts(type);
            if (offered.length > 0) return offered.every((option) => / last known at /.test(option));
            const message = await formMessage(type);
            return message.error && message.text !== "";
          };
          await table.expect(`${mode}: ${type} offers the last known balances, or says why it offers none`, within(holds, GIVE_UP_MS), async () => ({
            offered: await amounts(type),
            message: await formMessage(type),
          }));
        }
      } finally {
        await proxies.busy.setMode("open");
      }

      // A campaign shown as the node stops says it is the one last loaded. Off the dashboard the
      // page learns of the node from the calls the history sync makes anyway.
      await openView(page, "dashboard");
      assert.ok(await within(async () => / connected$/.test((await card(page)).sidebar), GIVE_UP_MS), "the node answers again");
      await openView(page, "marketing");
      await page.fill("[data-marketing-campaign-advertiser]", AGENCY);
      await page.fill("[data-marketing-campaign-id]", "7");
      await page.click("[data-marketing-campaign-load]");
      assert.ok(await within(async () => (await page.$$("[data-marketing-campaign-rows] tr")).length > 0, FOLLOW_MS), "the campaign is shown");
      await proxies.busy.setMode(mode);
      try {
        const campaign = () => text("[data-marketing-campaign-state]");
        await table.expect(
          `${mode}: Marketing`,
          within(async () => /^Campaign activity as loaded at .+ not reached since .+: ./.test(await campaign()), 2 * GIVE_UP_MS),
          campaign,
        );
      } finally {
        await proxies.busy.setMode("open");
      }
      // Once the node answers again the dashboard says so and its balances are current again.
      await openView(page, "dashboard");
      await table.expect(
        `${mode}: the dashboard once the node answers again`,
        within(async () => {
          const back = await card(page);
          return / connected$/.test(back.sidebar) && back.badge === "Registered" && back.status.startsWith("Updated");
        }, GIVE_UP_MS),
        () => card(page),
      );
    }
    assert.deepEqual(table.failed, []);
  });

  test("a node switch asks the chosen node for the registration at once: its answer, or why it failed, replaces what the node left said", async (t) => {
    // Here the small node knows nothing of the address: its registration check answers so.
    const unregisteredOn = at.small;
    const notRegistered = async (route) => {
      const call = JSON.parse(route.request().postData() ?? "{}");
      if (call.cmd !== "check_wallet_registration" || call.args?.broadcastNode !== unregisteredOn) return route.fallback();
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: { registered: false } }) });
    };
    await page.route("**/__invoke", notRegistered);
    t.after(() => page.unroute("**/__invoke", notRegistered));
    const table = cells();
    const registration = async () => {
      const seen = await card(page);
      return { badge: seen.badge, notice: seen.notice, sidebar: seen.sidebar };
    };
    // `bound`: how soon the node's answer or failure shows. A closed port fails at once; a silent
    // node once the node client's read limit (10 s) has passed.
    const cases = [
      { to: "small", badge: "Unregistered", sidebar: / connected$/, bound: FOLLOW_MS },
      { to: "closed", badge: "Check Failed", sidebar: / not reached since .+: ./, names: true, bound: AT_ONCE_MS },
      { to: "silent", badge: "Check Failed", sidebar: / not reached since .+: ./, names: true, bound: READ_LIMIT_MS + AT_ONCE_MS },
    ];
    for (const c of cases) {
      await chooseNode(page, at.busy);
      await openView(page, "dashboard");
      assert.ok(await within(async () => (await card(page)).badge === "Registered", FOLLOW_MS), `registered on the busy node before ${c.to}`);
      await startRecording(page, [".registration-badge"]);
      await chooseNode(page, at[c.to]);
      const shows = async () => {
        const seen = await registration();
        return seen.badge === c.badge && c.sidebar.test(seen.sidebar) && (!c.names || seen.notice.includes(at[c.to]));
      };
      await table.expect(`the registration and the status line on the ${c.to} node`, within(shows, c.bound), registration);
      // Between the two answers the badge said the chosen node was being asked, never what the
      // node that was left said.
      const badges = (await recorded(page))[".registration-badge"];
      if (JSON.stringify(badges) !== JSON.stringify(["Registered", "Checking", c.badge])) {
        table.failed.push(`the badge from the busy node to the ${c.to} node: ${JSON.stringify(badges)}`);
      }
    }
    // Back on the busy node the address is registered again, and its balances are shown.
    await chooseNode(page, at.busy);
    await table.expect("the registration back on the busy node", within(async () => (await card(page)).badge === "Registered", FOLLOW_MS), registration);
    assert.ok(await dashboardUpdated(), "the busy node's balances are back");
    assert.deepEqual(table.failed, []);
  });

  // The test node answers the same balances whatever it mined: here its balance answers take off
  // what the wallet spent in the transfers the node accepted, as a node does, from the moment the
  // node's acceptance reaches the page. The calls it rewrites are asked without the page's answer
  // channel, so that the bridge answers them in full on their own request.
  async function spendingNode() {
    let spent = 0n;
    const follow = async (route) => {
      const call = JSON.parse(route.request().postData() ?? "{}");
      if (call.cmd !== "get_active_wallet_balances" && call.cmd !== "broadcast_transfer_transaction") return route.fallback();
      delete call.channel;
      const response = await route.fetch({ postData: JSON.stringify(call) });
      const answer = await response.json();
      if (call.cmd === "broadcast_transfer_transaction") {
        if (answer.ok && call.args?.coin === "BVTC") spent += BigInt(call.args.value) + BigInt(call.args.txfee);
        return route.fulfill({ response, json: answer });
      }
      for (const row of answer.ok ? answer.value : []) {
        if (row.asset === "BVTC" && Number(row.nft_series) === 0) row.balance = String(BigInt(row.balance) - spent);
      }
      return route.fulfill({ response, json: answer });
    };
    await page.route("**/__invoke", follow);
    const accepted = () => busy.mined(2).filter((fields) => fields.receiver === bravo.short_address);
    const counted = accepted().length;
    return {
      // Waits for the node's own report of one more accepted transfer.
      async accept() {
        const seen = counted + (this.taken ?? 0);
        assert.ok(await within(() => accepted().length > seen, FOLLOW_MS), "the node accepted the transfer");
        this.taken = (this.taken ?? 0) + 1;
      },
      stop: () => page.unroute("**/__invoke", follow),
    };
  }

  test("an accepted broadcast and the sync storing the wallet's own record refresh the balances every view shows and checks", async (t) => {
    const table = cells();
    const node = await spendingNode();
    t.after(() => node.stop());
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated());
    const before = await nodeBalance(at.busy);
    assert.ok(Number(before) > 10001, `alpha holds more than 10000 BVTC: ${before}`);
    await fillTransfer(bravo.short_address, "10000");
    await page.click("[data-transfer-broadcast]");
    await answerKeyPrompt(alpha);
    await page.waitForFunction(() => /success|error/.test(document.querySelector("[data-transfer-message]").className), null, { timeout: FOLLOW_MS });
    assert.match(await page.getAttribute("[data-transfer-message]", "class"), /success/, await transferMessage());
    await node.accept();
    const afterFirst = await nodeBalance(at.busy);
    await table.expect(
      "the Transfer form after an accepted broadcast offers what is left",
      within(async () => (await offeredBase()) === `BVTC (${afterFirst})`, FOLLOW_MS),
      async () => ({ offered: await offeredBase(), node: afterFirst }),
    );
    // A second 10000 is refused by the form's own check, before the key is asked for.
    await page.fill("[data-transfer-receiver]", bravo.short_address);
    await page.fill("[data-transfer-amount]", "10000");
    await page.evaluate(() => {
      document.querySelector("[data-transfer-message]").textContent = "";
    });
    await page.click("[data-transfer-broadcast]");
    const outcome = await Promise.race([
      page.waitForSelector("[data-backup-key-modal]:not(.hidden)").then(() => "the key was asked for"),
      page.waitForFunction(() => document.querySelector("[data-transfer-message]").textContent !== "").then(() => "refused"),
    ]);
    if (outcome !== "refused") {
      table.failed.push("a second 10000 passed the form's balance check and the key was asked for");
      await page.click("[data-backup-key-cancel]");
      await page.waitForSelector("[data-backup-key-modal].hidden", { state: "attached" });
    } else {
      const text = await transferMessage();
      if (!/exceeds/.test(text)) table.failed.push(`a second 10000 is not refused for the balance: ${text}`);
    }

    // Another transfer of the wallet's own, made outside the page, reaches the store: the
    // dashboard's balance follows it, not only its recent transactions.
    await openView(page, "dashboard");
    const beforeOwn = `${await nodeBalance(at.busy)} BVTC`;
    assert.ok(await within(async () => (await card(page)).balance === beforeOwn, FOLLOW_MS), "the dashboard shows the balance before");
    const answer = await page.evaluate(
      ({ key, receiver, node }) =>
        invoke("broadcast_transfer_transaction", { walletKey: key, broadcastNode: node, receiver, coin: "BVTC", nftSeries: 0, value: "123456789", txfee: "100000000" }),
      { key: alpha.wallet_key, receiver: bravo.short_address, node: at.busy },
    );
    assert.ok(answer?.txid, JSON.stringify(answer));
    await node.accept();
    const afterOwn = `${await nodeBalance(at.busy)} BVTC`;
    const recent = () => page.$$eval("[data-recent-transactions] tr", (rows) => rows.map((row) => row.textContent));
    assert.ok(await within(async () => (await recent()).some((row) => row.includes("-1.23456789")), GIVE_UP_MS), "the sync stored the record");
    await table.expect(
      "the dashboard balance once the sync stored the wallet's own transfer",
      within(async () => (await card(page)).balance === afterOwn, FOLLOW_MS),
      async () => ({ shown: (await card(page)).balance, node: afterOwn }),
    );

    // A payment on the borrowed loan, made outside the page, reaches the store: the open Loan
    // Payment form offers what remains after it.
    await page.evaluate(() => openTransactionType("Loan Payment"));
    const remaining = () =>
      page.$eval("[data-loan-payment-contract]", (select) => {
        const option = [...select.options].find((o) => / remaining\)$/.test(o.text));
        return option ? { contract: option.value, remaining: Number(/\(([\d.]+) remaining\)$/.exec(option.text)[1]) } : null;
      });
    assert.ok(await within(async () => (await remaining()) !== null, FOLLOW_MS), "the form lists the borrowed loan");
    const loan = await remaining();
    const stored = await storedCount();
    const paid = await page.evaluate(
      ({ key, node, contractHash }) => invoke("broadcast_loan_payment_transaction", { walletKey: key, broadcastNode: node, contractHash, paybackAmount: "100000000" }),
      { key: alpha.wallet_key, node: at.busy, contractHash: loan.contract },
    );
    assert.ok(paid?.txid, JSON.stringify(paid));
    assert.ok(await within(async () => (await storedCount()) > stored, GIVE_UP_MS), "the sync stored the payment");
    await table.expect(
      "the Loan Payment form once the sync stored a payment on the loan",
      within(async () => ((await remaining())?.remaining ?? Infinity) < loan.remaining, FOLLOW_MS),
      async () => ({ before: loan.remaining, shown: await remaining() }),
    );
    assert.deepEqual(table.failed, []);
  });

  test("a broadcast answered after a wallet switch does nothing in the next wallet's session", async () => {
    await fillTransfer(bravo.short_address, "1");
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let asked;
    const reached = new Promise((resolve) => (asked = resolve));
    const hold = async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd !== "broadcast_transfer_transaction") return route.fallback();
      asked();
      await held;
      return route.fallback();
    };
    await page.route("**/__invoke", hold);
    try {
      await page.click("[data-transfer-broadcast]");
      await answerKeyPrompt(alpha);
      await reached;
      await switchWallet(bravo);
      await page.evaluate(() => openTransactionType("Transfer"));
      await page.fill("[data-transfer-receiver]", alpha.short_address);
      await page.fill("[data-transfer-amount]", "2");
      await startRecording(page, ["[data-transfer-message]"]);
      const answered = page.waitForResponse(
        (response) => response.url().endsWith("/__invoke") && JSON.parse(response.request().postData() ?? "{}").cmd === "broadcast_transfer_transaction",
        { timeout: FOLLOW_MS },
      );
      release();
      await answered;
      // One more command's round trip: what the page does with the answer has run by then.
      await page.evaluate(() => invoke("read_gui_settings"));
      const seen = {
        receiver: await page.inputValue("[data-transfer-receiver]"),
        amount: await page.inputValue("[data-transfer-amount]"),
        messages: (await recorded(page))["[data-transfer-message]"].filter((text) => text !== ""),
      };
      assert.deepEqual(seen, { receiver: alpha.short_address, amount: "2", messages: [] }, "bravo's form is left as bravo typed it");
    } finally {
      release();
      await page.unroute("**/__invoke", hold);
      await switchWallet(alpha);
    }
  });

  test("a second signing request while the key prompt is open does not cancel the first", async () => {
    await openView(page, "dashboard");
    assert.ok(await dashboardUpdated());
    await fillTransfer(bravo.short_address, "1");
    await startRecording(page, ["[data-transfer-message]"]);
    await page.click("[data-transfer-save]");
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    // Sign and Broadcast pressed before the prompt is answered (the prompt covers the button).
    await page.$eval("[data-transfer-broadcast]", (button) => button.click());
    const promptOpen = await page.isVisible("[data-backup-key-modal]");
    if (promptOpen) {
      await page.fill("[data-backup-key-input]", alpha.wallet_key);
      await page.click("[data-backup-key-submit]");
    }
    await within(
      () => page.evaluate(() => /success|error/.test(document.querySelector("[data-transfer-message]").className)),
      FOLLOW_MS,
    );
    const messages = (await recorded(page))["[data-transfer-message]"].filter((text) => text !== "");
    // A second request that waited asks for the key once the first is over: refused here.
    await settled(page);
    if (await page.isVisible("[data-backup-key-modal]")) await page.click("[data-backup-key-cancel]");
    assert.equal(promptOpen, true, "the first request's prompt stays open");
    assert.equal(messages.indexOf("Signing cancelled."), -1, `the first request was not cancelled: ${JSON.stringify(messages)}`);
    assert.ok(messages.some((text) => text.startsWith("Transfer saved")), `the first request went on: ${JSON.stringify(messages)}`);
  });

  test("after a history cache clear Loans says it is loading while the sync starts over, then fills", async (t) => {
    // The history pages of the sync that starts over are held until Loans has been seen on the
    // emptied store (those of a pass still running when Clear is pressed go on: the clear waits
    // for it).
    let release;
    const held = new Promise((resolve) => (release = resolve));
    const hold = async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd !== "paged_address_history") return route.fallback();
      if ((await page.textContent("[data-cache-clear-message]")) === "Cache cleared.") await held;
      return route.fallback();
    };
    t.after(async () => {
      release();
      await page.unroute("**/__invoke", hold);
    });
    await openView(page, "settings");
    await page.click("[data-settings-cache-open]");
    await page.route("**/__invoke", hold);
    await page.click("[data-cache-clear-kind=history]");
    // Clearing waits for the sync's running pass.
    await page.waitForFunction(() => document.querySelector("[data-cache-clear-message]").textContent === "Cache cleared.", null, { timeout: GIVE_UP_MS });
    await page.click("[data-cache-clear-close]");
    const nothing = /^No (locally synced )?loan contracts found/;
    await openView(page, "loans");
    await startRecording(page, [STATE_LINES.loans]);
    const loading = await within(async () => (await stateLine(page, "loans")) === "Loading loans...", AT_ONCE_MS);
    const whileHeld = { state: await stateLine(page, "loans"), shown: (await shownIn(page, "loans")).length };
    release();
    assert.ok(await within(async () => isFilled(await shownIn(page, "loans")), SYNC_MS), `Loans fills again: ${await stateLine(page, "loans")}`);
    const states = (await recorded(page))[STATE_LINES.loans];
    assert.deepEqual(
      { loading, nothing: states.filter((text) => nothing.test(text)) },
      { loading: true, nothing: [] },
      `Loans while the sync starts over on the emptied store: ${JSON.stringify({ whileHeld, states })}`,
    );
  });

  // On a bridge of its own over the small chain: its first node is a closed port, its second
  // the small node.
  test("Settings saved without the chosen node make the node change a person makes", async (t) => {
    const open = await startNodeProxy(small.address);
    const dropped = await startNodeProxy(small.address, { mode: "closed" });
    const own = await startBridge({
      settingsText: signingSettingsText(dropped.address).replace(`PIGGYBACK_1 = ${dropped.address}`, `PIGGYBACK_1 = ${dropped.address}\nPIGGYBACK_2 = ${open.address}`),
    });
    installFixtureWallets(own, [alpha]);
    const opened = await openPage(browser, own.url);
    t.after(async () => {
      await opened.page.close();
      await own.close();
      await open.close();
      await dropped.close();
    });
    const other = opened.page;
    await other.waitForFunction((first) => activeBroadcastNode() === first, dropped.address);
    await loadFixtureWallet(other, alpha, { registered: false });
    await other.waitForFunction(() => document.querySelector(".registration-badge").textContent === "Check Failed", null, { timeout: GIVE_UP_MS });
    await other.evaluate(() => setActiveView("settings"));
    await other.waitForFunction(() => document.querySelector("[data-settings-default-node]").value !== "");
    await other.fill("[data-settings-default-node]", open.address);
    await other.fill("[data-settings-saved-nodes]", "");
    await other.click("[data-settings-save]");
    await other.waitForFunction(() => document.querySelector("[data-settings-message]")?.textContent === "Settings saved.", null, { timeout: FOLLOW_MS });
    assert.equal(await other.inputValue("[data-broadcast-node]"), open.address, "the picker shows the default node");
    const sidebar = () => other.textContent("[data-bridge-status]");
    assert.ok(await within(async () => (await sidebar()).endsWith(" connected"), FOLLOW_MS), `the sidebar follows the node the picker shows: ${await sidebar()}`);
    await other.evaluate(() => setActiveView("dashboard"));
    const notice = () => other.textContent("[data-registration-notice]");
    assert.ok(await within(async () => !(await notice()).includes(dropped.address), FOLLOW_MS), `the dashboard no longer names the node dropped: ${await notice()}`);
  });
});

// A broadcast whose answer comes after its wallet was left: the outcome, accepted or failed with
// its cause, is the wallet's own. Nothing shows in the other wallet's session; when the wallet is
// next open it says what became of the payment, and says it until the person has read it.
import { useTestNodeBridge } from "./test-node.mjs";
import { openWithFixtureWallet } from "./wallet-page.mjs";

describe("broadcast answered after a wallet switch", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  const chain = useTestNodeBridge(alpha, { wallets: [alpha, bravo], savedTransactions: true });
  const TXID = `243e${"0".repeat(60)}`;
  let page;

  before(async () => {
    if (!testNodeBinary) return;
    page = await openWithFixtureWallet(chain, alpha);
  });
  after(() => page?.close());

  const notices = () =>
    page.$$eval("[data-broadcast-notices] [data-broadcast-notice]", (list) =>
      list.filter((notice) => notice.getClientRects().length > 0).map((notice) => notice.querySelector("p").textContent),
    );
  async function switchTo(wallet) {
    await page.selectOption("[data-top-wallet-list]", path.join(chain.walletFolder, wallet.file));
    await page.fill("[data-wallet-switch-key]", wallet.wallet_key);
    await page.click("[data-wallet-switch-submit]");
    await page.waitForFunction((short) => activeWalletAddressShort === short && registrationRegistered, wallet.short_address, { timeout: FOLLOW_MS });
  }

  // Sends `amount` from alpha with the broadcast held until bravo is open, then answers it as the
  // bridge answers an accepted broadcast, or fails it with `refusal`. (Let through after the
  // switch, the native side would sign with bravo's wallet.)
  async function broadcastAcrossSwitch(amount, refusal) {
    await page.evaluate(() => openTransactionType("Transfer"));
    await page.waitForFunction(() => [...document.querySelector("[data-transfer-asset]").options].some((o) => o.value === "BVTC|0"), null, { timeout: FOLLOW_MS });
    await page.selectOption("[data-transfer-asset]", "BVTC|0");
    await page.fill("[data-transfer-receiver]", bravo.short_address);
    await page.fill("[data-transfer-amount]", amount);
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let asked;
    const reached = new Promise((resolve) => (asked = resolve));
    const hold = async (route) => {
      if (JSON.parse(route.request().postData() ?? "{}").cmd !== "broadcast_transfer_transaction") return route.fallback();
      asked();
      await held;
      if (refusal !== null) return route.fulfill({ status: 500, contentType: "text/plain", body: refusal });
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: { response: "accepted", txid: TXID } }) });
    };
    await page.route("**/__invoke", hold);
    try {
      await page.click("[data-transfer-broadcast]");
      await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
      await page.fill("[data-backup-key-input]", alpha.wallet_key);
      await page.click("[data-backup-key-submit]");
      await reached;
      await switchTo(bravo);
      const answered = page.waitForResponse(
        (response) => response.url().endsWith("/__invoke") && JSON.parse(response.request().postData() ?? "{}").cmd === "broadcast_transfer_transaction",
        { timeout: FOLLOW_MS },
      );
      release();
      await answered;
      // One more command's round trip: what the page does with the answer has run by then.
      await page.evaluate(() => invoke("read_gui_settings"));
      assert.deepEqual(await notices(), [], "nothing of alpha's broadcast shows in bravo's session");
      assert.equal(await page.textContent("[data-transfer-message]"), "");
    } finally {
      release();
      await page.unroute("**/__invoke", hold);
    }
  }

  test("the wallet that made it is told on its return, accepted or failed, until the person has read it", async () => {
    const node = chain.node.address;
    await broadcastAcrossSwitch("4.25", null);
    await switchTo(alpha);
    const accepted = `Transfer of 4.25 BVTC broadcast to ${node}: accepted. Transaction id ${TXID}.`;
    assert.ok(await within(async () => (await notices()).includes(accepted), FOLLOW_MS), `alpha is told: ${JSON.stringify(await notices())}`);
    // It stays through other views until it is read.
    await openView(page, "history");
    await openView(page, "dashboard");
    assert.equal((await notices()).length, 1);

    await broadcastAcrossSwitch("1.5", "Node refused the transaction: fee too low.");
    await switchTo(alpha);
    const failed = `Transfer of 1.5 BVTC was not broadcast to ${node}: Node refused the transaction: fee too low.`;
    assert.ok(await within(async () => (await notices()).includes(failed), FOLLOW_MS), `alpha is told: ${JSON.stringify(await notices())}`);
    assert.equal((await notices()).length, 2, "the earlier outcome is still there, unread");
    for (let left = 2; left > 0; left -= 1) {
      await page.click("[data-broadcast-notices] [data-broadcast-notice] button");
      assert.equal((await notices()).length, left - 1);
    }
    // Once read it is gone: not shown again on the next return.
    await switchTo(bravo);
    await switchTo(alpha);
    assert.deepEqual(await notices(), []);
  });

  test("a saved transfer broadcast from its review, answered after a wallet switch or a lock, is told to alpha when it is next open", async () => {
    const node = chain.node.address;
    const saved = await page.evaluate(
      ({ key, receiver, node }) =>
        invoke("save_transfer_transaction", { walletKey: key, broadcastNode: node, receiver, coin: "BVTC", nftSeries: 0, value: "275000000", txfee: "100000000" }),
      { key: alpha.wallet_key, receiver: bravo.short_address, node },
    );
    const leave = {
      "a wallet switch": { away: () => switchTo(bravo), back: () => switchTo(alpha) },
      "a lock": {
        away: async () => {
          await page.click("[data-lock-wallet]");
          await page.waitForFunction(() => !walletLoaded);
        },
        back: async () => {
          await loadFixtureWallet(page, alpha);
          await page.waitForFunction(() => registrationRegistered, null, { timeout: FOLLOW_MS });
        },
      },
    };
    for (const [how, { away, back }] of Object.entries(leave)) {
      await page.evaluate(() => setActiveView("send"));
      await page.evaluate((name) => loadUnbroadcastTransaction(name), saved.file_name);
      await page.waitForFunction((name) => activeUnbroadcastTransaction?.file_name === name && !unbroadcastBroadcastButton.disabled, saved.file_name, { timeout: FOLLOW_MS });
      const what = await page.evaluate(() => savedTransactionWhat(activeUnbroadcastTransaction));
      let release;
      const held = new Promise((resolve) => (release = resolve));
      let asked;
      const reached = new Promise((resolve) => (asked = resolve));
      // Answered as the bridge answers an accepted broadcast once the wallet was left (let
      // through then, it would go out from the next wallet's session).
      const hold = async (route) => {
        if (JSON.parse(route.request().postData() ?? "{}").cmd !== "broadcast_unbroadcast_transaction") return route.fallback();
        asked();
        await held;
        return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: { response: "accepted", txid: TXID } }) });
      };
      await page.route("**/__invoke", hold);
      try {
        await page.click("[data-unbroadcast-broadcast]");
        await reached;
        await away();
        release();
        await page.evaluate(() => invoke("read_gui_settings"));
        assert.deepEqual(await notices(), [], `nothing of alpha's broadcast shows after ${how}`);
      } finally {
        release();
        await page.unroute("**/__invoke", hold);
      }
      await back();
      const told = `${what} broadcast to ${node}: accepted. Transaction id ${TXID}.`;
      assert.ok(await within(async () => (await notices()).includes(told), FOLLOW_MS), `after ${how} alpha is told: ${JSON.stringify(await notices())}`);
      await page.click("[data-broadcast-notices] [data-broadcast-notice] button");
    }
  });

  // Bravo countersigns alpha's saved swap offer (Sign and Broadcast); the signature's answer comes
  // once bravo was left, so nothing is broadcast from the next session, and bravo is told.
  test("a countersign answered after a wallet switch or a lock is told to bravo when it is next open", async () => {
    const node = chain.node.address;
    if ((await page.evaluate(() => activeWalletAddressShort)) !== alpha.short_address) await switchTo(alpha);
    const { review: offer } = await page.evaluate(
      ({ key, counterparty, node }) =>
        invoke("save_swap_offer", {
          walletKey: key,
          broadcastNode: node,
          ticker1: "TOKA",
          nftSeries1: 0,
          value1: "1000",
          ticker2: "BVTC",
          nftSeries2: 0,
          value2: "100000000",
          sender2: counterparty,
          tip1: "10",
          tip2: "1000000",
          expirationHours: 24,
        }),
      { key: alpha.wallet_key, counterparty: bravo.short_address, node },
    );
    const leave = {
      "a wallet switch": { away: () => switchTo(alpha), back: () => switchTo(bravo) },
      "a lock": {
        away: async () => {
          await page.click("[data-lock-wallet]");
          await page.waitForFunction(() => !walletLoaded);
        },
        back: async () => {
          await loadFixtureWallet(page, bravo);
          await page.waitForFunction(() => registrationRegistered, null, { timeout: FOLLOW_MS });
        },
      },
    };
    await switchTo(bravo);
    for (const [how, { away, back }] of Object.entries(leave)) {
      await page.evaluate(() => setActiveView("send"));
      // The list's refresh on entry would show the list again over the review.
      await page.waitForFunction(() => !unbroadcastRefreshInFlight, null, { timeout: FOLLOW_MS });
      await page.evaluate((name) => loadUnbroadcastTransaction(name), offer.file_name);
      await page.waitForFunction(
        (name) => activeUnbroadcastTransaction?.file_name === name && !unbroadcastSignButton.disabled && unbroadcastSignButton.checkVisibility(),
        offer.file_name,
        { timeout: FOLLOW_MS },
      );
      const what = await page.evaluate(() => signedSummaryPhrase(countersignSummary(activeUnbroadcastTransaction)));
      let release;
      const held = new Promise((resolve) => (release = resolve));
      let asked;
      const reached = new Promise((resolve) => (asked = resolve));
      const commands = [];
      // Answered as the bridge answers a signature once bravo was left (let through then, the
      // native side would sign with the next wallet's key).
      const hold = async (route) => {
        const cmd = JSON.parse(route.request().postData() ?? "{}").cmd;
        commands.push(cmd);
        if (cmd !== "sign_unbroadcast_transaction") return route.fallback();
        asked();
        await held;
        return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value: { file_name: offer.file_name } }) });
      };
      await page.route("**/__invoke", hold);
      try {
        await page.click("[data-unbroadcast-sign]");
        await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
        await page.fill("[data-backup-key-input]", bravo.wallet_key);
        await page.click("[data-backup-key-submit]");
        await reached;
        await away();
        release();
        await page.evaluate(() => invoke("read_gui_settings"));
        assert.deepEqual(await notices(), [], `nothing of bravo's countersign shows after ${how}`);
        assert.ok(!commands.includes("broadcast_unbroadcast_transaction"), `nothing is broadcast after ${how}`);
      } finally {
        release();
        await page.unroute("**/__invoke", hold);
      }
      await back();
      const told = `${what} signed and saved, not broadcast: its review was left before the signature came back. Broadcast it from the saved transactions.`;
      assert.ok(await within(async () => (await notices()).includes(told), FOLLOW_MS), `after ${how} bravo is told: ${JSON.stringify(await notices())}`);
      await page.click("[data-broadcast-notices] [data-broadcast-notice] button");
    }
  });
});
