// The loopback test node program (build/test_support/brevane-test-node) for page tests.
//
//   import { startTestNode, testNodeBinary } from "./test-node.mjs";
//   const node = await startTestNode(wallet.short_address, { scenario: "busy" });
//   node.address                        // "127.0.0.1:<port>", for the settings' node list
//   node.requests()                     // [{ code, payload }] received so far (payload: hex)
//   await node.waitForRequest((r) => r.code === 8)   // resolves with the first match
//   node.mined(2)                       // the decoded fields of every accepted transfer
//   await node.close()
//
// `testNodeBinary` is the program ($BREVANE_TEST_NODE, else the build folder's), or undefined
// when it is not built (skip the test then). `scenario` is "small" (the default), "busy" or
// "storage" (the small chain with the stored application data of chain_scenario.h); `transfers`
// (a count) serves instead the small chain with that many more transfers listed before it, a
// chain of a long history.
// waitForRequest rejects when the node exits first or `timeout` ms (default 60000) pass.
// A broadcast (code 8) also carries `answer` (the node's "accepted" or its refusal, such as
// "error: invalid signature") and, when it decodes, `broadcast`: its record's fields as the node
// read them. `broadcastFields(request)` gives those fields with the texts' padding trimmed
// (`txtype` first, `txid` last; amounts and fees in atomic units); `node.mined(kind)` gives them
// for every accepted broadcast of that kind (all kinds without one), oldest first.
//
// A bridge that signs for the test node, with fixture wallets in its wallet folder:
//   const bridge = await startBridge({ settingsText: signingSettingsText(node.address) });
//   installFixtureWallets(bridge, [alpha, bravo]);   // then loadFixtureWallet(page, alpha)
//
// All three for a whole test file, started before its first test and closed after its last:
//   const chain = useTestNodeBridge(alpha);        // chain.node, chain.bridge, chain.browser
// with the test support's loopback IPFS gateway (chain.gateway) as the bridge's IPFS_GATEWAY, so
// no NFT card asks a gateway beyond 127.0.0.1.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { isDeepStrictEqual } from "node:util";
import { after, before } from "node:test";
import { startIpfsGateway } from "../../test_support/ipfs-gateway.mjs";
import { endsWithTheFile, launchBrowser, startBridge } from "./harness.mjs";
import { repoRoot } from "./paths.mjs";

const fixtureDir = path.join(repoRoot, "test_support", "data", "wallets");
// The fixture wallets: [{ file, wallet_key, short_address, … }], alpha first.
export const fixtureWallets = JSON.parse(readFileSync(path.join(fixtureDir, "wallets.json"), "utf8"));

// The settings file of a bridge whose one node is `nodeAddress`. Signing reads the node sections
// too (the network settings come from them). `unbroadcast` is the saved-transactions folder and
// `gui` more lines of the [GUI] section.
export function signingSettingsText(nodeAddress, { unbroadcast = "", gui = [] } = {}) {
  return [
    "[Paths]",
    "BLOCK_PATH = blocks",
    "TORRENT_PATH = torrents",
    "DB_PATH = state",
    "WALLET_PATH = ",
    `UNBROADCAST_TRANSACTIONS = ${unbroadcast}`,
    "WALLET_NAME = node.wallet",
    "BALANCE_SHEET = balance_sheet",
    "[Settings]",
    "PUBLIC_IP = 127.0.0.1",
    "RPC_PORT = 50050",
    "TESTNET_RPC_PORT = 50053",
    "INCOMING_CONNECTIONS = 1",
    "OUTGOING_CONNECTIONS = 2",
    "[Piggyback]",
    `PIGGYBACK_1 = ${nodeAddress}`,
    "[Postgres-Testnet]",
    "user = brevane_gui",
    "dbname = brevane_gui",
    "[GUI]",
    ...gui,
    "",
  ].join("\n");
}

// The folder of a wallet's history store, beside the wallet file.
export const historyStoreName = (wallet) => `${wallet.short_address.split(".")[0]}2e02.address_transactions`;

// Copies fixture wallets into the bridge's testnet wallet folder (where the start screen lists
// them) and returns that folder.
export function installFixtureWallets(bridge, wallets) {
  const folder = path.join(bridge.home, "gui-wallets", "testnet");
  mkdirSync(folder, { recursive: true });
  for (const wallet of wallets) copyFileSync(path.join(fixtureDir, wallet.file), path.join(folder, wallet.file));
  return folder;
}

export const testNodeBinary = [process.env.BREVANE_TEST_NODE, path.join(repoRoot, "build", "test_support", "brevane-test-node")]
  .filter(Boolean)
  .find((candidate) => existsSync(candidate));

// A broadcast request's record fields as the node decoded them, the padding of texts trimmed.
export function broadcastFields(request) {
  if (!request.broadcast) return undefined;
  return Object.fromEntries(Object.entries(request.broadcast).map(([key, value]) => [key, typeof value === "string" ? value.trim() : value]));
}

