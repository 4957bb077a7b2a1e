"use strict";
// The NFTs view: the NFTs the active wallet owns, thirty to a page, with their details, their
// metadata from IPFS, their cached images and provenance. Images reach the page only as data
// URLs from the NFT cache, unless the user allowed remote images in the settings.

// ---- element handles ------------------------------------------------------------------------
const nftsPageButtons = pageHooks("nfts-page");
const nftsRefreshButton = pageHook("nfts-refresh");
const nftsList = pageHook("nfts-list");
const nftsState = pageHook("nfts-state");
const nftsPagination = pageHook("nfts-pagination");
const nftsPageInput = pageHook("nfts-page-input");
const nftsPageTotal = pageHook("nfts-page-total");
const nftDetailPanel = pageHook("nft-detail-panel");
const nftDetailTitle = pageHook("nft-detail-title");
const nftDetailSubtitle = pageHook("nft-detail-subtitle");
const nftDetailName = pageHook("nft-detail-name");
const nftDetailAsset = pageHook("nft-detail-asset");
const nftDetailCreator = pageHook("nft-detail-creator");
const nftDetailGenesis = pageHook("nft-detail-genesis");
const nftDetailMetadata = pageHook("nft-detail-metadata");
const nftMetadataSummary = pageHook("nft-metadata-summary");
const nftHistory = pageHook("nft-history");
const nftHistoryPagination = pageHook("nft-history-pagination");
const nftHistoryPageButtons = pageHooks("nft-history-page");
const nftHistoryPageInput = pageHook("nft-history-page-input");
const nftHistoryPageTotal = pageHook("nft-history-page-total");

const NFTS_PAGE_SIZE = 30;
// Provenance records drawn at once: a node answers up to thousands for one NFT.
const NFT_HISTORY_PAGE_SIZE = 20;
const DEFAULT_IPFS_GATEWAY = "https://ipfs.io/ipfs/";

let ownedNfts = [];
let ownedNftRows = [];
let selectedNftKey = "";
let nftsLoadId = 0;
let nftsLoading = false;
let nftsPage = 1;
let nftsCachingVisible = false;
let nftsFailureText = "";
let nftsAutoLoadImages = false;
const nftMetadataCache = new Map();
// The provenance page shown, the records it was drawn from and the page they were drawn at: the
// detail is rendered again whenever a card finishes loading, and draws its records again only
// when they or their page changed.
let nftHistoryPage = 1;
let nftHistoryPageCount = 1;
let nftHistoryDrawn = { rows: null, page: 0 };

// ---- IPFS addresses ---------------------------------------------------------------------------

function normalizeIpfsGateway(gateway) {
  const text = String(gateway ?? "").trim() || DEFAULT_IPFS_GATEWAY;
  return text.endsWith("/") ? text : `${text}/`;
}

