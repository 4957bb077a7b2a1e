"use strict";
// Transfer form and the top bar's payment URI entry.

// ---- element handles ------------------------------------------------------------------------
const transferForm = pageHook("transfer-form");
const transferReceiverInput = pageHook("transfer-receiver");
const transferAssetSelect = pageHook("transfer-asset");
const transferAmountInput = pageHook("transfer-amount");
const transferFeeInput = pageHook("transfer-fee");
const transferCoin = pageHook("transfer-coin");
const transferNftSeries = pageHook("transfer-nft-series");
const transferBalance = pageHook("transfer-balance");
const transferSender = pageHook("transfer-sender");
const transferActions = pageHook("transfer-actions");
const transferSaveButton = pageHook("transfer-save");
const transferBroadcastButton = pageHook("transfer-broadcast");
const transferMessage = pageHook("transfer-message");

const paymentUriEntryForm = pageHook("payment-uri-entry");
const topbarPaymentUriInput = pageHook("topbar-payment-uri");

// ---- transfer form ----------------------------------------------------------------------------

const TRANSFER_TYPE = "Transfer";

// The pending balance refresh, shared by every caller while it runs.
let transferBalancesRefreshPromise = null;

function setTransferMessage(message, type) {
  setScopedTransactionMessage(TRANSFER_TYPE, transferMessage, message, type);
}

function balanceSeries(balance) {
  const series = Number(balance?.nft_series ?? 0);
  return Number.isSafeInteger(series) && series > 0 ? series : 0;
}

function transferAssetKey(balance) {
  return `${String(balance?.asset ?? "")}|${balanceSeries(balance)}`;
}

function transferAssetLabel(balance) {
  const asset = String(balance?.asset ?? "");
  const series = balanceSeries(balance);
  const amount = formatAtomicBalance(balanceAtomicValue(balance));
  const held = `${amount}${lastKnownBalanceNote()}`;
  return series > 0 ? `${asset} #${series} (${held})` : `${asset} (${held})`;
}

function transferAssetOption(balance) {
  const asset = String(balance.asset);
  const series = balanceSeries(balance);
  const ownership = nftOwnershipMetadata(asset, series);
  const option = new Option(transferAssetLabel(balance), transferAssetKey(balance));
  option.dataset.asset = asset;
  option.dataset.nftSeries = String(series);
  option.dataset.balance = balanceAtomicValue(balance).toString();
  option.dataset.isNft = ownership ? "true" : "false";
  option.dataset.ownershipType = ownership ? String(ownership.ownershipType) : "-1";
  return option;
}

function spendableTransferBalances() {
  const rows = Array.isArray(activeWalletBalances) ? activeWalletBalances : [];
  return rows
    .filter((row) => String(row?.asset ?? "").trim() !== "" && balanceAtomicValue(row) > 0n)
    .sort((a, b) => String(a.asset).localeCompare(String(b.asset)) || balanceSeries(a) - balanceSeries(b));
}

function refreshTransferAssetOptions() {
  if (!transferAssetSelect) return;
  const remembered = transferAssetSelect.value;
  const rows = spendableTransferBalances();
  if (rows.length === 0) {
    const text = !walletLoaded ? "Load a wallet first" : activeWalletBalancesKnown ? "No spendable assets found" : BALANCES_NOT_KNOWN_OPTION;
    transferAssetSelect.replaceChildren(new Option(text, ""));
    updateTransferDerivedFields();
    return;
  }
  transferAssetSelect.replaceChildren(...rows.map(transferAssetOption));
  // The person's choice stays; otherwise (the first fill, another wallet, a cleared form) the
  // form opens on the base coin, never on the first asset of the list, which may be an NFT.
  // Without any base coin no asset is chosen.
  const options = [...transferAssetSelect.options];
  if (options.some((option) => option.value === remembered)) {
    transferAssetSelect.value = remembered;
  } else {
    const base = baseTransferAssetOption();
    if (base) transferAssetSelect.value = base.value;
    else transferAssetSelect.selectedIndex = -1;
  }
  updateTransferDerivedFields();
}

