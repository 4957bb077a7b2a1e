"use strict";
// The background synchronisation of the active wallet's address history into the local history
// store (history_store.js), which follows the wallet session.

// ---- background synchronisation -------------------------------------------------------------

// The newest loop's id (an older loop ends at its next check), and a promise settled once every
// loop started so far has ended.
let backgroundTransactionSyncId = 0;
let backgroundTransactionSyncPromise = Promise.resolve();

function shouldContinueBackgroundTransactionSync(syncId, walletToken) {
  return syncId === backgroundTransactionSyncId && walletLoaded && registrationRegistered && isActiveWalletCacheToken(walletToken);
}

// One pass over the next page of the node's address history. Answers "empty" (nothing more on
// the node), "unchanged" (a page of stored txids only), "stored", or null once the loop should
// end; throws on a failure that the loop waits out.
//
// `progress.position` is how far into the node's listing the loop has read. It, not the number
// of stored txids, is where the next page starts: a listing that names one transaction twice is
// one entry longer than the store, and paging by the store's count would ask for its last page
// for ever. A loop starts at the store's count (behind the listing by the repeats, so its first
// page may hold stored txids only) and moves on by each page it has handled in full.
// The index the sync last read, with the store's stamp it was read at and its wallet. A pass over
// a store that has not changed since asks only the stamp, so that a node with nothing new moves
// no index text every idle period; a pass that changes its copy forgets it first.
let backgroundSyncIndexMemo = null;

async function readBackgroundSyncIndex(walletToken) {
  // The stamp is taken before the text: a write in between makes the next stamp differ.
  const stamp = await readTransactionIndexStamp(walletToken);
  const memo = backgroundSyncIndexMemo;
  if (stamp !== null && memo?.walletToken === walletToken && memo.stamp === stamp) return memo.index;
  const index = await readTransactionIndexObject(walletToken);
  backgroundSyncIndexMemo = stamp !== null && isActiveWalletCacheToken(walletToken) ? { walletToken, stamp, index } : null;
  return index;
}

// The lookup of the listing's page at `skip`, or the one an earlier pass sent ahead for it.
function backgroundHistoryPage(invoke, node, skip, active, progress) {
  const ahead = progress.ahead;
  progress.ahead = null;
  if (ahead?.skip === skip && ahead.node === node) return ahead.page;
  return invokeWalletRpcWithBackoff(
    "Paged address history lookup",
    () => invoke("paged_address_history", { broadcastNode: node, skip, limit: BACKGROUND_HISTORY_PAGE_SIZE }),
    active,
  );
}

// Sends the lookup of the next page before this page's writes, so that the node client's pause
// between background requests runs beside them; the next pass takes its answer.
function sendNextHistoryPageAhead(invoke, node, skip, active, progress) {
  const page = backgroundHistoryPage(invoke, node, skip, active, { ahead: null });
  // A failure is the next pass's to handle, once it takes the answer.
  page.catch(() => {});
  progress.ahead = { skip, node, page };
}

// How far the sync has come, for the person: the records stored, and about how many the node
// lists in all, guessed from the block heights this loop has read against the chain tip at the
// rate it has met them. No listing says its length, so the guess waits (about 0) until the
// heights read span a tenth of the blocks from the first one read to the tip: a few pages of
// one block tell nothing of the blocks ahead.
function backgroundSyncProgress(progress, stored, items, written) {
  const heights = items.map((item) => Number(item?.block_height)).filter((height) => Number.isSafeInteger(height) && height > 0);
  if (heights.length === 0) return { stored, about: 0 };
  progress.first ??= { block: heights[0], count: stored - written };
  const last = heights.at(-1);
  const read = last - progress.first.block;
  const whole = Math.max(progress.tip ?? 0, last) - progress.first.block;
  if (read <= 0 || read * 10 < whole) return { stored, about: 0 };
  const about = progress.first.count + ((stored - progress.first.count) * whole) / read;
  return { stored, about: Math.max(stored, Math.round(about / 100) * 100) };
}

