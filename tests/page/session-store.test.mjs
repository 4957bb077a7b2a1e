// The session record and its followers, without a browser: a change is applied before anyone
// hears of it, followers hear it by kind in order and apart from each other's errors, and an
// answer of a node or wallet that was left changes nothing.
import assert from "node:assert/strict";
import { test } from "node:test";
import { loadPageScripts } from "./page-scripts.mjs";

function freshStore() {
  const errors = [];
  const console = { ...globalThis.console, error: (...args) => errors.push(args.map(String).join(" ")) };
  const store = loadPageScripts([], { console });
  // Values of the script context as plain values of this one.
  const value = (expression) => JSON.parse(store.run(`JSON.stringify(${expression})`) ?? "null");
  return { ...store, value, errors };
}

test("an unknown kind is refused when followed and when applied", () => {
  const { run } = freshStore();
  assert.throws(() => run('follow("wallets", () => {})'), /Unknown session change kind "wallets"/);
  assert.throws(() => run('applySessionChange({ kind: "balance", rows: [] })'), /Unknown session change kind "balance"/);
});

test("followers hear a change after it is applied, in order, apart from each other's errors, until they unfollow", () => {
  const { run, value, errors } = freshStore();
  run(`
    globalThis.heard = [];
    follow("wallet", () => { throw new Error("broken view"); });
    globalThis.stop = follow("wallet", (change) => heard.push(["first", change.walletPath, walletLoaded, registrationState]));
    follow("wallet", (change) => heard.push(["second", change.walletPath, activeWalletAddressShort]));
    follow("node", (change) => heard.push(["node", change.node]));
    applySessionChange({ kind: "wallet", wallet: { wallet_path: "/w/alpha", short_address: "AB.bvtc" } });
    stop();
    applySessionChange({ kind: "wallet", wallet: null });
  `);
  assert.deepEqual(value("heard"), [
    ["first", "/w/alpha", true, "checking"],
    ["second", "/w/alpha", "ab.bvtc"],
    ["second", "", ""],
  ]);
  assert.equal(errors.length, 2);
  assert.match(errors[0], /could not follow the session change "wallet".*broken view/);
});

test("a change made by a follower is announced after the one being announced", () => {
  const { run, value } = freshStore();
  run(`
    globalThis.heard = [];
    follow("wallet", () => {
      applySessionChange({ kind: "registration", state: "failed", failure: "down", node: "n1" });
      heard.push(["wallet", registrationState]);
    });
    follow("wallet", () => heard.push(["wallet later", registrationState]));
    follow("registration", (change) => heard.push(["registration", change.state, change.failure]));
    applySessionChange({ kind: "wallet", wallet: {} });
  `);
  assert.deepEqual(value("heard"), [
    ["wallet", "failed"],
    ["wallet later", "failed"],
    ["registration", "failed", "down"],
  ]);
});

test("balances belong to the chosen node and the active wallet", () => {
  const { run, value } = freshStore();
  run(`
    globalThis.heard = [];
    follow("balances", (change) => heard.push([change.known, change.failure]));
    applySessionChange({ kind: "node", chosen: true, node: "n1" });
    applySessionChange({ kind: "wallet", wallet: {} });
    applySessionChange({ kind: "balances", rows: [{ asset: "BVTC", balance: "5" }], node: "n1" });
  `);
  assert.deepEqual(value("currentSessionBalances()?.map((row) => row.balance)"), ["5"]);
  // A failed refresh keeps what is known and says why.
  run('applySessionChange({ kind: "balances", failure: "refused", node: "n1" })');
  assert.deepEqual(value("[activeWalletBalances.length, activeWalletBalancesFailure]"), [1, "refused"]);
  // The answer of a node that was left changes nothing and is not announced.
  assert.equal(run('applySessionChange({ kind: "balances", rows: [], node: "n0" })'), false);
  assert.equal(run("activeWalletBalances.length"), 1);
  // Another node, or another wallet: nothing is known until it answers.
  run('applySessionChange({ kind: "node", chosen: true, node: "n2" })');
  assert.equal(run("currentSessionBalances()"), null);
  run('applySessionChange({ kind: "balances", rows: [{ asset: "BVTC", balance: "7" }], node: "n2" })');
  run("applySessionChange({ kind: 'wallet', wallet: {} })");
  assert.deepEqual(value("[currentSessionBalances(), activeWalletBalances.length, registrationRegistered]"), [null, 0, false]);
  // A node change says the balances are not known, so that every form that offers them hears it.
  assert.deepEqual(value("heard"), [
    [false, ""],
    [true, ""],
    [true, "refused"],
    [false, ""],
    [true, ""],
  ]);
  // Choosing the node already chosen is no change.
  assert.equal(run('applySessionChange({ kind: "node", chosen: true, node: "n2" })'), false);
});

