"use strict";
// The History view over the local history store: newest first, one hundred a page, search by
// txid, kind or counterparty address, and completion of records that lack their loan contract.
// The export dialog is in history_export.js.

// ---- element handles ------------------------------------------------------------------------
const historyPageButtons = pageHooks("history-page");
const historySearchInput = pageHook("history-search");
const historyTransactions = pageHook("history-transactions");
const historyCards = pageHook("history-cards");
const historyState = pageHook("history-state");
const historyCount = pageHook("history-count");
const historyPagination = pageHook("history-pagination");
const historyPageInput = pageHook("history-page-input");
const historyPageTotal = pageHook("history-page-total");

let historyRefreshTimer = null;
let historyRefreshReadId = 0;
let historyRefreshInFlight = false;
let historyRefreshPending = false;
let historyCurrentPage = 1;
let historyLastRenderSignature = "";
let historySearchDebounceTimer = null;

const HISTORY_SEARCH_DELAY_MS = 180;
const HISTORY_COPIED_MS = 1200;

const HISTORY_TYPE_ALIASES = {
  0: ["genesis"],
  1: ["reward", "mining reward"],
  2: ["transfer", "transfer in", "transfer out"],
  3: ["token create", "create token"],
  4: ["nft create", "create nft"],
  5: ["marketing"],
  6: ["swap"],
  7: ["loan create", "loan contract"],
  8: ["loan payment", "contract payment"],
  9: ["collateral claim"],
  10: ["burn"],
  11: ["token issue", "issue token"],
  12: ["vanity", "vanity address"],
};

// ---- view state -----------------------------------------------------------------------------

function setHistoryState(message, mode = "") {
  setStateLine(historyState, message, mode);
}

function clearHistoryRows() {
  historyTransactions?.replaceChildren();
  historyCards?.replaceChildren();
}

function historyShown() {
  return walletLoaded && currentView === "history";
}

// What the footer shows now (setHistoryFooter's arguments as text), or the empty text when it
// must be written again.
let historyFooterShown = "";

function setHistoryFooter(
  visibleCount = 0,
  totalCount = 0,
  overallCount = totalCount,
  searchTerm = "",
  page = 1,
  totalPages = 1,
  pageStart = 0,
) {
  // A footer the same as the one shown (as on every tick over an unchanged store) touches no
  // element, so that the view has nothing to lay out again. The page field is left to the
  // person while it has the focus, so a footer shown then is written again once it has not.
  const typing = document.activeElement === historyPageInput;
  const shown = typing ? "" : JSON.stringify([visibleCount, totalCount, overallCount, searchTerm, page, totalPages, pageStart]);
  if (shown !== "" && shown === historyFooterShown) return;
  historyFooterShown = shown;
  const rangeStart = visibleCount > 0 ? pageStart + 1 : 0;
  const rangeEnd = pageStart + visibleCount;
  let text;
  if (searchTerm && totalCount !== overallCount) {
    text =
      totalCount === 0
        ? `No matches (${formatNumber(overallCount)} total)`
        : `Showing ${formatNumber(rangeStart)}-${formatNumber(rangeEnd)} of ${formatNumber(totalCount)} matches (${formatNumber(overallCount)} total)`;
  } else {
    text = totalCount === 0 ? "" : `Showing ${formatNumber(rangeStart)}-${formatNumber(rangeEnd)} of ${formatNumber(totalCount)}`;
  }
  if (historyCount) historyCount.textContent = text;
  const pages = Math.max(1, totalPages);
  const controls = { bar: historyPagination, buttons: historyPageButtons, stepKey: "historyPage", input: historyPageInput };
  setPagingControls(controls, page, pages);
  if (historyPageTotal) historyPageTotal.textContent = String(pages);
}

// ---- search ---------------------------------------------------------------------------------

function normalizedHistorySearchTerm(value) {
  return String(value ?? "").trim().toLowerCase();
}

function compactHistorySearchText(value) {
  return normalizedHistorySearchTerm(value).replace(/[\s_-]+/g, "");
}

function historyTypeSearchLabels(kind) {
  const key = txTypeKey(kind);
  return [String(kind), key, key.replace(/_/g, " "), ...(HISTORY_TYPE_ALIASES[transactionKindKey(kind)] ?? [])];
}

