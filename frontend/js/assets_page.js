"use strict";
// The assets view: the node's token catalog as cards with the active wallet's own balances,
// searched, filtered and sorted on the page, thirty cards to a page.

// ---- element handles ------------------------------------------------------------------------
const assetsFilterButtons = pageHooks("assets-filter");
const assetsSearchInput = pageHook("assets-search");
const assetsSortSelect = pageHook("assets-sort");
const assetsCards = pageHook("assets-cards");
const assetsState = pageHook("assets-state");
const assetsPagination = pageHook("assets-pagination");
const assetsPageButtons = pageHooks("assets-page");
const assetsPageInput = pageHook("assets-page-input");
const assetsPageTotal = pageHook("assets-page-total");

const ASSETS_PAGE_SIZE = 30;

let assetsCatalog = [];
let assetsLoadedForNode = "";
let assetsLoadInFlight = false;
let assetsRefreshId = 0;
let activeAssetFilter = "all";
let assetsEmptyStateMessage = "";
// The last catalog load failed or gave up waiting on the node: the state line offers to try again.
let assetsLoadFailed = false;
// The page of cards shown; a search, filter or sort goes back to the first.
let assetsPage = 1;
let assetsPageTotalCount = 1;

function setAssetsState(text) {
  if (assetsState) assetsState.textContent = text;
}

// The held balance of a token: the first non-NFT balance row of that ticker, "0" without one.
// `held` is the render's balance table (assetBalanceTable); without it the session's balances
// are read.
function assetCatalogBalance(row, held = assetBalanceTable()) {
  return held.get(String(row?.ticker ?? "").trim().toLowerCase()) ?? "0";
}

// The session's non-NFT balance texts by lower-case ticker, the first row of a ticker winning:
// built once per render, so that each card and each comparison looks its balance up.
function assetBalanceTable() {
  const table = new Map();
  for (const balance of activeWalletBalances) {
    if (Number(balance?.nft_series ?? 0) !== 0) continue;
    const ticker = String(balance?.asset ?? "").trim().toLowerCase();
    if (!table.has(ticker)) table.set(ticker, String(balance.balance ?? "0"));
  }
  return table;
}

function assetHeldAtomic(row, held = assetBalanceTable()) {
  return parseAtomicAmount(assetCatalogBalance(row, held)) ?? 0n;
}

function isAssetCreatedByActiveWallet(row) {
  const creator = String(row?.creator ?? "").toLowerCase();
  return creator !== "" && creator === activeWalletAddressShort.toLowerCase();
}

const assetTickerCollator = new Intl.Collator();

// The cards shown without the catalog (its load failed): the coins and tokens the wallet holds,
// with nothing of the catalog's figures.
function heldAssetRows() {
  if (!activeWalletBalancesKnown) return [];
  return activeWalletBalances
    .filter((row) => String(row?.asset ?? "").trim() !== "" && !isDashboardNftBalance(row))
    .map((row) => ({ ticker: String(row.asset).trim(), held_only: true }));
}

function shownAssetRows() {
  return assetsCatalog.length === 0 && assetsLoadFailed ? heldAssetRows() : assetsCatalog;
}

// What sorting and searching need of each row, worked out once per list of rows rather than
// per comparison or keystroke: the list position (which keeps equal rows in list order), the
// rank of its ticker in locale order and its searched text.
let assetRowFacts = { rows: null, facts: [] };

function assetFactsOf(rows) {
  if (assetRowFacts.rows === rows) return assetRowFacts.facts;
  const facts = [];
  for (const row of rows) {
    if (String(row?.ticker ?? "").trim() === "") continue;
    facts.push({
      row,
      position: facts.length,
      tickerRank: 0,
      searched: `${row.ticker} ${row.origin_txid ?? ""} ${row.creator ?? ""}`.toLowerCase(),
    });
  }
  const byTicker = [...facts].sort((left, right) => assetTickerCollator.compare(String(left.row.ticker), String(right.row.ticker)));
  byTicker.forEach((fact, rank) => {
    fact.tickerRank = rank;
  });
  assetRowFacts = { rows, facts };
  return facts;
}

