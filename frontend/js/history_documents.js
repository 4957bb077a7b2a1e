"use strict";
// The documents of the local history store: the wallet token every access names, the index (its
// normal form and addIndexTransaction, which registers a txid at the same cost at any size) and
// the records it names, built from the node's answers, repaired when read back and completed with
// the loan contracts they refer to; and the stored records' display rows, newest first.

// ---- history store documents ----------------------------------------------------------------

function shallowObject(value) {
  return isPlainObject(value) ? { ...value } : {};
}

function normalizeTransactionIndex(index) {
  const source = isPlainObject(index) ? index : {};
  const next = Number(source.next_id);
  const normalized = {
    next_id: Number.isFinite(next) ? Math.max(1, Math.trunc(next)) : 1,
    ordered_txids: Array.isArray(source.ordered_txids)
      ? source.ordered_txids.filter((txid) => txid != null && String(txid) !== "")
      : [],
    txid_to_file: shallowObject(source.txid_to_file),
    txid_to_type: shallowObject(source.txid_to_type),
    type_to_txids: shallowObject(source.type_to_txids),
  };
  for (const key of ["address_history_last_checked_at", "address_history_synced_at", "updated_at"]) {
    if (source[key] !== undefined) normalized[key] = source[key];
  }
  return normalized;
}

function normalizeOrderedTxids(cache) {
  const seen = new Set();
  for (const txid of Array.isArray(cache?.ordered_txids) ? cache.ordered_txids : []) {
    if (txid != null && String(txid) !== "") seen.add(String(txid));
  }
  return [...seen];
}

function transactionRecordFileName(id) {
  return `${String(id).padStart(8, "0")}.json`;
}

// The members of an index list, kept beside the list itself while it only grows by
// addIndexTransaction, so that registering a txid costs the same at any size.
const indexListMembers = new WeakMap();

function indexListMembersOf(list) {
  let members = indexListMembers.get(list);
  if (!members) {
    members = new Set(list);
    indexListMembers.set(list, members);
  }
  return members;
}

function addIndexTransaction(index, txid, txtype) {
  if (!Object.hasOwn(index.txid_to_file, txid)) {
    index.txid_to_file[txid] = transactionRecordFileName(index.next_id);
    index.next_id += 1;
  }
  const ordered = indexListMembersOf(index.ordered_txids);
  if (!ordered.has(txid)) {
    index.ordered_txids.push(txid);
    ordered.add(txid);
  }
  const kind = Number(txtype ?? 0) || 0;
  index.txid_to_type[txid] = kind;
  const key = String(kind);
  let list = index.type_to_txids[key];
  // A list read from the store is copied once, the first time this index adds to it.
  if (!Array.isArray(list) || !indexListMembers.has(list)) {
    list = Array.isArray(list) ? [...list] : [];
    index.type_to_txids[key] = list;
  }
  const members = indexListMembersOf(list);
  if (!members.has(txid)) {
    list.push(txid);
    members.add(txid);
  }
  return index.txid_to_file[txid];
}

function transactionRecordFromRpc(record) {
  const bytes = Array.isArray(record?.transaction_bytes) ? record.transaction_bytes : [];
  const txtype = Number(record?.transaction_type ?? transactionByte(bytes, 0)) || 0;
  const block = Number(record?.block_height ?? 0) || null;
  return {
    type: txTypeKey(txtype),
    txtype,
    block,
    status: walletStatusForBlock(block),
    transaction: decodeLightweightTransaction(bytes),
    miner_earnings: Array.isArray(record?.miner_earnings) ? record.miner_earnings : [],
  };
}

function repairCachedTransactionRecord(txid, record) {
  if (!isPlainObject(record)) return record;
  const block = blockValueFromRecord(record);
  const decoded =
    record.transaction != null && !Array.isArray(record.transaction) ? record.transaction : record.decoded_transaction;
  const txtype = Number(record.txtype ?? record.transaction_type ?? decodedTransactionType(decoded)) || 0;
  return {
    txid,
    type: String(record.type ?? "") !== "" ? record.type : txTypeKey(txtype),
    txtype,
    block,
    status: walletStatusForBlock(block),
    transaction: decoded ?? record.transaction,
    linked_transactions: shallowObject(record.linked_transactions),
    miner_earnings: Array.isArray(record.miner_earnings) ? record.miner_earnings : [],
  };
}

function linkedTransactionIdsFor(transaction) {
  if (Array.isArray(transaction)) {
    return transactionByte(transaction, 0) === 8 ? [bytesToHex(transaction.slice(13, 45))] : [];
  }
  const hash = isPlainObject(transaction) ? transaction.unsigned_contract_payment?.contract_hash : null;
  return hash ? [String(hash)] : [];
}