// The texts a stored record's addresses are found by: each counterparty as the table shows it
// (the shortened form, such as "89ab...cdef.bvtc") and in both its full forms (the short address,
// a vanity address by its name, and the raw one), and the vanity address a registration names,
// in lower case. Plain counterparties such as "Network" are left out: the search finds them by
// kind.
function historyRecordCounterpartyTexts(txid, record) {
  if (!isPlainObject(record)) return [];
  const rows = parseDashboardTransactionRows(
    txid,
    blockValueFromRecord(record),
    record.transaction,
    record.linked_transactions,
    record.miner_earnings,
  );
  const texts = new Set();
  const addAddress = (address) => {
    if (rawAddressText(address) === "") return false;
    for (const text of addressSearchTexts(address)) texts.add(text);
    return true;
  };
  for (const row of rows) {
    const { label, full } = rowCounterparty(row);
    if (addAddress(full)) texts.add(String(label).toLowerCase());
  }
  const registered = isPlainObject(record.transaction) ? record.transaction.unsigned_vanity_address?.vanity_address : null;
  if (registered) addAddress(shortAddressText(registered));
  return [...texts];
}

// `counterparties` maps a txid to the texts of historyRecordCounterpartyTexts, for the txids
// whose records have been read.
function historyTransactionMatchesSearch(index, txid, term, counterparties = null) {
  const search = normalizedHistorySearchTerm(term);
  if (search === "") return true;
  if (String(txid).toLowerCase().includes(search)) return true;
  if (counterparties?.get(txid)?.some((text) => text.includes(search))) return true;
  const kind = Number(index?.txid_to_type?.[txid] ?? 0) || 0;
  const compact = compactHistorySearchText(search);
  return historyTypeSearchLabels(kind).some((label) => {
    if (normalizedHistorySearchTerm(label).includes(search)) return true;
    return compact !== "" && compactHistorySearchText(label).includes(compact);
  });
}

function historyTxidsForSearch(index, orderedTxids, term, counterparties = null) {
  if (normalizedHistorySearchTerm(term) === "") return [...orderedTxids];
  return orderedTxids.filter((txid) => historyTransactionMatchesSearch(index, txid, term, counterparties));
}

// Whether a search text could be part of an address in one of its forms (hex digits, a vanity
// name's letters, the dot before the suffix).
function historySearchMayNameAddress(term) {
  return /^[0-9a-z.]+$/.test(normalizedHistorySearchTerm(term));
}

// ---- rows -----------------------------------------------------------------------------------

function historyBlockLabel(block) {
  const number = Number(block ?? 0);
  return number > 0 ? formatNumber(number) : "Pending";
}

function historyRowTexts(row) {
  const txid = String(row?.txid ?? "");
  return {
    type: recentTransactionField(row, ["type", "tx_type", "transactionType"], "Transaction"),
    asset: recentTransactionField(row, ["asset", "coin", "token"], activeBaseCoin()),
    counterparty: rowCounterparty(row, shortenAddress(txid)),
    status: recentTransactionField(row, ["status"], "Pending"),
    amount: recentTransactionField(row, ["amount", "value", "display_amount"], ""),
    fee: recentTransactionField(row, ["fee", "txfee", "display_fee"], "--"),
    txid,
    block: historyBlockLabel(row?.block_height ?? row?.blockHeight ?? row?.height),
    date: formatHistoryDate(row?.timestamp),
  };
}

function historyHashButton(txid) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "hash-button";
  button.setAttribute("data-copy-history-hash", "");
  button.dataset.hash = txid;
  button.textContent = shortenAddress(txid);
  return button;
}

function historyTableRow(texts) {
  const line = document.createElement("tr");
  const statusCell = document.createElement("td");
  statusCell.append(transactionStatusSpan(texts.status, historyStatusClass(texts.status)));
  const hashCell = document.createElement("td");
  hashCell.append(historyHashButton(texts.txid));
  line.append(
    tableCell(texts.date),
    tableCell(texts.type),
    tableCell(texts.asset),
    counterpartyCell(texts.counterparty),
    statusCell,
    tableCell(texts.amount),
    tableCell(texts.fee),
    hashCell,
    tableCell(texts.block),
  );
  return line;
}

function historyCard(texts) {
  const card = document.createElement("article");
  card.className = "history-card";
  const head = document.createElement("div");
  const title = document.createElement("strong");
  title.textContent = `${texts.type} - ${texts.asset}`;
  head.append(title, transactionStatusSpan(texts.status, historyStatusClass(texts.status)));
  const amount = document.createElement("strong");
  amount.textContent = texts.amount || "--";
  const details = document.createElement("p");
  details.textContent = `${texts.counterparty.label} - Fee ${texts.fee} - Block ${texts.block} - ${texts.date}`;
  card.append(head, amount, details, historyHashButton(texts.txid));
  return card;
}

