"use strict";
// The dashboard's recent transactions: the wallet's latest transactions asked of the node while
// the dashboard is shown, kept in memory and drawn as display rows. The panel follows the
// session's wallet, registration and store itself; the router asks for it again when it shows
// the dashboard.

// ---- element handles ------------------------------------------------------------------------
const recentTransactionsBody = pageHook("recent-transactions");
const recentTransactionsState = pageHook("recent-transactions-state");

function setRecentTransactionsState(message, mode = "") {
  setStateLine(recentTransactionsState, message, mode);
}

function clearRecentTransactionsRows() {
  recentTransactionsBody?.replaceChildren();
}

let latestDashboardTransactionsTimer = null;
let latestDashboardTxids = [];
let latestDashboardTransactionRecords = new Map();
// When the node last gave the rows shown.
let latestDashboardTransactionsAt = null;
// Latest-call slot (see runLatestCall) of the recent transactions.
const latestTransactionsCall = latestCallSlot();

// ---- dashboard recent transactions ----------------------------------------------------------

function normalizeRecentTransactionRecords(records, { preserveOrder = true } = {}) {
  const entries = (Array.isArray(records) ? records : []).filter((entry) => isPlainObject(entry));
  if (!preserveOrder) entries.reverse();
  const rows = [];
  for (const entry of entries) {
    const block = blockValueFromRecord(entry);
    const status = walletStatusForBlock(block);
    const entryRows = parseDashboardTransactionRows(
      entry.txid,
      block,
      entry.transaction,
      entry.linked_transactions ?? {},
      entry.miner_earnings ?? [],
    );
    for (const row of entryRows) rows.push({ ...row, status });
  }
  return rows.slice(0, DASHBOARD_RECENT_LIMIT);
}

function renderRecentTransactions(rows) {
  if (!recentTransactionsBody) return;
  const lines = (Array.isArray(rows) ? rows : []).map((row) => {
    const status = recentTransactionField(row, ["status"], "Confirmed");
    const line = document.createElement("tr");
    const statusCell = document.createElement("td");
    statusCell.append(transactionStatusSpan(status, historyStatusClass(status)));
    line.append(
      tableCell(recentTransactionField(row, ["type", "tx_type", "transactionType"], "Transaction")),
      tableCell(recentTransactionField(row, ["asset", "coin", "token"], activeBaseCoin())),
      counterpartyCell(rowCounterparty(row, shortenAddress(row?.txid || "Unknown"))),
      statusCell,
      tableCell(recentTransactionField(row, ["amount", "value", "display_amount"], "")),
    );
    return line;
  });
  recentTransactionsBody.replaceChildren(...lines);
}

function resetLatestDashboardTransactionsMemory() {
  latestDashboardTxids = [];
  latestDashboardTransactionRecords = new Map();
}

function shouldPollLatestDashboardTransactions() {
  return walletLoaded && registrationRegistered && currentView === "dashboard";
}

function latestDashboardMemoryCache() {
  return { transactions: Object.fromEntries(latestDashboardTransactionRecords), ordered_txids: latestDashboardTxids };
}

function renderLatestDashboardMemory() {
  const cache = latestDashboardMemoryCache();
  renderRecentTransactions(
    normalizeRecentTransactionRecords(transactionRecordsForTxids(cache, latestDashboardTxids), { preserveOrder: true }),
  );
}

async function syncLatestDashboardTransactions() {
  if (!shouldPollLatestDashboardTransactions()) return;
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) return;
  const walletToken = activeWalletCacheToken();
  await runLatestCall(latestTransactionsCall, (newest) =>
    refreshLatestDashboardTransactions(invoke, node, () => newest() && isActiveWalletCacheToken(walletToken)),
  );
}

// One refresh of the recent transactions; `current()` holds while it is the newest refresh of the
// wallet it started for.
async function refreshLatestDashboardTransactions(invoke, node, current) {
  const held = () => latestDashboardTransactionRecords.size > 0;
  const proceed = () => current() && shouldPollLatestDashboardTransactions();
  const shownBefore = held();
  try {
    if (shownBefore) await refreshCurrentBlockHeight();
    else setRecentTransactionsState("Checking latest transactions...", "loading");
    const items = await invokeWalletRpcWithBackoff(
      "Latest address transaction lookup",
      () => invoke("latest_address_transactions", { broadcastNode: node, limit: DASHBOARD_RECENT_LIMIT }),
      proceed,
    );
    if (!proceed()) return;
    const list = Array.isArray(items) ? items : [];
    if (list.length === 0) {
      resetLatestDashboardTransactionsMemory();
      clearRecentTransactionsRows();
      setRecentTransactionsState("No transactions found.");
      return;
    }
    const memory = new Map();
    const memoryCache = { transactions: {} };
    for (const item of list) {
      const txid = String(item?.txid ?? "");
      if (txid === "" || !Array.isArray(item?.transaction_bytes)) continue;
      const record = repairCachedTransactionRecord(txid, {
        txid,
        block: item.block_height ?? null,
        transaction: item.transaction_bytes,
        transaction_type: item.transaction_type,
        miner_earnings: Array.isArray(item.miner_earnings) ? item.miner_earnings : [],
      });
      const hydrated = await hydrateLinkedTransactionsForRecord(txid, record, invoke, node, memoryCache, proceed, 0);
      if (!proceed()) return;
      const entry = {
        txid,
        block_height: item.block_height ?? null,
        transaction: item.transaction_bytes,
        linked_transactions: hydrated.linked_transactions,
        miner_earnings: hydrated.miner_earnings,
      };
      memory.set(txid, entry);
      memoryCache.transactions[txid] = entry;
    }
    latestDashboardTxids = list.map((item) => String(item?.txid ?? "")).filter((txid) => txid !== "");
    latestDashboardTransactionRecords = memory;
    latestDashboardTransactionsAt = new Date();
    renderLatestDashboardMemory();
    setRecentTransactionsState("");
    if (!shownBefore) {
      try {
        await refreshCurrentBlockHeight();
        if (proceed()) {
          updateTransactionCacheChainStatus(latestDashboardMemoryCache());
          renderLatestDashboardMemory();
        }
      } catch {
        // The statuses wait for the next refresh.
      }
    }
  } catch (error) {
    if (current() && !held()) {
      clearRecentTransactionsRows();
      const text = error === "" || error == null ? "" : errorMessageText(error);
      setRecentTransactionsState(text || "Unable to load latest transactions right now.");
    }
  } finally {
    if (current() && !held() && recentTransactionsState?.classList.contains("loading")) {
      setRecentTransactionsState("Unable to load latest transactions right now.");
    }
  }
}