// A coin amount as the person types it (up to eight decimals) in atomic units.
export function atomicUnits(coins) {
  const [whole, fraction = ""] = String(coins).trim().split(".");
  return Number(BigInt(whole || "0") * 100000000n + BigInt(fraction.padEnd(8, "0")));
}

// The last broadcast of `kind` the node accepted, as it decoded it, narrowed to the fields of
// `typed`: a road test compares it with what the person typed, converted to atomic units.
//   assert.deepEqual(await lastMined(chain.node, 2, typed), typed)
// The node reports a request once its answer is made, before sending it, so what the page shows
// of an answer is reported by then; this still waits (up to `timeout` ms) for the newest one to
// match, then answers the newest one whatever it holds.
export async function lastMined(node, kind, typed, { timeout = 30000 } = {}) {
  const newest = () => {
    const mined = node.mined(kind).at(-1);
    return mined && Object.fromEntries(Object.keys(typed).map((key) => [key, mined[key]]));
  };
  const deadline = Date.now() + timeout;
  while (!isDeepStrictEqual(newest(), typed) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  const found = newest();
  assert.ok(found, `the node accepted a transaction of kind ${kind}`);
  return found;
}

export async function startTestNode(wallet, { scenario = "small", transfers } = {}) {
  const named = transfers === undefined ? scenario : `transfers:${transfers}`;
  const child = endsWithTheFile(spawn(testNodeBinary, ["--scenario", named, wallet], { stdio: ["pipe", "pipe", "inherit"] }));
  const lines = createInterface({ input: child.stdout });
  const received = [];
  const waiters = new Set();
  let exited = false;
  const exit = new Promise((resolve) =>
    child.once("exit", (code) => {
      exited = true;
      for (const waiter of waiters) waiter.reject(new Error(`test node exited with ${code}`));
      resolve(code);
    }),
  );
  const address = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`test node exited with ${code}`)));
    lines.once("line", resolve);
  });
  lines.on("line", (line) => {
    const request = JSON.parse(line);
    received.push(request);
    for (const waiter of waiters) if (waiter.predicate(request)) waiter.resolve(request);
  });
  return {
    address: address.trim(),
    requests: () => [...received],
    mined: (kind) =>
      received
        .filter((r) => r.code === 8 && r.answer === "accepted" && r.broadcast && (kind === undefined || r.broadcast.txtype === kind))
        .map(broadcastFields),
    waitForRequest(predicate, { timeout = 60000 } = {}) {
      const seen = received.find(predicate);
      if (seen) return Promise.resolve(seen);
      if (exited) return Promise.reject(new Error("test node has exited"));
      return new Promise((resolve, reject) => {
        const waiter = { predicate };
        const timer = setTimeout(() => done(reject, new Error("no such request reached the test node")), timeout);
        const done = (settle, value) => {
          clearTimeout(timer);
          waiters.delete(waiter);
          settle(value);
        };
        waiter.resolve = (value) => done(resolve, value);
        waiter.reject = (error) => done(reject, error);
        waiters.add(waiter);
      });
    },
    async close() {
      if (!exited) child.stdin.end();
      await exit;
    },
  };
}

// A test node serving `wallet`'s chain, a bridge that signs for it with `wallets` in its wallet
// folder (`settings`: the options of signingSettingsText) and a browser, for the whole file. The
// answer holds `node`, `bridge`, `browser` and `walletFolder` once the file's first test runs
// (and in a `before` inside the file's `describe`; a second root-level `before` may not see
// them yet); nothing starts when the test node is not built. `savedTransactions` gives the bridge a saved-transactions folder of
// its own home, `unbroadcastFolder`; `scenario` is the test node's. `syncedStore` (busy chain,
// first fixture wallet) puts the run's synced history store in the wallet folder
// (synced-store.mjs), for a file that needs the wallet synced but does not test the sync.
export function useTestNodeBridge(wallet, { wallets = [wallet], settings = {}, savedTransactions = false, scenario, syncedStore = false } = {}) {
  const chain = {};
  before(async () => {
    if (!testNodeBinary) return;
    chain.node = await startTestNode(wallet.short_address, { scenario });
    chain.gateway = await startIpfsGateway();
    const gui = [`IPFS_GATEWAY = ${chain.gateway.url}`, ...(settings.gui ?? [])];
    chain.bridge = await startBridge({ settingsText: signingSettingsText(chain.node.address, { ...settings, gui }) });
    if (savedTransactions) {
      chain.unbroadcastFolder = path.join(chain.bridge.home, "unbroadcast");
      const unbroadcast = chain.unbroadcastFolder;
      writeFileSync(chain.bridge.settingsPath, signingSettingsText(chain.node.address, { ...settings, gui, unbroadcast }));
    }
    chain.walletFolder = installFixtureWallets(chain.bridge, wallets);
    if (syncedStore) await (await import("./synced-store.mjs")).installSyncedBusyStore(chain.walletFolder);
    chain.browser = await launchBrowser();
  });
  after(async () => {
    await chain.browser?.close();
    await chain.bridge?.close();
    await chain.node?.close();
    await chain.gateway?.close();
  });
  return chain;
}