async function runBackgroundTransactionSyncPass(syncId, walletToken, invoke, node, progress = { position: 0 }) {
  const active = () => shouldContinueBackgroundTransactionSync(syncId, walletToken);
  const index = await readBackgroundSyncIndex(walletToken);
  const changing = () => {
    if (backgroundSyncIndexMemo?.index === index) backgroundSyncIndexMemo = null;
  };
  const skip = Math.max(progress.position, normalizeOrderedTxids(index).length);
  const page = await backgroundHistoryPage(invoke, node, skip, active, progress);
  if (!active()) return null;
  // A loan payment's contract lookup waits its pause from the previous lookup's answer, so that
  // the pause runs beside the page's own work rather than after it.
  let lastAnswerAt = Date.now();
  // Never more than was asked for: a node that answers more has its extra entries left out.
  const items = Array.isArray(page) ? page.slice(0, BACKGROUND_HISTORY_PAGE_SIZE) : [];
  if (items.length === 0) {
    // The index records the first check after a pass that stored something, in place as an
    // append of nothing; later checks only store their time beside it.
    const recorded = index.address_history_last_checked_at;
    if (recorded !== undefined && String(recorded) >= String(index.address_history_synced_at ?? "")) {
      const now = new Date().toISOString();
      await writeTransactionSyncTimes({ address_history_last_checked_at: now, address_history_synced_at: now }, walletToken);
      return "empty";
    }
    changing();
    const stamp = await appendTransactionHistory(index, [], walletToken, { checked: true });
    if (stamp !== null && isActiveWalletCacheToken(walletToken)) backgroundSyncIndexMemo = { walletToken, stamp, index };
    return "empty";
  }
  const written = [];
  for (const item of items) {
    if (!active()) return null;
    const txid = String(item?.txid ?? "");
    if (txid === "" || Object.hasOwn(index.txid_to_file, txid)) continue;
    const fresh = transactionRecordFromRpc(item);
    const looksUp = cachedRecordNeedsRefresh(fresh) && linkedTransactionIdsFor(fresh.transaction).length > 0;
    const pause = Math.max(0, BACKGROUND_TX_FETCH_DELAY_MS - (Date.now() - lastAnswerAt));
    const record = await hydrateLinkedTransactionsForRecord(txid, fresh, invoke, node, {}, active, looksUp ? pause : 0);
    if (looksUp) lastAnswerAt = Date.now();
    if (!active()) return null;
    changing();
    addIndexTransaction(index, txid, record.txtype);
    written.push([txid, record]);
    await askSession("recordAddresses", txid, record);
  }
  if (!active()) return null;
  const next = skip + items.length;
  sendNextHistoryPageAhead(invoke, node, next, active, progress);
  if (written.length === 0) {
    progress.position = next;
    await writeTransactionSyncTimes({ address_history_synced_at: new Date().toISOString() }, walletToken);
    return "unchanged";
  }
  // The page's records and the address book's changes from them go to their stores together:
  // one write of each per page, side by side, while the lookup sent ahead waits out its pause.
  const [stamp] = await Promise.all([
    appendTransactionHistory(index, written, walletToken),
    askSession("addressBookWrite"),
  ]);
  if (!active()) return null;
  // The store's index is now this copy: the next pass asks only the stamp.
  if (stamp !== null) backgroundSyncIndexMemo = { walletToken, stamp, index };
  progress.position = next;
  if (active()) {
    const counts = backgroundSyncProgress(progress, normalizeOrderedTxids(index).length, items, written.length);
    applySessionChange({ kind: "sync", stored: written.length, progress: counts });
  }
  return "stored";
}

// The sync's idle pauses; a stop ends them at once, so that whoever waits for the loop to end
// (clearing the history store) does not wait out a pause.
const backgroundSyncIdleWakers = new Set();

function backgroundSyncIdle(ms) {
  return new Promise((resolve) => {
    const wake = () => {
      clearTimeout(timer);
      backgroundSyncIdleWakers.delete(wake);
      resolve();
    };
    const timer = setTimeout(wake, ms);
    backgroundSyncIdleWakers.add(wake);
  });
}

// The loop that is inside a pass (not in one of its pauses), as { syncId, walletToken }, or null.
let backgroundTransactionSyncPassing = null;