test("a balances answer asked before the held one, or before an accepted broadcast, is late and dropped", async () => {
  const { run, value } = freshStore();
  run(`
    globalThis.answers = [];
    globalThis.invoke = () => new Promise((resolve) => answers.push(resolve));
    applySessionChange({ kind: "node", chosen: true, node: "n1" });
    applySessionChange({ kind: "wallet", wallet: {} });
    globalThis.first = askSessionBalances(invoke, "n1");
    globalThis.second = askSessionBalances(invoke, "n1");
  `);
  // The later ask is answered first; the earlier one's answer then changes nothing.
  await run('answers[1]([{ asset: "BVTC", balance: "205" }]); second');
  await run('answers[0]([{ asset: "BVTC", balance: "10305" }]); first');
  assert.deepEqual(value("activeWalletBalances.map((row) => row.balance)"), ["205"]);
  // An ask made before the balances were made unknown (an accepted broadcast) is late as well.
  run('globalThis.third = askSessionBalances(invoke, "n1"); applySessionChange({ kind: "balances", rows: null })');
  await run('answers[2]([{ asset: "BVTC", balance: "10305" }]); third');
  assert.equal(run("currentSessionBalances()"), null);
});


test("another node chosen: what the node that was left said of the registration no longer holds", () => {
  const { run, value } = freshStore();
  run(`
    globalThis.heard = [];
    applySessionChange({ kind: "node", chosen: true, node: "n1" });
    applySessionChange({ kind: "wallet", wallet: {} });
    applySessionChange({ kind: "registration", state: "registered" });
    follow("node", (change) => heard.push([change.node, registrationState, registrationRegistered]));
    applySessionChange({ kind: "node", chosen: true, node: "n2" });
    applySessionChange({ kind: "registration", state: "failed", failure: "down", node: "n2" });
    applySessionChange({ kind: "node", chosen: true, node: "n1" });
  `);
  assert.deepEqual(value("heard"), [
    ["n2", "checking", false],
    ["n1", "checking", false],
  ]);
  assert.deepEqual(value("[registrationFailure, registrationCheckFailedNode]"), ["", ""]);
  // Without a wallet there is nothing to check.
  run('applySessionChange({ kind: "wallet", wallet: null }); applySessionChange({ kind: "node", chosen: true, node: "n3" })');
  assert.equal(run("registrationState"), "unregistered");
});

test("the chosen node's reach follows the outcome of each call made to it", () => {
  const { run, value } = freshStore();
  run(`
    globalThis.heard = [];
    follow("reach", (c) => heard.push([c.reached, c.cause ?? "", Boolean(c.again), Boolean(c.recovered)]));
    applySessionChange({ kind: "node", chosen: true, node: "n1" });
    applySessionChange({ kind: "wallet", wallet: {} });
    applySessionChange({ kind: "reach", node: "n1", reached: true });
    applySessionChange({ kind: "reach", node: "n1", reached: true });
    applySessionChange({ kind: "reach", node: "n0", reached: false, cause: "another node" });
    applySessionChange({ kind: "reach", node: "n1", reached: false, cause: "Connection refused" });
    applySessionChange({ kind: "reach", node: "n1", reached: false, cause: "Connection refused" });
    applySessionChange({ kind: "reach", node: "n1", reached: true });
  `);
  // Every call that could not reach it is heard; an answer only when it was not known to answer.
  assert.deepEqual(value("heard"), [
    [true, "", false, false],
    [false, "Connection refused", false, false],
    [false, "Connection refused", true, false],
    [true, "", false, true],
  ]);
  // A call made before the node's last answer says nothing new when it fails.
  assert.equal(run('applySessionChange({ kind: "reach", node: "n1", reached: false, cause: "late", startedAt: 0 })'), false);
  assert.equal(run("chosenNodeUnreached()"), false);
  // Unless it fails that long after the last answer: the node client sends one call at a time,
  // so such a call went to the node after that answer, and the node has not answered since.
  run("chosenNodeReachedAt = new Date(Date.now() - NODE_SILENCE_NEWS_MS)");
  run('applySessionChange({ kind: "reach", node: "n1", reached: false, cause: "held", startedAt: 0 })');
  assert.deepEqual(value("[chosenNodeReach, chosenNodeUnreachedCause]"), ["unreached", "held"]);
  run('applySessionChange({ kind: "reach", node: "n1", reached: false, cause: "Timed out waiting for handshake response" })');
  assert.deepEqual(value("[chosenNodeReach, chosenNodeUnreachedCause, chosenNodeUnreachedSince !== null]"), ["unreached", "Timed out waiting for handshake response", true]);
  // Another node, or another wallet, is not known to answer or not until a call to it ends.
  run('applySessionChange({ kind: "node", chosen: true, node: "n2" })');
  assert.deepEqual(value("[chosenNodeReach, chosenNodeUnreachedCause, chosenNodeLastFailureAt]"), ["unknown", "", 0]);
  run('applySessionChange({ kind: "reach", node: "n2", reached: false, cause: "Connection refused" })');
  run("applySessionChange({ kind: 'wallet', wallet: {} })");
  assert.equal(value("chosenNodeReach"), "unknown");
  // A call made in the wallet session that was left says nothing of the next one's node.
  const left = value("walletSessionId");
  run("applySessionChange({ kind: 'wallet', wallet: {} })");
  for (const reached of [false, true]) {
    assert.equal(run(`applySessionChange({ kind: "reach", node: "n2", reached: ${reached}, cause: "Connection refused", session: ${left} })`), false);
  }
  assert.equal(value("chosenNodeReach"), "unknown");
});

