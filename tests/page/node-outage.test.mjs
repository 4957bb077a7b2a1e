// A node that refuses, never answers, or comes back, as the dashboard meets it: the test node
// behind loopback proxies that are switched closed, silent or open (node-proxy.mjs), a bridge of
// its own per test (the node client's hold-backs and queue are per process), and the fixture
// wallet loaded through the start screen.
//
// Bounds are generous for a loaded machine; what each goal took is printed as a diagnostic.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startIpfsGateway } from "../../test_support/ipfs-gateway.mjs";
import { launchBrowser, openPage, scriptCommands, startBridge } from "./harness.mjs";
import { startNodeProxy } from "./node-proxy.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";
import { callsOf, heldAnswer, loadFixtureWallet, reachedScript } from "./wallet-page.mjs";

const alpha = fixtureWallets[0];
const NODE_LEFT = "Wallet RPC request was cancelled: another broadcast node was chosen.";
// The longest a page state here may take on a busy machine; a node that never answers is given
// up after 10 s by the node client.
const BOUND_MS = 40000;
// "At once": well under the 10 s after which the silent node would be given up anyway, with room
// for a loaded machine.
const AT_ONCE_MS = 5000;

let node;
let gateway;
let browser;
before(async () => {
  if (!testNodeBinary) return;
  node = await startTestNode(alpha.short_address);
  gateway = await startIpfsGateway();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await gateway?.close();
  await node?.close();
});

// Two proxies in front of the test node (the top bar's first and second node), in `modes`, and a
// page with the fixture wallet loaded on the first.
async function openOutage(t, modes) {
  const proxies = [];
  for (const mode of modes) proxies.push(await startNodeProxy(node.address, { mode }));
  const nodes = proxies.map((proxy, i) => `PIGGYBACK_${i + 1} = ${proxy.address}`).join("\n");
  const settingsText = signingSettingsText(proxies[0].address, { gui: [`IPFS_GATEWAY = ${gateway.url}`] }).replace(
    `PIGGYBACK_1 = ${proxies[0].address}`,
    nodes,
  );
  const bridge = await startBridge({ settingsText });
  installFixtureWallets(bridge, [alpha]);
  const { page, problems } = await openPage(browser, bridge.url);
  t.after(async () => {
    await page.close();
    await bridge.close();
    for (const proxy of proxies) await proxy.close();
  });
  await page.waitForFunction((first) => activeBroadcastNode() === first, proxies[0].address);
  await loadFixtureWallet(page, alpha, { registered: false });
  return { page, problems, proxies };
}

const chooseNode = (page, address) =>
  page.evaluate((a) => {
    broadcastNodeButton.value = a;
    broadcastNodeButton.dispatchEvent(new Event("change"));
  }, address);

const card = (page) =>
  page.evaluate(() => ({
    badge: registrationBadge.textContent,
    notice: registrationNotice.textContent,
    status: balanceStatus.textContent,
    bridge: bridgeStatus.textContent,
    bridgeError: bridgeStatus.classList.contains("error"),
    chipError: document.querySelector(".network-chip").classList.contains("error"),
  }));

const badgeIs = (page, text, timeout = BOUND_MS) =>
  page.waitForFunction((t) => registrationBadge.textContent === t, text, { timeout });

// Milliseconds from now until `wait` resolves.
async function timed(wait) {
  const start = Date.now();
  await wait;
  return Date.now() - start;
}