async function runBackgroundTransactionSync(syncId, failureCount = 0, walletToken = activeWalletCacheToken()) {
  const invoke = walletBridgeInvoke();
  if (!invoke) return;
  let failures = failureCount;
  const progress = { position: 0 };
  const self = { syncId, walletToken };
  const idle = async (ms) => {
    if (backgroundTransactionSyncPassing === self) backgroundTransactionSyncPassing = null;
    await backgroundSyncIdle(ms);
  };
  try {
    while (shouldContinueBackgroundTransactionSync(syncId, walletToken)) {
      backgroundTransactionSyncPassing = self;
      const node = activeBroadcastNode();
      if (!node) {
        await idle(BACKGROUND_SYNC_IDLE_MS);
        continue;
      }
      const tip = await refreshCurrentBlockHeight();
      if (!shouldContinueBackgroundTransactionSync(syncId, walletToken)) return;
      if (tip === 0) {
        await idle(BACKGROUND_SYNC_IDLE_MS);
        continue;
      }
      progress.tip = tip;
      try {
        const outcome = await runBackgroundTransactionSyncPass(syncId, walletToken, invoke, node, progress);
        if (outcome === null) return;
        noteBackgroundSyncPass(outcome === "empty", "");
        // A page of stored txids only has still moved the position on: the next page follows at
        // once, as after a page that stored something.
        if (outcome !== "empty") failures = 0;
        else await idle(BACKGROUND_SYNC_IDLE_MS);
      } catch (error) {
        // A lookup sent ahead is not taken after the wait: the listing may have moved on.
        progress.ahead = null;
        if (!shouldContinueBackgroundTransactionSync(syncId, walletToken)) return;
        // Superseded by a node change: the next pass asks the node now chosen.
        if (nodeLeftFailure(error)) continue;
        console.error("Background transaction sync failed:", error);
        noteBackgroundSyncPass(false, errorMessageText(error));
        await idle(Math.min(BACKGROUND_SYNC_IDLE_MS * 2 ** failures, 60000));
        failures += 1;
      }
    }
  } finally {
    if (backgroundTransactionSyncPassing === self) backgroundTransactionSyncPassing = null;
  }
}

// A start while the current loop of the same wallet is inside a pass leaves that loop alone: a
// second loop would ask the node for the same page again. Otherwise a new loop starts at once and
// every older one ends at its next check.
function startBackgroundTransactionSync() {
  if (!walletLoaded || !registrationRegistered) return;
  const walletToken = activeWalletCacheToken();
  const passing = backgroundTransactionSyncPassing;
  if (passing?.syncId === backgroundTransactionSyncId && passing.walletToken === walletToken) return;
  backgroundTransactionSyncId += 1;
  const loop = runBackgroundTransactionSync(backgroundTransactionSyncId, 0, walletToken);
  backgroundTransactionSyncPromise = Promise.allSettled([backgroundTransactionSyncPromise, loop]);
}

async function stopBackgroundTransactionSync() {
  const running = backgroundTransactionSyncPromise;
  backgroundTransactionSyncId += 1;
  for (const wake of [...backgroundSyncIdleWakers]) wake();
  await running;
}

// ---- the sync follows the session -----------------------------------------------------------
// The sync runs with the wallet session, whatever view is open: it starts when the registration
// check finds the address registered and stops when the address is not (or no longer) known to
// be. Another node is asked again whether the address is registered there, so the sync stops
// and starts over on that node's answer: a pass waiting on the node that was left holds nothing
// up.

function noteBackgroundSyncPass(reachedEnd, failure) {
  applySessionChange({ kind: "sync", reachedEnd, failure });
}

follow("wallet", () => {
  backgroundSyncIndexMemo = null;
  stopBackgroundTransactionSync();
});
follow("registration", (change) => {
  if (change.state === "registered") startBackgroundTransactionSync();
  else stopBackgroundTransactionSync();
});
// Nothing stores records while the history store is cleared: the sync is stopped and its running
// pass waited for, and it starts again afterwards.
quietBeforeStoreClears("history", {
  quiet: () => stopBackgroundTransactionSync(),
  resume: () => startBackgroundTransactionSync(),
});
