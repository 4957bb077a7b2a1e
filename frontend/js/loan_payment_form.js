"use strict";
// Loan payment form: the borrower pays toward one of its active loans, known from the wallet's
// local history.

// ---- element handles ------------------------------------------------------------------------
const loanPaymentForm = pageHook("loan-payment-form");
const loanPaymentContractSelect = pageHook("loan-payment-contract");
const loanPaymentValueInput = pageHook("loan-payment-value");
const loanPaymentTipInput = pageHook("loan-payment-tip");
const loanPaymentFeeInput = pageHook("loan-payment-fee");
const loanPaymentWarning = pageHook("loan-payment-warning");
const loanPaymentLender = pageHook("loan-payment-lender");
const loanPaymentAsset = pageHook("loan-payment-asset");
const loanPaymentScheduled = pageHook("loan-payment-scheduled");
const loanPaymentConfirmed = pageHook("loan-payment-confirmed");
const loanPaymentPending = pageHook("loan-payment-pending");
const loanPaymentRemaining = pageHook("loan-payment-remaining");
const loanPaymentActions = pageHook("loan-payment-actions");
const loanPaymentSaveButton = pageHook("loan-payment-save");
const loanPaymentBroadcastButton = pageHook("loan-payment-broadcast");
const loanPaymentMessage = pageHook("loan-payment-message");

const loanPaymentList = {
  rows: [],
  promise: null,
  key: "",
  keySuffix: "local-active-loans",
  loading: "Loading active loans...",
  none: "No active loans require payment.",
  show: (text, kind) => setLoanPaymentMessage(text, kind),
  source: (token) => loadLocalActiveBorrowerLoanContracts(token),
  populate: () => populateLoanPaymentContracts(),
};

// ---- loan payment ----------------------------------------------------------------------------------

function setLoanPaymentMessage(text, kind) {
  setScopedTransactionMessage("Loan Payment", loanPaymentMessage, text, kind);
}

function loadLoanPaymentContracts(force) {
  return loadLoanContractList(loanPaymentList, force);
}

// A new choice of contract suggests its payment; the same contract read again (records the sync
// stored) keeps the amount the person typed.
function populateLoanPaymentContracts() {
  const before = String(loanPaymentContractSelect?.value ?? "");
  fillContractSelect(
    loanPaymentContractSelect,
    loanPaymentList.rows,
    "Select an active loan",
    "No active borrower loans",
    (row) =>
      `${row.loan_asset} loan from ${shortenAddress(shortAddressText(row.lender))} (${formatAtomicBalance(row.remaining_after_pending)} remaining)`,
  );
  updateLoanPaymentDerivedFields(before === "" || before !== String(loanPaymentContractSelect?.value ?? ""));
}

function selectedLoanPaymentContract() {
  return selectedContractRow(loanPaymentContractSelect, loanPaymentList.rows);
}

function loanPaymentPeriodLabel(period) {
  const text = String(period ?? "");
  const known = { daily: "Daily", weekly: "Weekly", monthly: "Monthly" }[text.toLowerCase()];
  return known ?? (text === "" ? "Payment" : text);
}

function setLoanPaymentButtonsDisabled(disabled) {
  for (const button of [loanPaymentSaveButton, loanPaymentBroadcastButton]) if (button) button.disabled = disabled;
}

function contractAmount(value) {
  return parseAtomicAmount(value) ?? 0n;
}

function expectedLoanPayment(contract) {
  if (!contract) return 0n;
  const payment = contractAmount(contract.payment_amount);
  const remaining = contractAmount(contract.remaining_after_pending);
  return payment < remaining ? payment : remaining;
}

function loanPaymentTip(amount) {
  return amount !== null && amount > 0n ? (amount + 99n) / 100n : 0n;
}

function updateLoanPaymentWarning(contract, amount) {
  if (!loanPaymentWarning) return;
  const expected = expectedLoanPayment(contract);
  const text =
    contract && amount !== null && amount > 0n && amount < expected
      ? `This is less than the expected ${atomicToDecimal(expected)} ${contract.loan_asset} payment. Partial payments are allowed, but the unpaid amount still counts toward the loan's overdue balance.`
      : "";
  loanPaymentWarning.textContent = text;
  loanPaymentWarning.classList.toggle("hidden", text === "");
}

function updateLoanPaymentDerivedFields(setSuggestedAmount) {
  const contract = selectedLoanPaymentContract();
  const summary = [loanPaymentLender, loanPaymentAsset, loanPaymentScheduled, loanPaymentConfirmed, loanPaymentPending, loanPaymentRemaining];
  if (loanPaymentFeeInput) loanPaymentFeeInput.value = atomicToDecimal(LOAN_PAYMENT_FEE_ATOMIC);
  if (!contract) {
    for (const element of summary) if (element) element.textContent = "--";
    if (loanPaymentTipInput) loanPaymentTipInput.value = "";
    updateLoanPaymentWarning(null, null);
    return;
  }
  if (loanPaymentValueInput && (setSuggestedAmount || String(loanPaymentValueInput.value).trim() === "")) {
    loanPaymentValueInput.value = atomicToDecimal(expectedLoanPayment(contract));
  }
  const amount = decimalToAtomic(loanPaymentValueInput?.value);
  if (loanPaymentTipInput) loanPaymentTipInput.value = atomicToDecimal(loanPaymentTip(amount));
  const asset = String(contract.loan_asset ?? "");
  const withAsset = (value) => `${atomicToDecimal(value)} ${asset}`;
  const texts = [
    shortAddressText(contract.lender),
    asset,
    `${loanPaymentPeriodLabel(contract.payment_period)}: ${withAsset(contract.payment_amount)}`,
    withAsset(contract.confirmed_paid),
    withAsset(contract.pending_paid),
    withAsset(contract.remaining_after_pending),
  ];
  summary.forEach((element, index) => {
    if (element) element.textContent = texts[index];
  });
  updateLoanPaymentWarning(contract, amount);
}

