"use strict";
// Which view is shown and which timers run with it; the send view's switch between its list and
// its twelve forms; the mobile "more" sheet, the dashboard quick actions and the receive copies.

// ---- element handles ------------------------------------------------------------------------
const navButtons = pageHooks("view");
const dashboardView = document.getElementById("dashboard-view");
const transactionView = document.getElementById("transaction-view");
const receiveView = document.getElementById("receive-view");
const historyView = document.getElementById("history-view");
const assetsView = document.getElementById("assets-view");
const nftsView = document.getElementById("nfts-view");
const loansView = document.getElementById("loans-view");
const marketingView = document.getElementById("marketing-view");
const addressDataView = document.getElementById("address-data-view");
const addressbookView = document.getElementById("addressbook-view");
const settingsView = document.getElementById("settings-view");
const transactionTypeButtons = pageHooks("transaction-type");
const openCreateTransactionButton = pageHook("open-create-transaction");
const openImportTransactionButton = pageHook("open-import-transaction");
const openVanityTransactionButton = pageHook("open-vanity-transaction");
const broadcastNoticesBox = pageHook("broadcast-notices");
const openAddressBookButton = pageHook("open-address-book");
const viewAllTransactionsButton = pageHook("view-all-transactions");
const copyAddressButton = pageHook("copy-address");
const mobileMoreButton = pageHook("mobile-more");
const mobileMoreBackdrop = pageHook("mobile-more-backdrop");
const mobileMoreSheet = pageHook("mobile-more-sheet");

// Each form of the send view: `prepare` runs when it is shown, `choose` (a loan form's) when
// another view opens it on one contract; when the send view is left and when the wallet changes,
// `reset` drops what the form keeps for the wallet (lookups, choices) and `clear` empties its
// fields.
const TRANSACTION_TYPES = [
  { type: "Transfer", key: "transfer", prepare: () => prepareTransferForm(), clear: () => clearTransferForm() },
  { type: "Create Token", key: "create-token", prepare: () => prepareCreateTokenForm(), clear: () => clearCreateTokenForm() },
  { type: "Issue More Tokens", key: "issue-token", prepare: () => prepareIssueTokenForm(), reset: () => resetIssueTokenSession(), clear: () => clearIssueTokenForm() },
  { type: "Create NFT", key: "create-nft", prepare: () => prepareCreateNftForm(), reset: () => resetCreateNftSession(), clear: () => clearCreateNftForm() },
  { type: "Swap", key: "swap-offer", prepare: () => prepareSwapOfferForm(), reset: () => resetSwapOfferSession(), clear: () => clearSwapOfferForm() },
  { type: "Create Loan", key: "loan-offer", prepare: () => prepareLoanOfferForm(), reset: () => resetLoanOfferSession(), clear: () => clearLoanOfferForm() },
  { type: "Loan Payment", key: "loan-payment", prepare: () => prepareLoanPaymentForm(), reset: () => resetLoanPaymentSession(), clear: () => clearLoanPaymentForm(), choose: (hash) => chooseLoanPaymentContract(hash) },
  { type: "Collateral Claim", key: "collateral-claim", prepare: () => prepareCollateralClaimForm(), reset: () => resetCollateralClaimSession(), clear: () => clearCollateralClaimForm(), choose: (hash) => chooseCollateralClaimContract(hash) },
  { type: "Burn", key: "burn", prepare: () => prepareBurnForm(), reset: () => resetBurnSession(), clear: () => clearBurnForm() },
  { type: "Marketing", key: "marketing", prepare: () => prepareMarketingForm(), reset: () => resetMarketingSession(), clear: () => clearMarketingForm() },
  { type: "Data Storage", key: "data-storage", prepare: () => prepareDataStorageForm(), reset: () => resetDataStorageSession(), clear: () => clearDataStorageForm() },
  { type: "Vanity Address", key: "vanity", prepare: () => prepareVanityAddressForm(), reset: () => resetVanityAddressSession(), clear: () => clearVanityForm() },
];