describe("a node that refuses or never answers", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("choosing another node reaches it at once; what waited for the node left is superseded, not shown", async (t) => {
    const { page, problems, proxies } = await openOutage(t, ["silent", "open"]);
    // The page's own calls are queued behind a call on the wire to the silent node.
    await page.waitForFunction(() => registrationBadge.textContent === "Checking");
    await proxies[0].waitForConnection({ after: 0, timeout: BOUND_MS });
    const before = proxies[1].accepted();
    const reached = await timed(Promise.all([proxies[1].waitForConnection({ after: before, timeout: BOUND_MS }), chooseNode(page, proxies[1].address)]));
    const registered = await timed(page.waitForFunction(() => registrationRegistered && balanceStatus.textContent.startsWith("Updated"), null, { timeout: BOUND_MS }));
    t.diagnostic(`first connection to the chosen node ${reached} ms after the choice; registered and balances ${registered} ms later`);
    assert.ok(reached < AT_ONCE_MS, `the chosen node was reached ${reached} ms after the choice, not at once`);
    const seen = await card(page);
    assert.equal(seen.badge, "Registered");
    assert.doesNotMatch(`${seen.notice} ${seen.status} ${seen.bridge}`, /cancelled/);
    assert.deepEqual(
      problems.filter((p) => p.includes(NODE_LEFT)),
      [],
      "a superseded call is neither shown nor logged",
    );
  });

  test("a failed check is shown once the node has been given up and names it; the card drops the cause of the node before", async (t) => {
    const { page, proxies } = await openOutage(t, ["closed", "silent"]);
    const [closed, silent] = proxies.map((proxy) => proxy.address);
    await badgeIs(page, "Check Failed");
    let seen = await card(page);
    assert.match(seen.notice, new RegExp(`^Registration could not be checked on node ${closed}: .*refused`));
    assert.match(seen.status, new RegExp(`^Balances could not be checked on node ${closed}: .*refused`));

    const start = Date.now();
    await chooseNode(page, silent);
    seen = await card(page);
    assert.equal(seen.badge, "Checking");
    assert.doesNotMatch(seen.status, /refused/, "while checking the silent node the card has no cause of the closed one");
    await badgeIs(page, "Check Failed");
    t.diagnostic(`failed check of the silent node shown ${Date.now() - start} ms after choosing it`);
    seen = await card(page);
    assert.equal(seen.notice, `Registration could not be checked on node ${silent}: Wallet registration status lookup failed: Timed out waiting for handshake response`);
    assert.equal(seen.status, `Balances could not be checked on node ${silent}: Wallet registration status lookup failed: Timed out waiting for handshake response`);
  });

  for (const mode of ["closed", "silent"]) {
    test(`Check Again goes out at once past the page's own failing calls and answers (${mode} node)`, async (t) => {
      const { page, proxies } = await openOutage(t, [mode]);
      await badgeIs(page, "Check Failed");
      // The page's own calls keep failing and the node's hold-back grows behind them.
      if (mode === "closed") await page.waitForFunction(() => / not reached since .+: ./.test(bridgeStatus.textContent), null, { timeout: BOUND_MS });
      const calls = await scriptCommands(page, {}); // records the page's calls, answers none
      // A call of the page's own lane to the node, answered (with its failure) or not.
      const nodeCall = () =>
        page.evaluate((address) => invoke("current_block_height", { broadcastNode: address }).then(() => "answered", String), proxies[0].address);
      let reached = null;
      if (mode === "closed") {
        // Calls of the page's own lane, each made once the one before has failed, until one had
        // to wait 4.5 s or more for the node's hold-back: the hold-back after its failure is then
        // at least 10 s (2, 5, 10, then 20 s after failures in a row), and Check Again goes in at
        // its start. A refused connection fails at once, so the check's answer tells when it
        // went out.
        let held = 0;
        while (held < 4500) held = await timed(nodeCall());
        t.diagnostic(`the last call of the page's lane waited ${held} ms for the node's hold-back`);
      } else {
        // A call of the page's own lane goes on the wire, where the silent node holds it for 10 s:
        // Check Again goes in while it is there.
        const before = proxies[0].accepted();
        nodeCall().catch(() => {});
        await proxies[0].waitForConnection({ after: before, timeout: BOUND_MS });
        reached = proxies[0].waitForConnection({ after: proxies[0].accepted(), timeout: BOUND_MS });
      }
      const accepted = proxies[0].accepted();
      const start = Date.now();
      // The click runs the check's first step at once: the check is in flight from here.
      await page.click("[data-registration-action]");
      if (reached) {
        await reached;
        const wentOut = Date.now() - start;
        t.diagnostic(`Check Again reached the ${mode} node ${wentOut} ms after the click`);
        assert.ok(wentOut < AT_ONCE_MS, `Check Again reached the node ${wentOut} ms after the click, not at once`);
      }
      await page.waitForFunction(() => !registrationCheckCall.inFlight && registrationBadge.textContent === "Check Failed", null, {
        timeout: BOUND_MS,
      });
      const answered = Date.now() - start;
      t.diagnostic(`Check Again on the ${mode} node answered after ${answered} ms`);
      if (mode === "closed") assert.ok(answered < AT_ONCE_MS, `Check Again was answered ${answered} ms after the click, not at once`);
      assert.deepEqual(
        callsOf(calls, "check_wallet_registration").map((call) => call.args),
        [{ broadcastNode: proxies[0].address, byPerson: true }],
      );
      const seen = await card(page);
      assert.match(seen.notice, new RegExp(`^Registration could not be checked on node ${proxies[0].address}: `));
      if (mode === "silent") assert.ok(proxies[0].accepted() > accepted, "the retry reached the node");
    });
  }

  for (const mode of ["closed", "silent"]) {
    test(`a node that answers again clears the failed check by itself (${mode} before)`, async (t) => {
      const { page, proxies } = await openOutage(t, [mode]);
      await badgeIs(page, "Check Failed");
      await proxies[0].setMode("open");
      const start = Date.now();
      // The dashboard's minute tick of the network information, brought forward.
      await page.evaluate(() => {
        refreshNetworkInfo();
      });
      await page.waitForFunction(() => registrationRegistered && balanceStatus.textContent.startsWith("Updated"), null, { timeout: 2 * BOUND_MS });
      t.diagnostic(`registered with balances ${Date.now() - start} ms after the node was opened again`);
      const seen = await card(page);
      assert.equal(seen.badge, "Registered");
      assert.match(seen.bridge, / connected$/);
      assert.equal(seen.chipError, false);
    });
  }

  // The page's own state: the node answers, then its port closes and every call fails, then it
  // answers again; nothing is set by hand. Receive stays on screen throughout: its registration
  // line follows the reach too, without the view being opened again.
  test("the connection dot follows its status line", async (t) => {
    const { page, proxies } = await openOutage(t, ["open"]);
    await page.waitForFunction(() => registrationRegistered, null, { timeout: 2 * BOUND_MS });
    await page.evaluate(() => setActiveView("receive"));
    const dot = () => page.evaluate(() => getComputedStyle(document.querySelector(".network-dot")).backgroundColor);
    const seen = async () => {
      const { bridge, bridgeError, chipError } = await card(page);
      const receive = await page.evaluate(() => document.querySelector("[data-receive-registration]").textContent);
      return [bridgeError, chipError, await dot(), /^Registered when last answered; node not reached since /.test(receive) ? "last answered" : receive, bridge];
    };
    const GREEN = "rgb(53, 184, 109)";
    const RED = "rgb(229, 83, 75)";
    const connected = () => page.waitForFunction(() => / connected$/.test(bridgeStatus.textContent), null, { timeout: 2 * BOUND_MS });
    const notReached = () => page.waitForFunction(() => / not reached since .+: ./.test(bridgeStatus.textContent), null, { timeout: BOUND_MS });
    await connected();
    const stages = [
      { name: "answering", state: [false, false, GREEN, "Registered"] },
      { name: "port closed", mode: "closed", reach: notReached, state: [true, true, RED, "last answered"] },
      { name: "answering again", mode: "open", reach: connected, state: [false, false, GREEN, "Registered"] },
    ];
    for (const { name, mode, reach, state } of stages) {
      if (mode) {
        await proxies[0].setMode(mode);
        // The dashboard's minute tick of the network information, brought forward.
        await page.evaluate(() => {
          refreshNetworkInfo();
        });
        await reach();
      }
      const [bridgeError, chipError, colour, receive, line] = await seen();
      assert.deepEqual([bridgeError, chipError, colour, receive], state, `${name}: ${line}`);
    }
  });

  test("the dashboard opened again while the node is not reached says its balances are the last known ones", async (t) => {
    const { page, proxies } = await openOutage(t, ["open"]);
    await page.waitForFunction(() => registrationRegistered && balanceStatus.textContent.startsWith("Updated"), null, { timeout: 2 * BOUND_MS });
    await proxies[0].setMode("closed");
    await page.evaluate(() => refreshDashboardBalances({ force: true }));
    await page.waitForFunction(() => chosenNodeUnreached() && balanceStatus.textContent.startsWith("Last known at "), null, { timeout: BOUND_MS });
    // The balances the dashboard asks for on its return are held on their way, so what it shows
    // meanwhile is read before any answer; every other call meets the closed port.
    const held = heldAnswer([]);
    await scriptCommands(page, { get_active_wallet_balances: held.answer });
    for (const view of ["history", "dashboard"]) await page.click(`[data-view=${view}]`);
    assert.ok(await reachedScript(held), "the balances were asked again");
    const status = await page.evaluate(() => [balanceStatus.textContent, balanceStatus.classList.contains("error")]);
    assert.match(status[0], new RegExp(`^Last known at .+; the node ${proxies[0].address} is not reached since .+: .`));
    assert.equal(status[1], true);
  });
});

