"use strict";
// The local history store through the native commands (the index, its stamp and the records,
// read and written one at a time or in batches, always for one named wallet) and the chain tip:
// what the history sync, the views of stored records and the export share.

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