function cachedRecordNeedsRefresh(record) {
  if (!isPlainObject(record) || record.transaction == null || Array.isArray(record.transaction)) return true;
  const linked = shallowObject(record.linked_transactions);
  return linkedTransactionIdsFor(record.transaction).some((txid) => !Object.hasOwn(linked, txid));
}

function hasDecodedTransaction(entry) {
  return isPlainObject(entry) && isPlainObject(entry.transaction);
}

async function hydrateLinkedTransactionsForRecord(
  txid,
  record,
  invoke,
  broadcastNode,
  cache = {},
  shouldContinue = () => true,
  linkedLookupDelayMs = 0,
) {
  if (!isPlainObject(record) || record.transaction == null || !cachedRecordNeedsRefresh(record)) return record;
  const linked = shallowObject(record.linked_transactions);
  const known = shallowObject(cache?.transactions);
  for (const linkedTxid of linkedTransactionIdsFor(record.transaction)) {
    if (hasDecodedTransaction(linked[linkedTxid])) continue;
    const local = known[linkedTxid] ?? known[txid]?.linked_transactions?.[linkedTxid];
    if (hasDecodedTransaction(local)) {
      linked[linkedTxid] = repairCachedTransactionRecord(linkedTxid, local);
      continue;
    }
    if (linkedLookupDelayMs > 0) await sleepMs(linkedLookupDelayMs);
    if (!shouldContinue()) throw new Error("Linked transaction lookup cancelled");
    const result = await invokeWalletRpcWithBackoff(
      "Linked transaction lookup",
      () => invoke("transaction_by_txid", { broadcastNode, txid: linkedTxid }),
      shouldContinue,
    );
    linked[linkedTxid] = repairCachedTransactionRecord(linkedTxid, {
      txid: linkedTxid,
      block: result?.block_height ?? null,
      transaction: result?.transaction,
      transaction_type: result?.transaction_type,
      miner_earnings: Array.isArray(result?.miner_earnings) ? result.miner_earnings : [],
    });
  }
  return repairCachedTransactionRecord(txid, { ...record, linked_transactions: linked });
}

function updateTransactionCacheChainStatus(cache, currentHeight = latestKnownBlockHeight) {
  for (const record of Object.values(shallowObject(cache?.transactions))) {
    if (isPlainObject(record)) record.status = walletStatusForBlock(blockValueFromRecord(record), currentHeight);
  }
  return cache;
}

function transactionRecordsForTxids(cache, txids) {
  const records = [];
  for (const txid of Array.isArray(txids) ? txids : []) {
    const record = cache?.transactions?.[txid];
    if (isPlainObject(record)) records.push({ txid, ...record });
  }
  return records;
}

// ---- the history's rows ---------------------------------------------------------------------
// Every stored record's display rows (history_display.js), newest first, for the History view
// and its export.

const HISTORY_TIME_WRAPPERS = DECODED_WRAPPERS.filter((key) => key !== "unknown");

function historyTransactionTimestamp(record) {
  const transaction = record?.transaction;
  if (Array.isArray(transaction)) {
    const time = readU32LE(transaction, 1);
    return time > 0 ? time : 0;
  }
  if (!isPlainObject(transaction)) return 0;
  for (const wrapper of HISTORY_TIME_WRAPPERS) {
    const inner = transaction[wrapper];
    if (!isPlainObject(inner)) continue;
    for (const key of ["timestamp", "time"]) {
      const value = Number(inner[key]);
      if (value > 0) return value;
    }
  }
  return 0;
}

function normalizeHistoryTransactions(cache) {
  const rows = [];
  const txids = Array.isArray(cache?.ordered_txids) ? cache.ordered_txids : [];
  txids.forEach((txid, position) => {
    const stored = cache?.transactions?.[txid];
    if (!isPlainObject(stored)) return;
    const record = repairCachedTransactionRecord(txid, stored);
    const block = blockValueFromRecord(record);
    const timestamp = historyTransactionTimestamp(record);
    const recordRows = parseDashboardTransactionRows(
      txid,
      block,
      record.transaction,
      record.linked_transactions,
      record.miner_earnings,
    );
    recordRows.forEach((row, number) => {
      rows.push({
        ...row,
        txid: row.txid || txid,
        block_height: row.block_height ?? block,
        status: record.status,
        timestamp,
        order: position + number / 1000,
      });
    });
  });
  const pendingFirst = (row) => (historyStatusClass(row.status) === "pending" ? 0 : 1);
  rows.sort(
    (a, b) =>
      pendingFirst(a) - pendingFirst(b) ||
      Number(b.block_height ?? 0) - Number(a.block_height ?? 0) ||
      b.timestamp - a.timestamp ||
      b.order - a.order,
  );
  for (const row of rows) delete row.order;
  return rows;
}