// The message line of each form, in the order of TRANSACTION_TYPES.
const TRANSACTION_FORM_MESSAGES = [
  transferMessage,
  createTokenMessage,
  issueTokenMessage,
  createNftMessage,
  swapOfferMessage,
  loanOfferMessage,
  loanPaymentMessage,
  collateralClaimMessage,
  burnMessage,
  marketingMessage,
  dataStorageMessage,
  vanityMessage,
];

// Forms whose prepare step runs again when new wallet data arrives.
const FORMS_PREPARED_AGAIN = new Set([
  "Issue More Tokens",
  "Create NFT",
  "Swap",
  "Create Loan",
  "Loan Payment",
  "Collateral Claim",
  "Burn",
  "Data Storage",
]);

// The views the phone's bottom bar has no button for, listed in its "more" sheet.
const MORE_SHEET_VIEWS = new Set(
  Array.from(mobileMoreSheet?.querySelectorAll("[data-view]") ?? [], (item) => item.dataset.view),
);

const VIEW_SECTIONS = {
  dashboard: dashboardView,
  send: transactionView,
  receive: receiveView,
  history: historyView,
  assets: assetsView,
  nfts: nftsView,
  loans: loansView,
  marketing: marketingView,
  addressdata: addressDataView,
  addressbook: addressbookView,
  settings: settingsView,
};

const VIEW_ENTRY = {
  receive: () => refreshReceivePage(),
  history: () => updateHistoryRefreshState(),
  assets: () => prepareAssetsPage(),
  nfts: () => prepareNftsPage(),
  loans: () => prepareLoansPage(),
  marketing: () => prepareMarketingCampaignPage(),
  addressdata: () => prepareAddressDataPage(),
  addressbook: () => prepareAddressBookPage(),
  settings: () => loadSettingsPage(),
  // The list, with no review left open from an earlier visit.
  send: () => {
    setActiveTransactionType("Transfer");
    showUnbroadcastList();
  },
};

const VIEW_LEAVE_RESETS = {
  send: () => resetTransactionForms(),
  marketing: () => resetMarketingCampaignPage(),
  nfts: () => resetNftsPage(),
  addressdata: () => resetAddressDataSelection(),
};

// Empties every form of the send view: on leaving the view and when the wallet changes. What
// the forms keep goes first, then their fields and messages.
function resetTransactionForms() {
  for (const entry of TRANSACTION_TYPES) entry.reset?.();
  for (const entry of TRANSACTION_TYPES) entry.clear();
  for (const message of TRANSACTION_FORM_MESSAGES) clearHiddenMessage(message);
  loanSavedPathPanel?.classList.add("hidden");
  clearCurrentTransactionType();
}

function showOnlySection(view) {
  for (const [name, section] of Object.entries(VIEW_SECTIONS)) section?.classList.toggle("hidden", name !== view);
}

function setActiveView(requested) {
  const view = requested === "transactions" ? "history" : requested;
  if (currentView !== view) VIEW_LEAVE_RESETS[currentView]?.();
  applySessionChange({ kind: "view", view });
  for (const element of navButtons) element.classList.toggle("active", element.dataset.view === view);
  setMobileMoreMenuOpen(false);
  mobileMoreButton?.classList.toggle("active", MORE_SHEET_VIEWS.has(view));

  if (view === "dashboard") {
    showOnlySection("dashboard");
    updateNetworkInfoRefreshState();
    if (registrationRegistered) {
      startRegisteredRecentTransactions({ quiet: true });
      startRegisteredDashboardLoadSequence({ quiet: true });
    } else {
      updateBalanceRefreshState();
      updateLatestDashboardTransactionsPolling();
    }
    updateHistoryRefreshState();
    return;
  }
  updateBalanceRefreshState();
  updateNetworkInfoRefreshState();
  updateLatestDashboardTransactionsPolling();
  updateHistoryRefreshState();
  showOnlySection(view);
  VIEW_ENTRY[view]?.();
}

// The dashboard's network information is polled once the registration check of the wallet's
// node has answered, whatever it answered, after the dashboard has asked for its recent
// transactions and balances: those reach the node's queue first.
follow("registration", (change) => {
  if (change.state !== "checking") updateNetworkInfoRefreshState();
});

