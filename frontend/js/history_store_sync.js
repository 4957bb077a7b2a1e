"use strict";
// The local history store through the native commands (the index, its stamp and the records,
// read and written one at a time or in batches, always for one named wallet), the chain tip, and
// the background synchronisation of the active wallet's address history into the store, which
// follows the wallet session.

// ---- history store access -------------------------------------------------------------------
// Every access names the wallet it works for; once another wallet is active it does nothing.

function storeInvoke(walletToken) {
  const invoke = walletBridgeInvoke();
  return invoke && isActiveWalletCacheToken(walletToken) ? invoke : null;
}

function parseStoreText(text) {
  const source = typeof text === "string" && text.trim() !== "" ? text : "{}";
  return JSON.parse(source);
}

function emptyTransactionCache(index = {}) {
  return { ...normalizeTransactionIndex(index), transactions: {}, ordered_txids: [] };
}

// The index document's text as the store answers it, or null when there is nothing to read
// (no bridge) or the wallet stopped being active meanwhile.
async function readTransactionIndexText(walletToken = activeWalletCacheToken()) {
  const invoke = storeInvoke(walletToken);
  if (!invoke) return null;
  const text = await invoke("read_local_transaction_index");
  return isActiveWalletCacheToken(walletToken) ? text : null;
}

function transactionIndexFromText(text) {
  return normalizeTransactionIndex(text === null ? {} : parseStoreText(text));
}

async function readTransactionIndexObject(walletToken = activeWalletCacheToken()) {
  return transactionIndexFromText(await readTransactionIndexText(walletToken));
}

async function readTransactionCacheRecords(index, txids, walletToken = activeWalletCacheToken()) {
  const cache = emptyTransactionCache(index);
  cache.ordered_txids = normalizeOrderedTxids({ ordered_txids: txids });
  const invoke = storeInvoke(walletToken);
  if (!invoke) return emptyTransactionCache();
  for (const txid of cache.ordered_txids) {
    if (!isActiveWalletCacheToken(walletToken)) return emptyTransactionCache();
    const fileName = cache.txid_to_file[txid];
    if (fileName) await readOneStoredRecord(invoke, cache, txid, fileName);
  }
  return isActiveWalletCacheToken(walletToken) ? cache : emptyTransactionCache();
}

// ---- batched store reads --------------------------------------------------------------------
// The History view and the export read many records at once: one command answers a batch of
// record texts (with the same texts and failures as one read each), and a cheap stamp of the
// index tells whether the index changed since it was last read. A bridge without them (or any
// failure of a whole batch) falls back to one read per record.

const TRANSACTION_RECORD_BATCH_SIZE = 250;

// A short text that changes whenever the index may have changed, or null when there is none to
// be had (no bridge, a wallet no longer active, a bridge without stamps, a failed stamp).
async function readTransactionIndexStamp(walletToken = activeWalletCacheToken()) {
  const invoke = storeInvoke(walletToken);
  if (!invoke) return null;
  try {
    const stamp = await invoke("read_local_transaction_index_stamp");
    return typeof stamp === "string" && stamp !== "" && isActiveWalletCacheToken(walletToken) ? stamp : null;
  } catch {
    return null;
  }
}

// The stored texts of the named records, each {text} or {error}, in one command; null when the
// batch could not be read as a whole.
async function readTransactionRecordTexts(invoke, fileNames) {
  try {
    const answer = await invoke("read_local_transaction_records", { fileNames });
    return Array.isArray(answer) && answer.length === fileNames.length ? answer : null;
  } catch {
    return null;
  }
}

function reportUnreadRecord(fileName, cause) {
  console.error(`Local transaction record ${fileName} could not be read:`, cause);
}

function cacheStoredRecord(cache, txid, fileName, text) {
  try {
    const record = parseStoreText(text);
    if (isPlainObject(record) && Object.keys(record).length > 0) {
      cache.transactions[txid] = repairCachedTransactionRecord(txid, record);
    }
  } catch (error) {
    reportUnreadRecord(fileName, error);
  }
}

// One record read by its own command into `cache`; one that cannot be read is left out.
async function readOneStoredRecord(invoke, cache, txid, fileName) {
  try {
    cacheStoredRecord(cache, txid, fileName, await invoke("read_local_transaction_record", { fileName }));
  } catch (error) {
    reportUnreadRecord(fileName, error);
  }
}

// readTransactionCacheRecords, in batches: the same cache for the same store. `onProgress(done,
// total)` follows the txids asked for after each batch.
async function readTransactionCacheRecordBatches(index, txids, walletToken = activeWalletCacheToken(), onProgress = () => {}) {
  const cache = emptyTransactionCache(index);
  cache.ordered_txids = normalizeOrderedTxids({ ordered_txids: txids });
  const invoke = storeInvoke(walletToken);
  if (!invoke) return emptyTransactionCache();
  const total = cache.ordered_txids.length;
  for (let start = 0; start < total; start += TRANSACTION_RECORD_BATCH_SIZE) {
    if (!isActiveWalletCacheToken(walletToken)) return emptyTransactionCache();
    const named = cache.ordered_txids
      .slice(start, start + TRANSACTION_RECORD_BATCH_SIZE)
      .filter((txid) => cache.txid_to_file[txid]);
    const fileNames = named.map((txid) => cache.txid_to_file[txid]);
    const texts = fileNames.length > 0 ? await readTransactionRecordTexts(invoke, fileNames) : [];
    for (const [i, txid] of named.entries()) {
      const fileName = fileNames[i];
      if (texts) {
        if (typeof texts[i]?.text === "string") cacheStoredRecord(cache, txid, fileName, texts[i].text);
        else reportUnreadRecord(fileName, texts[i]?.error);
        continue;
      }
      if (!isActiveWalletCacheToken(walletToken)) return emptyTransactionCache();
      await readOneStoredRecord(invoke, cache, txid, fileName);
    }
    if (!isActiveWalletCacheToken(walletToken)) return emptyTransactionCache();
    onProgress(Math.min(start + TRANSACTION_RECORD_BATCH_SIZE, total), total);
  }
  return isActiveWalletCacheToken(walletToken) ? cache : emptyTransactionCache();
}