// The shown rows after the filter and the search, in the chosen order. Each row's held amount
// is parsed once here; the orders compare what was worked out beforehand.
function sortedAssetCards() {
  const search = String(assetsSearchInput?.value ?? "").trim().toLowerCase();
  const balances = assetBalanceTable();
  const kept = [];
  for (const fact of assetFactsOf(shownAssetRows())) {
    const held = assetHeldAtomic(fact.row, balances);
    if (activeAssetFilter === "holding" && held <= 0n) continue;
    if (activeAssetFilter === "created" && !isAssetCreatedByActiveWallet(fact.row)) continue;
    if (search !== "" && !fact.searched.includes(search)) continue;
    kept.push({ fact, held });
  }
  const byTicker = (left, right) => left.fact.tickerRank - right.fact.tickerRank;
  // Larger held balance first, then the ticker.
  const byBalance = (left, right) => (left.held !== right.held ? (left.held > right.held ? -1 : 1) : byTicker(left, right));
  const orders = {
    // Held tokens (a balance above zero) first, each group by balance.
    default: (left, right) => {
      const heldLeft = left.held > 0n;
      if (heldLeft !== right.held > 0n) return heldLeft ? -1 : 1;
      return byBalance(left, right);
    },
    balance: byBalance,
    created: (left, right) =>
      Number(right.fact.row.created_timestamp ?? 0) - Number(left.fact.row.created_timestamp ?? 0) ||
      left.fact.position - right.fact.position,
  };
  const mode = String(assetsSortSelect?.value ?? "default");
  return kept.sort(orders[mode] ?? byTicker).map((entry) => entry.fact.row);
}

function formatAssetSupply(value) {
  return formatAtomicBalance(value ?? "0");
}

function formatAssetDate(timestamp) {
  const seconds = Number(timestamp ?? 0);
  if (!Number.isFinite(seconds) || seconds === 0) return "--";
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? "--" : localDateText(date);
}

function assetCreatorLabel(row) {
  if (isAssetCreatedByActiveWallet(row)) return "You";
  const creator = String(row?.creator ?? "");
  return creator === "" ? "Unknown" : shortenAddress(creator);
}

function renderAssetCard(row, balances) {
  const card = document.createElement("article");
  card.className = "asset-card";
  const held = assetHeldAtomic(row, balances);
  const policy = row.held_only ? "Not in the catalog" : row.hard_limit === true ? "Fixed Supply" : "Issuable";
  const head = textElement("div", "asset-card-head", "");
  head.append(
    textElement("span", "asset-mark", assetInitial(row.ticker)),
    textElement("strong", "asset-ticker", row.ticker),
    textElement("span", "asset-policy", policy),
  );
  const tags = textElement("div", "asset-tags", "");
  if (held > 0n) tags.append(textElement("span", "asset-tag holding", "Holding"));
  if (isAssetCreatedByActiveWallet(row)) tags.append(textElement("span", "asset-tag created", "Created by me"));
  tags.append(textElement("span", `asset-tag${row.hard_limit === true ? " fixed" : ""}`, policy));
  const figures = document.createElement("dl");
  figures.className = "asset-figures";
  const figure = (value) => (row.held_only ? "--" : value);
  for (const [caption, value] of [
    ["Current Supply", figure(formatAssetSupply(row.current_supply))],
    ["Total Burned", figure(formatAssetSupply(row.total_burned))],
    ["Initial Supply", figure(formatAssetSupply(row.initial_supply))],
    ["Holders", figure(formatNumber(row.holder_count))],
    ["Created", formatAssetDate(row.created_timestamp)],
    ["Creator", row.held_only ? "--" : assetCreatorLabel(row)],
  ]) {
    const item = document.createElement("div");
    item.append(textElement("dt", "", caption), textElement("dd", "", value));
    figures.append(item);
  }
  card.append(
    head,
    // A balance nobody knows yet (being asked of the chosen node) is no figure, never 0.
    textElement(
      "p",
      "asset-balance",
      `${activeWalletBalancesKnown ? formatAtomicBalance(assetCatalogBalance(row, balances)) : "--"} ${row.ticker}`,
    ),
    tags,
    figures,
    textElement("code", "asset-origin", row.origin_txid ?? ""),
  );
  return card;
}

