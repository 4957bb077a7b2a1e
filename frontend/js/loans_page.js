"use strict";
// Loans page: the wallet's loan contracts as loan_contracts.js rebuilds them from its local
// history, as cards with their details and payments, searched, filtered and paged.

// ---- element handles ------------------------------------------------------------------------
const loansStatusFilterButtons = pageHooks("loans-status-filter");
const loansCreateButton = pageHook("loans-create");
const loansSearchInput = pageHook("loans-search");
const loansRoleFilterSelect = pageHook("loans-role-filter");
const loansRefreshButton = pageHook("loans-refresh");
const loansList = pageHook("loans-list");
const loansState = pageHook("loans-state");
const loansPagination = pageHook("loans-pagination");
const loansPageButtons = pageHooks("loans-page");
const loansPageInput = pageHook("loans-page-input");
const loansPageTotal = pageHook("loans-page-total");
// Cards drawn at once: the store holds every contract the wallet's history names.
const LOANS_PAGE_SIZE = 30;
// Payments of the selected loan drawn at once.
const LOAN_PAYMENTS_PAGE_SIZE = 20;
const loanDetailGrid = pageHook("loan-detail-grid");
const loanPaymentHistory = pageHook("loan-payment-history");
const loanPaymentsPagination = pageHook("loan-payments-pagination");
const loanPaymentsPageButtons = pageHooks("loan-payments-page");
const loanPaymentsPageInput = pageHook("loan-payments-page-input");
const loanPaymentsPageTotal = pageHook("loan-payments-page-total");
const loanCopyContractButton = pageHook("loan-copy-contract");
const loanMakePaymentButton = pageHook("loan-make-payment");
const loanClaimCollateralButton = pageHook("loan-claim-collateral");

// ---- view state ---------------------------------------------------------------------------------

let loansContracts = [];
// The page of cards shown; a search or filter goes back to the first.
let loansPage = 1;
let loansPageCount = 1;
// The page of the selected loan's payments shown; another loan starts on its first.
let loanPaymentsPage = 1;
let loanPaymentsPageCount = 1;
let loanPaymentsShownFor = "";
let loansLoadedForKey = "";
let selectedLoanContractHash = "";
let activeLoansStatusFilter = "all";
let loansStateMessage = "";
// The page's rebuild: one at a time; a reset drops the running one, whose result is then never
// shown (it may belong to the wallet that was active before).
const loansPageCall = latestCallSlot();

function loanRoleLabel(role) {
  return { lender: "Lending", borrower: "Borrowing" }[role] ?? "Related";
}

function loanCounterparty(contract) {
  return activeLoanRole(contract) === "lender" ? contract.borrower : contract.lender;
}

// ---- display ------------------------------------------------------------------------------------

function loanAmountLabel(amount, asset) {
  return `${atomicToDecimal(amount)} ${String(asset ?? "").trim()}`;
}

function loanStatusLabel(status) {
  if (status === "inactive") return "Completed";
  const text = String(status ?? "");
  return text === "" ? "Unknown" : `${text[0].toUpperCase()}${text.slice(1)}`;
}

function loanStatusClass(status) {
  return { delinquent: "due", inactive: "claimable" }[status] ?? "active";
}

// Made once (see localDateTimeText).
const LOAN_DUE_DATE_FORMAT = new Intl.DateTimeFormat(undefined, {
  year: "numeric",
  month: "short",
  day: "numeric",
  hour: "numeric",
  minute: "2-digit",
  timeZoneName: "short",
});

function formatLoanDueDate(seconds) {
  return formatDateWith(LOAN_DUE_DATE_FORMAT, new Date(seconds * 1000));
}

function sortedLoans() {
  const role = String(loansRoleFilterSelect?.value ?? "all");
  const term = String(loansSearchInput?.value ?? "").trim().toLowerCase();
  const shown = loansContracts.filter((contract) => {
    const contractRole = activeLoanRole(contract);
    if (role !== "all" && role !== contractRole) return false;
    if (activeLoansStatusFilter !== "all" && activeLoansStatusFilter !== contract.status) return false;
    const text = [
      contract.contract,
      ...addressSearchTexts(contract.lender),
      ...addressSearchTexts(contract.borrower),
      contract.loan_asset,
      contract.collateral,
      contract.status,
      contractRole,
    ];
    return term === "" || text.join(" ").toLowerCase().includes(term);
  });
  return shown.sort((a, b) => b.start_timestamp - a.start_timestamp);
}

