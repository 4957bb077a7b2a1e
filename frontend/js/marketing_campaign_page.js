"use strict";
// The marketing view: the activity an agency wallet reported for one campaign, its totals and
// averages, and its records 100 to a page in the order the node lists them.

// ---- element handles ------------------------------------------------------------------------
const marketingCampaignPageButtons = pageHooks("marketing-campaign-page");
const marketingCampaignForm = pageHook("marketing-campaign-form");
const marketingCampaignAdvertiserInput = pageHook("marketing-campaign-advertiser");
const marketingCampaignIdInput = pageHook("marketing-campaign-id");
const marketingCampaignLoadButton = pageHook("marketing-campaign-load");
const marketingTotalRecords = pageHook("marketing-total-records");
const marketingTotalImpressions = pageHook("marketing-total-impressions");
const marketingTotalClicks = pageHook("marketing-total-clicks");
const marketingAvgImpressionValue = pageHook("marketing-avg-impression-value");
const marketingAvgClickValue = pageHook("marketing-avg-click-value");
const marketingTotalValue = pageHook("marketing-total-value");
const marketingCampaignRows = pageHook("marketing-campaign-rows");
const marketingCampaignCards = pageHook("marketing-campaign-cards");
const marketingCampaignState = pageHook("marketing-campaign-state");
const marketingCampaignCount = pageHook("marketing-campaign-count");
const marketingCampaignPagination = pageHook("marketing-campaign-pagination");
const marketingCampaignPageInput = pageHook("marketing-campaign-page-input");
const marketingCampaignPageTotal = pageHook("marketing-campaign-page-total");
const marketingCampaignRefreshButton = pageHook("marketing-campaign-refresh");

const MARKETING_CAMPAIGN_PAGE_SIZE = 100;
const MARKETING_CAMPAIGN_PROMPT = "Enter an agency wallet and campaign ID to load campaign activity.";

let marketingCampaignPage = 1;
let marketingCampaignTotalRows = 0n;
let marketingCampaignLastQuery = null;
let marketingCampaignLoading = false;
// When the campaign shown was loaded, and whether it must be loaded again from the chosen node
// when the view is next entered (another node was chosen while it was hidden).
let marketingCampaignLoadedAt = null;
let marketingCampaignReloadOnEntry = false;
// A reset or a wallet change drops the answer of a load still under way.
const marketingCampaignCall = latestCallSlot();

function setMarketingCampaignState(message, mode = "") {
  setStateLine(marketingCampaignState, message, mode);
  marketingCampaignState?.classList.toggle("error", mode === "error");
}

function clearMarketingCampaignRows() {
  marketingCampaignRows?.replaceChildren();
  marketingCampaignCards?.replaceChildren();
}

function setMarketingCampaignButtonsDisabled(disabled) {
  for (const button of [marketingCampaignLoadButton, marketingCampaignRefreshButton]) if (button) button.disabled = disabled;
}

// ---- figures --------------------------------------------------------------------------------

// An integer of any size from a number or decimal text; 0 for anything unreadable.
function marketingBigInt(value) {
  if (typeof value === "bigint") return value;
  if (typeof value === "number") return Number.isInteger(value) ? BigInt(value) : 0n;
  const text = String(value ?? "").trim();
  return /^[+-]?\d+$/.test(text) ? BigInt(text) : 0n;
}

// Digits grouped by threes with "," whatever the user's locale: 1234567 as 1,234,567.
function formatMarketingInteger(value) {
  const number = marketingBigInt(value);
  const digits = (number < 0n ? -number : number).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  return number < 0n ? `-${digits}` : digits;
}

// Cents as units and two decimals: 123456 as 1,234.56.
function formatMarketingCents(value) {
  const cents = marketingBigInt(value);
  const magnitude = cents < 0n ? -cents : cents;
  const units = formatMarketingInteger(magnitude / 100n);
  return `${cents < 0n ? "-" : ""}${units}.${(magnitude % 100n).toString().padStart(2, "0")}`;
}