function setMobileMoreMenuOpen(open) {
  mobileMoreButton?.setAttribute("aria-expanded", open ? "true" : "false");
  mobileMoreBackdrop?.classList.toggle("hidden", !open);
  mobileMoreSheet?.classList.toggle("hidden", !open);
}

function closeMobileMoreMenu() {
  setMobileMoreMenuOpen(false);
}

// The send view shows no form: its list, or nothing after a reset.
function clearCurrentTransactionType() {
  applySessionChange({ kind: "view", transactionType: "" });
}

function setActiveTransactionType(type = "Transfer") {
  for (const button of transactionTypeButtons) {
    button.classList.toggle("active", button.dataset.transactionType === type);
  }
}

function transactionTypeParts(key) {
  return ["form", "actions", "message"].map((part) => pageHook(`${key}-${part}`));
}

function clearInactiveTransactionMessages(activeType) {
  for (const { type, key } of TRANSACTION_TYPES) {
    if (type === activeType) continue;
    clearHiddenMessage(pageHook(`${key}-message`));
  }
}

function showTransactionForm(type) {
  applySessionChange({ kind: "view", transactionType: type });
  clearInactiveTransactionMessages(type);
  if (transactionTitle) transactionTitle.textContent = type;
  if (transactionCopy) transactionCopy.textContent = "Create, save, or broadcast this transaction type.";
  transactionList?.classList.add("hidden");
  unbroadcastListMessage?.classList.add("hidden");
  reviewPanel?.classList.add("hidden");
  formPanel?.classList.remove("hidden");
  for (const entry of TRANSACTION_TYPES) {
    for (const element of transactionTypeParts(entry.key)) element?.classList.toggle("hidden", entry.type !== type);
  }
  // Each offer's saved-path panel belongs to its form: shown with it, while it holds a path.
  const loanPathShown = type === "Create Loan" && String(loanSavedPathInput?.value ?? "") !== "";
  loanSavedPathPanel?.classList.toggle("hidden", !loanPathShown);
  const swapPathShown = type === "Swap" && String(swapSavedPathInput?.value ?? "") !== "";
  swapSavedPathPanel?.classList.toggle("hidden", !swapPathShown);
  const entry = TRANSACTION_TYPES.find((candidate) => candidate.type === type);
  entry?.prepare();
}

function openTransactionType(type) {
  setActiveView("send");
  setActiveTransactionType(type);
  showTransactionForm(type);
}

function openImportTransaction() {
  setActiveView("send");
  showUnbroadcastList();
}

function refreshActiveTransactionFormAfterWalletData() {
  if (currentView !== "send" || currentTransactionType === "" || !walletLoaded || !registrationRegistered) return;
  if (currentTransactionType === "Transfer") {
    refreshTransferBalancesIfNeeded().catch(() => {});
    return;
  }
  if (!FORMS_PREPARED_AGAIN.has(currentTransactionType)) return;
  TRANSACTION_TYPES.find((candidate) => candidate.type === currentTransactionType)?.prepare();
}

async function copyReceiveValue(selector, button) {
  const source = document.querySelector(selector);
  const text = String(source?.textContent ?? "").trim();
  if (text === "" || text === "N/A") return;
  try {
    if (await writeClipboardText(text)) flashCopyButton(button);
  } catch (error) {
    console.error("Copy failed:", error);
  }
}

for (const element of navButtons) {
  element.addEventListener("click", () => setActiveView(element.dataset.view));
}
mobileMoreButton?.addEventListener("click", () => {
  setMobileMoreMenuOpen(mobileMoreButton.getAttribute("aria-expanded") !== "true");
});
mobileMoreBackdrop?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, mobileMoreBackdrop)) closeMobileMoreMenu();
});
// On a narrow window the types sit above the form: a tapped type brings its form's fields into
// view, just below the top bar, when they start under the bar or below the top part of the window.
function bringTransactionFormIntoView(type) {
  const entry = TRANSACTION_TYPES.find((candidate) => candidate.type === type);
  const [form] = entry ? transactionTypeParts(entry.key) : [];
  if (!form || form.getClientRects().length === 0) return;
  const bar = document.querySelector(".topbar");
  const covered = bar && getComputedStyle(bar).position === "sticky" ? Math.max(0, bar.getBoundingClientRect().bottom) : 0;
  const top = form.getBoundingClientRect().top;
  if (top < covered || top > covered + (window.innerHeight - covered) / 3) window.scrollBy(0, top - covered - 12);
}