function assetsStateText(cardCount) {
  const pages = assetsPageCount(cardCount);
  if (!walletLoaded) return "Load a wallet to view assets.";
  if (assetsLoadInFlight && assetsCatalog.length === 0) return "Loading assets...";
  if (assetsCatalog.length === 0) {
    const failure = assetsEmptyStateMessage || "Token catalog returned no rows.";
    if (!assetsLoadFailed || cardCount === 0) return failure;
    return `${failure} Showing the ${cardCount} asset${cardCount === 1 ? "" : "s"} this wallet holds${assetsLastKnownNote()}.`;
  }
  if (cardCount === 0) return "No assets match the current filter.";
  if (pages > 1) {
    const start = (assetsPage - 1) * ASSETS_PAGE_SIZE + 1;
    const end = Math.min(start + ASSETS_PAGE_SIZE - 1, cardCount);
    return `Showing ${start}-${end} of ${cardCount} tokens${assetsLastKnownNote()}`;
  }
  return `${cardCount} token${cardCount === 1 ? "" : "s"} shown${assetsLastKnownNote()}`;
}

// Balances the chosen node gave before it stopped answering are shown as such.
function assetsLastKnownNote() {
  if (!activeWalletBalancesKnown || !chosenNodeUnreached()) return "";
  return `; balances as last known at ${localTimeText(activeWalletBalancesAt ?? new Date())}, ${nodeNotReachedCause()}`;
}

function assetsPageCount(cardCount) {
  return Math.max(1, Math.ceil(cardCount / ASSETS_PAGE_SIZE));
}

function renderAssetsPaging() {
  setPagingControls(
    { bar: assetsPagination, buttons: assetsPageButtons, stepKey: "assetsPage", input: assetsPageInput },
    assetsPage,
    assetsPageTotalCount,
  );
  if (assetsPageTotal) assetsPageTotal.textContent = String(assetsPageTotalCount);
}

// Draws the cards of the page shown, never more: the catalog may hold tens of thousands.
function renderAssetsPage() {
  const cards = walletLoaded ? sortedAssetCards() : [];
  const pages = assetsPageCount(cards.length);
  assetsPage = Math.min(Math.max(1, assetsPage), pages);
  const start = (assetsPage - 1) * ASSETS_PAGE_SIZE;
  const balances = assetBalanceTable();
  assetsCards?.replaceChildren(...cards.slice(start, start + ASSETS_PAGE_SIZE).map((row) => renderAssetCard(row, balances)));
  assetsPageTotalCount = pages;
  renderAssetsPaging();
  const text = assetsStateText(cards.length);
  if (assetsLoadFailed && walletLoaded && !assetsLoadInFlight && assetsCatalog.length === 0) {
    setStateLineWithRetry(assetsState, text, () => loadAssetsCatalog({ force: true }));
  } else {
    setAssetsState(text);
  }
}

function skipAssetsCatalog(emptyText) {
  assetsCatalog = [];
  assetsEmptyStateMessage = emptyText;
  renderAssetsPage();
}

async function loadAssetsCatalog({ force = false } = {}) {
  if (!walletLoaded) return skipAssetsCatalog("");
  const invoke = walletBridgeInvoke();
  if (!invoke) return skipAssetsCatalog("Asset catalog skipped: the wallet bridge's invoke function is unavailable.");
  const node = activeBroadcastNode();
  if (node === "") return skipAssetsCatalog("Asset catalog skipped: no broadcast node is selected.");
  if (!force && assetsCatalog.length > 0 && assetsLoadedForNode === node) return renderAssetsPage();
  if (assetsLoadInFlight) return undefined;
  assetsRefreshId += 1;
  const id = assetsRefreshId;
  const session = walletSessionId;
  let gaveUp = false;
  const current = () => !gaveUp && id === assetsRefreshId && session === walletSessionId && activeBroadcastNode() === node;
  assetsLoadInFlight = true;
  assetsLoadFailed = false;
  assetsEmptyStateMessage = "Calling token catalog RPC command 48...";
  renderAssetsPage();
  try {
    const lookup = invokeWalletRpcWithBackoff("asset catalog", () => invoke("token_catalog", { broadcastNode: node }), current);
    const rows = await waitForViewNode(lookup, node).catch((error) => {
      // No further attempt once the view gave up on the node.
      gaveUp = true;
      throw error;
    });
    if (!current()) return undefined;
    assetsCatalog = Array.isArray(rows) ? rows : [];
    assetsEmptyStateMessage =
      assetsCatalog.length > 0 ? "" : "Token catalog command 48 returned 0 rows from the selected node.";
    assetsLoadedForNode = node;
  } catch (error) {
    // A lookup superseded by another node's is answered by the load for that node.
    if (id !== assetsRefreshId || session !== walletSessionId || nodeLeftFailure(error)) return undefined;
    const text = errorMessageText(error);
    assetsCatalog = [];
    assetsEmptyStateMessage = error instanceof ViewNodeGiveUp ? text : `The token catalog could not be loaded: ${text}`;
    assetsLoadFailed = true;
  } finally {
    if (id === assetsRefreshId) {
      assetsLoadInFlight = false;
      renderAssetsPage();
    }
  }
  return undefined;
}

