// Navigation, dialogs and page-wide events; the registration gate, balances and network
// information of the dashboard; the node-change handler.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { bridgeEvents, saveScreenshot, scriptCommands, settled, waitUntil } from "./harness.mjs";
import { activate, callsOf, heldAnswer, NETWORK_INFO, NODES, reachedScript, useWalletPage, walletSummary } from "./wallet-page.mjs";

let bridge;
let browser;
let page;
let calls;

useWalletPage({}, (opened) => ({ page, calls, bridge, browser } = opened));

const shownSections = () =>
  page.evaluate(() => [...document.querySelectorAll("main.content > section")].filter((s) => !s.classList.contains("hidden")).map((s) => s.id));

describe("navigation", () => {
  test("one view at a time, marked in every navigation list, the More button for its four", async () => {
    await activate(page, walletSummary("nav"));
    const cases = [
      ["receive", "receive-view", false],
      ["assets", "assets-view", true],
      ["transactions", "history-view", false],
      ["settings", "settings-view", true],
      ["send", "transaction-view", false],
      ["dashboard", "dashboard-view", false],
    ];
    for (const [view, section, more] of cases) {
      const marked = await page.evaluate((v) => {
        setActiveView(v);
        return {
          active: [...new Set(navButtons.filter((b) => b.classList.contains("active")).map((b) => b.dataset.view))],
          more: mobileMoreButton.classList.contains("active"),
        };
      }, view);
      const expected = view === "transactions" ? "history" : view;
      assert.deepEqual(marked, { active: [expected], more }, view);
      assert.deepEqual(await shownSections(), [section], view);
    }
  });

  test("the mobile sheet opens and closes with More, the backdrop and any view change", async () => {
    await activate(page, walletSummary("mobile"));
    await page.setViewportSize({ width: 390, height: 844 });
    const state = () =>
      page.evaluate(() => ({
        expanded: mobileMoreButton.getAttribute("aria-expanded"),
        sheet: !mobileMoreSheet.classList.contains("hidden"),
        backdrop: !mobileMoreBackdrop.classList.contains("hidden"),
      }));
    await page.click("[data-mobile-more]");
    assert.deepEqual(await state(), { expanded: "true", sheet: true, backdrop: true });
    await page.evaluate(() => mobileMoreButton.click()); // the open sheet lies over the bar
    assert.deepEqual(await state(), { expanded: "false", sheet: false, backdrop: false });
    await page.click("[data-mobile-more]");
    await page.mouse.click(20, 100);
    assert.deepEqual(await state(), { expanded: "false", sheet: false, backdrop: false });
    await page.click("[data-mobile-more]");
    await page.click(".mobile-more-item[data-view=marketing]");
    assert.deepEqual(await state(), { expanded: "false", sheet: false, backdrop: false });
    assert.deepEqual(await shownSections(), ["marketing-view"]);
    await page.click("[data-mobile-more]");
    await page.keyboard.press("Escape");
    assert.deepEqual(await state(), { expanded: "false", sheet: false, backdrop: false }, "Escape closes the sheet");
    await page.setViewportSize({ width: 1180, height: 760 });
  });

  test("forms switch inside the send view, keeping input and clearing other messages", async () => {
    await activate(page, walletSummary("forms"));
    await page.click("[data-open-create-transaction]");
    const seen = () =>
      page.evaluate(() => ({
        type: currentTransactionType,
        title: transactionTitle.textContent,
        list: !transactionList.classList.contains("hidden"),
        shownForms: [...document.querySelectorAll("[data-form-panel] > .transaction-form")]
          .filter((f) => !f.classList.contains("hidden"))
          .map((f) => f.querySelector("h3").textContent),
      }));
    assert.deepEqual(await seen(), { type: "Transfer", title: "Transfer", list: false, shownForms: ["Transfer"] });
    await page.fill("[data-transfer-receiver]", "someone.bvtc");
    await page.evaluate(() => setScopedTransactionMessage("Transfer", transferMessage, "Transfer saved.", "success"));
    await page.click("[data-transaction-type='Burn']");
    assert.deepEqual(await seen(), { type: "Burn", title: "Burn", list: false, shownForms: ["Burn"] });
    assert.deepEqual(
      await page.evaluate(() => [transferMessage.textContent, transferMessage.classList.contains("success")]),
      ["", false],
    );
    await page.click("[data-transaction-type='Transfer']");
    assert.equal(await page.inputValue("[data-transfer-receiver]"), "someone.bvtc");
    await page.click(".nav-item[data-view=send]");
    assert.deepEqual(await seen(), { type: "", title: "Unbroadcast Transactions", list: true, shownForms: ["Transfer"] });
    await page.click(".nav-item[data-view=dashboard]");
    await page.click("[data-open-vanity-transaction]");
    assert.equal((await seen()).type, "Vanity Address");
  });
});