for (const button of transactionTypeButtons) {
  button.addEventListener("click", () => {
    setActiveTransactionType(button.dataset.transactionType);
    showTransactionForm(button.dataset.transactionType);
    bringTransactionFormIntoView(button.dataset.transactionType);
  });
}
openCreateTransactionButton?.addEventListener("click", () => openTransactionType("Transfer"));
openImportTransactionButton?.addEventListener("click", () => openImportTransaction());
openVanityTransactionButton?.addEventListener("click", () => openTransactionType("Vanity Address"));
openAddressBookButton?.addEventListener("click", () => setActiveView("addressbook"));
viewAllTransactionsButton?.addEventListener("click", () => setActiveView("history"));
copyAddressButton?.addEventListener("click", () => copyReceiveValue("[data-active-address]", copyAddressButton));
for (const button of pageHooks("copy-vanity")) {
  button.addEventListener("click", () => copyReceiveValue("[data-active-vanity]", button));
}

// The outcomes of broadcasts that answered after their wallet was left, by wallet path: kept in
// memory only, and shown while that wallet is open, each until the person dismisses it.
const keptBroadcastOutcomes = new Map();

function keepBroadcastOutcome(walletPath, text, mode) {
  if (!walletPath) return;
  const kept = keptBroadcastOutcomes.get(walletPath) ?? [];
  kept.push({ text, mode });
  keptBroadcastOutcomes.set(walletPath, kept);
  showBroadcastNotices();
}

function showBroadcastNotices() {
  if (!broadcastNoticesBox) return;
  const kept = walletLoaded ? (keptBroadcastOutcomes.get(activeWalletPath) ?? []) : [];
  broadcastNoticesBox.replaceChildren(
    ...kept.map((outcome) => {
      const notice = document.createElement("div");
      notice.className = `broadcast-notice ${outcome.mode}`;
      notice.dataset.broadcastNotice = "";
      const dismiss = textElement("button", "secondary-button", "Dismiss");
      dismiss.type = "button";
      dismiss.addEventListener("click", () => {
        const left = (keptBroadcastOutcomes.get(activeWalletPath) ?? []).filter((entry) => entry !== outcome);
        if (left.length > 0) keptBroadcastOutcomes.set(activeWalletPath, left);
        else keptBroadcastOutcomes.delete(activeWalletPath);
        showBroadcastNotices();
      });
      notice.append(textElement("p", "", outcome.text), dismiss);
      return notice;
    }),
  );
  broadcastNoticesBox.classList.toggle("hidden", kept.length === 0);
}

follow("wallet", () => showBroadcastNotices());
follow("lock", () => showBroadcastNotices());
follow("form", (change) => {
  if (change.outcome === "late") keepBroadcastOutcome(change.walletPath, change.text, change.mode);
});

// Every form of the send view belongs to the wallet it was opened for: a wallet change empties
// them and the send view starts over on the transfer form.
follow("wallet", () => {
  // A wallet opens at the top of its view, not where the start screen was scrolled to.
  if (walletLoaded) window.scrollTo(0, 0);
  resetTransactionForms();
  if (currentView === "send") {
    setActiveTransactionType("Transfer");
    showUnbroadcastList();
  }
});

// A view asks for another view, or for a form of the send view, and the router shows it.
follow("view", (change) => {
  if (!change.asked) return;
  if (change.form !== undefined) {
    openTransactionType(change.form);
    if (change.choice !== undefined) TRANSACTION_TYPES.find((entry) => entry.type === change.form)?.choose?.(change.choice);
    return;
  }
  setActiveView(change.view);
  if (change.marked !== undefined) setActiveTransactionType(change.marked);
});

// The open form prepares itself again once the address is known to be registered.
follow("registration", (change) => {
  if (change.state === "registered") refreshActiveTransactionFormAfterWalletData();
});
