"use strict";
// Saved (unbroadcast) transactions: the list of the send view, the review of one file with the
// viewer's role in swaps and loans, import, countersigning, broadcast and delete. The native
// review decides every status; this script shows it and offers the actions it allows.

// ---- element handles ------------------------------------------------------------------------
const transactionTitle = document.getElementById("transaction-panel-title");
const transactionCopy = document.getElementById("transaction-panel-copy");
const importTransactionButton = pageHook("import-transaction");
const transactionList = pageHook("transaction-list");
const unbroadcastListMessage = pageHook("unbroadcast-list-message");
const unbroadcastPagination = pageHook("unbroadcast-pagination");
const unbroadcastPageButtons = pageHooks("unbroadcast-page");
const unbroadcastPageInput = pageHook("unbroadcast-page-input");
const unbroadcastPageTotal = pageHook("unbroadcast-page-total");
const formPanel = pageHook("form-panel");
const reviewPanel = pageHook("review-panel");
const unbroadcastReviewGrid = pageHook("unbroadcast-review-grid");
const unbroadcastJson = pageHook("unbroadcast-json");
const unbroadcastBackButton = pageHook("unbroadcast-back");
const unbroadcastDeleteButton = pageHook("unbroadcast-delete");
const unbroadcastSignButton = pageHook("unbroadcast-sign");
const unbroadcastBroadcastButton = pageHook("unbroadcast-broadcast");
const unbroadcastReviewMessage = pageHook("unbroadcast-review-message");
const unbroadcastDeleteModal = pageHook("unbroadcast-delete-modal");
const unbroadcastDeleteDetails = pageHook("unbroadcast-delete-details");
const unbroadcastDeleteCancelButton = pageHook("unbroadcast-delete-cancel");
const unbroadcastDeleteConfirmButton = pageHook("unbroadcast-delete-confirm");

let activeUnbroadcastTransaction = null;
let unbroadcastRefreshInFlight = false;
let unbroadcastReviewInFlight = false;
// The files last listed, the page of them shown and the session it was shown for (another
// wallet's list starts on its first page).
let unbroadcastListed = [];
let unbroadcastPage = 1;
let unbroadcastPageSession = null;

const UNBROADCAST_LIST_TITLE = "Unbroadcast Transactions";
const UNBROADCAST_LIST_COPY = "Transactions saved locally and waiting for review.";
const UNBROADCAST_BRIDGE_MISSING = "Wallet bridge is not available.";
const SWAP_KIND = 6;
// Rows of the list drawn at once: the folder holds whatever files were saved or imported.
const UNBROADCAST_PAGE_SIZE = 30;
const LOAN_KIND = 7;

const UNBROADCAST_STATUS_LABELS = {
  ready: "Ready",
  needs_active_signature: "Needs Your Signature",
  needs_other_signature: "Needs Other Signature",
  invalid_hash: "Invalid Hash",
  invalid_signature: "Invalid Signature",
};

// A refresh asked for while one runs is remembered once and runs after it, so that a caller
// that awaits a refresh after changing the folder sees the folder as it is now.
let unbroadcastRefreshPromise = null;
let unbroadcastRefreshAgain = false;

// These lines are not scoped to a form: hidden while empty.
function setUnbroadcastLine(element, message, type) {
  setMessage(element, message, type);
  element?.classList.toggle("hidden", element.textContent === "");
}

// The list's line shows with the list; the import, started from the header while a form may
// be open, shows its outcome in any case.
function setUnbroadcastListMessage(message, type, { withoutList = false } = {}) {
  setUnbroadcastLine(unbroadcastListMessage, message, type);
  if (!withoutList && transactionList?.classList.contains("hidden")) unbroadcastListMessage?.classList.add("hidden");
}

function setUnbroadcastReviewMessage(message, type) {
  setUnbroadcastLine(unbroadcastReviewMessage, message, type);
}

function unbroadcastStatusLabel(status) {
  const text = status == null ? "" : String(status);
  if (text === "") return "Unknown";
  return Object.hasOwn(UNBROADCAST_STATUS_LABELS, text) ? UNBROADCAST_STATUS_LABELS[text] : text;
}

function reviewText(value) {
  return value == null ? "" : String(value);
}

// ---- the list -------------------------------------------------------------------------------