// The state line as [text, mode].
function loansStateText(shownCount) {
  const loading = loansPageCall.inFlight ? "loading" : "";
  if (!walletLoaded) return ["Load a wallet to view loans.", ""];
  if (loansPageCall.inFlight && loansContracts.length === 0) return ["Loading loans...", "loading"];
  if (loansStateMessage) return [loansStateMessage, loading];
  if (loansContracts.length === 0 && loansLoadedForKey !== "") {
    return storedRecordsEmptyState(
      "No locally synced loan contracts found for this wallet.",
      "Loading loans...",
      "Loan contracts are not synced",
    );
  }
  if (loansContracts.length === 0) return ["No loan contracts found for this wallet.", loading];
  if (shownCount === 0) return ["No loans match the current filters.", loading];
  const start = (loansPage - 1) * LOANS_PAGE_SIZE + 1;
  const shown =
    loansPageCount > 1
      ? `Showing ${start}-${Math.min(start + LOANS_PAGE_SIZE - 1, shownCount)} of ${shownCount} loans`
      : `${shownCount} loan${shownCount === 1 ? "" : "s"} shown`;
  const stale = storedRecordsNotUpToDateText();
  return stale ? [`${shown}. ${stale}`, loading || "error"] : [shown, loading];
}

// Label and value rows of a <dl>, every value as text ("--" when empty).
function loanFigureRows(list, rows) {
  list.replaceChildren(
    ...rows.map(([caption, value]) => {
      const row = document.createElement("div");
      const text = value == null || String(value) === "" ? "--" : String(value);
      row.append(textElement("dt", "", caption), textElement("dd", "", text));
      return row;
    }),
  );
  return list;
}

function renderLoanCard(contract, selected) {
  const role = activeLoanRole(contract);
  const card = textElement("button", `loan-card${selected ? " active" : ""}`, "");
  card.type = "button";
  card.dataset.loanContract = contract.contract;
  const head = textElement("div", "loan-card-head", "");
  head.append(
    textElement("strong", "", `Loan ${truncateMiddle(contract.contract, 6, 6)}`),
    textElement("span", `role-badge ${role === "lender" ? "lending" : "borrowing"}`, loanRoleLabel(role)),
    textElement("span", `loan-status ${loanStatusClass(contract.status)}`, loanStatusLabel(contract.status)),
  );
  const counterparty = `${role === "lender" ? "Borrower" : "Lender"} ${shortenAddress(shortAddressText(loanCounterparty(contract)))}`;
  const metrics = loanFigureRows(document.createElement("dl"), [
    ["Principal", loanAmountLabel(contract.loan_amount, contract.loan_asset)],
    ["Remaining", loanAmountLabel(contract.remaining_after_pending, contract.loan_asset)],
    ["Payments", `${contract.payments.length} / ${contract.payment_number}`],
  ]);
  metrics.className = "loan-metrics";
  card.append(
    head,
    textElement("span", "loan-counterparty", counterparty),
    metrics,
    textElement("span", "loan-next-due", `Next payment due by: ${nextLoanPaymentDueLabel(contract, formatLoanDueDate)}`),
  );
  return card;
}

function renderLoanPaymentsPaging() {
  setPagingControls(
    { bar: loanPaymentsPagination, buttons: loanPaymentsPageButtons, stepKey: "loanPaymentsPage", input: loanPaymentsPageInput },
    loanPaymentsPage,
    loanPaymentsPageCount,
  );
  if (loanPaymentsPageTotal) loanPaymentsPageTotal.textContent = String(loanPaymentsPageCount);
}

// The selected loan's payments, one page of them.
function renderLoanPaymentHistory(contract) {
  if (!loanPaymentHistory) return;
  if ((contract?.contract ?? "") !== loanPaymentsShownFor) loanPaymentsPage = 1;
  loanPaymentsShownFor = contract?.contract ?? "";
  loanPaymentsPageCount = Math.max(1, Math.ceil((contract?.payments.length ?? 0) / LOAN_PAYMENTS_PAGE_SIZE));
  loanPaymentsPage = Math.min(Math.max(1, loanPaymentsPage), loanPaymentsPageCount);
  renderLoanPaymentsPaging();
  if (!contract) return loanPaymentHistory.replaceChildren(textElement("p", "", "No loan selected."));
  if (contract.payments.length === 0) {
    return loanPaymentHistory.replaceChildren(textElement("p", "", "No confirmed payments recorded for this loan."));
  }
  const wrap = textElement("div", "table-wrap", "");
  const table = textElement("table", "data-table", "");
  wrap.append(table);
  const header = document.createElement("tr");
  header.append(...["Date", "Amount", "Payer", "Tx Hash"].map((caption) => textElement("th", "", caption)));
  table.createTHead().append(header);
  const body = table.createTBody();
  const start = (loanPaymentsPage - 1) * LOAN_PAYMENTS_PAGE_SIZE;
  for (const payment of contract.payments.slice(start, start + LOAN_PAYMENTS_PAGE_SIZE)) {
    const row = document.createElement("tr");
    row.append(
      textElement("td", "", payment.date),
      textElement("td", "", `${payment.amount} ${contract.loan_asset}`),
      textElement("td", "", shortenAddress(shortAddressText(payment.payer))),
      textElement("td", "", truncateMiddle(payment.txid, 8, 8)),
    );
    body.append(row);
  }
  loanPaymentHistory.replaceChildren(wrap);
}