function baseTransferAssetOption() {
  return [...(transferAssetSelect?.options ?? [])].find(
    (option) => isBaseTransferAsset(option.dataset.asset) && option.dataset.nftSeries === "0",
  );
}

function selectedTransferAsset() {
  const option = transferAssetSelect?.selectedOptions?.[0];
  if (!option || transferAssetSelect.value === "") return null;
  return {
    asset: option.dataset.asset ?? "",
    nftSeries: Number(option.dataset.nftSeries ?? 0),
    ownershipType: Number(option.dataset.ownershipType ?? -1),
    isNft: option.dataset.isNft === "true",
    balance: BigInt(option.dataset.balance ?? "0"),
  };
}

function isIndivisibleNft(selected) {
  return Boolean(selected?.isNft) && selected.ownershipType === 0;
}

async function loadTransferBalances(token) {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  setTransferMessage("Loading spendable assets...");
  try {
    // The session's balances of this node serve while they are known; else the node is asked.
    const known = currentSessionBalances();
    await Promise.all([
      known ?? askSessionBalances(invoke, node),
      ensureNftOwnershipRegistry(),
    ]);
    if (token !== walletSessionId) return;
    refreshTransferAssetOptions();
    setTransferMessage("");
  } catch (error) {
    if (token !== walletSessionId) return;
    refreshTransferAssetOptions();
    setTransferMessage(errorMessageText(error), "error");
    throw error;
  }
}

function refreshTransferBalancesIfNeeded() {
  if (!walletLoaded || !registrationRegistered) {
    refreshTransferAssetOptions();
    return Promise.resolve();
  }
  if (transferBalancesRefreshPromise) return transferBalancesRefreshPromise;
  if (!hasWalletBridge() || activeBroadcastNode() === "") {
    refreshTransferAssetOptions();
    return Promise.resolve();
  }
  const pending = loadTransferBalances(walletSessionId).finally(() => {
    if (transferBalancesRefreshPromise === pending) transferBalancesRefreshPromise = null;
  });
  transferBalancesRefreshPromise = pending;
  return pending;
}

function prepareTransferForm() {
  setTransferMessage("");
  refreshTransferBalancesIfNeeded().catch(() => {});
}

function minimumTransferFee(amount, asset) {
  if (isBaseTransferAsset(asset)) return (amount + 99n) / 100n;
  return NON_BASE_TRANSFER_MIN_FEE_ATOMIC;
}

function updateTransferFee() {
  if (!transferFeeInput) return;
  const selected = selectedTransferAsset();
  const amount = decimalToAtomic(transferAmountInput?.value);
  transferFeeInput.value =
    selected && amount !== null && amount > 0n ? atomicToDecimal(minimumTransferFee(amount, selected.asset)) : "";
}

function setSummaryText(element, text) {
  if (element) element.textContent = text;
}

function updateTransferDerivedFields() {
  setSummaryText(transferSender, activeWalletAddressShort || activeWalletAddressHex || "--");
  const selected = selectedTransferAsset();
  if (!selected) {
    setSummaryText(transferCoin, "--");
    setSummaryText(transferNftSeries, "0");
    setSummaryText(transferBalance, "--");
    if (transferAmountInput) transferAmountInput.disabled = false;
    if (transferFeeInput) transferFeeInput.value = "";
    return;
  }
  setSummaryText(transferCoin, selected.asset || "--");
  setSummaryText(transferNftSeries, String(selected.nftSeries));
  const seriesMark = selected.nftSeries > 0 ? ` #${selected.nftSeries}` : "";
  // The held amount says it is the last known one, as the asset list does.
  setSummaryText(transferBalance, `${formatAtomicBalance(selected.balance)} ${selected.asset}${seriesMark}${lastKnownBalanceNote()}`);
  if (transferAmountInput) {
    const fixed = isIndivisibleNft(selected);
    if (fixed) transferAmountInput.value = "1";
    transferAmountInput.disabled = fixed;
  }
  updateTransferFee();
}

function isOwnTransferReceiver(receiver) {
  const text = receiver.toLowerCase();
  return [activeWalletAddressHex, activeWalletAddressShort].some((own) => own !== "" && own.toLowerCase() === text);
}