async function runUnbroadcastRefresh(invoke) {
  const token = walletSessionId;
  setUnbroadcastListMessage("Loading unbroadcast transactions...");
  try {
    const items = await invoke("list_unbroadcast_transactions");
    if (token !== walletSessionId) return;
    renderUnbroadcastList(Array.isArray(items) ? items : []);
  } catch (error) {
    if (token !== walletSessionId) return;
    transactionList?.replaceChildren();
    setUnbroadcastListMessage(errorMessageText(error), "error");
  }
}

function refreshUnbroadcastTransactions() {
  if (unbroadcastRefreshInFlight) {
    unbroadcastRefreshAgain = true;
    return unbroadcastRefreshPromise;
  }
  const invoke = walletBridgeInvoke();
  if (!invoke) {
    setUnbroadcastListMessage(UNBROADCAST_BRIDGE_MISSING, "error");
    return Promise.resolve();
  }
  unbroadcastRefreshInFlight = true;
  unbroadcastRefreshPromise = (async () => {
    try {
      do {
        unbroadcastRefreshAgain = false;
        await runUnbroadcastRefresh(invoke);
      } while (unbroadcastRefreshAgain);
    } finally {
      unbroadcastRefreshInFlight = false;
      unbroadcastRefreshPromise = null;
    }
  })();
  return unbroadcastRefreshPromise;
}

function unbroadcastListRow(item) {
  const fileName = reviewText(item?.file_name);
  const txid = reviewText(item?.txid);
  const row = document.createElement("button");
  row.type = "button";
  row.className = "local-transaction";
  row.dataset.unbroadcastFile = fileName;
  row.classList.toggle("active", fileName !== "" && fileName === activeUnbroadcastTransaction?.file_name);
  row.append(
    textElement("span", "tx-kind", reviewText(item?.type_name) || "Transaction"),
    textElement("strong", "", reviewText(item?.summary) || fileName),
    textElement("span", "", reviewText(item?.status_message) || unbroadcastStatusLabel(item?.status)),
    textElement("span", "muted-file", txid !== "" ? truncateMiddle(txid, 12, 12) : fileName),
  );
  row.addEventListener("click", () => loadUnbroadcastTransaction(fileName));
  return row;
}

function unbroadcastPageCount() {
  return Math.max(1, Math.ceil(unbroadcastListed.length / UNBROADCAST_PAGE_SIZE));
}

// Only the rows of the page shown are drawn.
function renderUnbroadcastList(items) {
  if (!transactionList) return;
  const rows = Array.isArray(items) ? items : [];
  unbroadcastListed = rows;
  if (unbroadcastPageSession !== walletSessionId) unbroadcastPage = 1;
  unbroadcastPageSession = walletSessionId;
  const pages = unbroadcastPageCount();
  unbroadcastPage = Math.min(Math.max(1, unbroadcastPage), pages);
  setPagingControls(
    { bar: unbroadcastPagination, buttons: unbroadcastPageButtons, stepKey: "unbroadcastPage", input: unbroadcastPageInput },
    unbroadcastPage,
    pages,
  );
  if (unbroadcastPageTotal) unbroadcastPageTotal.textContent = String(pages);
  if (rows.length === 0) {
    transactionList.replaceChildren();
    setUnbroadcastListMessage("No unbroadcast transactions found.");
    return;
  }
  const start = (unbroadcastPage - 1) * UNBROADCAST_PAGE_SIZE;
  const end = Math.min(start + UNBROADCAST_PAGE_SIZE, rows.length);
  setUnbroadcastListMessage(pages > 1 ? `Showing ${start + 1}-${end} of ${rows.length} saved transactions` : "");
  // A refresh that finds the rows as shown leaves them in place: a row replaced between the
  // press and the release of a click would lose that click.
  const fresh = rows.slice(start, end).map(unbroadcastListRow);
  const shown = [...transactionList.children];
  if (shown.length === fresh.length && shown.every((row, i) => row.isEqualNode(fresh[i]))) return;
  transactionList.replaceChildren(...fresh);
}