// The value per count with the fraction of a cent dropped; "--" for no count.
function formatMarketingAverage(total, count) {
  const divisor = marketingBigInt(count);
  return divisor === 0n ? "--" : formatMarketingCents(marketingBigInt(total) / divisor);
}

function setMarketingCampaignSummary(data) {
  const figures = [
    [marketingTotalRecords, () => formatMarketingInteger(data.total_records)],
    [marketingTotalImpressions, () => formatMarketingInteger(data.total_impressions)],
    [marketingTotalClicks, () => formatMarketingInteger(data.total_clicks)],
    [marketingAvgImpressionValue, () => formatMarketingAverage(data.total_impression_value, data.total_impressions)],
    [marketingAvgClickValue, () => formatMarketingAverage(data.total_click_value, data.total_clicks)],
    [
      marketingTotalValue,
      () => formatMarketingCents(marketingBigInt(data.total_impression_value) + marketingBigInt(data.total_click_value)),
    ],
  ];
  for (const [element, text] of figures) if (element) element.textContent = data ? text() : "--";
}

// ---- footer ---------------------------------------------------------------------------------

function marketingCampaignPageCount(total = marketingCampaignTotalRows) {
  const size = BigInt(MARKETING_CAMPAIGN_PAGE_SIZE);
  const pages = (marketingBigInt(total) + size - 1n) / size;
  return pages > 1n ? Number(pages) : 1;
}

// The count text, the paging bar and the page field for `visible` rows of page `page` out of
// `total` records. A page past the end (no rows while records exist) shows no range: the state
// line says that nothing was found.
function setMarketingCampaignFooter(visible, total, page) {
  const records = marketingBigInt(total);
  const pages = marketingCampaignPageCount(records);
  const start = BigInt(page - 1) * BigInt(MARKETING_CAMPAIGN_PAGE_SIZE);
  let count = "";
  if (records > 0n && visible > 0) {
    const range = `${formatMarketingInteger(start + 1n)}-${formatMarketingInteger(start + BigInt(visible))}`;
    count = `Showing ${range} of ${formatMarketingInteger(records)}`;
  }
  if (marketingCampaignCount) marketingCampaignCount.textContent = count;
  setPagingControls(
    {
      bar: marketingCampaignPagination,
      buttons: marketingCampaignPageButtons,
      stepKey: "marketingCampaignPage",
      input: marketingCampaignPageInput,
    },
    page,
    pages,
  );
  if (marketingCampaignPageTotal) marketingCampaignPageTotal.textContent = formatNumber(pages);
}

// ---- rows -----------------------------------------------------------------------------------

function marketingStatusClass(status) {
  return String(status ?? "").trim().toLowerCase() === "pending" ? "pending" : "confirmed";
}

function marketingRowTexts(row) {
  const text = (value) => String(value ?? "");
  return {
    time: formatHistoryDate(row?.time),
    campaign: text(row?.campaign),
    adType: text(row?.ad_type),
    keyword: text(row?.keyword),
    displayed: text(row?.displayed),
    impressions: formatMarketingInteger(row?.impression),
    clicks: formatMarketingInteger(row?.click),
    impressionValue: formatMarketingCents(row?.impression_value),
    clickValue: formatMarketingCents(row?.click_value),
    status: text(row?.status),
  };
}

function marketingTableRow(texts) {
  const line = document.createElement("tr");
  const displayed = tableCell(texts.displayed);
  displayed.className = "marketing-displayed-cell";
  displayed.title = texts.displayed;
  const status = document.createElement("td");
  status.append(transactionStatusSpan(texts.status, marketingStatusClass(texts.status)));
  line.append(
    tableCell(texts.time),
    tableCell(texts.campaign),
    tableCell(texts.adType),
    tableCell(texts.keyword),
    displayed,
    tableCell(texts.impressions),
    tableCell(texts.clicks),
    tableCell(texts.impressionValue),
    tableCell(texts.clickValue),
    status,
  );
  return line;
}

