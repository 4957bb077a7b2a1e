// Views follow the wallet session against the test bridge and the loopback test node: a node
// switch from any view keeps the history sync going; views of stored records fill as the sync
// stores and say they are loading while its first pass runs; History and the forms say that a
// check runs; Assets and NFTs give up on a closed or silent node, say why and offer to try again.
// A node that is closed (nothing listens) or silent (takes the connection, never answers) is a
// loopback port of this file.
import assert from "node:assert/strict";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openPage, saveScreenshot, startBridge, waitUntil } from "./harness.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const SIZES = [
  { width: 1180, height: 760 },
  { width: 390, height: 844 },
];
const PAGE_STATE_MS = 30000;
// A view gives up on the node after 40 s (longer than the node client's 30 s handshake limit).
const GIVE_UP_MS = 75000;
// A view that gives up at once, with room for a loaded machine: far from the 40 s wait.
const AT_ONCE_MS = 10000;

function listen(server) {
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
}

// "closed": a port nothing listens on; "silent": a listener that takes connections and never
// writes a byte.
async function deadNode(kind) {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on("error", () => {});
    socket.on("close", () => sockets.delete(socket));
  });
  const port = await listen(server);
  const close = () => {
    for (const socket of sockets) socket.destroy();
    return new Promise((resolve) => server.close(() => resolve()));
  };
  if (kind === "closed") {
    await close();
    return { address: `127.0.0.1:${port}`, close: async () => {} };
  }
  return { address: `127.0.0.1:${port}`, close };
}

// The settings of a bridge whose nodes are `addresses`, in that order.
function settingsFor(addresses) {
  const [first, ...others] = addresses;
  return signingSettingsText(first).replace(
    `PIGGYBACK_1 = ${first}`,
    [`PIGGYBACK_1 = ${first}`, ...others.map((address, i) => `PIGGYBACK_${i + 2} = ${address}`)].join("\n"),
  );
}

// Holds the page's calls of command `name` until `release()`; `asked` settles at the first.
async function holdCommand(page, name) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let noteAsked;
  const asked = new Promise((resolve) => (noteAsked = resolve));
  await page.route("**/__invoke", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    if (body.cmd !== name) return route.fallback();
    noteAsked();
    await released;
    return route.fallback();
  });
  return { asked, release };
}

// A bridge over `nodes` (addresses) with alpha in its wallet folder, and a page opened on it.
async function openSession(browser, nodes) {
  const bridge = await startBridge({ settingsText: settingsFor(nodes) });
  installFixtureWallets(bridge, [alpha]);
  const { page, problems } = await openPage(browser, bridge.url);
  await page.waitForFunction(() => activeBroadcastNode() !== "");
  return { bridge, page, problems };
}

const stateOf = (page, hook) =>
  page.$eval(`[data-${hook}]`, (element) => ({
    text: element.childNodes[0]?.textContent ?? "",
    loading: element.classList.contains("loading"),
    retry: element.querySelector("[data-state-retry]")?.textContent ?? null,
  }));

async function screenshots(page, name) {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await saveScreenshot(page, `session-follow-${name}-${size.width}.png`);
  }
  await page.setViewportSize(SIZES[0]);
}