function renderHistoryTransactions(rows) {
  const texts = (Array.isArray(rows) ? rows : []).map(historyRowTexts);
  historyTransactions?.replaceChildren(...texts.map(historyTableRow));
  historyCards?.replaceChildren(...texts.map(historyCard));
}

// ---- refresh --------------------------------------------------------------------------------

// The store index of the last read with what the view takes from it, for the wallet it was read
// for. While the store's index stamp stays the same the index is not read again (a tick over an
// unchanged store moves no index text); a text read again that equals the memo's is not parsed,
// normalised and searched again. Kept when the view is left, so that coming back to an unchanged
// store reads only its page of records; never used for another wallet.
let historyIndexMemo = null;

// Whether a refresh since the view was opened has shown what the store holds (or why it could
// not be read); until then the state line says the store is being read.
let historyStoreShown = false;

async function readHistoryIndex(walletToken) {
  const memo = historyIndexMemo?.walletToken === walletToken ? historyIndexMemo : null;
  // The stamp is taken before the text: a write in between makes the next stamp differ.
  const stamp = await readTransactionIndexStamp(walletToken);
  if (memo && stamp !== null && memo.stamp === stamp) return memo;
  const text = await readTransactionIndexText(walletToken);
  if (text !== null && memo?.text === text) {
    memo.stamp = stamp;
    return memo;
  }
  const index = transactionIndexFromText(text);
  const read = { walletToken, stamp, text, index, ordered: normalizeOrderedTxids(index), search: null };
  historyIndexMemo = text === null ? null : read;
  return read;
}

// The counterparty texts of the stored records of one wallet, by txid. A stored record does not
// change its counterparties, so each is read once while the wallet stays active; only a search
// that could name an address reads them.
let historyCounterparties = { walletToken: "", texts: new Map() };

async function learnHistoryCounterparties(read, walletToken) {
  if (!historySearchMayNameAddress(historySearchInput?.value)) return;
  if (historyCounterparties.walletToken !== walletToken) historyCounterparties = { walletToken, texts: new Map() };
  const { texts } = historyCounterparties;
  const unknown = read.ordered.filter((txid) => !texts.has(txid));
  if (unknown.length === 0) return;
  const cache = await readTransactionCacheRecordBatches(read.index, unknown, walletToken);
  if (!isActiveWalletCacheToken(walletToken) || historyCounterparties.texts !== texts) return;
  for (const txid of unknown) texts.set(txid, historyRecordCounterpartyTexts(txid, cache.transactions[txid]));
  read.search = null;
}

function historyPageSlice(read) {
  const { index, ordered } = read;
  const term = normalizedHistorySearchTerm(historySearchInput?.value);
  const counterparties = historyCounterparties.walletToken === read.walletToken ? historyCounterparties.texts : null;
  if (read.search?.term !== term) read.search = { term, matched: historyTxidsForSearch(index, ordered, term, counterparties) };
  const { matched } = read.search;
  const totalPages = Math.max(1, Math.ceil(matched.length / HISTORY_PAGE_SIZE));
  historyCurrentPage = Math.min(Math.max(1, historyCurrentPage), totalPages);
  const newestOffset = (historyCurrentPage - 1) * HISTORY_PAGE_SIZE;
  const pageEnd = Math.max(0, matched.length - newestOffset);
  const pageStart = Math.max(0, pageEnd - HISTORY_PAGE_SIZE);
  const visible = matched.slice(pageStart, pageEnd);
  return { ordered, term, matched, totalPages, newestOffset, visible };
}

// What the last page asked of the store answered: the store's stamp with the page, the term and
// the footer it was shown with, for the wallet it was asked for. A tick that asks the same page
// again passes that stamp, and the store answers "unchanged" without reading its index.
let historyPageMemo = null;

function historyFooterOf(visibleCount, matchedCount, totalCount, term, page, totalPages, newestOffset) {
  return [visibleCount, matchedCount, totalCount, term, page, totalPages, newestOffset];
}

function historySignatureOf(term, totalCount, matchedCount, page, visible, updatedAt) {
  return [term, totalCount, matchedCount, page, visible[0] ?? "", visible.at(-1) ?? "", updatedAt ?? ""].join(":");
}