describe("dialogs and events", () => {
  test("the node dialog without a wallet shows dashes and the node, and starts no timer", async () => {
    await page.evaluate(() => document.body.classList.add("wallet-open"));
    await page.click("[data-node-info]");
    const seen = await page.evaluate(() => ({
      cells: [nodeInfoNode, nodeInfoHeight, nodeInfoTime, nodeInfoLastChecked, nodeInfoLargestFee].map((c) => c.textContent),
      timer: nodeInfoRefreshTimer,
    }));
    assert.deepEqual(seen, { cells: [NODES[0], "--", "--", "--", "--"], timer: null });
    assert.deepEqual(callsOf(calls, "network_info"), []);
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden("[data-node-modal]"), true);
  });

  test("Escape answers an open key prompt with nothing and closes the node dialog", async () => {
    await activate(page, walletSummary("esc"));
    await page.click("[data-node-info]");
    await page.waitForFunction(() => nodeInfoHeight.textContent !== "--");
    const answer = page.evaluate(() => requestWalletBackupKey("", ""));
    await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
    await page.fill("[data-backup-key-input]", "typed");
    await page.keyboard.press("Escape");
    assert.equal(await answer, null);
    const seen = await page.evaluate(() => ({
      node: nodeModal.classList.contains("hidden"),
      timer: nodeInfoRefreshTimer,
      key: backupKeyModal.classList.contains("hidden"),
      field: backupKeyInput.value,
    }));
    assert.deepEqual(seen, { node: true, timer: null, key: true, field: "" });
  });

  test("a lock closes the node dialog", async () => {
    await activate(page, walletSummary("locked"));
    await page.click("[data-node-info]");
    await page.waitForSelector("[data-node-modal]:not(.hidden)");
    await page.evaluate(() => lockWalletSession());
    assert.equal(await page.isHidden("[data-node-modal]"), true);
  });

  test("each hosting link reaches the shell's external opener, never a new page", async () => {
    await activate(page, walletSummary("links"));
    await page.evaluate(() => toggleNftInstructionsModal(true));
    const links = await page.$$eval(".nft-hosting-links a", (anchors) => anchors.map((a) => a.href));
    const pages = browser.context.pages().length;
    for (let i = 0; i < links.length; i++) await page.click(`.nft-hosting-links a >> nth=${i}`);
    assert.ok(await waitUntil(() => callsOf(calls, "open_external_url").length >= links.length), "every link was handed on");
    // A call is seen when the page sends it; the shell records the opened address when the
    // command has run, so wait for every call to be answered too. The commands run side by
    // side, so the shell may open them in another order than the clicks'.
    await settled(page);
    const events = await bridgeEvents(bridge);
    const opened = events.filter((e) => e.event === "open_url").map((e) => e.url);
    assert.deepEqual(opened.slice(-links.length).sort(), [...links].sort());
    assert.deepEqual(
      callsOf(calls, "open_external_url").map((c) => c.args.url),
      links,
    );
    assert.equal(browser.context.pages().length, pages);
  });
});