test("the shown view and form change only by the router's view change; what a view asks for leaves them", () => {
  const { run, value } = freshStore();
  run(`globalThis.heard = []; follow("view", (change) => heard.push({ ...change, shown: [currentView, currentTransactionType] }));`);
  // [change, [view, form] after it]
  const steps = [
    [{ view: "send" }, ["send", ""]],
    [{ transactionType: "Burn" }, ["send", "Burn"]],
    [{ asked: true, view: "send", form: "Loan Payment", choice: "ab12" }, ["send", "Burn"]],
    [{ asked: true, view: "send", marked: "Create Loan" }, ["send", "Burn"]],
    [{ view: "history", transactionType: "" }, ["history", ""]],
  ];
  for (const [change, shown] of steps) {
    run(`applySessionChange(${JSON.stringify({ kind: "view", ...change })})`);
    assert.deepEqual(value("[currentView, currentTransactionType]"), shown, JSON.stringify(change));
  }
  const heard = value("heard");
  assert.deepEqual(heard.map((change) => [change.asked, change.shown]), [
    [undefined, ["send", ""]],
    [undefined, ["send", "Burn"]],
    [true, ["send", "Burn"]],
    [true, ["send", "Burn"]],
    [undefined, ["history", ""]],
  ]);
  assert.deepEqual([heard[2].form, heard[2].choice, heard[3].marked], ["Loan Payment", "ab12", "Create Loan"]);
});

test("an ask is answered at once by the one script that answers it, and refused when none or a second does", () => {
  const { run, value } = freshStore();
  assert.throws(() => run('askSession("lock")'), /Nothing answers the session ask "lock"/);
  assert.throws(() => run('answerSessionAsk("locks", () => {})'), /Unknown session ask "locks"/);
  run(`
    globalThis.heard = [];
    answerSessionAsk("lock", (options) => { heard.push(options); return "locked"; });
    globalThis.answered = askSession("lock", { reason: "idle" });
    heard.push("after");
  `);
  assert.deepEqual(value("[heard, answered]"), [[{ reason: "idle" }, "after"], "locked"]);
  assert.throws(() => run('answerSessionAsk("lock", () => {})'), /The session ask "lock" has an answer already/);
});

test("a store change names its store; only the history store's starts the sync over", () => {
  const { run, value } = freshStore();
  assert.throws(() => run('applySessionChange({ kind: "store", store: "nfts" })'), /Unknown local store "nfts"/);
  run(`
    globalThis.heard = [];
    follow("store", (change) => heard.push(change.store));
    backgroundSyncCaughtUp = true;
    applySessionChange({ kind: "store", store: "nft", cleared: true });
    globalThis.afterNft = backgroundSyncCaughtUp;
    applySessionChange({ kind: "store", store: "history", cleared: true });
  `);
  assert.deepEqual(value("[heard, afterNft, backgroundSyncCaughtUp]"), [["nft", "history"], true, false]);
});