function loanPaymentBalance(asset) {
  const wanted = String(asset ?? "").trim().toUpperCase();
  const row = activeWalletBalances.find(
    (candidate) => String(candidate?.asset ?? "").trim().toUpperCase() === wanted && Number(candidate?.nft_series ?? 0) === 0,
  );
  return row ? balanceAtomicValue(row) : 0n;
}

function loanPaymentCheckText() {
  const contract = selectedLoanPaymentContract();
  if (!contract) return "Select an active loan.";
  const amount = decimalToAtomic(loanPaymentValueInput?.value);
  if (amount === null || amount <= 0n) return "Enter a valid payment amount.";
  const asset = String(contract.loan_asset ?? "");
  const remaining = contractAmount(contract.remaining_after_pending);
  if (amount > remaining) return `Payment cannot exceed the remaining ${atomicToDecimal(remaining)} ${asset}.`;
  const spent = amount + loanPaymentTip(amount);
  const available = loanPaymentBalance(asset);
  if (spent > available) return `This wallet cannot cover the payment and 1% miner tip in ${asset}.`;
  const fee = `${atomicToDecimal(LOAN_PAYMENT_FEE_ATOMIC)} ${activeBaseCoin()}`;
  if (isBaseTransferAsset(asset)) {
    if (spent + LOAN_PAYMENT_FEE_ATOMIC > available) return `This wallet cannot cover the payment, tip, and ${fee} fee.`;
  } else if (baseCoinBalanceAtomic() < LOAN_PAYMENT_FEE_ATOMIC) {
    return `This payment requires ${fee} for the transaction fee.`;
  }
  return "";
}

function validateLoanPaymentForm() {
  return transactionFormCheckFailure("making a loan payment", [loanPaymentCheckText]);
}

function handleLoanPaymentAction(action) {
  const saving = action === "save";
  const progress = saving ? "Signing and saving loan payment transaction..." : "Signing and broadcasting loan payment...";
  const contract = selectedLoanPaymentContract();
  const form = {
    formType: "Loan Payment",
    activity: "making a loan payment",
    checks: [loanPaymentCheckText],
    summary: (args) => ({
      kind: "Loan payment",
      amount: signedAmountText(args.paybackAmount, contract?.loan_asset),
      rows: [
        ["Lender", shortAddressText(contract?.lender)],
        ["Contract", args.contractHash],
        ["Fee", signedFeeText(LOAN_PAYMENT_FEE_ATOMIC)],
      ],
    }),
    progress,
    buttons: [loanPaymentSaveButton, loanPaymentBroadcastButton],
    setMessage: contractActionMessage(progress, saving, setLoanPaymentMessage, () => loadLoanPaymentContracts(true)),
    clear: clearLoanPaymentForm,
  };
  const paybackAmount = () => decimalToAtomic(loanPaymentValueInput.value).toString();
  if (saving) {
    return runTransactionFormAction({
      ...form,
      command: "save_loan_payment_transaction",
      broadcastNode: "passed",
      payload: () => ({ contractHash: String(contract.contract), paybackAmount: paybackAmount() }),
      saved: (name) => `Loan payment saved: ${name}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_loan_payment_transaction",
    broadcastNode: "passed",
    payload: () => ({ contractHash: String(contract.contract), paybackAmount: paybackAmount() }),
  });
}

function clearLoanPaymentForm() {
  if (loanPaymentContractSelect) loanPaymentContractSelect.value = "";
  if (loanPaymentValueInput) loanPaymentValueInput.value = "";
  updateLoanPaymentDerivedFields(false);
}

function resetLoanPaymentSession() {
  Object.assign(loanPaymentList, { rows: [], promise: null, key: "" });
  loanPaymentContractSelect?.replaceChildren();
  if (loanPaymentValueInput) loanPaymentValueInput.value = "";
  updateLoanPaymentDerivedFields(false);
  clearHiddenMessage(loanPaymentMessage);
}

// The form opened on one contract (from the loans page): chosen once the form's list is there.
async function chooseLoanPaymentContract(hash) {
  try {
    await loadLoanPaymentContracts(false);
    if (loanPaymentContractSelect) loanPaymentContractSelect.value = hash;
    updateLoanPaymentDerivedFields(true);
  } catch {
    // The form shows its own failure.
  }
}

function prepareLoanPaymentForm() {
  setLoanPaymentMessage("", "");
  loadLoanPaymentContracts(false).catch(() => {});
}

loanPaymentContractSelect?.addEventListener("change", () => {
  setLoanPaymentMessage("", "");
  updateLoanPaymentDerivedFields(true);
});
loanPaymentValueInput?.addEventListener("input", () => {
  setLoanPaymentMessage("", "");
  updateLoanPaymentDerivedFields(false);
});
loanPaymentSaveButton?.addEventListener("click", () => handleLoanPaymentAction("save"));

// The contracts and what remains of them are read from the stored records: once the sync stores
// new ones (a payment among them) or the store is emptied, the list is read again, at once for
// the open form, so that its remaining figure and its over-payment check are the current ones.
// The claim form follows the store the same way.
function followLoanPaymentStore() {
  loanPaymentList.key = "";
  if (currentView === "send" && currentTransactionType === "Loan Payment") {
    loadLoanPaymentContracts(true).catch(() => {});
  }
}
follow("sync", (change) => {
  if (change.stored > 0) followLoanPaymentStore();
});
follow("store", (change) => {
  if (change.store === "history") followLoanPaymentStore();
});
loanPaymentBroadcastButton?.addEventListener("click", () => handleLoanPaymentAction("broadcast"));
