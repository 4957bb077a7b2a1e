"use strict";
// Loan offer form: the active wallet, as lender, sets the terms, the collateral and the
// repayment schedule, signs them and saves the offer as a file for the borrower.

// ---- element handles ------------------------------------------------------------------------
const loanOfferForm = pageHook("loan-offer-form");
const loanAssetSelect = pageHook("loan-asset");
const loanAmountInput = pageHook("loan-amount");
const loanBorrowerInput = pageHook("loan-borrower");
const loanStartInput = pageHook("loan-start");
const loanCollateralSelect = pageHook("loan-collateral");
const loanCollateralAmountInput = pageHook("loan-collateral-amount");
const loanPaymentPeriodSelect = pageHook("loan-payment-period");
const loanPaymentNumberInput = pageHook("loan-payment-number");
const loanPaymentAmountInput = pageHook("loan-payment-amount");
const loanGracePeriodInput = pageHook("loan-grace-period");
const loanMaxLateValueInput = pageHook("loan-max-late-value");
const loanFeeInput = pageHook("loan-fee");
const loanLender = pageHook("loan-lender");
const loanAvailable = pageHook("loan-available");
const loanTotalRepayment = pageHook("loan-total-repayment");
const loanOfferActions = pageHook("loan-offer-actions");
const loanOfferSaveButton = pageHook("loan-offer-save");
const loanSavedPathPanel = pageHook("loan-saved-path-panel");
const loanSavedPathInput = pageHook("loan-saved-path");
const loanCopyPathButton = pageHook("loan-copy-path");
const loanOfferMessage = pageHook("loan-offer-message");

let loanOfferLoadPromise = null;
let loanCollateralAssets = [];
let loanNftKeys = new Set();
let loanOfferAssetsKey = "";

const LOAN_START_DELAY_MS = 24 * 60 * 60 * 1000;
const LOAN_START_PATTERN = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;
const LOAN_WIRE_NAME_MAX = 21;
const LOAN_NFT_SERIES_MAX = 99999;
const UNIX_SECONDS_MAX = 4294967295;

function setLoanOfferMessage(text, kind) {
  setScopedTransactionMessage("Create Loan", loanOfferMessage, text, kind);
}

function loanNftKey(asset, series) {
  return `${String(asset ?? "").trim().toLowerCase()}|${series}`;
}

function selectedLoanAsset() {
  const option = loanAssetSelect?.selectedOptions?.[0];
  if (!option || option.value === "") return null;
  return { asset: option.dataset.asset, balance: option.dataset.balance };
}

function selectedLoanCollateral() {
  const option = loanCollateralSelect?.selectedOptions?.[0];
  if (!option || option.value === "") return null;
  const { asset, kind, series, ownershipType, wireName } = option.dataset;
  return { asset, kind, series: Number(series), ownershipType: Number(ownershipType), wireName };
}

function loanCollateralAsset(asset, wireName, series, kind, ownershipType, label) {
  return { asset, wireName, series, kind, ownershipType, label, sortLabel: label };
}

// The collateral the network knows: the base coin, its tokens and its NFTs, as the loan record
// names them; names too long for the record and series beyond its range are left out.
function loanCollateralList(tokens, nfts) {
  const base = activeBaseCoin();
  const list = [loanCollateralAsset(base, base, 0, "coin", -1, `${base} (Base Coin)`)];
  for (const row of tokens) {
    const ticker = String(row?.ticker ?? "").trim();
    if (ticker === "" || ticker.toUpperCase() === base.toUpperCase()) continue;
    list.push(loanCollateralAsset(ticker, ticker, 0, "token", -1, `${ticker} (Token)`));
  }
  for (const row of nfts) {
    const name = String(row?.nft_name ?? "").trim();
    const series = Number(row?.series ?? 0);
    const ownershipType = Number(row?.ownership_type ?? 0);
    if (name === "" || !Number.isSafeInteger(series) || series < 0 || series > LOAN_NFT_SERIES_MAX) continue;
    const wireName = series > 0 ? `${name}_${series}` : name;
    let label = `${name} (NFT)`;
    if (series > 0) label = `${name} #${series} (NFT)`;
    else if (ownershipType === 1) label = `${name} (Fractional NFT / RWA)`;
    list.push(loanCollateralAsset(name, wireName, series, "nft", ownershipType, label));
  }
  return list.filter((entry) => entry.wireName.length <= LOAN_WIRE_NAME_MAX).sort(comparedByLabel);
}