function prepareAssetsPage() {
  renderAssetsPage();
  return loadAssetsCatalog({ force: true });
}

function resetAssetsPage() {
  assetsRefreshId += 1;
  assetsPage = 1;
  assetsCatalog = [];
  assetsEmptyStateMessage = "";
  assetsLoadedForNode = "";
  assetsLoadInFlight = false;
  assetsLoadFailed = false;
  renderAssetsPage();
}

function invalidateAssetsCatalog() {
  assetsLoadedForNode = "";
}

// Shows page `page` of the cards (clamped to the pages there are when drawn).
function setAssetsPage(page) {
  assetsPage = Number.isSafeInteger(page) ? page : 1;
  renderAssetsPage();
  assetsCards?.scrollTo?.(0, 0);
}

assetsSearchInput?.addEventListener("input", () => setAssetsPage(1));
assetsSortSelect?.addEventListener("change", () => setAssetsPage(1));
for (const button of assetsFilterButtons) {
  button.addEventListener("click", () => {
    activeAssetFilter = button.dataset.assetsFilter || "all";
    for (const other of assetsFilterButtons) other.classList.toggle("active", other === button);
    setAssetsPage(1);
  });
}
for (const button of assetsPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: assetsPage - 1, next: assetsPage + 1, last: assetsPageTotalCount };
    setAssetsPage(moves[button.dataset.assetsPage] ?? assetsPage);
  });
}
assetsPageInput?.addEventListener("change", () =>
  setAssetsPage(typedPageNumber(assetsPageInput, assetsPageTotalCount)),
);
assetsPageInput?.addEventListener("blur", () => renderAssetsPaging());

// Another wallet or another node empties the view (and another wallet its search); the open
// view loads again for the new session at once, a hidden one loads when it is entered. After a
// failed registration check of the node the open view, if it gave up, tries again once the
// address is known to be registered.
function reloadAssetsForSession() {
  resetAssetsPage();
  if (currentView === "assets") loadAssetsCatalog({ force: true });
}

follow("wallet", () => {
  if (assetsSearchInput) assetsSearchInput.value = "";
  reloadAssetsForSession();
});
follow("node", (change) => {
  if (change.chosen) reloadAssetsForSession();
});
// An accepted broadcast (a token created, issued or burnt) may change the catalog: what was read
// is not reused.
follow("form", (change) => {
  if (change.outcome === "broadcast") invalidateAssetsCatalog();
});
follow("registration", (change) => {
  if (change.state === "registered" && assetsLoadFailed && currentView === "assets") loadAssetsCatalog({ force: true });
});
// The held figures are the session's balances, and say so while the node is not reached.
follow("balances", () => {
  if (currentView === "assets") renderAssetsPage();
});
// The NFT keys tell the held-only cards of a catalog that could not be loaded from NFTs.
followNftBalanceKeys(() => {
  if (currentView === "assets" && assetsLoadFailed && activeWalletBalancesKnown && dashboardNftBalanceKeysReady()) renderAssetsPage();
});
// A node that answers again, after the view gave up on it, is asked again.
follow("reach", (change) => {
  if (currentView !== "assets") return;
  if (change.recovered && assetsLoadFailed) loadAssetsCatalog({ force: true });
  else renderAssetsPage();
});