// The visible page through the store's own page command, which searches txids and kinds and
// keeps its parsed index while the index stays the same. Answers the page as historyPageRead
// does, or null when the store cannot answer it (then the full index is read instead).
async function readHistoryPageFromStore(walletToken, term) {
  const invoke = storeInvoke(walletToken);
  if (!invoke) return null;
  const memo = historyPageMemo;
  const same =
    memo?.walletToken === walletToken && memo.term === term && memo.page === historyCurrentPage && historyLastRenderSignature !== "";
  let answer;
  try {
    answer = await invoke("read_local_transaction_history_page", {
      page: historyCurrentPage,
      pageSize: HISTORY_PAGE_SIZE,
      search: term,
      stamp: same ? memo.stamp : null,
    });
  } catch {
    return null;
  }
  if (!isPlainObject(answer) || typeof answer.stamp !== "string") return null;
  if (answer.unchanged === true) return same ? { unchanged: true, footer: memo.footer } : null;
  if (!Array.isArray(answer.rows)) return null;
  const rows = answer.rows.filter((row) => isPlainObject(row) && typeof row.txid === "string" && row.txid !== "");
  const visible = rows.map((row) => row.txid);
  const cache = emptyTransactionCache({
    txid_to_file: Object.fromEntries(rows.filter((row) => row.file).map((row) => [row.txid, row.file])),
    txid_to_type: Object.fromEntries(rows.map((row) => [row.txid, Number(row.kind) || 0])),
  });
  cache.ordered_txids = visible;
  for (const row of rows) {
    if (!isPlainObject(row.record)) continue;
    if (typeof row.record.text === "string") cacheStoredRecord(cache, row.txid, row.file, row.record.text);
    else reportUnreadRecord(row.file, row.record.error);
  }
  // The page the store answered (the one asked, within the pages there are); it becomes the
  // page shown only once the caller knows that nothing has superseded this read.
  const page = Number(answer.page) || 1;
  const total = Number(answer.total) || 0;
  const matched = Number(answer.matched) || 0;
  const newestOffset = (page - 1) * HISTORY_PAGE_SIZE;
  const footer = historyFooterOf(visible.length, matched, total, term, page, Number(answer.pages) || 1, newestOffset);
  historyPageMemo = { walletToken, term, page, stamp: answer.stamp, footer };
  return {
    page,
    footer,
    visible,
    signature: historySignatureOf(term, total, matched, page, visible, answer.updated_at),
    records: async () => cache,
  };
}

// The visible page through the full index (a search that may name an address, which only the
// records tell, or a store without its page command): the index kept while its stamp stays,
// the search over it, and the visible records read only when they are to be shown.
async function readHistoryPageFromIndex(walletToken, stillCurrent) {
  const read = await readHistoryIndex(walletToken);
  if (!stillCurrent()) return null;
  await learnHistoryCounterparties(read, walletToken);
  if (!stillCurrent()) return null;
  const { index } = read;
  const { ordered, term, matched, totalPages, newestOffset, visible } = historyPageSlice(read);
  return {
    footer: historyFooterOf(visible.length, matched.length, ordered.length, term, historyCurrentPage, totalPages, newestOffset),
    visible,
    signature: historySignatureOf(term, ordered.length, matched.length, historyCurrentPage, visible, index.updated_at),
    records: () => readTransactionCacheRecordBatches(index, visible, walletToken),
  };
}

// The page to show: `footer` (setHistoryFooter's arguments), `visible` (its txids), `signature`
// and `records()` (its cache of records), or `unchanged` with the footer when the store says
// nothing changed since the same page was shown; null once the refresh is stale.
async function historyPageRead(walletToken, stillCurrent) {
  const term = normalizedHistorySearchTerm(historySearchInput?.value);
  if (!historySearchMayNameAddress(term)) {
    const page = await readHistoryPageFromStore(walletToken, term);
    if (!stillCurrent()) return null;
    if (page) return page;
  }
  historyPageMemo = null;
  return readHistoryPageFromIndex(walletToken, stillCurrent);
}