async function loadLoanOfferAssets() {
  if (loanOfferLoadPromise) return loanOfferLoadPromise;
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "" || !walletLoaded || !registrationRegistered) return undefined;
  const key = offerAssetsKey(node);
  if (loanOfferAssetsKey === key && loanCollateralAssets.length > 0) {
    refreshLoanOfferSelects();
    return undefined;
  }
  const session = walletSessionId;
  loanOfferLoadPromise = (async () => {
    try {
      setLoanOfferMessage("Loading loan assets...", "");
      const { tokens, nfts } = await loadOfferAssetLists(invoke, node);
      if (session !== walletSessionId) return;
      loanNftKeys = new Set(nfts.map((row) => loanNftKey(row?.nft_name, Number(row?.series ?? 0))));
      loanCollateralAssets = loanCollateralList(tokens, nfts);
      loanOfferAssetsKey = key;
      refreshLoanOfferSelects();
      setLoanOfferMessage("", "");
    } catch (error) {
      setLoanOfferMessage(errorMessageText(error), "error");
      throw error;
    } finally {
      loanOfferLoadPromise = null;
    }
  })();
  return loanOfferLoadPromise;
}

// Fills a select with `entries` ([value, text, dataset]), keeping the chosen value while offered.
function fillRememberingSelect(select, entries, emptyText) {
  if (!select) return;
  const remembered = select.value;
  select.replaceChildren();
  if (entries.length === 0) {
    select.append(new Option(walletLoaded ? emptyText : "Load a wallet first", ""));
    return;
  }
  for (const [value, text, data] of entries) {
    const option = new Option(text, value);
    Object.assign(option.dataset, data);
    select.append(option);
  }
  if (entries.some(([value]) => value === remembered)) select.value = remembered;
}

function populateLoanAssetSelect() {
  const rows = [];
  for (const row of activeWalletBalances) {
    const asset = String(row?.asset ?? "").trim();
    const inexact = offerBalanceFailure(row?.balance) !== "";
    const balance = balanceAtomicValue(row);
    if (asset === "" || (!inexact && balance <= 0n)) continue;
    if (loanNftKeys.has(loanNftKey(asset, Number(row?.nft_series ?? 0)))) continue;
    rows.push({ asset, balance: inexact ? String(row.balance) : balance.toString() });
  }
  rows.sort((left, right) => left.asset.localeCompare(right.asset));
  fillRememberingSelect(
    loanAssetSelect,
    rows.map(({ asset, balance }) => [asset, `${asset} (${formatAtomicBalance(balance)}${lastKnownBalanceNote()})`, { asset, balance }]),
    activeWalletBalancesKnown ? "No lendable assets available" : BALANCES_NOT_KNOWN_OPTION,
  );
}

function populateLoanCollateralSelect() {
  fillRememberingSelect(
    loanCollateralSelect,
    loanCollateralAssets.map((entry) => [
      `${entry.kind}|${entry.wireName}`,
      entry.label,
      {
        asset: entry.asset,
        kind: entry.kind,
        series: String(entry.series),
        ownershipType: String(entry.ownershipType),
        wireName: entry.wireName,
      },
    ]),
    "No collateral assets available",
  );
}

function refreshLoanOfferSelects() {
  populateLoanAssetSelect();
  populateLoanCollateralSelect();
  updateLoanOfferDerivedFields();
}

// ---- start time -------------------------------------------------------------------------------