function marketingCard(texts) {
  const card = document.createElement("article");
  card.className = "history-card marketing-card";
  const head = document.createElement("div");
  head.append(
    textElement("strong", "", texts.keyword),
    transactionStatusSpan(texts.status, marketingStatusClass(texts.status)),
  );
  const placement = textElement("p", "marketing-displayed-cell", texts.displayed);
  placement.title = texts.displayed;
  card.append(
    head,
    textElement("p", "", `Campaign ${texts.campaign} - ${texts.adType}`),
    placement,
    textElement("p", "", `Impressions ${texts.impressions} - Clicks ${texts.clicks} - ${texts.time}`),
  );
  return card;
}

function renderMarketingCampaignRows(rows) {
  const texts = (Array.isArray(rows) ? rows : []).map(marketingRowTexts);
  marketingCampaignRows?.replaceChildren(...texts.map(marketingTableRow));
  marketingCampaignCards?.replaceChildren(...texts.map(marketingCard));
}

// ---- loading --------------------------------------------------------------------------------

function marketingCampaignQuery() {
  return {
    advertiser: String(marketingCampaignAdvertiserInput?.value ?? "").trim(),
    campaign: String(marketingCampaignIdInput?.value ?? "").trim(),
  };
}

function validateMarketingCampaignQuery(query) {
  if (!walletLoaded) return "Load a wallet before viewing campaign data.";
  if (activeBroadcastNode() === "") return "Select a broadcast node before viewing campaign data.";
  if (query.advertiser === "") return "Agency wallet address is required.";
  if (!/^\d+$/.test(query.campaign)) return "Campaign ID must be a whole number.";
  return "";
}

function showNoMarketingCampaign() {
  clearMarketingCampaignRows();
  setMarketingCampaignSummary(null);
  setMarketingCampaignFooter(0, 0, 1);
}

async function loadMarketingCampaignPage(page = marketingCampaignPage) {
  if (marketingCampaignLoading) return;
  const query = marketingCampaignQuery();
  const failure = validateMarketingCampaignQuery(query);
  if (failure) {
    showNoMarketingCampaign();
    setMarketingCampaignState(failure, "error");
    return;
  }
  const invoke = walletBridgeInvoke();
  if (!invoke) {
    setMarketingCampaignState("Wallet bridge is not available.", "error");
    return;
  }
  const target = Math.max(1, Math.trunc(Number(page)) || 1);
  await runLatestCall(marketingCampaignCall, async (current) => {
    marketingCampaignLoading = true;
    setMarketingCampaignButtonsDisabled(true);
    setMarketingCampaignState("Loading campaign activity...", "loading");
    try {
      const answer = await invoke("marketing_campaign_history", {
        broadcastNode: activeBroadcastNode(),
        advertiser: query.advertiser,
        campaign: query.campaign,
        skip: (target - 1) * MARKETING_CAMPAIGN_PAGE_SIZE,
        limit: MARKETING_CAMPAIGN_PAGE_SIZE,
      });
      if (!current()) return;
      const rows = Array.isArray(answer?.rows) ? answer.rows : [];
      marketingCampaignLastQuery = query;
      marketingCampaignPage = target;
      marketingCampaignTotalRows = marketingBigInt(answer?.total_records);
      setMarketingCampaignSummary(answer ?? {});
      renderMarketingCampaignRows(rows);
      setMarketingCampaignFooter(rows.length, marketingCampaignTotalRows, target);
      marketingCampaignLoadedAt = new Date();
      setMarketingCampaignState(rows.length === 0 ? "No campaign records found." : "");
    } catch (error) {
      if (current()) setMarketingCampaignState(errorMessageText(error), "error");
    } finally {
      if (current()) {
        marketingCampaignLoading = false;
        setMarketingCampaignButtonsDisabled(false);
      }
    }
  });
}