async function loadUnbroadcastTransaction(fileName) {
  if (unbroadcastReviewInFlight) return;
  const invoke = walletBridgeInvoke();
  if (!invoke) {
    setUnbroadcastListMessage(UNBROADCAST_BRIDGE_MISSING, "error");
    return;
  }
  const token = walletSessionId;
  unbroadcastReviewInFlight = true;
  setUnbroadcastListMessage("");
  try {
    const review = await invoke("load_unbroadcast_transaction", { fileName });
    if (token !== walletSessionId) return;
    renderUnbroadcastReview(review);
    refreshUnbroadcastTransactions();
  } catch (error) {
    if (token === walletSessionId) setUnbroadcastListMessage(errorMessageText(error), "error");
  } finally {
    unbroadcastReviewInFlight = false;
  }
}

// ---- the review -----------------------------------------------------------------------------

function appendReviewField(label, value, wide = false) {
  if (!unbroadcastReviewGrid) return;
  const text = value == null ? "" : String(value);
  const cell = document.createElement("div");
  cell.className = wide ? "review-cell wide" : "review-cell";
  cell.append(textElement("span", "", label), textElement("strong", "", text === "" ? "--" : text));
  unbroadcastReviewGrid.append(cell);
}

// The transaction's fields that hold a plain value, in the file's key order.
function primitiveTransactionFields(transaction) {
  if (!transaction || typeof transaction !== "object") return [];
  return Object.entries(transaction).filter(
    ([key, value]) => key !== "txtype" && key !== "hash" && (value === null || typeof value !== "object"),
  );
}

// An integer amount of the file as a big integer: a safe JSON number or a text of digits;
// null for anything else, which a rounded comparison must never use.
function reviewInteger(value) {
  if (typeof value === "number") return Number.isSafeInteger(value) && value >= 0 ? BigInt(value) : null;
  if (typeof value === "string" && /^\d+$/.test(value.trim())) return BigInt(value.trim());
  return null;
}

function atomicReviewAmount(value) {
  if (value == null) return "0";
  const amount = reviewInteger(value);
  return amount === null ? String(value) : atomicToDecimal(amount);
}

function reviewViewerAddress() {
  return String(activeWalletAddressShort || activeWalletAddressHex || "").trim();
}

// Whether an address of the reviewed file is the active wallet's, in either address form.
function isReviewViewer(address) {
  const text = reviewText(address).trim();
  if (text === "") return false;
  return isActiveWalletAddress(text) === true;
}

function reviewSeries(value) {
  const series = reviewInteger(value);
  return series === null ? 0n : series;
}

function swapReviewAsset(transaction, side) {
  const ticker = reviewText(transaction?.[`ticker${side}`]).trim();
  const series = reviewSeries(transaction?.[`nft_series${side}`]);
  return series > 0n ? `${ticker} #${series}` : ticker;
}

function swapSideAmount(transaction, side) {
  return `${atomicReviewAmount(transaction?.[`value${side}`])} ${swapReviewAsset(transaction, side)}`;
}

function hasReviewSignature(value) {
  return reviewText(value).trim() !== "";
}

function reviewSignatureState(signature, viewerSigns, awaitingText) {
  if (hasReviewSignature(signature)) return viewerSigns ? "Your signature is present" : "Signature supplied";
  return awaitingText;
}

function renderSwapReviewFields(review) {
  const tx = review?.transaction ?? {};
  const isSender1 = isReviewViewer(tx.sender1);
  const isSender2 = !isSender1 && isReviewViewer(tx.sender2);
  if (isSender1 || isSender2) {
    const own = isSender2 ? 2 : 1;
    const other = isSender2 ? 1 : 2;
    appendReviewField("Your Role", isSender2 ? "Counterparty (Sender 2)" : "Offer Creator (Sender 1)");
    appendReviewField(isSender2 ? "You Send" : "You Offer", swapSideAmount(tx, own));
    appendReviewField(isSender2 ? "You Receive" : "You Request", swapSideAmount(tx, other));
    appendReviewField("Your Miner Tip", `${atomicReviewAmount(tx[`tip${own}`])} ${swapReviewAsset(tx, own)}`);
    appendReviewField("Your Fee", `${atomicReviewAmount(tx[`txfee${own}`])} ${activeBaseCoin()}`);
    appendReviewField("Counterparty", reviewText(tx[`sender${other}`]).trim(), true);
  } else {
    appendReviewField("Viewer Role", "Not a signer");
    appendReviewField("Sender 1", reviewText(tx.sender1).trim(), true);
    appendReviewField("Sender 1 Offers", swapSideAmount(tx, 1));
    appendReviewField("Sender 2", reviewText(tx.sender2).trim(), true);
    appendReviewField("Sender 2 Offers", swapSideAmount(tx, 2));
  }
  appendReviewField("Sender 1 Signature", reviewSignatureState(tx.signature1, isSender1, "Missing"));
  appendReviewField(
    "Sender 2 Signature",
    reviewSignatureState(tx.signature2, isSender2, isSender2 ? "Awaiting your signature" : "Awaiting sender2 signature"),
  );
  const expires = Number(tx.offer_expiration ?? 0);
  appendReviewField("Expires", Number.isFinite(expires) && expires > 0 ? localDateTimeText(new Date(expires * 1000)) : "--");
}