function normalizeIpfsPath(value) {
  let text = String(value ?? "").trim();
  for (;;) {
    const next = text.replace(/^ipfs:\/\//i, "").replace(/^ipfs:\/?/i, "").replace(/^\/?ipfs\//i, "").replace(/^\/+/, "");
    if (next === text) return text;
    text = next;
  }
}

function ipfsToGatewayUrl(uri, gateway) {
  const text = String(uri ?? "").trim();
  if (text === "") return "";
  if (/^(https?:\/\/|data:image\/)/i.test(text)) return text;
  return `${normalizeIpfsGateway(gateway)}${normalizeIpfsPath(text)}`;
}

// ---- owned rows and keys ----------------------------------------------------------------------

function nftKey(nft) {
  return nftRegistryKey(nft?.nft_name, nft?.series);
}

function nftCacheKey(nft) {
  return nftKey(nft).replace("|", "_");
}

function nftBalanceAmount(value) {
  const exact = parseAtomicAmount(value);
  if (exact !== null) return exact;
  const number = Number(value);
  return Number.isFinite(number) ? BigInt(Math.trunc(number)) : 0n;
}

function ownedNftRowsFromBalances(balances, registry) {
  const held = new Map();
  for (const row of Array.isArray(balances) ? balances : []) {
    const amount = nftBalanceAmount(row?.balance);
    if (amount > 0n) held.set(nftRegistryKey(row?.asset, row?.nft_series), amount);
  }
  const rows = [];
  for (const entry of Array.isArray(registry) ? registry : []) {
    const name = String(entry?.nft_name ?? "").trim();
    if (name === "") continue;
    const balance = held.get(nftRegistryKey(name, entry?.series));
    if (balance === undefined) continue;
    rows.push({
      asset: name,
      nft_name: name,
      series: Number(entry?.series ?? 0),
      balance: balance.toString(),
      origin_txid: String(entry?.origin_txid ?? ""),
      ownership_type: Number(entry?.ownership_type ?? 0),
      remaining_supply: String(entry?.remaining_supply ?? "0"),
    });
  }
  return rows;
}

// ---- display values ---------------------------------------------------------------------------

const plainObject = (value) => (value && typeof value === "object" && !Array.isArray(value) ? value : null);

// A member of a creator's document as text: text unchanged, anything else as its JSON text.
function metadataText(value) {
  if (value == null) return "";
  if (typeof value === "string") return value;
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

function nftMetadata(nft) {
  return plainObject(nft?.metadata) ?? {};
}

function nftDisplayName(nft) {
  const named = metadataText(nftMetadata(nft).name).trim();
  if (named !== "") return named;
  const series = Number(nft?.series ?? 0);
  const base = String(nft?.nft_name ?? "") || "NFT";
  return series > 0 ? `${base} #${series}` : base;
}

function nftCachedImage(nft) {
  const text = String(nft?.image_data_url ?? "");
  return text.startsWith("data:image/") ? text : "";
}

function nftImageUri(nft) {
  const cached = nftCachedImage(nft);
  if (cached) return cached;
  const metadata = nftMetadata(nft);
  for (const key of ["image", "image_url", "animation_url"]) {
    const text = metadataText(metadata[key]).trim();
    if (text !== "") return text;
  }
  return "";
}

// What an <img> may load: the cache's data URL, or, only when the user allowed remote images,
// an http or https address.
function nftImageSource(nft) {
  const cached = nftCachedImage(nft);
  if (cached) return cached;
  if (!nftsAutoLoadImages) return "";
  const address = ipfsToGatewayUrl(nftImageUri(nft), nft?.gateway);
  return /^https?:\/\//i.test(address) ? address : "";
}

function nftTypeLabel(nft) {
  const brevane = plainObject(nftMetadata(nft).brevane);
  if (metadataText(brevane?.metadata_type).trim().toLowerCase() === "rwa") return "RWA";
  return nftImageUri(nft) !== "" ? "Image NFT" : "NFT";
}

function nftOwnershipPercent(balance, remainingSupply) {
  const supply = nftBalanceAmount(remainingSupply);
  if (supply <= 0n) return "0%";
  const scaled = (nftBalanceAmount(balance) * 100000000n) / supply;
  const whole = scaled / 1000000n;
  const fraction = (scaled % 1000000n).toString().padStart(6, "0").replace(/0+$/, "");
  return fraction === "" ? `${whole}%` : `${whole}.${fraction}%`;
}

function nftOwnershipText(nft) {
  if (Number(nft?.ownership_type ?? 0) !== 1) return "Complete ownership";
  return `${nftOwnershipPercent(nft.balance, nft.remaining_supply)} ownership`;
}

function shortenNftTx(txid) {
  const text = String(txid ?? "");
  if (text === "") return "--";
  return text.length > 16 ? `${text.slice(0, 6)}...${text.slice(-8)}` : text;
}

function nftAssetLabel(nft) {
  return String(nft?.asset_name ?? "") || `${nft?.nft_name ?? ""}_${Number(nft?.series ?? 0)}`;
}

function nftMetadataAddress(nft) {
  return String(nft?.metadata_uri ?? "") || String(nft?.item_ipfs ?? "");
}

// ---- rendering --------------------------------------------------------------------------------

function nftsPageCount() {
  return Math.max(1, Math.ceil(ownedNftRows.length / NFTS_PAGE_SIZE));
}

function nftsStateText() {
  if (!walletLoaded) return "Load a wallet to view NFTs.";
  const total = ownedNftRows.length;
  if (total === 0) {
    if (nftsLoading) return "Loading owned NFTs...";
    return nftsFailureText || "No owned NFTs found for this address.";
  }
  const start = (nftsPage - 1) * NFTS_PAGE_SIZE + 1;
  const caching = nftsCachingVisible ? " - Caching media..." : "";
  if (ownedNfts.length === 0) return `Loading ${start}-${Math.min(start + 29, total)} of ${total} NFTs${caching}`;
  return `Showing ${start}-${Math.min(start + ownedNfts.length - 1, total)} of ${total} NFTs${caching}`;
}

function renderNftCard(nft) {
  const key = nftKey(nft);
  const card = document.createElement("article");
  card.className = `nft-card nft-record${key === selectedNftKey ? " active" : ""}`;
  card.dataset.nftKey = key;
  const source = nftImageSource(nft);
  if (source) {
    const image = document.createElement("img");
    image.className = "nft-image";
    image.alt = "";
    image.src = source;
    card.append(image);
  } else {
    card.append(textElement("span", "asset-mark art", assetInitial(nftDisplayName(nft))));
  }
  const metadataRow = textElement("p", "nft-metadata-row", "");
  metadataRow.append(textElement("span", "", "Metadata"), textElement("code", "", nftMetadataAddress(nft) || "--"));
  const button = textElement("button", "secondary-button", "View Details");
  button.type = "button";
  button.dataset.nftSelect = key;
  card.append(
    textElement("strong", "nft-name", nftDisplayName(nft)),
    textElement("span", "nft-type", `${nftTypeLabel(nft)} - ${nftAssetLabel(nft)}`),
    textElement("span", "nft-ownership", nftOwnershipText(nft)),
    metadataRow,
    button,
  );
  return card;
}

function setNftDetailValue(element, text) {
  if (element) element.textContent = text === "" || text == null ? "--" : String(text);
}

function captionedValue(caption, value) {
  const item = textElement("div", "metadata-item", "");
  item.append(textElement("span", "metadata-caption", caption), textElement("strong", "", metadataText(value)));
  return item;
}

function renderNftMetadataSummary(nft) {
  if (!nftMetadataSummary) return;
  if (!nft) return nftMetadataSummary.replaceChildren();
  const metadata = nftMetadata(nft);
  const parts = [];
  const description = (metadataText(metadata.description).trim() || metadataText(metadata.summary).trim());
  if (description !== "") parts.push(textElement("p", "", description));
  const attributes = Array.isArray(metadata.attributes) ? metadata.attributes.slice(0, 8) : [];
  for (const attribute of attributes) {
    const entry = plainObject(attribute) ?? {};
    const caption = metadataText(entry.trait_type) || metadataText(entry.type) || "Trait";
    parts.push(captionedValue(caption, entry.value));
  }
  const brevane = plainObject(metadata.brevane);
  for (const [key, value] of Object.entries(brevane ?? {}).slice(0, 6)) parts.push(captionedValue(key, value));
  if (parts.length === 0) parts.push(textElement("p", "", "No metadata summary available."));
  nftMetadataSummary.replaceChildren(...parts);
}

function renderNftHistoryPaging() {
  setPagingControls(
    { bar: nftHistoryPagination, buttons: nftHistoryPageButtons, stepKey: "nftHistoryPage", input: nftHistoryPageInput },
    nftHistoryPage,
    nftHistoryPageCount,
  );
  if (nftHistoryPageTotal) nftHistoryPageTotal.textContent = String(nftHistoryPageCount);
}

function renderNftHistory(nft) {
  if (!nftHistory) return;
  const rows = Array.isArray(nft?.history) ? nft.history : [];
  nftHistoryPageCount = Math.max(1, Math.ceil(rows.length / NFT_HISTORY_PAGE_SIZE));
  nftHistoryPage = Math.min(Math.max(1, nftHistoryPage), nftHistoryPageCount);
  renderNftHistoryPaging();
  if (nft && nftHistoryDrawn.rows === rows && nftHistoryDrawn.page === nftHistoryPage) return undefined;
  nftHistoryDrawn = { rows: nft ? rows : null, page: nftHistoryPage };
  if (!nft) return nftHistory.replaceChildren();
  if (rows.length === 0) return nftHistory.replaceChildren(textElement("p", "", "No provenance records returned."));
  const start = (nftHistoryPage - 1) * NFT_HISTORY_PAGE_SIZE;
  nftHistory.replaceChildren(
    ...rows.slice(start, start + NFT_HISTORY_PAGE_SIZE).map((row) => {
      const entry = textElement("div", "nft-history-entry", "");
      entry.append(
        textElement("strong", "", metadataText(row?.action) || "Unknown"),
        textElement("span", "", `Block ${formatNumber(row?.block)}`),
        textElement("code", "", shortenNftTx(row?.txid)),
      );
      if (row?.from) entry.append(textElement("span", "", `From ${shortenAddress(row.from)}`));
      if (row?.to) entry.append(textElement("span", "", `To ${shortenAddress(row.to)}`));
      if (row?.received_asset) {
        const series = Number(row.received_series ?? 0);
        const received = series > 0 ? `${row.received_asset} #${series}` : row.received_asset;
        entry.append(textElement("span", "", `Received ${received}`));
      }
      return entry;
    }),
  );
}

function renderNftDetail(nft) {
  if (nftDetailTitle) nftDetailTitle.textContent = nft ? nftDisplayName(nft) : "NFT Details";
  if (nftDetailSubtitle) nftDetailSubtitle.textContent = nft ? nftTypeLabel(nft) : "Select an owned NFT.";
  setNftDetailValue(nftDetailName, nft ? nftDisplayName(nft) : "");
  setNftDetailValue(nftDetailAsset, nft ? nftAssetLabel(nft) : "");
  setNftDetailValue(nftDetailCreator, nft?.creator ? shortenAddress(nft.creator) : "");
  setNftDetailValue(nftDetailGenesis, nft?.genesis_txid ? shortenNftTx(nft.genesis_txid) : "");
  setNftDetailValue(nftDetailMetadata, nft ? nftMetadataAddress(nft) : "");
  renderNftMetadataSummary(nft);
  renderNftHistory(nft);
}

function renderNftPagination() {
  const pages = nftsPageCount();
  const shown = ownedNftRows.length > NFTS_PAGE_SIZE;
  nftsPagination?.classList.toggle("hidden", !shown);
  for (const button of nftsPageButtons) {
    const backwards = button.dataset.nftsPage === "first" || button.dataset.nftsPage === "previous";
    button.disabled = !shown || (backwards ? nftsPage <= 1 : nftsPage >= pages);
  }
  if (nftsPageInput) {
    // A number the person is typing stays until they leave the field; every card that finishes
    // loading renders the page again meanwhile.
    if (document.activeElement !== nftsPageInput) nftsPageInput.value = String(nftsPage);
    nftsPageInput.max = String(pages);
  }
  if (nftsPageTotal) nftsPageTotal.textContent = String(pages);
}

function renderNftsPage() {
  const selected = ownedNfts.find((nft) => nftKey(nft) === selectedNftKey) ?? ownedNfts[0] ?? null;
  // Another NFT's provenance starts on its first page.
  if ((selected ? nftKey(selected) : "") !== selectedNftKey) nftHistoryPage = 1;
  selectedNftKey = selected ? nftKey(selected) : "";
  nftsList?.replaceChildren(...ownedNfts.map((nft) => renderNftCard(nft)));
  renderNftDetail(selected);
  const text = nftsStateText();
  if (walletLoaded && nftsFailureText !== "" && !nftsLoading && ownedNftRows.length === 0) {
    setStateLineWithRetry(nftsState, text, () => prepareNftsPage({ force: true }));
  } else if (nftsState) {
    nftsState.textContent = text;
  }
  renderNftPagination();
}

// ---- loading ----------------------------------------------------------------------------------

function nftUnavailable(row, prefix, error, gateway) {
  return { ...row, metadata: { description: `${prefix}${errorMessageText(error)}` }, image_data_url: "", gateway };
}

function nftFromCache(row, entry, gateway) {
  return {
    ...row,
    ...(plainObject(entry?.detail) ?? {}),
    metadata: plainObject(entry?.metadata) ?? {},
    image_data_url: String(entry?.image_data_url ?? ""),
    gateway,
  };
}

async function fetchNftMetadata(invoke, address, gateway) {
  const memoKey = `${gateway}|${address}`;
  if (nftMetadataCache.has(memoKey)) return nftMetadataCache.get(memoKey);
  try {
    const metadata = await invoke("fetch_ipfs_metadata", { ipfsPath: address, gateway });
    nftMetadataCache.set(memoKey, metadata);
    return metadata;
  } catch (error) {
    return { description: `Metadata unavailable: ${errorMessageText(error)}` };
  }
}

// One NFT of the visible page: from the cache, else from node and gateway, written to the cache
// only while its load is still current (never into the cache of a wallet activated meanwhile).
async function loadOneNft(invoke, row, { force, gateway, node, current }) {
  let details;
  try {
    if (!force) {
      const entry = await invoke("read_nft_cache", { nftName: row.nft_name, series: row.series });
      if (entry) return nftFromCache(row, entry, gateway);
      if (!current()) return null;
    }
    nftsCachingVisible = true;
    renderNftsPage();
    details = await waitForViewNode(
      invoke("nft_details", { broadcastNode: node, nftName: row.nft_name, series: row.series }),
      node,
    );
  } catch (error) {
    return nftUnavailable(row, "NFT details unavailable: ", error, gateway);
  }
  if (!current()) return null;
  const address = String(details?.metadata_uri ?? "") || String(details?.item_ipfs ?? "");
  const metadata = address === "" ? null : await fetchNftMetadata(invoke, address, gateway);
  if (!current()) return null;
  const metadataObject = plainObject(metadata) ?? {};
  const imageSource = ["image", "image_url", "animation_url"].map((key) => metadataText(metadataObject[key]).trim()).find(Boolean);
  try {
    const entry = await invoke("write_nft_cache", {
      nftName: row.nft_name,
      series: row.series,
      detailJson: JSON.stringify(details ?? null),
      metadataJson: JSON.stringify(metadataObject),
      imageUrl: ipfsToGatewayUrl(imageSource ?? "", gateway),
    });
    return nftFromCache(row, entry, gateway);
  } catch {
    return { ...row, ...(plainObject(details) ?? {}), metadata: metadataObject, image_data_url: "", gateway };
  }
}

async function hydrateVisibleNftPage(invoke, context) {
  nftsCachingVisible = false;
  const start = (nftsPage - 1) * NFTS_PAGE_SIZE;
  const loaded = [];
  for (const row of ownedNftRows.slice(start, start + NFTS_PAGE_SIZE)) {
    if (!context.current()) return;
    const nft = await loadOneNft(invoke, row, context);
    if (nft === null || !context.current()) return;
    loaded.push(nft);
    ownedNfts = [...loaded];
    renderNftsPage();
  }
  nftsCachingVisible = false;
  renderNftsPage();
}

async function prepareNftsPage({ force = false } = {}) {
  if (!walletLoaded) {
    ownedNftRows = [];
    ownedNfts = [];
    renderNftsPage();
    return;
  }
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "") {
    ownedNftRows = [];
    ownedNfts = [];
    nftsFailureText = "NFT lookup skipped: wallet bridge or broadcast node is unavailable.";
    renderNftsPage();
    return;
  }
  if (nftsLoading && !force) return;
  nftsLoadId += 1;
  const id = nftsLoadId;
  const session = walletSessionId;
  const current = () =>
    id === nftsLoadId && session === walletSessionId && currentView === "nfts" && activeBroadcastNode() === node;
  nftsLoading = true;
  nftsCachingVisible = false;
  nftsFailureText = "";
  renderNftsPage();
  try {
    const [balances, settings, registry] = await waitForViewNode(
      Promise.all([
        invoke("get_active_wallet_balances", { broadcastNode: node }),
        invoke("read_gui_settings"),
        invoke("nft_list", { broadcastNode: node }),
      ]),
      node,
    );
    if (!current()) return;
    const gateway = normalizeIpfsGateway(settings?.ipfs_gateway);
    nftsAutoLoadImages = settings?.auto_load_trusted_nft_images === true;
    ownedNftRows = ownedNftRowsFromBalances(balances, registry);
    nftsPage = Math.min(Math.max(1, nftsPage), nftsPageCount());
    invoke("prune_nft_cache", { keepKeys: ownedNftRows.map((row) => nftCacheKey(row)) }).catch(() => {});
    ownedNfts = [];
    renderNftsPage();
    await hydrateVisibleNftPage(invoke, { force, gateway, node, current });
  } catch (error) {
    // A lookup superseded by another node's is answered by the load for that node.
    if (id !== nftsLoadId || nodeLeftFailure(error)) return;
    ownedNftRows = [];
    ownedNfts = [];
    nftsFailureText = errorMessageText(error);
  } finally {
    if (id === nftsLoadId) {
      nftsLoading = false;
      nftsCachingVisible = false;
      renderNftsPage();
    }
  }
}

function resetNftsPage() {
  nftsLoadId += 1;
  ownedNftRows = [];
  ownedNfts = [];
  selectedNftKey = "";
  nftsPage = 1;
  nftsLoading = false;
  nftsCachingVisible = false;
  nftsFailureText = "";
  renderNftsPage();
}

function setNftsPage(page) {
  const pages = nftsPageCount();
  nftsPage = Math.min(Math.max(1, Number.isSafeInteger(page) ? page : 1), pages);
  nftsLoadId += 1;
  nftsLoading = false;
  ownedNfts = [];
  selectedNftKey = "";
  renderNftsPage();
  prepareNftsPage();
}

nftsRefreshButton?.addEventListener("click", () => {
  nftMetadataCache.clear();
  prepareNftsPage({ force: true });
});
nftsList?.addEventListener("click", (event) => {
  const card = event.target instanceof Element ? event.target.closest("[data-nft-key]") : null;
  if (!card) return;
  if ((card.dataset.nftKey ?? "") !== selectedNftKey) nftHistoryPage = 1;
  selectedNftKey = card.dataset.nftKey ?? "";
  renderNftsPage();
});
for (const button of nftHistoryPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: nftHistoryPage - 1, next: nftHistoryPage + 1, last: nftHistoryPageCount };
    nftHistoryPage = moves[button.dataset.nftHistoryPage] ?? nftHistoryPage;
    renderNftsPage();
  });
}
nftHistoryPageInput?.addEventListener("change", () => {
  nftHistoryPage = typedPageNumber(nftHistoryPageInput, nftHistoryPageCount);
  renderNftsPage();
});
for (const button of nftsPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: nftsPage - 1, next: nftsPage + 1, last: nftsPageCount() };
    setNftsPage(moves[button.dataset.nftsPage] ?? nftsPage);
  });
}
nftsPageInput?.addEventListener("change", () => setNftsPage(typedPageNumber(nftsPageInput, nftsPageCount())));
nftsPageInput?.addEventListener("blur", () => renderNftPagination());

// Another wallet or another node empties the view; the open view loads again for the new
// session at once, a hidden one loads when it is entered. After a failed registration check of
// the node the open view, if it gave up, tries again once the address is known to be registered.
function reloadNftsForSession() {
  resetNftsPage();
  if (currentView === "nfts") prepareNftsPage({ force: true });
}

follow("wallet", () => reloadNftsForSession());
// A cleared NFT cache is read again where it is on screen.
follow("store", (change) => {
  if (change.store === "nft" || change.store === "nft_details") reloadNftsForSession();
});
follow("node", (change) => {
  if (change.chosen) reloadNftsForSession();
});
// An accepted broadcast (a burn, a transfer) may change what the wallet holds: what was read is
// dropped, also while the view is open, and read again when it is next shown.
follow("form", (change) => {
  if (change.outcome === "broadcast") resetNftsPage();
});
follow("registration", (change) => {
  if (change.state === "registered" && nftsFailureText !== "" && currentView === "nfts") prepareNftsPage({ force: true });
});
// A node that answers again, after the view gave up on it, is asked again.
follow("reach", (change) => {
  if (change.recovered && nftsFailureText !== "" && currentView === "nfts") prepareNftsPage({ force: true });
});