// ---- entering and leaving -------------------------------------------------------------------

function prepareMarketingCampaignPage() {
  if (marketingCampaignReloadOnEntry) {
    marketingCampaignReloadOnEntry = false;
    loadMarketingCampaignPage();
    return;
  }
  if (marketingCampaignLastQuery !== null) return;
  setMarketingCampaignSummary(null);
  setMarketingCampaignFooter(0, 0, 1);
  if ((marketingCampaignRows?.childElementCount ?? 0) === 0) setMarketingCampaignState(MARKETING_CAMPAIGN_PROMPT);
}

function resetMarketingCampaignPage() {
  dropLatestCall(marketingCampaignCall);
  marketingCampaignPage = 1;
  marketingCampaignTotalRows = 0n;
  marketingCampaignLastQuery = null;
  marketingCampaignLoadedAt = null;
  marketingCampaignReloadOnEntry = false;
  marketingCampaignLoading = false;
  setMarketingCampaignButtonsDisabled(false);
  if (marketingCampaignAdvertiserInput) marketingCampaignAdvertiserInput.value = "";
  if (marketingCampaignIdInput) marketingCampaignIdInput.value = "";
  showNoMarketingCampaign();
  setMarketingCampaignState(MARKETING_CAMPAIGN_PROMPT);
}

// ---- controls -------------------------------------------------------------------------------

function goToMarketingCampaignPage(step) {
  const pages = marketingCampaignPageCount();
  const moves = {
    first: () => 1,
    previous: () => Math.max(1, marketingCampaignPage - 1),
    next: () => Math.min(pages, marketingCampaignPage + 1),
    last: () => pages,
  };
  if (moves[step]) loadMarketingCampaignPage(moves[step]());
}

function onMarketingCampaignPageInputChange() {
  loadMarketingCampaignPage(typedPageNumber(marketingCampaignPageInput, marketingCampaignPageCount()));
}

marketingCampaignForm?.addEventListener("submit", (event) => {
  event.preventDefault();
  if (marketingCampaignLoading) return;
  marketingCampaignPage = 1;
  loadMarketingCampaignPage(1);
});
marketingCampaignRefreshButton?.addEventListener("click", () => loadMarketingCampaignPage());
for (const button of marketingCampaignPageButtons) {
  button.addEventListener("click", () => goToMarketingCampaignPage(button.dataset.marketingCampaignPage));
}
marketingCampaignPageInput?.addEventListener("change", () => onMarketingCampaignPageInputChange());

follow("wallet", () => resetMarketingCampaignPage());

// A campaign is the chosen node's report: another node drops the one shown, and the same query
// is asked of the new node (at once when the view is open, else when it is entered).
follow("node", (change) => {
  if (!change.chosen || marketingCampaignLastQuery === null) return;
  dropLatestCall(marketingCampaignCall);
  marketingCampaignLoading = false;
  setMarketingCampaignButtonsDisabled(false);
  marketingCampaignLoadedAt = null;
  showNoMarketingCampaign();
  if (!walletLoaded) return;
  if (currentView === "marketing") loadMarketingCampaignPage();
  else {
    marketingCampaignReloadOnEntry = true;
    setMarketingCampaignState("Loading campaign activity...", "loading");
  }
});

// While the chosen node is not reached, the campaign shown says it is the one last loaded.
follow("reach", (change) => {
  if (marketingCampaignLoading || marketingCampaignLoadedAt === null || (marketingCampaignRows?.childElementCount ?? 0) === 0) return;
  if (!change.reached) {
    setMarketingCampaignState(`Campaign activity as loaded at ${localTimeText(marketingCampaignLoadedAt)}; ${nodeNotReachedCause()}`, "error");
  } else if (change.recovered) {
    setMarketingCampaignState("");
  }
});