// Completes the visible records that lack their decoded transaction or the loan contract they
// pay, and writes them back. A txid without a readable record is left alone, and a failed
// lookup leaves its record as it is: the page still shows every row, and the first failure
// text is answered for the state line.
async function completeVisibleHistoryRecords(cache, visible, stillCurrent, walletToken) {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) return "";
  let failure = "";
  for (const txid of visible) {
    const record = cache.transactions[txid];
    if (!isPlainObject(record) || !cachedRecordNeedsRefresh(record)) continue;
    // Linked records are asked of a node that answers; meanwhile the stored one is shown.
    if (!registrationRegistered || chosenNodeUnreached()) break;
    let completed;
    try {
      completed = await hydrateLinkedTransactionsForRecord(txid, record, invoke, node, cache, stillCurrent, 0);
    } catch (error) {
      if (!stillCurrent()) throw error;
      failure ||= errorMessageText(error);
      continue;
    }
    if (!stillCurrent()) return failure;
    cache.transactions[txid] = completed;
    const fileName = cache.txid_to_file[txid];
    if (fileName) await writeTransactionRecordFile(fileName, completed, walletToken);
    if (!stillCurrent()) return failure;
  }
  return failure;
}

const HISTORY_NOT_UP_TO_DATE = "Stored records, not brought up to date";

// The rows shown say whether they can be brought up to date with the node, as the node's state
// changes while they stay the same.
function markHistoryNotUpToDate() {
  if (!historyTransactions?.children.length) return;
  const stale = storedRecordsNotUpToDateText();
  if (stale) setHistoryState(stale);
  else if (String(historyState?.textContent ?? "").startsWith(HISTORY_NOT_UP_TO_DATE)) setHistoryState("");
}

async function refreshHistoryFromCache() {
  if (!historyShown()) return;
  if (historyRefreshInFlight) {
    historyRefreshPending = true;
    return;
  }
  if (!hasWalletBridge()) {
    clearHistoryRows();
    setHistoryState("Transaction history requires the desktop app build.");
    return;
  }
  historyRefreshReadId += 1;
  const readId = historyRefreshReadId;
  // The store is the wallet's own: it is shown whatever the node does, except before the node
  // has said whether the address is registered (or said it is not). A failed check does not hide it.
  if (!registrationRegistered && !registrationFailure) {
    clearHistoryRows();
    setHistoryFooter(0, 0);
    setHistoryState(registrationGateText(), registrationState === "checking" ? "loading" : "");
    return;
  }
  historyRefreshInFlight = true;
  historyRefreshPending = false;
  const walletToken = activeWalletCacheToken();
  const stillCurrent = () => readId === historyRefreshReadId && historyShown() && isActiveWalletCacheToken(walletToken);
  if (!historyStoreShown && !historyTransactions?.children.length) setHistoryState("Loading transaction history...", "loading");
  try {
    const page = await historyPageRead(walletToken, stillCurrent);
    if (!page || !stillCurrent()) return;
    if (page.page) historyCurrentPage = page.page;
    const { footer, visible, signature } = page;
    const term = footer[3];
    if (page.unchanged || signature === historyLastRenderSignature) {
      setHistoryFooter(...footer);
      markHistoryNotUpToDate();
      return;
    }
    const cache = await page.records();
    if (!stillCurrent()) return;
    const failure = await completeVisibleHistoryRecords(cache, visible, stillCurrent, walletToken);
    if (!stillCurrent()) return;
    const rows = normalizeHistoryTransactions(cache);
    renderHistoryTransactions(rows);
    historyLastRenderSignature = failure ? "" : signature;
    historyStoreShown = true;
    setHistoryFooter(...footer);
    const stale = storedRecordsNotUpToDateText();
    if (failure) setHistoryState(failure);
    else if (rows.length > 0 && stale) setHistoryState(stale);
    else if (rows.length === 0 && term) setHistoryState("No transactions match this search.");
    else if (rows.length > 0 && backgroundSyncProgressText()) setHistoryState(`Syncing transaction history... ${backgroundSyncProgressText()}`, "loading");
    else if (rows.length === 0) {
      setHistoryState(
        ...storedRecordsEmptyState(
          "No transactions found for this address.",
          "Syncing transaction history...",
          "Transaction history is not synced",
        ),
      );
    }
    else setHistoryState("");
  } catch (error) {
    if (!stillCurrent()) return;
    historyStoreShown = true;
    clearHistoryRows();
    setHistoryState(errorMessageText(error) || "Unable to read local transaction history.");
  } finally {
    if (readId === historyRefreshReadId) historyRefreshInFlight = false;
    if (readId === historyRefreshReadId && historyRefreshPending && historyShown()) {
      historyRefreshPending = false;
      refreshHistoryFromCache();
    }
  }
}