// The transfer's own checks in order: the first failure's text, or "" when it may be signed.
function transferFieldsFailure() {
  const selected = selectedTransferAsset();
  if (!selected) return "Select a coin, token, or NFT to transfer.";
  const receiver = String(transferReceiverInput?.value ?? "").trim();
  if (receiver === "") return "Enter a receiver address.";
  if (isOwnTransferReceiver(receiver)) return "Receiver cannot be the active wallet address.";
  const receiverFailure = shortOrVanityAddressFailure(receiver, "Receiver");
  if (receiverFailure) return receiverFailure;
  const amount = decimalToAtomic(transferAmountInput?.value);
  if (amount === null) return "Enter a valid amount with up to 8 decimal places.";
  if (amount <= 0n) return "Amount must be greater than zero.";
  if (isIndivisibleNft(selected) && amount !== ATOMIC_UNITS_PER_COIN) return "NFT transfers must send exactly 1 item.";
  if (amount > selected.balance) return "Amount exceeds the available balance for this asset.";
  const feeText = String(transferFeeInput?.value ?? "").trim();
  const fee = decimalToAtomic(feeText === "" ? "0" : feeText);
  if (fee === null) return "Transaction fee could not be calculated.";
  const minimum = minimumTransferFee(amount, selected.asset);
  if (fee < minimum) return `Transaction fee must be at least ${atomicToDecimal(minimum)} ${activeBaseCoin()}.`;
  if (isBaseTransferAsset(selected.asset)) {
    if (amount + fee > selected.balance) return "Amount plus transaction fee exceeds the available base coin balance.";
  } else if (fee > baseCoinBalanceAtomic()) {
    return `This transfer needs ${atomicToDecimal(fee)} ${activeBaseCoin()} for the transaction fee.`;
  }
  return "";
}

const TRANSFER_ACTIVITY = "creating a transfer";

function validateTransferForm() {
  return transactionFormCheckFailure(TRANSFER_ACTIVITY, [transferFieldsFailure]);
}

function transferPayload() {
  const selected = selectedTransferAsset();
  const amount = decimalToAtomic(transferAmountInput?.value);
  const fee = decimalToAtomic(transferFeeInput?.value);
  return {
    receiver: String(transferReceiverInput?.value ?? "").trim(),
    coin: selected ? selected.asset : "",
    nftSeries: selected ? selected.nftSeries : 0,
    value: (amount ?? 0n).toString(),
    txfee: (fee ?? 0n).toString(),
  };
}