function loanReviewPeriod(period) {
  return { d: "Daily", w: "Weekly", m: "Monthly" }[reviewText(period)] ?? "Unknown";
}

// The collateral text names an NFT series when it ends in "_" and one to five digits.
function loanReviewCollateral(transaction) {
  const text = reviewText(transaction?.collateral).trim();
  const match = /^(.*)_(\d{1,5})$/.exec(text);
  if (!match) return { asset: text, series: 0n };
  return { asset: match[1], series: BigInt(match[2]) };
}

function utcReviewTime(seconds) {
  const value = Number(seconds ?? 0);
  if (!Number.isFinite(value) || value <= 0) return "--";
  const date = new Date(value * 1000);
  return Number.isNaN(date.getTime()) ? "--" : `${date.toISOString().slice(0, 19).replace("T", " ")} UTC`;
}

function renderLoanReviewFields(review) {
  const tx = review?.transaction ?? {};
  const isLender = isReviewViewer(tx.lender);
  const isBorrower = !isLender && isReviewViewer(tx.borrower);
  const coin = reviewText(tx.loan_coin).trim();
  appendReviewField("Your Role", isLender ? "Offer Creator (Lender)" : isBorrower ? "Borrower" : "Not a signer");
  appendReviewField("Lender", reviewText(tx.lender).trim(), true);
  appendReviewField("Borrower", reviewText(tx.borrower).trim(), true);
  appendReviewField("Loan", `${atomicReviewAmount(tx.loan_amount)} ${coin}`);
  appendReviewField("Collateral", `${atomicReviewAmount(tx.collateral_amount)} ${reviewText(tx.collateral).trim()}`);
  appendReviewField("Start Date (UTC)", utcReviewTime(tx.timestamp ?? tx.time));
  appendReviewField("Payment Period", loanReviewPeriod(tx.payment_period));
  appendReviewField("Number of Payments", tx.payment_number);
  appendReviewField("Amount per Payment", `${atomicReviewAmount(tx.payment_amount)} ${coin}`);
  const perPayment = reviewInteger(tx.payment_amount);
  const count = reviewInteger(tx.payment_number);
  const total = perPayment !== null && count !== null ? atomicToDecimal(perPayment * count) : "--";
  appendReviewField("Total Scheduled Repayment", `${total} ${coin}`);
  appendReviewField("Missed Payments Allowed", tx.grace_period);
  appendReviewField("Maximum Overdue Value", `${atomicReviewAmount(tx.max_late_value)} ${coin}`);
  appendReviewField("Lender Fee", `${atomicReviewAmount(tx.txfee)} ${activeBaseCoin()}`);
  appendReviewField(
    "Collateral Claim Rule",
    "The missed-payment allowance and maximum overdue value must both be exceeded.",
    true,
  );
  appendReviewField("Lender Signature", reviewSignatureState(tx.signature1, isLender, isLender ? "Awaiting your signature" : "Missing"));
  appendReviewField(
    "Borrower Signature",
    reviewSignatureState(tx.signature2, isBorrower, isBorrower ? "Awaiting your signature" : "Awaiting borrower signature"),
  );
}

function renderPlainReviewFields(review) {
  for (const [key, value] of primitiveTransactionFields(review?.transaction)) {
    let text = value == null ? "" : String(value);
    if (/signature/i.test(key)) text = text === "" ? "Missing" : truncateMiddle(text, 18, 18);
    appendReviewField(key, text, text.length > 28);
  }
}