let browser;
before(async () => {
  if (testNodeBinary) browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe("views follow the wallet session", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("a node switch made from any view reaches the history sync: the new node is asked for the history", async () => {
    const nodes = [await startTestNode(alpha.short_address), await startTestNode(alpha.short_address)];
    const session = await openSession(browser, nodes.map((node) => node.address));
    try {
      const { page } = session;
      await loadFixtureWallet(page, alpha);
      await nodes[0].waitForRequest((request) => request.code === 44, { timeout: PAGE_STATE_MS });
      const historyAsks = (node) => node.requests().filter((request) => request.code === 44).length;
      for (const [view, to] of [["history", 1], ["receive", 0], ["assets", 1]]) {
        await page.evaluate((v) => setActiveView(v), view);
        const before = historyAsks(nodes[to]);
        await page.selectOption("[data-broadcast-node]", nodes[to].address);
        const asked = await waitUntil(() => historyAsks(nodes[to]) > before, { timeout: PAGE_STATE_MS, every: 100 });
        assert.ok(asked, `a switch from ${view} to node ${to + 1} asks that node for the history`);
      }
    } finally {
      await session.bridge.close();
      for (const node of nodes) await node.close();
    }
  });

  const storedViews = [
    {
      name: "Address Data",
      scenario: "storage",
      view: "addressdata",
      hook: "address-data-state",
      loading: "Loading stored address data...",
      idle: () => addressDataLoadPromise === null,
      filled: () => addressDataRecords.length > 0 && addressDataSelect.options.length > 1,
      screenshot: "address-data-loading",
    },
    {
      name: "Loans",
      scenario: "small",
      view: "loans",
      hook: "loans-state",
      loading: "Loading loans...",
      idle: () => !loansPageCall.inFlight && loansLoadedForKey !== "",
      filled: () => loansContracts.length > 0 && document.querySelectorAll("[data-loans-list] > *").length > 0,
    },
  ];
  for (const c of storedViews) {
    test(`${c.name} opened while the check runs says it is loading and fills as the sync stores, without Refresh`, async () => {
      const node = await startTestNode(alpha.short_address, { scenario: c.scenario });
      const session = await openSession(browser, [node.address]);
      try {
        const { page } = session;
        const check = await holdCommand(page, "check_wallet_registration");
        await loadFixtureWallet(page, alpha, { registered: false });
        await check.asked;
        await page.evaluate((v) => setActiveView(v), c.view);
        await page.waitForFunction(c.idle);
        assert.deepEqual(await stateOf(page, c.hook), { text: c.loading, loading: true, retry: null }, "while checking");
        if (c.screenshot) await screenshots(page, c.screenshot);
        check.release();
        await page.waitForFunction(c.filled, null, { timeout: PAGE_STATE_MS });
        assert.notEqual((await stateOf(page, c.hook)).text, c.loading);
      } finally {
        await session.bridge.close();
        await node.close();
      }
    });
  }

  test("during a check History and the forms say it is being checked; after it failed, that nothing was synced", async () => {
    const node = await deadNode("closed");
    const session = await openSession(browser, [node.address]);
    try {
      const { page } = session;
      const check = await holdCommand(page, "check_wallet_registration");
      await loadFixtureWallet(page, alpha, { registered: false });
      await check.asked;
      await page.evaluate(() => setActiveView("history"));
      await page.waitForFunction(() => historyState.textContent !== "Load a wallet to view transaction history.");
      assert.deepEqual(
        await stateOf(page, "history-state"),
        { text: "Checking address registration before loading transactions.", loading: true, retry: null },
        "History while checking",
      );
      await screenshots(page, "history-checking");
      await page.evaluate(() => openTransactionType("Transfer"));
      await page.click("[data-transfer-save]");
      assert.equal(await page.textContent("[data-transfer-message]"), "Checking address registration before creating a transfer.");

      check.release();
      await page.waitForFunction(() => registrationFailure !== "", null, { timeout: PAGE_STATE_MS });
      const failed = await page.evaluate(() => registrationFailure);
      const afterFailure = [
        ["history", "history-state", `Transaction history is not synced: ${failed}`],
        ["loans", "loans-state", `Loan contracts are not synced: ${failed}`],
        ["addressdata", "address-data-state", `Stored address data is not synced: ${failed}`],
      ];
      for (const [view, hook, text] of afterFailure) {
        await page.evaluate((v) => setActiveView(v), view);
        // Opening the view shows its state at once and then reads the store, saying "Loading"
        // while it reads: wait for the text, give the read time to start, and wait again for the
        // text once it is over. The assertion below names what was shown instead.
        const shows = () =>
          page
            .waitForFunction(
              ([h, t]) => {
                const element = document.querySelector(`[data-${h}]`);
                return element.childNodes[0]?.textContent === t && !element.classList.contains("loading");
              },
              [hook, text],
              { timeout: PAGE_STATE_MS },
            )
            .catch(() => {});
        await shows();
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await shows();
        assert.equal((await stateOf(page, hook)).text, text, `${view} after the failed check`);
      }
    } finally {
      await session.bridge.close();
      await node.close();
    }
  });

  // Assets and NFTs on a node that refuses or never answers: the state line says when the view
  // gave up and why, and offers to try again, which asks the node again. A view opened during
  // the registration check or after it failed gives up with its cause. On the silent node NFTs is
  // opened while the check that Assets' Try Again asked for never answers: it gives up on the
  // next call that cannot reach the node, with that call's cause.
  // `within`: how soon the view gives up, from its opening. On the closed node the check has
  // failed before the view opens, so the view gives up at once with the check's cause, not after
  // its own 40 s wait. `recheck`: whether the badge shows the failed check as Try Again is
  // pressed (the silent node's NFTs opens while Assets' re-check is still held).
  const giveUps = [
    // The catalog's own failure, or the check's when it fails first.
    {
      kind: "closed",
      view: "assets",
      hook: "assets-state",
      loading: "Loading assets...",
      // The first call that could not reach the node: the check, or a lookup made before it.
      cause: /^(The token catalog could not be loaded: .|Gave up at .+: (Registration could not be checked on node 127\.0\.0\.1:\d+: .|the node 127\.0\.0\.1:\d+ is not reached: .*refused))/,
      within: AT_ONCE_MS,
      recheck: true,
    },
    {
      kind: "closed",
      view: "nfts",
      hook: "nfts-state",
      loading: "Loading owned NFTs...",
      cause: /^Gave up at .+: (Registration could not be checked on node 127\.0\.0\.1:\d+: |the node 127\.0\.0\.1:\d+ is not reached: ).*refused/,
      within: AT_ONCE_MS,
      recheck: true,
    },
    {
      kind: "silent",
      view: "assets",
      hook: "assets-state",
      loading: "Loading assets...",
      // The first call that could not reach the node: the check, or a lookup made before it.
      cause: /^Gave up at .+: (Registration could not be checked on node 127\.0\.0\.1:\d+: |the node 127\.0\.0\.1:\d+ is not reached: ).*handshake/,
      within: GIVE_UP_MS,
      recheck: true,
    },
    {
      kind: "silent",
      view: "nfts",
      hook: "nfts-state",
      loading: "Loading owned NFTs...",
      cause: /^Gave up at .+: the node 127\.0\.0\.1:\d+ is not reached: Timed out waiting for handshake response$/,
      within: GIVE_UP_MS,
      recheck: false,
    },
  ];
  for (const kind of ["closed", "silent"]) {
    const when = kind === "closed" ? "at once" : "once their waits are over";
    test(`on a ${kind} node Assets and NFTs say ${when} that they gave up and why, and offer to try again`, async (t) => {
      const node = await deadNode(kind);
      const session = await openSession(browser, [node.address]);
      const held = [];
      try {
        const { page } = session;
        await loadFixtureWallet(page, alpha, { registered: false });
        for (const c of giveUps.filter((entry) => entry.kind === kind)) {
          const opened = Date.now();
          await page.evaluate((v) => setActiveView(v), c.view);
          await page.waitForFunction(
            (hook) => document.querySelector(`[data-${hook}] [data-state-retry]`) !== null,
            c.hook,
            { timeout: c.within },
          );
          const tookMs = Date.now() - opened;
          const seen = await stateOf(page, c.hook);
          assert.match(seen.text, c.cause, `${c.view} on the ${kind} node`);
          assert.equal(seen.retry, "Try Again");
          t.diagnostic(`${c.view} on the ${kind} node gave up ${tookMs} ms after it opened`);
          if (kind === "silent") await screenshots(page, `${c.view}-gave-up`);
          // After a failed check Try Again asks the node again, and the view waits for that check
          // (held here, so that the view's loading state can be seen).
          // A view that gave up on a lookup failed before the check waits for the check's own
          // failure (at once on a closed node).
          if (c.recheck) {
            await page.waitForFunction(() => !registrationCheckCall.inFlight, null, { timeout: c.within });
          }
          const badge = await page.evaluate(() => document.querySelector(".registration-badge").textContent);
          assert.equal(badge === "Check Failed", c.recheck, `the badge shows "${badge}" as Try Again is pressed on ${c.view}`);
          const recheck = c.recheck ? await holdCommand(page, "check_wallet_registration") : null;
          held.push(recheck);
          await page.click(`[data-${c.hook}] [data-state-retry]`);
          assert.deepEqual(
            { text: (await stateOf(page, c.hook)).text, retry: (await stateOf(page, c.hook)).retry },
            { text: c.loading, retry: null },
            `Try Again on ${c.view} loads again`,
          );
          if (!recheck) continue;
          const asked = await Promise.race([recheck.asked.then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), PAGE_STATE_MS))]);
          assert.ok(asked, `Try Again on ${c.view} after the failed check asks the node again`);
          // The silent node's check stays held: NFTs opens while it runs. The closed node's
          // fails again, and the view gives up with its new cause.
          if (kind === "silent") continue;
          recheck.release();
          await page.waitForFunction(
            (hook) => document.querySelector(`[data-${hook}] [data-state-retry]`) !== null,
            c.hook,
            { timeout: GIVE_UP_MS },
          );
          assert.match(
            (await stateOf(page, c.hook)).text,
            /^Gave up at .+: (Registration could not be checked on node|the node) 127\.0\.0\.1:\d+(: | is not reached: ).*refused/,
            `${c.view} after Try Again on the closed node`,
          );
        }
      } finally {
        for (const hold of held) hold?.release();
        await session.bridge.close();
        await node.close();
      }
    });
  }
});