function renderLoanDetail(contract) {
  if (loanDetailGrid) {
    const asset = contract?.loan_asset;
    loanFigureRows(
      loanDetailGrid,
      contract
        ? [
            ["Contract Hash", contract.contract],
            ["Role", loanRoleLabel(activeLoanRole(contract))],
            ["Status", loanStatusLabel(contract.status)],
            ["Principal", loanAmountLabel(contract.loan_amount, asset)],
            ["Payment Amount", loanAmountLabel(contract.payment_amount, asset)],
            ["Collateral", loanAmountLabel(contract.collateral_amount, contract.collateral)],
            ["Payment Schedule", `${contract.payment_number} ${contract.payment_period}`],
            ["Confirmed Paid", loanAmountLabel(contract.confirmed_paid, asset)],
            ["Pending Total", loanAmountLabel(contract.pending_paid, asset)],
            ["Remaining", loanAmountLabel(contract.remaining_after_pending, asset)],
            ["Lender", shortAddressText(contract.lender)],
            ["Borrower", shortAddressText(contract.borrower)],
          ]
        : [["Selected Loan", "Select a loan to view details."]],
    );
  }
  renderLoanPaymentHistory(contract);
  const open = contract !== null && contract.status !== "inactive";
  if (loanCopyContractButton) loanCopyContractButton.disabled = contract === null;
  if (loanMakePaymentButton) loanMakePaymentButton.disabled = !open || activeLoanRole(contract) !== "borrower";
  if (loanClaimCollateralButton) loanClaimCollateralButton.disabled = !open;
}

// The shown cards, the selection (the first shown card when none or a vanished one is selected; a
// selected loan that the filters hide keeps its details), the state line and the detail panel.
function renderLoansPaging() {
  setPagingControls(
    { bar: loansPagination, buttons: loansPageButtons, stepKey: "loansPage", input: loansPageInput },
    loansPage,
    loansPageCount,
  );
  if (loansPageTotal) loansPageTotal.textContent = String(loansPageCount);
}

// Only the cards of the page shown are drawn.
function renderLoansPage() {
  const shown = walletLoaded ? sortedLoans() : [];
  const selected = loansContracts.find((contract) => contract.contract === selectedLoanContractHash) ?? shown[0] ?? null;
  selectedLoanContractHash = selected?.contract ?? "";
  loansPageCount = Math.max(1, Math.ceil(shown.length / LOANS_PAGE_SIZE));
  loansPage = Math.min(Math.max(1, loansPage), loansPageCount);
  const start = (loansPage - 1) * LOANS_PAGE_SIZE;
  loansList?.replaceChildren(
    ...shown.slice(start, start + LOANS_PAGE_SIZE).map((contract) => renderLoanCard(contract, contract === selected)),
  );
  renderLoansPaging();
  const [text, mode] = loansStateText(shown.length);
  setStateLine(loansState, text, mode === "loading" ? "loading" : "");
  loansState?.classList.toggle("error", mode === "error");
  renderLoanDetail(walletLoaded ? selected : null);
}

// ---- loading and lifecycle ----------------------------------------------------------------------

function clearLoansForMessage(message) {
  loansContracts = [];
  selectedLoanContractHash = "";
  loansStateMessage = message;
}

// The load that is running, while one is.
let loansLoadPromise = null;

// `quiet` (a load that follows the sync) keeps the state line and the selected loan while the
// store is read again.
async function loadLoansPage({ force = false, quiet = false } = {}) {
  if (!walletLoaded) {
    clearLoansForMessage("Load a wallet to view loans.");
    return renderLoansPage();
  }
  const walletToken = activeWalletCacheToken();
  const key = `${walletToken}|local-loans`;
  if (loansLoadedForKey === key && !force) return renderLoansPage();
  // One load at a time; a forced one asked meanwhile reads the store again after it, since the
  // running load may have read it before what the caller waits for was stored.
  if (loansLoadPromise) {
    await loansLoadPromise;
    return force ? loadLoansPage({ force, quiet }) : undefined;
  }
  const load = runLatestCall(
    loansPageCall,
    async (current) => {
      if (!quiet) {
        loansStateMessage = "Loading loans...";
        renderLoansPage();
      }
      try {
        const contracts = await loadLocalLoanContracts(walletToken);
        if (!current()) return false;
        loansContracts = contracts;
        loansLoadedForKey = key;
        // The first card in the order shown is selected.
        if (!quiet) selectedLoanContractHash = "";
        loansStateMessage = "";
      } catch (error) {
        if (!current()) return false;
        clearLoansForMessage(`Local loan cache lookup failed: ${errorMessageText(error)}`);
      }
      return true;
    },
    false,
  );
  loansLoadPromise = load;
  const shown = await load;
  if (loansLoadPromise === load) loansLoadPromise = null;
  if (shown) renderLoansPage();
  loansStoreReload.loadEnded();
  return undefined;
}