function handleTransferAction(action) {
  const form = {
    formType: TRANSFER_TYPE,
    activity: TRANSFER_ACTIVITY,
    checks: [transferFieldsFailure],
    summary: (args) => ({
      kind: "Transfer",
      amount: signedAmountText(args.value, args.coin, args.nftSeries),
      rows: [["Receiver", args.receiver], ["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: [transferSaveButton, transferBroadcastButton],
    setMessage: setTransferMessage,
    clear: resetTransferFormForNextPayment,
  };
  if (action === "broadcast") {
    return runTransactionFormAction({
      ...form,
      command: "broadcast_transfer_transaction",
      broadcastNode: "required",
      payload: transferPayload,
      progress: "Signing and broadcasting transfer...",
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "save_transfer_transaction",
    broadcastNode: "required",
    payload: transferPayload,
    progress: "Signing and saving transfer...",
    saved: (fileName) =>
      `Transfer saved to unbroadcast transactions: ${fileName}${unbroadcastFolderText ? ` in ${unbroadcastFolderText}` : ""}`,
  });
}

function clearTransferForm() {
  if (transferReceiverInput) transferReceiverInput.value = "";
  if (transferAmountInput) transferAmountInput.value = "";
  if (transferAssetSelect) transferAssetSelect.selectedIndex = -1;
  updateTransferDerivedFields();
}

// After a save or a broadcast the form is ready for the next payment: the asset list rebuilt
// from the balances with the base coin chosen (no asset when the wallet holds none of it),
// receiver and amount empty.
function resetTransferFormForNextPayment() {
  refreshTransferAssetOptions();
  clearTransferForm();
  const base = baseTransferAssetOption();
  if (!base) return;
  transferAssetSelect.value = base.value;
  updateTransferDerivedFields();
}

// ---- payment URI ----------------------------------------------------------------------------

function parseTransferPaymentUri(value) {
  const text = String(value ?? "").trim();
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new Error("Enter a valid Brevane payment URI.");
  }
  if (url.protocol !== "brevane:") throw new Error("Payment URI must begin with brevane:.");
  let receiver;
  try {
    receiver = decodeURIComponent(url.host || url.pathname.replace(/^\/+/, "")).trim();
  } catch {
    throw new Error("Payment URI contains an invalid receiver address.");
  }
  if (receiver === "") throw new Error("Payment URI does not contain a receiver address.");
  const assetParameter = url.searchParams.get("asset");
  const asset = (assetParameter === null || assetParameter === "" ? activeBaseCoin() : assetParameter).trim();
  if (asset === "") throw new Error("Payment URI does not contain a valid asset.");
  const amount = (url.searchParams.get("amount") ?? "").trim();
  if (amount !== "") {
    const atomic = decimalToAtomic(amount);
    if (atomic === null || atomic <= 0n) throw new Error("Payment URI contains an invalid amount.");
  }
  const label = (url.searchParams.get("label") ?? "").trim();
  return { receiver, asset, amount, label };
}

async function loadTransferPaymentUri(value) {
  const request = parseTransferPaymentUri(value);
  const token = walletSessionId;
  applySessionChange({ kind: "view", asked: true, view: "send", form: TRANSFER_TYPE });
  await refreshTransferBalancesIfNeeded();
  if (token !== walletSessionId) return;
  const wanted = request.asset.toLowerCase();
  const option = [...(transferAssetSelect?.options ?? [])].find(
    (candidate) =>
      candidate.value !== "" &&
      String(candidate.dataset.asset ?? "").trim().toLowerCase() === wanted &&
      Number(candidate.dataset.nftSeries ?? 0) === 0,
  );
  if (!option) throw new Error(`The active wallet does not have a spendable ${request.asset} balance.`);
  transferAssetSelect.value = option.value;
  if (transferReceiverInput) transferReceiverInput.value = request.receiver;
  if (transferAmountInput) transferAmountInput.value = request.amount;
  await askSession("paymentUriEntry", request.receiver, request.label);
  updateTransferDerivedFields();
  setTransferMessage("");
}

async function submitTopbarPaymentUri() {
  if (!topbarPaymentUriInput) return;
  topbarPaymentUriInput.setCustomValidity("");
  try {
    await loadTransferPaymentUri(topbarPaymentUriInput.value);
    topbarPaymentUriInput.value = "";
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error?.message ?? error);
    topbarPaymentUriInput.setCustomValidity(message);
    topbarPaymentUriInput.reportValidity();
    if (currentView === "send") setTransferMessage(message, "error");
  }
}

// ---- events ---------------------------------------------------------------------------------

transferAssetSelect?.addEventListener("change", () => {
  updateTransferDerivedFields();
  setTransferMessage("");
});
transferReceiverInput?.addEventListener("input", () => setTransferMessage(""));
transferAmountInput?.addEventListener("input", () => {
  updateTransferFee();
  setTransferMessage("");
});
transferSaveButton?.addEventListener("click", () => handleTransferAction("save"));
transferBroadcastButton?.addEventListener("click", () => handleTransferAction("broadcast"));
paymentUriEntryForm?.addEventListener("submit", (event) => {
  event.preventDefault();
  submitTopbarPaymentUri();
});
topbarPaymentUriInput?.addEventListener("input", () => topbarPaymentUriInput.setCustomValidity(""));

// A payment URI typed for one wallet is not carried into the next.
follow("wallet", () => {
  if (!topbarPaymentUriInput) return;
  topbarPaymentUriInput.value = "";
  topbarPaymentUriInput.setCustomValidity("");
});

// The assets offered and their balances are always the session's.
followOfferedBalances("Transfer", () => refreshTransferAssetOptions());
