// The busy chain's history store of the first fixture wallet, as the page's own sync writes it,
// made once per run of the test command, for the files that need that wallet synced but do not
// test the sync itself:
//
//   import { installSyncedBusyStore } from "./synced-store.mjs";
//   installFixtureWallets(bridge, [alpha]);
//   await installSyncedBusyStore(walletFolder);   // before the wallet is loaded
//   ... load alpha, then await waitForSyncedSession(page)
//
// (`useTestNodeBridge(alpha, { scenario: "busy", syncedStore: true })` does the first two.)
// The first file that asks loads the wallet on a busy test node of its own through the real page,
// waits until the sync has read the node's whole listing, stops it and keeps what it wrote beside
// the wallet file (the history folder and the address book its records filled) in a folder of
// the run; files that ask meanwhile wait for it under a lock, and every file copies that folder
// into its own wallet folder. The wallet then opens with its history stored: its sync's first
// pass finds nothing new and only records when it checked.
//
// A run is the test runner process (the parent of each file's process, which it marks with
// NODE_TEST_CONTEXT) with its start time, so that a rebuilt bridge or test node is never served
// the store of an earlier run; a file run alone, outside the runner, makes a store of its own.
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startIpfsGateway } from "../../test_support/ipfs-gateway.mjs";
import { launchBrowser, openPage, startBridge, waitUntil } from "./harness.mjs";
import { fixtureWallets, historyStoreName, installFixtureWallets, signingSettingsText, startTestNode } from "./test-node.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
// The busy chain: 252 distinct transactions.
const BUSY_TRANSACTIONS = 252;
// The first sync pass of the busy chain on a busy machine, and the wait of a file for the one
// that makes the store (its own sync would have taken as long).
const SYNC_MS = 300000;

// What the sync writes beside the wallet file.
const SYNCED_NAMES = [historyStoreName(alpha), "address_book.json"];

// The start time (in clock ticks since boot) of process `pid`, or null when it is gone.
function startTime(pid) {
  try {
    // The command name, in brackets, may hold spaces: the fields are counted after it.
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19];
  } catch {
    return null;
  }
}

const runsFolder = path.join(os.tmpdir(), "brevane-synced-busy-store");
const runner = process.env.NODE_TEST_CONTEXT ? process.ppid : process.pid;
const runName = `${runner}-${startTime(runner)}`;
const storeFolder = path.join(runsFolder, runName);
const lockFolder = `${storeFolder}.lock`;

// The stores of runs whose runner has ended.
function removeEndedRuns() {
  for (const name of readdirSync(runsFolder)) {
    const [pid, started] = name.replace(/\.(lock|making)$/, "").split("-");
    if (startTime(pid) !== started) rmSync(path.join(runsFolder, name), { recursive: true, force: true });
  }
}

// Syncs alpha on a busy test node of its own through the real page and keeps the store in `into`.
async function makeStore(into) {
  const node = await startTestNode(alpha.short_address, { scenario: "busy" });
  const gateway = await startIpfsGateway();
  const bridge = await startBridge({ settingsText: signingSettingsText(node.address, { gui: [`IPFS_GATEWAY = ${gateway.url}`] }) });
  const browser = await launchBrowser();
  try {
    const walletFolder = installFixtureWallets(bridge, [alpha]);
    const { page } = await openPage(browser, bridge.url);
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(page, alpha);
    await page.waitForFunction(() => backgroundSyncCaughtUp, null, { timeout: SYNC_MS });
    await page.evaluate(async () => {
      await stopBackgroundTransactionSync();
      await flushAddressBookWrite();
    });
    const index = JSON.parse(readFileSync(path.join(walletFolder, historyStoreName(alpha), "index.json"), "utf8"));
    assert.equal(index.ordered_txids.length, BUSY_TRANSACTIONS, "the sync stored the busy chain");
    assert.ok(index.address_history_last_checked_at, "the sync recorded that it read the whole listing");
    mkdirSync(into, { recursive: true });
    for (const name of SYNCED_NAMES) {
      if (existsSync(path.join(walletFolder, name))) cpSync(path.join(walletFolder, name), path.join(into, name), { recursive: true });
    }
    await page.close();
  } finally {
    await browser.close();
    await bridge.close();
    await gateway.close();
    await node.close();
  }
}

// The run's store, made by this file when no other file of the run is making it.
async function runStore() {
  mkdirSync(runsFolder, { recursive: true });
  const deadline = Date.now() + 2 * SYNC_MS;
  while (!existsSync(storeFolder)) {
    let locked = false;
    try {
      mkdirSync(lockFolder);
      locked = true;
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
    }
    if (locked) {
      writeFileSync(path.join(lockFolder, "owner"), `${process.pid}-${startTime(process.pid)}`);
      try {
        if (!existsSync(storeFolder)) {
          removeEndedRuns();
          const making = `${storeFolder}.making`;
          rmSync(making, { recursive: true, force: true });
          await makeStore(making);
          renameSync(making, storeFolder);
        }
      } finally {
        rmSync(lockFolder, { recursive: true, force: true });
      }
      break;
    }
    // Another file makes it: wait until it is there, or until that file ended without it (its
    // lock is then taken over).
    await waitUntil(
      () => {
        if (existsSync(storeFolder)) return true;
        let owner;
        try {
          owner = readFileSync(path.join(lockFolder, "owner"), "utf8");
        } catch {
          return !existsSync(lockFolder);
        }
        const [pid, started] = owner.split("-");
        if (startTime(pid) === started) return false;
        rmSync(lockFolder, { recursive: true, force: true });
        return true;
      },
      { timeout: Math.max(0, deadline - Date.now()), every: 250 },
    );
    if (Date.now() > deadline) throw new Error("the synced busy store was not made in time");
  }
  return storeFolder;
}

// Copies the run's synced store of the busy chain's wallet into `walletFolder`.
export async function installSyncedBusyStore(walletFolder) {
  const from = await runStore();
  for (const name of readdirSync(from)) cpSync(path.join(from, name), path.join(walletFolder, name), { recursive: true });
}

// Waits until the page's sync has read the node's whole listing for the loaded wallet.
export async function waitForSyncedSession(page) {
  await page.waitForFunction(() => backgroundSyncCaughtUp, null, { timeout: SYNC_MS });
}
