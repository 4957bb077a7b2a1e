"use strict";
// The assets view: the node's token catalog as cards with the active wallet's own balances,
// searched, filtered and sorted on the page.

// ---- element handles ------------------------------------------------------------------------
const assetsFilterButtons = pageHooks("assets-filter");
const assetsSearchInput = pageHook("assets-search");
const assetsSortSelect = pageHook("assets-sort");
const assetsCards = pageHook("assets-cards");
const assetsState = pageHook("assets-state");

let assetsCatalog = [];
let assetsLoadedForNode = "";
let assetsLoadInFlight = false;
let assetsRefreshId = 0;
let activeAssetFilter = "all";
let assetsEmptyStateMessage = "";
// The last catalog load failed or gave up waiting on the node: the state line offers to try again.
let assetsLoadFailed = false;

function setAssetsState(text) {
  if (assetsState) assetsState.textContent = text;
}

// The held balance of a token: the first non-NFT balance row of that ticker, "0" without one.
function assetCatalogBalance(row) {
  const ticker = String(row?.ticker ?? "").trim().toLowerCase();
  const held = activeWalletBalances.find(
    (balance) =>
      String(balance?.asset ?? "").trim().toLowerCase() === ticker && Number(balance?.nft_series ?? 0) === 0,
  );
  return held ? String(held.balance ?? "0") : "0";
}

function assetHeldAtomic(row) {
  return parseAtomicAmount(assetCatalogBalance(row)) ?? 0n;
}

function isAssetCreatedByActiveWallet(row) {
  const creator = String(row?.creator ?? "").toLowerCase();
  return creator !== "" && creator === activeWalletAddressShort.toLowerCase();
}

function compareAssetTicker(left, right) {
  return String(left.ticker).localeCompare(String(right.ticker));
}

// Larger held balance first, then the ticker.
function compareAssetBalance(left, right) {
  const a = assetHeldAtomic(left);
  const b = assetHeldAtomic(right);
  if (a !== b) return a > b ? -1 : 1;
  return compareAssetTicker(left, right);
}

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

function sortedAssetCards() {
  const search = String(assetsSearchInput?.value ?? "").trim().toLowerCase();
  const rows = shownAssetRows().filter((row) => {
    if (String(row?.ticker ?? "").trim() === "") return false;
    if (activeAssetFilter === "holding" && assetHeldAtomic(row) <= 0n) return false;
    if (activeAssetFilter === "created" && !isAssetCreatedByActiveWallet(row)) return false;
    if (search === "") return true;
    return `${row.ticker} ${row.origin_txid ?? ""} ${row.creator ?? ""}`.toLowerCase().includes(search);
  });
  const mode = String(assetsSortSelect?.value ?? "default");
  if (mode === "default") {
    return rows.sort((left, right) => {
      const heldLeft = assetHeldAtomic(left) > 0n;
      const heldRight = assetHeldAtomic(right) > 0n;
      if (heldLeft !== heldRight) return heldLeft ? -1 : 1;
      return compareAssetBalance(left, right);
    });
  }
  if (mode === "balance") return rows.sort(compareAssetBalance);
  if (mode === "created") {
    return rows.sort((left, right) => Number(right.created_timestamp ?? 0) - Number(left.created_timestamp ?? 0));
  }
  return rows.sort(compareAssetTicker);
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

function renderAssetCard(row) {
  const card = document.createElement("article");
  card.className = "asset-card";
  const held = assetHeldAtomic(row);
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
      `${activeWalletBalancesKnown ? formatAtomicBalance(assetCatalogBalance(row)) : "--"} ${row.ticker}`,
    ),
    tags,
    figures,
    textElement("code", "asset-origin", row.origin_txid ?? ""),
  );
  return card;
}

function assetsStateText(cardCount) {
  if (!walletLoaded) return "Load a wallet to view assets.";
  if (assetsLoadInFlight && assetsCatalog.length === 0) return "Loading assets...";
  if (assetsCatalog.length === 0) {
    const failure = assetsEmptyStateMessage || "Token catalog returned no rows.";
    if (!assetsLoadFailed || cardCount === 0) return failure;
    return `${failure} Showing the ${cardCount} asset${cardCount === 1 ? "" : "s"} this wallet holds${assetsLastKnownNote()}.`;
  }
  if (cardCount === 0) return "No assets match the current filter.";
  return `${cardCount} token${cardCount === 1 ? "" : "s"} shown${assetsLastKnownNote()}`;
}

// Balances the chosen node gave before it stopped answering are shown as such.
function assetsLastKnownNote() {
  if (!activeWalletBalancesKnown || !chosenNodeUnreached()) return "";
  return `; balances as last known at ${localTimeText(activeWalletBalancesAt ?? new Date())}, ${nodeNotReachedCause()}`;
}

function renderAssetsPage() {
  const cards = walletLoaded ? sortedAssetCards() : [];
  assetsCards?.replaceChildren(...cards.map((row) => renderAssetCard(row)));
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

assetsSearchInput?.addEventListener("input", () => renderAssetsPage());
assetsSortSelect?.addEventListener("change", () => renderAssetsPage());
for (const button of assetsFilterButtons) {
  button.addEventListener("click", () => {
    activeAssetFilter = button.dataset.assetsFilter || "all";
    for (const other of assetsFilterButtons) other.classList.toggle("active", other === button);
    renderAssetsPage();
  });
}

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
follow("registration", (change) => {
  if (change.state === "registered" && assetsLoadFailed && currentView === "assets") loadAssetsCatalog({ force: true });
});
// The held figures are the session's balances, and say so while the node is not reached.
follow("balances", () => {
  if (currentView === "assets") renderAssetsPage();
});
// A node that answers again, after the view gave up on it, is asked again.
follow("reach", (change) => {
  if (currentView !== "assets") return;
  if (change.recovered && assetsLoadFailed) loadAssetsCatalog({ force: true });
  else renderAssetsPage();
});