function setUnbroadcastReviewButtons(review) {
  const kind = Number(review?.transaction_type);
  if (unbroadcastSignButton) {
    unbroadcastSignButton.classList.toggle("hidden", review?.can_sign !== true);
    unbroadcastSignButton.disabled = review?.can_sign !== true;
    unbroadcastSignButton.textContent = kind === SWAP_KIND || kind === LOAN_KIND ? "Sign and Broadcast" : "Sign Transaction";
  }
  if (unbroadcastBroadcastButton) unbroadcastBroadcastButton.disabled = review?.can_broadcast !== true;
}

function renderUnbroadcastReview(review) {
  activeUnbroadcastTransaction = review && typeof review === "object" ? review : null;
  const shown = activeUnbroadcastTransaction ?? {};
  if (transactionTitle) transactionTitle.textContent = `${reviewText(shown.type_name) || "Transaction"} Review`;
  if (transactionCopy) {
    transactionCopy.textContent = reviewText(shown.status_message) || "Inspect this local transaction before broadcasting.";
  }
  transactionList?.classList.add("hidden");
  unbroadcastListMessage?.classList.add("hidden");
  formPanel?.classList.add("hidden");
  reviewPanel?.classList.remove("hidden");
  unbroadcastReviewGrid?.replaceChildren();

  const transaction = shown.transaction && typeof shown.transaction === "object" ? shown.transaction : {};
  appendReviewField("Type", shown.type_name);
  appendReviewField("Status", unbroadcastStatusLabel(shown.status));
  appendReviewField("File", shown.file_name, true);
  appendReviewField("Transaction Hash", reviewText(shown.txid) || reviewText(transaction.hash), true);
  appendReviewField("Summary", shown.summary, true);
  const kind = Number(shown.transaction_type);
  if (kind === SWAP_KIND) renderSwapReviewFields(shown);
  else if (kind === LOAN_KIND) renderLoanReviewFields(shown);
  else renderPlainReviewFields(shown);

  if (unbroadcastJson) unbroadcastJson.textContent = JSON.stringify(transaction, null, 2);
  setUnbroadcastReviewButtons(shown);
  setUnbroadcastReviewMessage(reviewText(shown.status_message));
}

function clearUnbroadcastReview() {
  activeUnbroadcastTransaction = null;
  unbroadcastReviewGrid?.replaceChildren();
  if (unbroadcastJson) unbroadcastJson.textContent = "";
  setUnbroadcastReviewMessage("");
}

function showUnbroadcastPanelList() {
  if (transactionTitle) transactionTitle.textContent = UNBROADCAST_LIST_TITLE;
  if (transactionCopy) transactionCopy.textContent = UNBROADCAST_LIST_COPY;
  transactionList?.classList.remove("hidden");
  unbroadcastListMessage?.classList.toggle("hidden", unbroadcastListMessage.textContent === "");
  formPanel?.classList.add("hidden");
  reviewPanel?.classList.add("hidden");
  clearUnbroadcastReview();
}

function showUnbroadcastList() {
  applySessionChange({ kind: "view", transactionType: "" });
  showUnbroadcastPanelList();
  return refreshUnbroadcastTransactions();
}

// ---- import ---------------------------------------------------------------------------------

const IMPORT_LINE = { withoutList: true };

async function importUnbroadcastTransaction() {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "") {
    setUnbroadcastListMessage("Select a broadcast node before importing.", "error", IMPORT_LINE);
    return;
  }
  if (!walletLoaded) {
    setUnbroadcastListMessage("Load a wallet before importing a transaction.", "error", IMPORT_LINE);
    return;
  }
  const token = walletSessionId;
  setUnbroadcastListMessage("Validating imported transaction...", "", IMPORT_LINE);
  try {
    const review = await invoke("import_unbroadcast_transaction", { broadcastNode: node });
    if (token !== walletSessionId) return;
    if (review == null) {
      setUnbroadcastListMessage("");
      return;
    }
    renderUnbroadcastReview(review);
    refreshUnbroadcastTransactions();
  } catch (error) {
    if (token === walletSessionId) setUnbroadcastListMessage(errorMessageText(error), "error", IMPORT_LINE);
  }
}

// ---- checks before countersigning -----------------------------------------------------------

// An amount of the offer under review; one that a JSON number cannot hold exactly is refused.
function offerAmount(transaction, key, kind) {
  return exactJsonAmount(transaction?.[key] ?? 0, `The ${kind}'s ${key}`);
}