// The session's reach record is fed only by the calls the page makes anyway (the history sync's
// passes, with their pauses between, and whatever the view asks): whichever view is open, a node
// that goes silent is shown not reached no later than 20 s after the last bytes it sent. The node
// goes silent once the sync has begun a pause, when the page has the fewest calls on their way;
// its last bytes are the proxy's record of what it passed on from the node, and the moment it is
// shown not reached the page's own.
const SILENT_BOUND_MS = 20000;

describe("a node that goes silent", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("is shown not reached within 20 s of its last bytes, on every view of the router", { concurrency: 3 }, async (t) => {
    // The router's own table of views, read from a page.
    const bridge = await startBridge({ settingsText: signingSettingsText(node.address) });
    const { page: first } = await openPage(browser, bridge.url);
    const views = await first.evaluate(() => Object.keys(VIEW_SECTIONS));
    await first.close();
    await bridge.close();
    assert.ok(views.length > 1 && views.includes("dashboard"), `views: ${views}`);

    const cases = views.map((view) =>
      t.test(view, async (tt) => {
        const { page, proxies } = await openOutage(tt, ["open"]);
        await page.waitForFunction(() => registrationRegistered && backgroundSyncCaughtUp, null, { timeout: 2 * BOUND_MS });
        await page.evaluate((v) => setActiveView(v), view);
        await page.waitForFunction((v) => currentView === v && backgroundTransactionSyncPassing === null, view, { timeout: BOUND_MS });
        // The page's calls and its reach record from here on, told when the bound is missed.
        await page.evaluate(() => {
          const bridge = globalThis.invoke;
          globalThis.silenceLog = [];
          const log = (what) => globalThis.silenceLog.push([Date.now(), what]);
          globalThis.invoke = (cmd, args) => {
            const call = bridge(cmd, args);
            log(`asked ${cmd}`);
            call.then(
              () => log(`answered ${cmd}`),
              (error) => log(`failed ${cmd}: ${String(error).slice(0, 80)}`),
            );
            return call;
          };
          follow("reach", (change) => log(`reach ${JSON.stringify(change).slice(0, 120)}`));
        });
        await proxies[0].setMode("silent");
        await page.waitForFunction(() => chosenNodeUnreached(), null, { timeout: BOUND_MS });
        const seen = await page.evaluate(() => ({
          since: chosenNodeUnreachedSince.getTime(),
          cause: chosenNodeUnreachedCause,
          bridge: bridgeStatus.textContent,
        }));
        const gap = seen.since - proxies[0].lastNodeBytesAt();
        tt.diagnostic(`${view}: not reached ${gap} ms after the node's last bytes (${seen.cause})`);
        if (gap > SILENT_BOUND_MS) {
          const lastBytes = proxies[0].lastNodeBytesAt();
          const told = await page.evaluate(() => globalThis.silenceLog);
          tt.diagnostic(`${view}, from the node's last bytes:\n${told.map(([at, what]) => `${at - lastBytes} ms ${what}`).join("\n")}`);
        }
        assert.ok(gap <= SILENT_BOUND_MS, `${view}: shown not reached ${gap} ms after the node's last bytes`);
        assert.match(seen.bridge, / not reached since .+: ./);
      }),
    );
    await Promise.all(cases);
  });
});