function startHistoryRefresh() {
  if (historyRefreshTimer !== null || currentView !== "history") return;
  historyCurrentPage = Math.max(1, historyCurrentPage);
  refreshHistoryFromCache();
  historyRefreshTimer = setInterval(() => refreshHistoryFromCache(), HISTORY_REFRESH_MS);
}

// A read still on its way is for what was shown before: its answer is dropped.
function dropHistoryReadOnItsWay() {
  historyRefreshReadId += 1;
  historyRefreshInFlight = false;
  historyRefreshPending = false;
}

function stopHistoryRefresh() {
  dropHistoryReadOnItsWay();
  historyCurrentPage = 1;
  historyLastRenderSignature = "";
  historyStoreShown = false;
  if (historySearchDebounceTimer !== null) clearTimeout(historySearchDebounceTimer);
  historySearchDebounceTimer = null;
  setHistoryFooter(0, 0);
  if (historyRefreshTimer !== null) clearInterval(historyRefreshTimer);
  historyRefreshTimer = null;
}

function updateHistoryRefreshState() {
  if (walletLoaded && currentView === "history") startHistoryRefresh();
  else stopHistoryRefresh();
}

// A new page, term or store: the read on its way is dropped and the new one asked at once.
function refreshHistoryFromStart({ resetPage = false } = {}) {
  if (resetPage) historyCurrentPage = 1;
  historyLastRenderSignature = "";
  dropHistoryReadOnItsWay();
  refreshHistoryFromCache();
}

function historyPageCount() {
  return Math.max(1, Number.parseInt(historyPageInput?.max ?? "1", 10) || 1);
}

function goToHistoryPage(step) {
  const count = historyPageCount();
  const moves = {
    first: () => 1,
    previous: () => Math.max(1, historyCurrentPage - 1),
    next: () => Math.min(count, historyCurrentPage + 1),
    last: () => count,
  };
  if (!moves[step]) return;
  historyCurrentPage = moves[step]();
  refreshHistoryFromStart();
}

function onHistoryPageInputChange() {
  historyCurrentPage = typedPageNumber(historyPageInput, historyPageCount());
  refreshHistoryFromStart();
}

function onHistorySearchInput() {
  historyCurrentPage = 1;
  historyLastRenderSignature = "";
  if (historySearchDebounceTimer !== null) clearTimeout(historySearchDebounceTimer);
  historySearchDebounceTimer = setTimeout(() => {
    historySearchDebounceTimer = null;
    refreshHistoryFromStart();
  }, HISTORY_SEARCH_DELAY_MS);
}

async function copyHistoryHash(button) {
  const text = button.dataset.hash || button.textContent;
  try {
    if (!(await writeClipboardText(text))) return;
  } catch (error) {
    console.error("Copying the transaction id failed:", error);
    return;
  }
  const before = button.textContent;
  button.textContent = "Copied";
  setTimeout(() => {
    button.textContent = before;
  }, HISTORY_COPIED_MS);
}

// ---- controls -------------------------------------------------------------------------------

historySearchInput?.addEventListener("input", () => onHistorySearchInput());
for (const button of historyPageButtons) {
  button.addEventListener("click", () => goToHistoryPage(button.dataset.historyPage));
}
historyPageInput?.addEventListener("change", () => onHistoryPageInputChange());
historyPageInput?.addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  historyPageInput.blur();
});
for (const list of [historyTransactions, historyCards]) {
  list?.addEventListener("click", (event) => {
    const button = event.target instanceof Element ? event.target.closest("[data-copy-history-hash]") : null;
    if (button) copyHistoryHash(button);
  });
}

// The view follows the session: another wallet starts with an empty search; a registration
// check, stored records and the sync's first pass show at once rather than at the next tick.
follow("wallet", () => {
  if (historySearchInput) historySearchInput.value = "";
  stopHistoryRefresh();
  clearHistoryRows();
  if (!walletLoaded) setHistoryState("Load a wallet to view transaction history.");
  updateHistoryRefreshState();
});
follow("network", () => updateHistoryRefreshState());
follow("registration", () => {
  updateHistoryRefreshState();
  if (historyShown()) refreshHistoryFromStart();
});
follow("sync", () => {
  if (historyShown()) refreshHistoryFromStart();
});
follow("reach", (change) => {
  if (!change.again && historyShown()) refreshHistoryFromStart();
});
follow("store", (change) => {
  if (change.store !== "history") return;
  clearHistoryRows();
  if (historyShown()) refreshHistoryFromStart({ resetPage: true });
});