function matchingBalanceAtomic(asset, series) {
  const wanted = asset.toLowerCase();
  const row = (Array.isArray(activeWalletBalances) ? activeWalletBalances : []).find(
    (candidate) =>
      String(candidate?.asset ?? "").trim().toLowerCase() === wanted && reviewSeries(candidate?.nft_series ?? 0) === series,
  );
  return row ? balanceAtomicValue(row) : 0n;
}

function seriesAssetText(asset, series) {
  return series > 0n ? `${asset} #${series}` : asset;
}

async function validateImportedSwapBalance(review) {
  if (Number(review?.transaction_type) !== SWAP_KIND) return;
  const tx = review.transaction ?? {};
  const sender2 = reviewText(tx.sender2).trim();
  if (!isReviewViewer(sender2)) throw new Error(`This swap requires sender2 wallet ${sender2}.`);
  const amount = offerAmount(tx, "value2", "swap");
  const tip = offerAmount(tx, "tip2", "swap");
  const fee = offerAmount(tx, "txfee2", "swap");
  const node = activeBroadcastNode();
  const invoke = walletBridgeInvoke();
  const [, nfts] = await Promise.all([askSessionBalances(invoke, node), invoke("nft_list", { broadcastNode: node })]);
  const asset = reviewText(tx.ticker2).trim();
  const series = reviewSeries(tx.nft_series2 ?? 0);
  const isNft = (Array.isArray(nfts) ? nfts : []).some(
    (row) =>
      String(row?.nft_name ?? "").trim().toLowerCase() === asset.toLowerCase() && reviewSeries(row?.series ?? 0) === series,
  );
  const available = matchingBalanceAtomic(asset, series);
  if (isNft && tip !== 0n) throw new Error("NFT swap tips must be zero.");
  if (!isNft && tip < (amount + 99n) / 100n) {
    throw new Error("The counterparty miner tip must be at least 1% of the swap amount.");
  }
  if (amount + tip > available) {
    throw new Error(`This wallet does not have enough ${seriesAssetText(asset, series)} for the swap.`);
  }
  if (isBaseTransferAsset(asset)) {
    if (amount + tip + fee > available) {
      throw new Error(`This wallet cannot cover the requested amount, tip, and ${activeBaseCoin()} fee.`);
    }
  } else if (fee > baseCoinBalanceAtomic()) {
    throw new Error(`This wallet does not have enough ${activeBaseCoin()} for the swap fee.`);
  }
}

async function validateImportedLoanBalance(review) {
  if (Number(review?.transaction_type) !== LOAN_KIND) return;
  const tx = review.transaction ?? {};
  const borrower = reviewText(tx.borrower).trim();
  if (!isReviewViewer(borrower)) throw new Error(`This loan requires borrower wallet ${borrower}.`);
  const required = offerAmount(tx, "collateral_amount", "loan");
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  await askSessionBalances(invoke, node);
  const { asset, series } = loanReviewCollateral(tx);
  const available = matchingBalanceAtomic(asset, series);
  if (required > available) {
    throw new Error(
      `This wallet requires ${atomicToDecimal(required)} ${seriesAssetText(asset, series)} as collateral, ` +
        `but only ${atomicToDecimal(available)} is available.`,
    );
  }
}

// ---- sign, broadcast, delete ----------------------------------------------------------------

function reviewKindWord(kind) {
  if (kind === LOAN_KIND) return "loan";
  if (kind === SWAP_KIND) return "swap";
  return "transaction";
}

// What the countersigner's key signs, as the signing prompt shows it: the kind, what the person
// gives and receives, the counterparty and the fee.
function countersignSummary(review) {
  const tx = review?.transaction ?? {};
  if (Number(review?.transaction_type) === SWAP_KIND) {
    return {
      kind: "Swap",
      subject: `with ${reviewText(tx.sender1).trim()}`,
      rows: [
        ["You give", swapSideAmount(tx, 2)],
        ["You receive", swapSideAmount(tx, 1)],
        ["Counterparty", reviewText(tx.sender1).trim()],
        ["Miner tip", `${atomicReviewAmount(tx.tip2)} ${swapReviewAsset(tx, 2)}`],
        ["Fee", `${atomicReviewAmount(tx.txfee2)} ${activeBaseCoin()}`],
      ],
    };
  }
  const coin = reviewText(tx.loan_coin).trim();
  return {
    kind: "Loan",
    subject: `from ${reviewText(tx.lender).trim()}`,
    rows: [
      ["You give", `${atomicReviewAmount(tx.collateral_amount)} ${reviewText(tx.collateral).trim()} as collateral`],
      ["You receive", `${atomicReviewAmount(tx.loan_amount)} ${coin}`],
      ["Counterparty", reviewText(tx.lender).trim()],
      ["Fee", `${atomicReviewAmount(tx.txfee)} ${activeBaseCoin()}, paid by the lender`],
    ],
  };
}