describe("registration and balances", () => {
  const big = (n) => (10n ** 20n + BigInt(n)).toString();

  test("token rows: the base row apart, NFT keys left out, four largest by exact integer", async () => {
    await scriptCommands(page, { nft_list: [{ nft_name: "Art", series: 0 }, { nft_name: " ", series: 0 }] });
    await activate(page, walletSummary("tokens"));
    const rows = [
      { asset: "AAA", nft_series: 0, balance: big(1) },
      { asset: "BBB", nft_series: 0, balance: big(3) },
      { asset: "art", nft_series: 0, balance: big(9) },
      { asset: "Pic", nft_series: 2, balance: "1" },
      { asset: "CCC", nft_series: 0, balance: big(2) },
      { asset: "DDD", nft_series: 0, balance: "5" },
      { asset: "EEE", nft_series: 0, balance: "5" },
      { asset: "FFF", nft_series: 0, balance: "" },
    ];
    const render = async (list) => {
      await page.evaluate((l) => renderBalances(l), list);
      await page.waitForFunction(() => !knownNftBalanceLoad && dashboardNftBalanceKeysReady());
      return page.evaluate((l) => {
        renderBalances(l);
        return {
          base: bvcBalance.textContent,
          title: tokenBalances.parentElement.querySelector("h3").textContent,
          rows: [...tokenBalances.querySelectorAll(".token-row")].map((r) => r.textContent),
          line: tokenBalances.querySelector(".empty-balance")?.textContent ?? null,
        };
      }, list);
    };
    assert.deepEqual(await render(rows), {
      base: "0 BVTC",
      title: "Token Balances (6)",
      rows: ["BBBB1000000000000.00000003", "CCCC1000000000000.00000002", "AAAA1000000000000.00000001", "DDDD0.00000005"],
      line: null,
    });
    assert.deepEqual(await render([{ asset: " bvtc ", nft_series: 0, balance: "150000000" }]), {
      base: "1.5 BVTC",
      title: "Token Balances (0)",
      rows: [],
      line: "No token balances found.",
    });
  });

  test("before the NFT catalogue has loaded for the node the block says it is loading", async () => {
    const held = heldAnswer([]);
    await scriptCommands(page, { nft_list: held.answer });
    await activate(page, walletSummary("loading"));
    const seen = await page.evaluate(() => {
      invalidateDashboardNftBalanceKeys();
      renderBalances([{ asset: "AAA", nft_series: 0, balance: "1" }]);
      return [tokenBalances.parentElement.querySelector("h3").textContent, tokenBalances.textContent];
    });
    assert.deepEqual(seen, ["Token Balances", "Loading token balances..."]);
    await page.waitForFunction(() => knownNftBalanceLoad !== null);
    // The page's load starts before its request reaches the scripted answer.
    assert.ok(await reachedScript(held), "the load reached the scripted answer");
    held.release();
  });

  test("registered: balances load from the node; a node change asks the new node for the registration and its balances", async () => {
    const seen = await scriptCommands(page, {
      check_wallet_registration: { registered: true },
      get_active_wallet_balances: (args) => [{ asset: "BVTC", nft_series: 0, balance: args.broadcastNode === NODES[1] ? "200000000" : "100000000" }],
    });
    await activate(page, walletSummary("reg"));
    await page.waitForFunction(() => bvcBalance.textContent === "1 BVTC");
    const badge = await page.evaluate(() => [registrationBadge.textContent, registrationAction.textContent, registrationAction.disabled, registrationBadge.className]);
    assert.deepEqual(badge, ["Registered", "Address Registered", true, "registration-badge registered"]);
    assert.match(await page.textContent("[data-balance-status]"), /^Updated /);
    await page.selectOption("[data-broadcast-node]", NODES[1]);
    await page.waitForFunction(() => bvcBalance.textContent === "2 BVTC");
    assert.equal(await page.evaluate(() => registrationRegistered), true, "the new node too reports the address registered");
    const checked = callsOf(seen, "check_wallet_registration").map((call) => call.args.broadcastNode);
    assert.deepEqual(checked, [NODES[0], NODES[1]], "the new node is asked for the registration before its balances");
  });

  test("registered: the recent transactions and the NFT keys are asked beside the balances; the receive view's token list only once it is shown", async () => {
    const balances = heldAnswer([{ asset: "BVTC", nft_series: 0, balance: "100000000" }]);
    const seen = await scriptCommands(page, {
      check_wallet_registration: { registered: true },
      get_active_wallet_balances: balances.answer,
      latest_address_transactions: [],
      nft_list: [],
      token_list: [],
    });
    await activate(page, walletSummary("together"));
    await reachedScript(balances);
    await waitUntil(() => ["latest_address_transactions", "nft_list"].every((name) => callsOf(seen, name).length > 0));
    balances.release();
    await page.waitForFunction(() => bvcBalance.textContent === "1 BVTC" && dashboardNftBalanceKeysReady());
    assert.equal(callsOf(seen, "token_list").length, 0, "the receive view is not shown");
    await page.evaluate(() => setActiveView("receive"));
    await waitUntil(() => callsOf(seen, "token_list").length === 1);
  });

  test("an unregistered address asks no balances and says so; a registration last answered is not shown green while the node is not reached", async () => {
    await scriptCommands(page, { check_wallet_registration: { registered: false } });
    await activate(page, walletSummary("unreg"));
    await page.waitForFunction(() => registrationState === "unregistered");
    assert.deepEqual(await page.evaluate(() => [bvcBalance.textContent, balanceStatus.textContent]), [
      "--",
      `Balances are not loaded: the address is not registered on node ${NODES[0]}.`,
    ]);

    await scriptCommands(page, { check_wallet_registration: { registered: true }, get_active_wallet_balances: [{ asset: "BVTC", nft_series: 0, balance: "100000000" }] });
    await activate(page, walletSummary("was-reg"));
    await page.waitForFunction(() => bvcBalance.textContent === "1 BVTC");
    // Read in the same turn: another scripted answer would count as the node answering again.
    const card = await page.evaluate(() => {
      applySessionChange({ kind: "reach", node: activeBroadcastNode(), reached: false, cause: "connection refused", startedAt: Date.now(), session: walletSessionId });
      return [registrationBadge.textContent, registrationAction.textContent, registrationAction.className];
    });
    assert.deepEqual(card, ["Not Reached", "Registered when last answered", "registration-button checking"]);
  });

  test("unregistered: a node change re-checks on the new node; the button registers", async () => {
    const answers = { check_wallet_registration: { registered: false }, register_active_wallet: { registered: true } };
    const seen = await scriptCommands(page, answers);
    const chooseNode = (node) =>
      page.evaluate((n) => {
        broadcastNodeButton.value = n;
        broadcastNodeButton.dispatchEvent(new Event("change"));
      }, node);
    await chooseNode(NODES[1]);
    assert.deepEqual(callsOf(seen, "check_wallet_registration"), [], "no wallet: nothing happens");
    await chooseNode(NODES[0]);
    await activate(page, walletSummary("unreg"));
    assert.equal(await page.textContent("[data-registration-action]"), "Register Address");
    assert.equal(await page.textContent("[data-recent-transactions-state]"), "Address registration required before transactions can appear.");
    await chooseNode(NODES[1]);
    await page.waitForFunction(() => !registrationCheckCall.inFlight);
    assert.equal(callsOf(seen, "check_wallet_registration").at(-1).args.broadcastNode, NODES[1]);
    assert.deepEqual(callsOf(seen, "get_active_wallet_balances"), [], "balances wait for registration");
    await page.click("[data-registration-action]");
    await page.waitForFunction(() => registrationRegistered);
    assert.deepEqual(callsOf(seen, "register_active_wallet")[0].args, { broadcastNode: NODES[1], byPerson: true });
  });

  test("a registration answer that arrives after another wallet opened changes nothing", async () => {
    const held = heldAnswer({ registered: true });
    await scriptCommands(page, { check_wallet_registration: held.answer });
    await page.evaluate((w) => updateActiveWallet(w), walletSummary("first"));
    assert.ok(await reachedScript(held), "the check reached the scripted answer");
    assert.ok(await page.evaluate(() => registrationCheckCall.inFlight));
    await scriptCommands(page, { check_wallet_registration: { registered: false } });
    await activate(page, walletSummary("second"));
    held.release();
    await settled(page);
    assert.deepEqual(await page.evaluate(() => [registrationRegistered, registrationBadge.textContent]), [false, "Unregistered"]);
  });

  // What the balance card and the registration panel say; `tokens` is the token block's line.
  const dashboardCard = () =>
    page.evaluate(() => ({
      badge: [registrationBadge.textContent, registrationBadge.className],
      button: [registrationAction.textContent, registrationAction.disabled],
      notice: registrationNotice.textContent,
      base: bvcBalance.textContent,
      status: [balanceStatus.textContent, balanceStatus.classList.contains("error")],
      tokens: tokenBalances.textContent,
      recent: recentTransactionsState.textContent,
      receive: document.querySelector("[data-receive-registration]").textContent,
    }));

  test("a failed registration check or registration is shown with its cause and asks again, never registers", async () => {
    const timeout = "Wallet RPC request timed out after 30 seconds.";
    const cases = [
      { name: "check timed out", check: { error: timeout }, cause: timeout, what: "Registration could not be checked" },
      { name: "no node answers", check: { error: "No broadcast node is reachable." }, cause: "No broadcast node is reachable.", what: "Registration could not be checked" },
      { name: "registration failed", check: { registered: false }, register: { error: timeout }, cause: timeout, what: "Registration could not be completed" },
    ];
    for (const c of cases) {
      const seen = await scriptCommands(page, {
        // A node that answered its network information would be asked again at once.
        network_info: { error: "Network info lookup failed: Connection refused" },
        check_wallet_registration: c.check,
        register_active_wallet: c.register ?? { registered: true },
        get_active_wallet_balances: [{ asset: "BVTC", nft_series: 0, balance: "500000000" }],
      });
      await activate(page, walletSummary(`failed${cases.indexOf(c)}`));
      if (c.register) {
        await page.click("[data-registration-action]");
        await page.waitForFunction(() => !registrationCheckCall.inFlight && registrationBadge.textContent !== "Checking");
      }
      assert.deepEqual(
        await dashboardCard(),
        {
          badge: ["Check Failed", "registration-badge failed"],
          button: ["Check Again", false],
          notice: `${c.what} on node ${NODES[0]}: ${c.cause}`,
          base: "--",
          status: [`Balances could not be checked on node ${NODES[0]}: ${c.cause}`, true],
          tokens: "Token balances could not be checked.",
          recent: "Transactions are not loaded: the registration check failed.",
          receive: "Check failed",
        },
        c.name,
      );
      assert.equal(await page.evaluate(() => validateTransferForm()), `${c.what} on node ${NODES[0]}: ${c.cause}`, `${c.name}: forms name the failure`);
      if (c.name === "check timed out") {
        await page.evaluate(() => registrationNotice.scrollIntoView({ block: "end" }));
        await saveScreenshot(page, "dashboard-registration-check-failed-1180x760.png");
      }
      // The button asks the node again; it registers only after the node said "unregistered".
      const registrations = callsOf(seen, "register_active_wallet").length;
      await scriptCommands(page, { check_wallet_registration: { registered: true }, get_active_wallet_balances: [{ asset: "BVTC", nft_series: 0, balance: "500000000" }] });
      await page.click("[data-registration-action]");
      await page.waitForFunction(() => bvcBalance.textContent === "5 BVTC");
      assert.equal(callsOf(seen, "register_active_wallet").length, registrations, `${c.name}: no registration on a failure`);
      assert.deepEqual((await dashboardCard()).badge, ["Registered", "registration-badge registered"], c.name);
    }
  });

  test("balances that fail before any arrived say so; while checking the card never reads 'No wallet loaded.'", async () => {
    const held = heldAnswer({ registered: true });
    await scriptCommands(page, {
      check_wallet_registration: held.answer,
      get_active_wallet_balances: { error: "Balance lookup failed: connection refused" },
    });
    await page.evaluate((w) => updateActiveWallet(w), walletSummary("nobal"));
    assert.ok(await reachedScript(held), "the check reached the scripted answer");
    assert.equal((await dashboardCard()).tokens, "Checking token balances...");
    held.release();
    await page.waitForFunction(() => balanceStatus.classList.contains("error"));
    const card = await dashboardCard();
    assert.deepEqual(
      [card.base, card.status, card.tokens],
      ["--", [`Balances could not be refreshed on node ${NODES[0]}: Balance lookup failed: connection refused`, true], "Token balances could not be loaded."],
    );
  });

  test("a failed balance refresh shows its text and keeps the last balances", async () => {
    let answer = [{ asset: "BVTC", nft_series: 0, balance: "300000000" }];
    await scriptCommands(page, { check_wallet_registration: { registered: true }, get_active_wallet_balances: () => answer });
    await activate(page, walletSummary("fail"));
    await page.waitForFunction(() => bvcBalance.textContent === "3 BVTC");
    answer = { error: "Balance lookup failed: connection refused" };
    await page.evaluate(() => refreshDashboardBalances({ force: true }));
    const seen = await page.evaluate(() => [bvcBalance.textContent, balanceStatus.textContent, balanceStatus.classList.contains("error")]);
    // Unless the node answered another call since this one was made, it was not reached: the
    // balances shown then say they are the last known ones, and when.
    const [unreached, at, since] = await page.evaluate(() => [chosenNodeUnreached(), localTimeText(activeWalletBalancesAt), chosenNodeUnreachedSince && localTimeText(chosenNodeUnreachedSince)]);
    const failure = `Balances could not be refreshed on node ${NODES[0]}: Balance lookup failed: connection refused`;
    const lastKnown = `Last known at ${at}; the node ${NODES[0]} is not reached since ${since}: connection refused`;
    assert.deepEqual(seen, ["3 BVTC", unreached ? lastKnown : failure, true]);
  });
});