function loanLocalInputValue(timestampMs) {
  const date = new Date(timestampMs);
  const pad = (value, width = 2) => String(value).padStart(width, "0");
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

function loanStartTimestamp() {
  const match = LOAN_START_PATTERN.exec(String(loanStartInput?.value ?? ""));
  if (!match) return null;
  const [year, month, day, hours, minutes] = match.slice(1).map(Number);
  const time = new Date(year, month - 1, day, hours, minutes, 0, 0).getTime();
  if (!Number.isFinite(time) || time < 0) return null;
  return Math.floor(time / 1000);
}

function setDefaultLoanStart() {
  if (loanStartInput) loanStartInput.value = loanLocalInputValue(Date.now() + LOAN_START_DELAY_MS);
}

// ---- derived fields, checks, save ---------------------------------------------------------------

function updateLoanOfferDerivedFields() {
  if (loanLender) loanLender.textContent = activeWalletAddressShort || activeWalletAddressHex || "--";
  const lent = selectedLoanAsset();
  if (loanAvailable) loanAvailable.textContent = lent ? `${formatAtomicBalance(lent.balance)} ${lent.asset}` : "--";
  if (loanFeeInput) loanFeeInput.value = atomicToDecimal(LOAN_FEE_ATOMIC);
  const collateral = selectedLoanCollateral();
  if (loanCollateralAmountInput) {
    const fixed = collateral?.kind === "nft" && collateral.ownershipType !== 1;
    if (fixed) loanCollateralAmountInput.value = "1";
    loanCollateralAmountInput.disabled = fixed;
  }
  const payment = decimalToAtomic(loanPaymentAmountInput?.value);
  const count = wholeNumberFieldValue(loanPaymentNumberInput);
  if (loanTotalRepayment) {
    loanTotalRepayment.textContent =
      payment !== null && payment > 0n && count !== null && count > 0
        ? `${atomicToDecimal(payment * BigInt(count))}${lent ? ` ${lent.asset}` : ""}`
        : "--";
  }
}

function loanTermsCheckText() {
  const lent = selectedLoanAsset();
  if (!lent) return "Select an asset to lend.";
  const collateral = selectedLoanCollateral();
  if (!collateral) return "Select the collateral required from the borrower.";
  const borrower = String(loanBorrowerInput?.value ?? "").trim();
  if (borrower === "") return "Enter the borrower wallet address.";
  const own = [activeWalletAddressShort, activeWalletAddressHex].filter(Boolean).map((a) => a.toLowerCase());
  if (own.includes(borrower.toLowerCase())) return "Borrower cannot be the active lender wallet.";
  const borrowerFailure = shortOrVanityAddressFailure(borrower, "Borrower");
  if (borrowerFailure) return borrowerFailure;
  const amount = decimalToAtomic(loanAmountInput?.value);
  if (amount === null || amount <= 0n) return "Enter a valid loan amount.";
  const collateralAmount = decimalToAtomic(loanCollateralAmountInput?.value);
  if (collateralAmount === null || collateralAmount <= 0n) return "Enter a valid collateral amount.";
  if (collateral.kind === "nft" && collateral.ownershipType !== 1 && collateralAmount !== ATOMIC_UNITS_PER_COIN) {
    return "Indivisible NFT collateral must be exactly 1.";
  }
  return "";
}

function loanScheduleCheckText() {
  const amount = decimalToAtomic(loanAmountInput.value);
  const payment = decimalToAtomic(loanPaymentAmountInput?.value);
  if (payment === null || payment <= 0n) return "Enter a valid payment amount.";
  const maxLate = decimalToAtomic(loanMaxLateValueInput?.value);
  if (maxLate === null) return "Enter a valid maximum overdue value.";
  if (payment > amount) return "A single payment cannot exceed the loan amount.";
  if (!wholeNumberInRange(loanPaymentNumberInput, 1, 255)) return "Number of payments must be between 1 and 255.";
  const count = wholeNumberFieldValue(loanPaymentNumberInput);
  if (!wholeNumberInRange(loanGracePeriodInput, 0, count)) {
    return "Missed payments allowed must be between 0 and the payment count.";
  }
  if (payment * BigInt(count) < amount) return "Scheduled payments must repay at least the loan principal.";
  if (maxLate > amount) return "Maximum overdue value cannot exceed the loan amount.";
  const start = loanStartTimestamp();
  if (start === null || start > UNIX_SECONDS_MAX) return "Enter a valid loan start date and time.";
  return "";
}

function loanBalanceCheckText() {
  const lent = selectedLoanAsset();
  const failure = offeredRowBalanceFailure(lent.asset, 0);
  if (failure) return failure;
  const amount = decimalToAtomic(loanAmountInput.value);
  if (amount > BigInt(lent.balance)) return "Loan amount exceeds the available asset balance.";
  const fee = `${atomicToDecimal(LOAN_FEE_ATOMIC)} ${activeBaseCoin()}`;
  if (isBaseTransferAsset(lent.asset)) {
    if (amount + LOAN_FEE_ATOMIC > BigInt(lent.balance)) return `The loan amount and ${fee} fee exceed the available balance.`;
  } else if (baseCoinBalanceAtomic() < LOAN_FEE_ATOMIC) {
    return `Creating a loan requires ${fee} for the lender fee.`;
  }
  return "";
}

function validateLoanOfferForm() {
  return transactionFormCheckFailure("creating a loan offer", [loanTermsCheckText, loanScheduleCheckText, loanBalanceCheckText]);
}

function loanCollateralText(amount, collateral, wireName) {
  if (!collateral) return signedAmountText(amount, wireName);
  return signedAmountText(amount, collateral.asset, collateral.kind === "nft" ? collateral.series : 0);
}

function saveLoanOffer() {
  const progress = "Signing and saving loan offer...";
  return runSavedOfferAction({
    formType: "Create Loan",
    activity: "creating a loan offer",
    checks: [loanTermsCheckText, loanScheduleCheckText, loanBalanceCheckText],
    summary: (args) => ({
      kind: "Loan offer",
      amount: signedAmountText(args.loanAmount, args.loanCoin),
      rows: [
        ["Borrower", args.borrower],
        ["Collateral", loanCollateralText(args.collateralAmount, selectedLoanCollateral(), args.collateral)],
        ["Fee", signedFeeText(LOAN_FEE_ATOMIC)],
      ],
    }),
    command: "save_loan_offer",
    broadcastNode: "passed",
    payload: () => ({
      loanCoin: selectedLoanAsset().asset,
      loanAmount: swapAmountText(loanAmountInput),
      borrower: String(loanBorrowerInput.value).trim(),
      collateral: selectedLoanCollateral().wireName,
      collateralAmount: swapAmountText(loanCollateralAmountInput),
      paymentPeriod: loanPaymentPeriodSelect?.value || "d",
      paymentNumber: wholeNumberFieldValue(loanPaymentNumberInput),
      paymentAmount: swapAmountText(loanPaymentAmountInput),
      gracePeriod: wholeNumberFieldValue(loanGracePeriodInput),
      maxLateValue: swapAmountText(loanMaxLateValueInput),
      startTimestamp: loanStartTimestamp(),
    }),
    progress,
    savedText: (fileName) =>
      `Loan offer signed and saved as ${fileName}. Send this file to the borrower for review and signature.`,
    showPath: setSavedLoanOfferPath,
    buttons: [loanOfferSaveButton],
    setMessage: setLoanOfferMessage,
    clear: clearLoanOfferForm,
  });
}

function setSavedLoanOfferPath(path) {
  showSavedOfferPath(loanSavedPathPanel, loanSavedPathInput, path);
}

function clearLoanOfferForm() {
  for (const input of [loanAmountInput, loanBorrowerInput, loanCollateralAmountInput, loanPaymentAmountInput, loanMaxLateValueInput]) {
    if (input) input.value = "";
  }
  if (loanPaymentPeriodSelect) loanPaymentPeriodSelect.value = "d";
  if (loanPaymentNumberInput) loanPaymentNumberInput.value = "1";
  if (loanGracePeriodInput) loanGracePeriodInput.value = "0";
  setDefaultLoanStart();
  updateLoanOfferDerivedFields();
}

function resetLoanOfferSession() {
  loanOfferLoadPromise = null;
  loanCollateralAssets = [];
  loanNftKeys = new Set();
  loanOfferAssetsKey = "";
  clearLoanOfferForm();
  setSavedLoanOfferPath("");
  loanAssetSelect?.replaceChildren();
  loanCollateralSelect?.replaceChildren();
  clearHiddenMessage(loanOfferMessage);
}

function prepareLoanOfferForm() {
  if (loanStartInput && loanStartInput.value === "") setDefaultLoanStart();
  setLoanOfferMessage("", "");
  loadLoanOfferAssets()?.catch(() => {});
  updateLoanOfferDerivedFields();
}

const LOAN_OFFER_UPDATING_FIELDS = [
  loanAssetSelect,
  loanCollateralSelect,
  loanAmountInput,
  loanCollateralAmountInput,
  loanPaymentPeriodSelect,
  loanPaymentNumberInput,
  loanPaymentAmountInput,
  loanGracePeriodInput,
  loanMaxLateValueInput,
  loanStartInput,
];
for (const field of LOAN_OFFER_UPDATING_FIELDS) {
  field?.addEventListener("input", () => {
    setLoanOfferMessage("", "");
    updateLoanOfferDerivedFields();
  });
}
loanBorrowerInput?.addEventListener("input", () => setLoanOfferMessage("", ""));
loanOfferSaveButton?.addEventListener("click", () => saveLoanOffer());
loanCopyPathButton?.addEventListener("click", () =>
  copySavedOfferPath(loanSavedPathInput, loanCopyPathButton, "Unable to copy the saved loan offer path.", setLoanOfferMessage),
);

// The lent asset is one of the session's balances; the collateral list is the
// chosen node's catalogue, so another node empties it and the open form asks the new one.
followOfferedBalances("Create Loan", () => {
  if (loanOfferAssetsKey === "") return;
  populateLoanAssetSelect();
  updateLoanOfferDerivedFields();
});
follow("node", (change) => {
  if (!change.chosen || loanOfferAssetsKey === "") return;
  loanCollateralAssets = [];
  loanNftKeys = new Set();
  loanOfferAssetsKey = "";
  loanAssetSelect?.replaceChildren();
  loanCollateralSelect?.replaceChildren();
  if (walletLoaded && currentView === "send" && currentTransactionType === "Create Loan") prepareLoanOfferForm();
});