// Countersigns the offer under review through the signing road, then broadcasts it: its balance
// checks first, then the prompt with what is signed.
async function signActiveUnbroadcastTransaction() {
  const review = activeUnbroadcastTransaction;
  if (!review) return;
  const kind = Number(review.transaction_type);
  const word = reviewKindWord(kind);
  const offer = kind === SWAP_KIND || kind === LOAN_KIND;
  const shown = () => activeUnbroadcastTransaction === review;
  const signed = await runTransactionFormAction({
    formType: "Unbroadcast",
    activity: `signing a ${word}`,
    command: "sign_unbroadcast_transaction",
    broadcastNode: "required",
    registered: false,
    checksBalances: false,
    current: shown,
    load: async () => {
      setUnbroadcastReviewMessage("Checking the wallet's balances...");
      try {
        await validateImportedSwapBalance(review);
        await validateImportedLoanBalance(review);
        return true;
      } catch (error) {
        if (shown()) setUnbroadcastReviewMessage(errorMessageText(error), "error");
        return false;
      }
    },
    payload: () => ({ fileName: review.file_name }),
    summary: () => (offer ? countersignSummary(review) : null),
    progress: `Signing ${word}...`,
    buttons: [unbroadcastSignButton],
    setMessage: setUnbroadcastReviewMessage,
    onSuccess: (result) => renderUnbroadcastReview(result),
    saved: () => (offer ? `${word[0].toUpperCase()}${word.slice(1)} signed.` : "Transaction signed."),
    // Its broadcast follows only while its review is shown.
    savedLate: offer
      ? (what) => `${what} signed and saved, not broadcast: its review was left before the signature came back. Broadcast it from the saved transactions.`
      : undefined,
  });
  if (unbroadcastSignButton) unbroadcastSignButton.disabled = activeUnbroadcastTransaction?.can_sign !== true;
  if (signed && offer && activeUnbroadcastTransaction?.file_name === review.file_name) await broadcastActiveUnbroadcastTransaction();
}

// A saved transaction as a broadcast's outcome names it: "Transfer (12.50000000 BVTC to ...)".
function savedTransactionWhat(review) {
  const kind = reviewText(review?.type_name) || "Transaction";
  const summary = reviewText(review?.summary);
  return summary === "" ? kind : `${kind} (${summary})`;
}

// Broadcasts the saved file under review through the signing road (nothing is signed here). On
// success the list is shown without the file, with the node's answer.
async function broadcastActiveUnbroadcastTransaction() {
  const review = activeUnbroadcastTransaction;
  if (!review) return;
  await runTransactionFormAction({
    formType: "Unbroadcast",
    activity: "broadcasting a saved transaction",
    command: "broadcast_unbroadcast_transaction",
    broadcastNode: "required",
    signs: false,
    registered: false,
    checksBalances: false,
    current: () => activeUnbroadcastTransaction === review,
    payload: () => ({ fileName: review.file_name }),
    what: savedTransactionWhat(review),
    progress: "Broadcasting transaction...",
    buttons: [unbroadcastBroadcastButton],
    setMessage: setUnbroadcastReviewMessage,
    onSuccess: async () => {
      askSession("vanityShown", review.transaction);
      showUnbroadcastPanelList();
      await refreshUnbroadcastTransactions();
    },
    showSuccess: (text) => setUnbroadcastListMessage(text, "success"),
  });
  if (unbroadcastBroadcastButton) unbroadcastBroadcastButton.disabled = activeUnbroadcastTransaction?.can_broadcast !== true;
}

// The other party a saved transaction names, by its kind's field.
const SAVED_TRANSACTION_PARTIES = [
  ["receiver", "Receiver"],
  ["sender2", "Counterparty"],
  ["borrower", "Borrower"],
];