async function readTransactionCacheObject(walletToken = activeWalletCacheToken()) {
  const index = await readTransactionIndexObject(walletToken);
  return readTransactionCacheRecords(index, index.ordered_txids, walletToken);
}

async function writeTransactionCacheObject(cache, walletToken = activeWalletCacheToken()) {
  const invoke = storeInvoke(walletToken);
  if (!invoke) return;
  const index = { ...normalizeTransactionIndex(cache), updated_at: new Date().toISOString() };
  if (!isActiveWalletCacheToken(walletToken)) return;
  await invoke("write_local_transaction_index", { indexJson: JSON.stringify(index) });
}

// The record's compact JSON text, refusing what would store nothing.
function transactionRecordJson(fileName, record) {
  const recordJson = record === undefined ? undefined : JSON.stringify(record);
  if (!fileName || recordJson === undefined) throw new Error("Unable to write an empty local transaction record.");
  return recordJson;
}

async function writeTransactionRecordFile(fileName, record, walletToken = activeWalletCacheToken()) {
  const recordJson = transactionRecordJson(fileName, record);
  const invoke = storeInvoke(walletToken);
  if (!invoke) return;
  await invoke("write_local_transaction_record", { fileName, recordJson });
}

// As many record writes as a batch command takes at once (the store's own cap).
const TRANSACTION_RECORD_WRITE_BATCH_SIZE = 500;

// Writes the records of `entries` ([fileName, record] pairs) in order, one command per batch;
// every record is checked before anything is sent.
async function writeTransactionRecordFiles(entries, walletToken = activeWalletCacheToken()) {
  const files = entries.map(([fileName, record]) => [fileName, transactionRecordJson(fileName, record)]);
  for (let start = 0; start < files.length; start += TRANSACTION_RECORD_WRITE_BATCH_SIZE) {
    const invoke = storeInvoke(walletToken);
    if (!invoke) return;
    const batch = files.slice(start, start + TRANSACTION_RECORD_WRITE_BATCH_SIZE);
    await invoke("write_local_transaction_records", {
      fileNames: batch.map(([fileName]) => fileName),
      recordJsons: batch.map(([, recordJson]) => recordJson),
    });
  }
}

// Stores a page of new records and registers them in the index in one command, which changes
// the store's index in place and writes it, so that a page costs the same however much is
// stored. `entries` are [txid, record] pairs, `index` the sync's copy, already holding them;
// with `checked` the index also records the time as its last check of the node's listing (a
// pass that found nothing new stores no entries). Answers the store's new index stamp; or null,
// having written nothing, when the store's index is not in the shape the sync writes, in which
// case the records and the whole index are written by their own commands (and the copy is no
// longer known to match a stamp).
async function appendTransactionHistory(index, entries, walletToken = activeWalletCacheToken(), { checked = false } = {}) {
  const syncedAt = new Date().toISOString();
  const recordJsons = entries.map(([txid, record]) => transactionRecordJson(index.txid_to_file[txid], record));
  const invoke = storeInvoke(walletToken);
  if (!invoke) return null;
  const answer = await invoke("append_local_transaction_history", {
    txids: entries.map(([txid]) => txid),
    kinds: entries.map(([txid]) => String(index.txid_to_type[txid])),
    recordJsons,
    syncedAt,
    lastCheckedAt: checked ? syncedAt : null,
  });
  if (checked) index.address_history_last_checked_at = syncedAt;
  index.address_history_synced_at = syncedAt;
  index.updated_at = syncedAt;
  const files = Array.isArray(answer?.files) ? answer.files : null;
  if (files && typeof answer.stamp === "string") {
    return files.every((file, i) => file === index.txid_to_file[entries[i][0]]) ? answer.stamp : null;
  }
  await writeTransactionRecordFiles(
    entries.map(([txid, record]) => [index.txid_to_file[txid], record]),
    walletToken,
  );
  if (!isActiveWalletCacheToken(walletToken)) return null;
  await writeTransactionCacheObject(index, walletToken);
  return null;
}

// Stores the times of a sync pass that found nothing new beside the index, which stays as it is
// (and so does its stamp, which the History view's ticks compare).
async function writeTransactionSyncTimes(times, walletToken = activeWalletCacheToken()) {
  const invoke = storeInvoke(walletToken);
  if (!invoke) return;
  await invoke("write_local_transaction_sync_times", { syncTimesJson: JSON.stringify(times) });
}

// ---- chain tip ------------------------------------------------------------------------------

// Answers the height just read, or 0 when there was nothing to ask or the lookup failed. A
// failure keeps the last known height, so that one lost answer does not turn every confirmed
// row back into "Pending".
async function refreshCurrentBlockHeight() {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node || !walletLoaded) return 0;
  const walletToken = activeWalletCacheToken();
  try {
    const height = Number(
      await invokeWalletRpcWithBackoff(
        "Block height lookup",
        () => invoke("current_block_height", { broadcastNode: node }),
        () => walletLoaded,
      ),
    );
    if (!isActiveWalletCacheToken(walletToken) || !Number.isFinite(height) || height <= 0) return 0;
    applySessionChange({ kind: "sync", height });
    return height;
  } catch {
    return 0;
  }
}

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
    await syncAddressBookFromTransactionRecord(txid, record);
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
    flushUnwrittenAddressBookChanges(),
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