// The sync stored records: the open view reads the store again (after a load that is running,
// which may have read it before the write); a closed one reads it when it opens.
const loansStoreReload = storeReloader({
  view: "loans",
  running: () => loansLoadPromise !== null,
  forget: () => {
    loansLoadedForKey = "";
  },
  load: () => loadLoansPage({ force: true, quiet: true }),
});

function followLoansStore() {
  loansStoreReload.follow();
}

function prepareLoansPage({ force = false } = {}) {
  renderLoansPage();
  return loadLoansPage({ force });
}

function resetLoansPage() {
  dropLatestCall(loansPageCall);
  loansLoadPromise = null;
  loansLoadedForKey = "";
  activeLoansStatusFilter = "all";
  loansPage = 1;
  clearLoansForMessage("");
  if (loansSearchInput) loansSearchInput.value = "";
  if (loansRoleFilterSelect) loansRoleFilterSelect.value = "all";
  for (const pill of loansStatusFilterButtons) pill.classList.toggle("active", pill.dataset.loansStatusFilter === "all");
  renderLoansPage();
}

function selectedLoanContract() {
  return loansContracts.find((contract) => contract.contract === selectedLoanContractHash) ?? null;
}

// Asks for a loan form of the send view opened on this contract.
function openLoanFormFor(type, contract) {
  applySessionChange({ kind: "view", asked: true, view: "send", form: type, choice: contract.contract });
}

async function copySelectedLoanContract() {
  const contract = selectedLoanContract();
  if (!contract) return;
  try {
    if (await writeClipboardText(contract.contract)) flashCopyButton(loanCopyContractButton, 900);
  } catch (error) {
    console.error("Copying the contract hash failed:", error);
  }
}

// Shows page `page` of the cards (clamped to the pages there are when drawn).
function setLoansPage(page) {
  loansPage = Number.isSafeInteger(page) ? page : 1;
  renderLoansPage();
}

loansSearchInput?.addEventListener("input", () => setLoansPage(1));
loansRoleFilterSelect?.addEventListener("change", () => setLoansPage(1));
for (const pill of loansStatusFilterButtons) {
  pill.addEventListener("click", () => {
    activeLoansStatusFilter = pill.dataset.loansStatusFilter || "all";
    for (const other of loansStatusFilterButtons) other.classList.toggle("active", other === pill);
    selectedLoanContractHash = "";
    setLoansPage(1);
  });
}
for (const button of loansPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: loansPage - 1, next: loansPage + 1, last: loansPageCount };
    setLoansPage(moves[button.dataset.loansPage] ?? loansPage);
  });
}
loansPageInput?.addEventListener("change", () => setLoansPage(typedPageNumber(loansPageInput, loansPageCount)));
loansPageInput?.addEventListener("blur", () => renderLoansPaging());
for (const button of loanPaymentsPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: loanPaymentsPage - 1, next: loanPaymentsPage + 1, last: loanPaymentsPageCount };
    loanPaymentsPage = moves[button.dataset.loanPaymentsPage] ?? loanPaymentsPage;
    renderLoanPaymentHistory(selectedLoanContract());
  });
}
loanPaymentsPageInput?.addEventListener("change", () => {
  loanPaymentsPage = typedPageNumber(loanPaymentsPageInput, loanPaymentsPageCount);
  renderLoanPaymentHistory(selectedLoanContract());
});
loansList?.addEventListener("click", (event) => {
  const card = event.target instanceof Element ? event.target.closest("[data-loan-contract]") : null;
  if (!card) return;
  selectedLoanContractHash = card.dataset.loanContract ?? "";
  renderLoansPage();
});
loansRefreshButton?.addEventListener("click", () => loadLoansPage({ force: true }));
loansCreateButton?.addEventListener("click", () => {
  applySessionChange({ kind: "view", asked: true, view: "send", marked: "Create Loan" });
});
loanCopyContractButton?.addEventListener("click", () => copySelectedLoanContract());
loanMakePaymentButton?.addEventListener("click", () => {
  const contract = selectedLoanContract();
  if (contract) openLoanFormFor("Loan Payment", contract);
});
loanClaimCollateralButton?.addEventListener("click", () => {
  const contract = selectedLoanContract();
  if (contract) openLoanFormFor("Collateral Claim", contract);
});

// The view follows the session as every view of stored records does.
followStoredRecordsView("loans", {
  reset: resetLoansPage,
  prepare: () => prepareLoansPage({ force: true }),
  reload: followLoansStore,
  render: renderLoansPage,
});
