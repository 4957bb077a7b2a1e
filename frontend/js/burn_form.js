"use strict";
// The "Burn" form: destroys units of a token or an NFT held by the active wallet.

// ---- element handles ------------------------------------------------------------------------
const burnForm = pageHook("burn-form");
const burnAssetSelect = pageHook("burn-asset");
const burnAmountInput = pageHook("burn-amount");
const burnFeeInput = pageHook("burn-fee");
const burnAddress = pageHook("burn-address");
const burnAvailable = pageHook("burn-available");
const burnType = pageHook("burn-type");
const burnFeeLabel = pageHook("burn-fee-label");
const burnActions = pageHook("burn-actions");
const burnSaveButton = pageHook("burn-save");
const burnBroadcastButton = pageHook("burn-broadcast");
const burnMessage = pageHook("burn-message");

let burnBalancesRefreshPromise = null;

function setBurnMessage(text, kind) {
  setScopedTransactionMessage("Burn", burnMessage, text, kind);
}

function setBurnButtonsDisabled(disabled) {
  for (const button of [burnSaveButton, burnBroadcastButton]) if (button) button.disabled = disabled;
}

function burnableBalances() {
  return activeWalletBalances.filter((row) => {
    const asset = String(row?.asset ?? "").trim();
    return asset !== "" && !isBaseTransferAsset(asset) && balanceAtomicValue(row) > 0n;
  });
}

function burnAssetOptionLabel(row) {
  const series = Number(row?.nft_series ?? 0);
  const asset = String(row?.asset ?? "").trim();
  const name = series > 0 ? `${asset} #${series}` : asset;
  return `${name} (${formatAtomicBalance(balanceAtomicValue(row))}${lastKnownBalanceNote()})`;
}

function populateBurnAssets() {
  if (!burnAssetSelect) return;
  const previous = burnAssetSelect.value;
  const rows = burnableBalances();
  if (walletLoaded && !activeWalletBalancesKnown) {
    replaceOptions(burnAssetSelect, [["", BALANCES_NOT_KNOWN_OPTION]]);
  } else if (rows.length === 0) {
    replaceOptions(burnAssetSelect, [["", "No burnable assets"]]);
  } else {
    const options = [new Option("Select an asset", "")];
    for (const row of rows) {
      const asset = String(row.asset).trim();
      const series = Number(row.nft_series ?? 0);
      const registry = nftOwnershipMetadata(asset, series);
      const option = new Option(burnAssetOptionLabel(row), `${asset}|${series}`);
      option.dataset.asset = asset;
      option.dataset.nftSeries = String(series);
      option.dataset.balance = String(balanceAtomicValue(row));
      option.dataset.isNft = registry ? "true" : "false";
      option.dataset.ownershipType = String(registry ? registry.ownershipType : -1);
      options.push(option);
    }
    burnAssetSelect.replaceChildren(...options);
  }
  if ([...burnAssetSelect.options].some((option) => option.value === previous)) burnAssetSelect.value = previous;
  updateBurnDerivedFields();
}

function selectedBurnAsset() {
  const option = burnAssetSelect?.selectedOptions?.[0];
  if (!option || option.value === "") return null;
  return {
    asset: option.dataset.asset ?? "",
    nftSeries: Number(option.dataset.nftSeries ?? 0),
    balance: BigInt(option.dataset.balance ?? "0"),
    isNft: option.dataset.isNft === "true",
    ownershipType: Number(option.dataset.ownershipType ?? -1),
  };
}

function burnIsIndivisibleNft(selected) {
  return selected !== null && selected.isNft && selected.ownershipType === 0;
}

function updateBurnDerivedFields() {
  const selected = selectedBurnAsset();
  if (burnFeeInput) burnFeeInput.value = atomicToDecimal(BURN_FEE_ATOMIC);
  if (burnAddress) burnAddress.textContent = activeWalletSummaryAddress();
  if (burnFeeLabel) burnFeeLabel.textContent = feeSummaryText(BURN_FEE_ATOMIC);
  if (burnAvailable) burnAvailable.textContent = selected ? `${atomicToDecimal(selected.balance)} ${selected.asset}` : "--";
  if (burnType) {
    let type = "--";
    if (selected?.isNft) type = selected.nftSeries > 0 ? `NFT #${selected.nftSeries}` : "NFT / RWA";
    else if (selected) type = "Token";
    burnType.textContent = type;
  }
  if (!burnAmountInput) return;
  if (burnIsIndivisibleNft(selected)) {
    burnAmountInput.disabled = true;
    burnAmountInput.value = atomicToDecimal(ATOMIC_UNITS_PER_COIN);
  } else {
    if (burnAmountInput.disabled || !selected) burnAmountInput.value = "";
    burnAmountInput.disabled = false;
  }
}