// ---- the rows while the node is not reached --------------------------------------------------

const RECENT_LAST_KNOWN = "Last known at ";

// The rows shown while the chosen node is not reached are the ones it gave last: the state line
// says when, and why they are not current; once it answers again the line goes.
function markRecentTransactionsLastKnown() {
  if (latestDashboardTransactionRecords.size === 0) return;
  if (walletLoaded && chosenNodeUnreached()) {
    setRecentTransactionsState(`${RECENT_LAST_KNOWN}${localTimeText(latestDashboardTransactionsAt ?? new Date())}; ${nodeNotReachedCause()}`, "error");
  } else if (String(recentTransactionsState?.textContent ?? "").startsWith(RECENT_LAST_KNOWN)) {
    setRecentTransactionsState("");
  }
}

follow("reach", () => markRecentTransactionsLastKnown());

function startLatestDashboardTransactionsPolling() {
  if (latestDashboardTransactionsTimer !== null || !shouldPollLatestDashboardTransactions()) return;
  syncLatestDashboardTransactions();
  latestDashboardTransactionsTimer = setInterval(() => syncLatestDashboardTransactions(), DASHBOARD_LATEST_REFRESH_MS);
}

function stopLatestDashboardTransactionsPolling() {
  dropLatestCall(latestTransactionsCall);
  if (latestDashboardTransactionsTimer !== null) clearInterval(latestDashboardTransactionsTimer);
  latestDashboardTransactionsTimer = null;
}

function updateLatestDashboardTransactionsPolling() {
  if (shouldPollLatestDashboardTransactions()) startLatestDashboardTransactionsPolling();
  else stopLatestDashboardTransactionsPolling();
}

// ---- the panel follows the session ------------------------------------------------------------

// The panel for the registration state of the active address (`state`, or "none" without a
// wallet): a registered address's rows are asked of the node while the dashboard is shown; in
// every other state the panel says why none are asked. The background history sync is not the
// panel's: it follows the session's registration (history_store_sync.js).
function setRecentTransactionsForWalletState(state) {
  dropLatestCall(latestTransactionsCall);
  clearRecentTransactionsRows();
  stopLatestDashboardTransactionsPolling();
  resetLatestDashboardTransactionsMemory();
  if (state === "registered") {
    setRecentTransactionsState("");
    updateLatestDashboardTransactionsPolling();
    return;
  }
  const text =
    state === "checking"
      ? "Checking address registration before loading transactions."
      : state === "unregistered" || state === "failed"
        ? registrationGateText()
        : "Load a wallet to view recent transactions.";
  setRecentTransactionsState(text);
}

function restoreLatestDashboardTransactionsFromMemory() {
  if (latestDashboardTransactionRecords.size === 0 || latestDashboardTxids.length === 0) return false;
  updateTransactionCacheChainStatus(latestDashboardMemoryCache());
  renderLatestDashboardMemory();
  setRecentTransactionsState("");
  return true;
}

// The panel of a registered address: the rows held in memory are shown at once, and the node is
// asked again while the dashboard is shown. `quiet` (the dashboard shown again): without rows in
// memory the panel is not emptied for a "Checking" line first.
function startRegisteredRecentTransactions({ quiet = false } = {}) {
  stopLatestDashboardTransactionsPolling();
  const restored = restoreLatestDashboardTransactionsFromMemory();
  if (!restored && !quiet) {
    clearRecentTransactionsRows();
    setRecentTransactionsState("Checking latest transactions...", "loading");
  }
  if (!shouldPollLatestDashboardTransactions()) return;
  if (!restored) setRecentTransactionsForWalletState("registered");
  else updateLatestDashboardTransactionsPolling();
}

// Nothing of the wallet that was left stays; the new one's rows wait for its registration answer.
follow("wallet", () => {
  setRecentTransactionsForWalletState(walletLoaded ? registrationState : "none");
});

follow("registration", (change) => {
  if (change.state === "registered") startRegisteredRecentTransactions();
  else setRecentTransactionsForWalletState(change.state);
});

// An emptied history store leaves nothing of the recent transactions it held.
follow("store", (change) => {
  if (change.store === "history") resetLatestDashboardTransactionsMemory();
});