// What the delete question names: the kind, what it moves and to whom, and the file.
function savedTransactionDeleteRows(review) {
  const transaction = review?.transaction && typeof review.transaction === "object" ? review.transaction : {};
  const rows = [["Kind", reviewText(review?.type_name) || "Transaction"]];
  if (reviewText(review?.summary) !== "") rows.push(["Amount", reviewText(review.summary)]);
  for (const [field, label] of SAVED_TRANSACTION_PARTIES) {
    const party = reviewText(transaction[field]).trim();
    if (party !== "") rows.push([label, party]);
  }
  rows.push(["File", reviewText(review?.file_name)]);
  return rows;
}

let answerUnbroadcastDelete = null;

function closeUnbroadcastDeleteQuestion(confirmed) {
  unbroadcastDeleteModal?.classList.add("hidden");
  const answer = answerUnbroadcastDelete;
  answerUnbroadcastDelete = null;
  answer?.(confirmed);
}

// Asks before a saved transaction is deleted; Cancel has the focus. Answers true for Delete.
function askUnbroadcastDelete(review) {
  if (!unbroadcastDeleteModal) return Promise.resolve(false);
  closeUnbroadcastDeleteQuestion(false);
  unbroadcastDeleteDetails?.replaceChildren(
    ...savedTransactionDeleteRows(review).flatMap(([label, text]) => [textElement("dt", "", label), textElement("dd", "", text)]),
  );
  unbroadcastDeleteModal.classList.remove("hidden");
  unbroadcastDeleteCancelButton?.focus();
  return new Promise((resolve) => {
    answerUnbroadcastDelete = resolve;
  });
}

async function deleteActiveUnbroadcastTransaction() {
  const review = activeUnbroadcastTransaction;
  if (!review) return;
  const invoke = walletBridgeInvoke();
  if (!invoke) {
    setUnbroadcastReviewMessage(UNBROADCAST_BRIDGE_MISSING, "error");
    return;
  }
  const token = walletSessionId;
  const confirmed = await askUnbroadcastDelete(review);
  if (!confirmed || token !== walletSessionId || activeUnbroadcastTransaction !== review) return;
  setUnbroadcastReviewMessage("Deleting local copy...");
  try {
    await invoke("delete_unbroadcast_transaction", { fileName: review.file_name });
    if (token === walletSessionId) await showUnbroadcastList();
  } catch (error) {
    if (token === walletSessionId) setUnbroadcastReviewMessage(errorMessageText(error), "error");
  }
}

// ---- events ---------------------------------------------------------------------------------

importTransactionButton?.addEventListener("click", () => importUnbroadcastTransaction());
// Another page of the files last listed (clamped to the pages there are).
function setUnbroadcastPage(page) {
  unbroadcastPage = Number.isSafeInteger(page) ? page : 1;
  renderUnbroadcastList(unbroadcastListed);
}
for (const button of unbroadcastPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: unbroadcastPage - 1, next: unbroadcastPage + 1, last: unbroadcastPageCount() };
    setUnbroadcastPage(moves[button.dataset.unbroadcastPage] ?? unbroadcastPage);
  });
}
unbroadcastPageInput?.addEventListener("change", () => setUnbroadcastPage(typedPageNumber(unbroadcastPageInput, unbroadcastPageCount())));
unbroadcastBackButton?.addEventListener("click", () => showUnbroadcastList());
unbroadcastDeleteButton?.addEventListener("click", () => deleteActiveUnbroadcastTransaction());
unbroadcastDeleteCancelButton?.addEventListener("click", () => closeUnbroadcastDeleteQuestion(false));
unbroadcastDeleteConfirmButton?.addEventListener("click", () => closeUnbroadcastDeleteQuestion(true));
unbroadcastDeleteModal?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, unbroadcastDeleteModal)) closeUnbroadcastDeleteQuestion(false);
});
unbroadcastSignButton?.addEventListener("click", () => signActiveUnbroadcastTransaction());
unbroadcastBroadcastButton?.addEventListener("click", () => broadcastActiveUnbroadcastTransaction());

// A saved transaction under review belongs to the wallet that opened it, whatever view is shown.
follow("wallet", () => {
  closeUnbroadcastDeleteQuestion(false);
  clearUnbroadcastReview();
});
follow("lock", () => closeUnbroadcastDeleteQuestion(false));
// A form saved a transaction: the list shows it.
follow("form", (change) => {
  if (change.outcome === "saved") refreshUnbroadcastTransactions();
});