// One shared load of the balances (unless held) and the NFT ownership registry.
function ensureBurnBalances() {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!walletLoaded || !registrationRegistered || !invoke || node === "") return Promise.resolve();
  if (burnBalancesRefreshPromise) return burnBalancesRefreshPromise;
  const promise = (async () => {
    try {
      await Promise.all([currentSessionBalances() ?? askSessionBalances(invoke, node), ensureNftOwnershipRegistry()]);
    } finally {
      if (burnBalancesRefreshPromise === promise) burnBalancesRefreshPromise = null;
    }
  })();
  burnBalancesRefreshPromise = promise;
  return promise;
}

// Loads what the drop-down needs and rebuilds it; answers false (with the error shown) on failure.
async function loadBurnAssets() {
  try {
    await ensureBurnBalances();
  } catch (error) {
    setBurnMessage(errorMessageText(error), "error");
    return false;
  }
  populateBurnAssets();
  return true;
}

function prepareBurnForm() {
  setBurnMessage("", "");
  populateBurnAssets();
  return loadBurnAssets();
}

function resetBurnSession() {
  burnBalancesRefreshPromise = null;
  clearBurnForm();
  setBurnMessage("", "");
}

function clearBurnForm() {
  if (burnAssetSelect) burnAssetSelect.value = "";
  if (burnAmountInput) {
    burnAmountInput.value = "";
    burnAmountInput.disabled = false;
  }
  updateBurnDerivedFields();
}

function validateBurnForm() {
  const selected = selectedBurnAsset();
  if (!selected) return "Select an asset to burn.";
  const amount = positiveAtomicAmount(burnAmountInput?.value);
  if (amount === null) return "Enter a valid burn amount.";
  if (burnIsIndivisibleNft(selected) && amount !== ATOMIC_UNITS_PER_COIN) {
    return "NFT burns must destroy exactly 1.00000000 units.";
  }
  if (amount > selected.balance) return "Burn amount cannot exceed the selected asset balance.";
  if (baseCoinBalanceAtomic() < BURN_FEE_ATOMIC) {
    return `Burning requires ${feeSummaryText(BURN_FEE_ATOMIC)} for the transaction fee.`;
  }
  return "";
}

function burnCoin() {
  return selectedBurnAsset()?.asset ?? "";
}

function burnSeries() {
  return selectedBurnAsset()?.nftSeries ?? 0;
}

function burnValue() {
  return String(positiveAtomicAmount(burnAmountInput?.value));
}

function afterBurnBroadcast() {
  invalidateDashboardNftBalanceKeys();
}

function handleBurnAction(action) {
  const form = {
    load: loadBurnAssets,
    formType: "Burn",
    activity: "burning an asset",
    checks: [validateBurnForm],
    summary: (args) => ({
      kind: "Burn",
      amount: signedAmountText(args.value, args.coin, args.nftSeries),
      rows: [["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: [burnSaveButton, burnBroadcastButton],
    setMessage: setBurnMessage,
    clear: clearBurnForm,
  };
  if (action === "save") {
    return runTransactionFormAction({
      ...form,
      command: "save_burn_transaction",
      payload: () => ({ coin: burnCoin(), nftSeries: burnSeries(), value: burnValue(), txfee: String(BURN_FEE_ATOMIC) }),
      progress: "Signing and saving burn transaction...",
      saved: (fileName) => `Burn transaction saved: ${fileName}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_burn_transaction",
    broadcastNode: "required",
    payload: () => ({ coin: burnCoin(), nftSeries: burnSeries(), value: burnValue(), txfee: String(BURN_FEE_ATOMIC) }),
    progress: "Signing and broadcasting burn transaction...",
    onSuccess: afterBurnBroadcast,
  });
}

burnSaveButton?.addEventListener("click", () => handleBurnAction("save"));
burnBroadcastButton?.addEventListener("click", () => handleBurnAction("broadcast"));
burnAssetSelect?.addEventListener("change", () => {
  setBurnMessage("", "");
  updateBurnDerivedFields();
});
burnAmountInput?.addEventListener("input", () => setBurnMessage("", ""));

// The list offers the session's balances: none while they are not known.
followOfferedBalances("Burn", () => populateBurnAssets());