describe("network information", () => {
  test("the panel, the status line and the dialog render the node's answer", async () => {
    await activate(page, walletSummary("net"));
    await page.waitForFunction(() => networkInfoHeight.textContent !== "--");
    await page.click("[data-node-info]");
    await page.waitForFunction(() => nodeInfoHeight.textContent !== "--");
    const seen = await page.evaluate(() => ({
      panel: [networkInfoHeight, networkInfoNetwork, networkInfoDifficulty, networkInfoMempool, networkInfoChainTx].map((c) => c.textContent),
      status: [bridgeStatus.textContent, bridgeStatus.className],
      fee: nodeInfoLargestFee.textContent,
      node: nodeInfoNode.textContent,
      height: latestKnownBlockHeight,
      timer: nodeInfoRefreshTimer !== null && networkInfoRefreshTimer !== null,
    }));
    assert.deepEqual(seen, {
      panel: [(1234).toLocaleString(), "Testnet / BVTC", "77", "3", (5000).toLocaleString()],
      status: ["Testnet / BVTC connected", "bridge-label success"],
      fee: "1.5 BVTC",
      node: NODES[0],
      height: 1234,
      timer: true,
    });
    await page.evaluate((info) => renderDashboardNetworkInfo(info), { ...NETWORK_INFO, height: 0 });
    assert.equal(await page.evaluate(() => latestKnownBlockHeight), 1234, "height 0 keeps the known height");
    await page.evaluate(() => setActiveView("receive"));
    assert.equal(await page.evaluate(() => networkInfoRefreshTimer), null, "leaving the dashboard stops the refresh");
  });

  test("without a node the status line reads unavailable and nothing is asked", async () => {
    await scriptCommands(page, { list_broadcast_nodes: [] });
    await page.evaluate(() => populateBroadcastNodeList());
    await activate(page, walletSummary("nonode"));
    const before = callsOf(calls, "network_info").length;
    assert.equal(await page.evaluate(() => refreshNetworkInfo()), null);
    assert.equal(await page.textContent("[data-bridge-status]"), "Testnet unavailable");
    assert.equal(callsOf(calls, "network_info").length, before);
  });

  test("a settings file that cannot be made is named in the status lines, not left as checking", async () => {
    const failure = "Unable to determine public IP from any service.";
    await scriptCommands(page, { list_broadcast_nodes: { error: failure } });
    await page.evaluate(() => populateBroadcastNodeList());
    await activate(page, walletSummary("offline"));
    await page.evaluate(() => refreshNetworkInfo());
    await scriptCommands(page, { list_broadcast_nodes: { error: failure }, get_app_status: { app_name: "Brevane Wallet", network: "testnet", bridge: "ready", settings_path: "/opt/brevane/settings.ini" } });
    await page.evaluate(() => loadAppStatus());
    await page.evaluate(() => refreshNetworkInfo());
    assert.deepEqual(
      await page.evaluate(() => [bridgeStatus.textContent, balanceStatus.textContent, registrationBadge.textContent]),
      [failure, `Balances could not be checked: ${failure}`, "Check Failed"],
    );
    await page.evaluate(() => checkWalletRegistrationOnce());
    const note =
      " The settings file is created on the first start with network access, at /opt/brevane/settings.ini." +
      " To write it by hand, see the Configuration section of the README.";
    assert.equal(await page.textContent("[data-registration-notice]"), `Registration could not be checked: ${failure}${note}`);
    // The Settings page that cannot read the file says the same, and offers no Save.
    await scriptCommands(page, { read_gui_settings: { error: failure }, save_gui_settings: { error: failure } });
    await page.evaluate(() => setActiveView("settings"));
    await page.waitForFunction(() => settingsMessage.textContent !== "");
    const unread = " Settings can be saved once the file has been read: mend it, then open Settings again.";
    assert.equal(await page.textContent("[data-settings-message]"), `${failure}${note}${unread}`);
    assert.equal(await page.isDisabled("[data-settings-save]"), true);
    await page.evaluate(() => saveSettingsPage());
    assert.equal(await page.textContent("[data-settings-message]"), `${failure}${note}${unread}`);
    await saveScreenshot(page, "settings-offline-1180x760.png");
    await page.evaluate(() => setActiveView("dashboard"));
    await saveScreenshot(page, "dashboard-offline-settings-1180x760.png");
  });
});
