"use strict";
// Swap offer form: the active wallet offers one of its assets for a counterparty's asset, signs
// its side and saves the offer as a file for the counterparty.

// ---- element handles ------------------------------------------------------------------------
const swapOfferForm = pageHook("swap-offer-form");
const swapOfferAssetSelect = pageHook("swap-offer-asset");
const swapOfferAmountInput = pageHook("swap-offer-amount");
const swapOfferTipInput = pageHook("swap-offer-tip");
const swapOfferFeeInput = pageHook("swap-offer-fee");
const swapRequestAssetSelect = pageHook("swap-request-asset");
const swapRequestAmountInput = pageHook("swap-request-amount");
const swapRequestTipInput = pageHook("swap-request-tip");
const swapRequestFeeInput = pageHook("swap-request-fee");
const swapCounterpartyInput = pageHook("swap-counterparty");
const swapExpirationInput = pageHook("swap-expiration");
const swapSender = pageHook("swap-sender");
const swapAvailable = pageHook("swap-available");
const swapFees = pageHook("swap-fees");
const swapOfferActions = pageHook("swap-offer-actions");
const swapOfferSaveButton = pageHook("swap-offer-save");
const swapSavedPathPanel = pageHook("swap-saved-path-panel");
const swapSavedPathInput = pageHook("swap-saved-path");
const swapCopyPathButton = pageHook("swap-copy-path");
const swapOfferMessage = pageHook("swap-offer-message");

let swapOfferLoadPromise = null;
let swapNetworkAssets = [];
let swapNftMetadata = new Map();
let swapOfferAssetsKey = "";

const SWAP_EXPIRATION_DEFAULT = "72";

// ---- swap assets ------------------------------------------------------------------------------

function setSwapOfferMessage(text, kind) {
  setScopedTransactionMessage("Swap", swapOfferMessage, text, kind);
}

function swapAssetKey(asset) {
  return `${asset.kind}|${asset.asset}|${asset.nftSeries}`;
}

function swapAssetName(asset) {
  return asset.kind === "nft" && asset.nftSeries > 0 ? `${asset.asset} #${asset.nftSeries}` : asset.asset;
}

function swapAssetLabel(asset, includeBalance) {
  const name = swapAssetName(asset);
  const balance = `${formatAtomicBalance(asset.balance)}${lastKnownBalanceNote()}`;
  if (asset.kind !== "nft") return includeBalance ? `${name} (${balance})` : name;
  if (includeBalance) return asset.ownershipType === 1 ? `${name} (${balance})` : `${name} (1 item)`;
  return asset.ownershipType === 1 ? `${name} (Fractional NFT / RWA)` : `${name} (NFT)`;
}

function makeSwapAsset(asset, nftSeries, kind, ownershipType, balance) {
  const made = { asset: String(asset ?? "").trim(), nftSeries, kind, ownershipType, balance: String(balance) };
  made.sortLabel = swapAssetLabel(made, false);
  return made;
}

function selectedSwapAsset(select) {
  const option = select?.selectedOptions?.[0];
  if (!option || option.value === "") return null;
  const { asset, nftSeries, kind, ownershipType, balance } = option.dataset;
  return { asset, nftSeries: Number(nftSeries), kind, ownershipType: Number(ownershipType), balance };
}

function swapRegistryNftKeys(nfts) {
  const keys = new Map();
  for (const row of nfts) {
    const name = String(row?.nft_name ?? "").trim();
    if (name !== "") keys.set(nftRegistryKey(name, row?.series), Number(row?.ownership_type ?? 0));
  }
  return keys;
}

async function loadSwapOfferAssets() {
  if (swapOfferLoadPromise) return swapOfferLoadPromise;
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "" || !walletLoaded || !registrationRegistered) return undefined;
  const key = offerAssetsKey(node);
  if (swapOfferAssetsKey === key && swapNetworkAssets.length > 0) {
    refreshSwapOfferSelects();
    return undefined;
  }
  const session = walletSessionId;
  swapOfferLoadPromise = (async () => {
    try {
      setSwapOfferMessage("Loading swap assets...", "");
      const { tokens, nfts } = await loadOfferAssetLists(invoke, node);
      if (session !== walletSessionId) return;
      swapNftMetadata = swapRegistryNftKeys(nfts);
      const assets = [makeSwapAsset(activeBaseCoin(), 0, "coin", -1, "0")];
      for (const row of tokens) {
        const ticker = String(row?.ticker ?? "").trim();
        if (ticker !== "") assets.push(makeSwapAsset(ticker, 0, "token", -1, "0"));
      }
      for (const row of nfts) {
        const name = String(row?.nft_name ?? "").trim();
        if (name === "") continue;
        assets.push(makeSwapAsset(name, Number(row?.series ?? 0), "nft", Number(row?.ownership_type ?? 0), "0"));
      }
      swapNetworkAssets = assets.sort(comparedByLabel);
      swapOfferAssetsKey = key;
      refreshSwapOfferSelects();
      setSwapOfferMessage("", "");
    } catch (error) {
      setSwapOfferMessage(errorMessageText(error), "error");
      throw error;
    } finally {
      swapOfferLoadPromise = null;
    }
  })();
  return swapOfferLoadPromise;
}

function swapOfferedAssets() {
  const assets = [];
  for (const row of activeWalletBalances) {
    const asset = String(row?.asset ?? "").trim();
    const inexact = offerBalanceFailure(row?.balance) !== "";
    const balance = balanceAtomicValue(row);
    if (asset === "" || (!inexact && balance <= 0n)) continue;
    const series = Number(row?.nft_series ?? 0);
    const nftType = swapNftMetadata.get(nftRegistryKey(asset, series));
    const balanceText = inexact ? String(row.balance) : balance.toString();
    if (nftType !== undefined) assets.push(makeSwapAsset(asset, series, "nft", nftType, balanceText));
    else assets.push(makeSwapAsset(asset, 0, isBaseTransferAsset(asset) ? "coin" : "token", -1, balanceText));
  }
  return assets.sort(comparedByLabel);
}

function populateSwapAssetSelect(select, assets, includeBalance) {
  if (!select) return;
  const remembered = select.value;
  select.replaceChildren();
  if (assets.length === 0) {
    const empty = !walletLoaded ? "Load a wallet first" : includeBalance && !activeWalletBalancesKnown ? BALANCES_NOT_KNOWN_OPTION : "No assets available";
    select.append(new Option(empty, ""));
    return;
  }
  for (const asset of assets) {
    const option = new Option(swapAssetLabel(asset, includeBalance), swapAssetKey(asset));
    Object.assign(option.dataset, {
      asset: asset.asset,
      nftSeries: String(asset.nftSeries),
      kind: asset.kind,
      ownershipType: String(asset.ownershipType),
      balance: asset.balance,
    });
    select.append(option);
  }
  if (assets.some((asset) => swapAssetKey(asset) === remembered)) select.value = remembered;
}

function refreshSwapOfferSelects() {
  populateSwapAssetSelect(swapOfferAssetSelect, swapOfferedAssets(), true);
  populateSwapAssetSelect(swapRequestAssetSelect, swapNetworkAssets, false);
  updateSwapOfferDerivedFields();
}

// ---- one side's amount and tip ----------------------------------------------------------------

function swapMinimumTip(value, asset) {
  if (asset?.kind === "nft") return 0n;
  return (value + 99n) / 100n;
}

function updateSwapSide(asset, amountInput, tipInput) {
  if (!amountInput || !tipInput) return;
  if (!asset) {
    amountInput.disabled = false;
    tipInput.disabled = false;
    tipInput.value = "";
    return;
  }
  if (asset.kind === "nft" && asset.ownershipType !== 1) {
    amountInput.value = "1";
    amountInput.disabled = true;
    tipInput.value = "0";
    tipInput.disabled = true;
    return;
  }
  amountInput.disabled = false;
  if (asset.kind === "nft") {
    tipInput.value = "0";
    tipInput.disabled = true;
  } else {
    tipInput.disabled = false;
  }
  const amount = decimalToAtomic(amountInput.value);
  if (amount === null || amount <= 0n) return;
  const minimum = swapMinimumTip(amount, asset);
  const tip = decimalToAtomic(tipInput.value);
  if (tip === null || tip < minimum) tipInput.value = atomicToDecimal(minimum);
}

function updateSwapOfferDerivedFields() {
  const offered = selectedSwapAsset(swapOfferAssetSelect);
  updateSwapSide(offered, swapOfferAmountInput, swapOfferTipInput);
  updateSwapSide(selectedSwapAsset(swapRequestAssetSelect), swapRequestAmountInput, swapRequestTipInput);
  if (swapSender) swapSender.textContent = activeWalletAddressShort || activeWalletAddressHex || "--";
  if (swapAvailable) {
    const balance = offered ? formatAtomicBalance(offered.balance) : "";
    let text = "--";
    if (offered?.kind === "nft") text = offered.ownershipType === 1 ? `${balance} available` : "1 NFT";
    else if (offered) text = `${balance} ${offered.asset}`;
    swapAvailable.textContent = text;
  }
  if (swapFees) swapFees.textContent = `${atomicToDecimal(SWAP_FEE_ATOMIC)} ${activeBaseCoin()} each`;
}

// ---- checks, payload, save ---------------------------------------------------------------------

function validateSwapSide(asset, amountInput, tipInput, label) {
  if (!asset) return `Select the asset ${label}.`;
  const amount = decimalToAtomic(amountInput?.value);
  if (amount === null || amount <= 0n) return `Enter a valid amount ${label}.`;
  if (asset.kind === "nft" && asset.ownershipType !== 1 && amount !== ATOMIC_UNITS_PER_COIN) {
    return `Indivisible NFT amounts must be exactly 1 ${label}.`;
  }
  const tipText = String(tipInput?.value ?? "").trim();
  const tip = decimalToAtomic(tipText === "" ? "0" : tipText);
  if (tip === null) return `Enter a valid miner tip ${label}.`;
  if (asset.kind === "nft") return tip === 0n ? "" : `NFT miner tips must be zero ${label}.`;
  return tip < swapMinimumTip(amount, asset) ? `Miner tip must be at least 1% of the amount ${label}.` : "";
}

function swapTipAtomic(asset, tipInput) {
  if (asset?.kind === "nft") return 0n;
  const text = String(tipInput?.value ?? "").trim();
  return decimalToAtomic(text === "" ? "0" : text) ?? 0n;
}

function swapSideCheckText() {
  const offered = selectedSwapAsset(swapOfferAssetSelect);
  return (
    validateSwapSide(offered, swapOfferAmountInput, swapOfferTipInput, "you offer") ||
    validateSwapSide(selectedSwapAsset(swapRequestAssetSelect), swapRequestAmountInput, swapRequestTipInput, "you request")
  );
}

function swapCounterpartyCheckText() {
  const counterparty = String(swapCounterpartyInput?.value ?? "").trim();
  if (counterparty === "") return "Enter the counterparty wallet address.";
  const own = [activeWalletAddressShort, activeWalletAddressHex].filter(Boolean).map((a) => a.toLowerCase());
  if (own.includes(counterparty.toLowerCase())) return "Counterparty cannot be the active wallet address.";
  const addressFailure = shortOrVanityAddressFailure(counterparty, "Counterparty");
  if (addressFailure) return addressFailure;
  if (!wholeNumberInRange(swapExpirationInput, 1, 720)) return "Offer expiration must be between 1 and 720 hours.";
  return "";
}

function swapBalanceCheckText() {
  const offered = selectedSwapAsset(swapOfferAssetSelect);
  const failure = offeredRowBalanceFailure(offered.asset, offered.kind === "nft" ? offered.nftSeries : 0);
  if (failure) return failure;
  const amount = decimalToAtomic(swapOfferAmountInput.value);
  const spent = amount + swapTipAtomic(offered, swapOfferTipInput);
  if (spent > BigInt(offered.balance)) return "Offered amount plus miner tip exceeds the available asset balance.";
  const fee = `${atomicToDecimal(SWAP_FEE_ATOMIC)} ${activeBaseCoin()}`;
  if (offered.kind === "coin") {
    if (spent + SWAP_FEE_ATOMIC > BigInt(offered.balance)) {
      return `The offered amount, tip, and ${fee} fee exceed the available balance.`;
    }
  } else if (baseCoinBalanceAtomic() < SWAP_FEE_ATOMIC) {
    return `Creating this offer requires ${fee} for your fee.`;
  }
  return "";
}

function validateSwapOfferForm() {
  return transactionFormCheckFailure("creating a swap offer", [
    swapSideCheckText,
    swapCounterpartyCheckText,
    swapBalanceCheckText,
  ]);
}

function saveSwapOffer() {
  const offered = () => selectedSwapAsset(swapOfferAssetSelect);
  const requested = () => selectedSwapAsset(swapRequestAssetSelect);
  const progress = "Signing and saving swap offer...";
  return runSavedOfferAction({
    formType: "Swap",
    activity: "creating a swap offer",
    checks: [swapSideCheckText, swapCounterpartyCheckText, swapBalanceCheckText],
    summary: (args) => ({
      kind: "Swap offer",
      amount: signedAmountText(args.value1, args.ticker1, args.nftSeries1),
      rows: [
        ["In return", signedAmountText(args.value2, args.ticker2, args.nftSeries2)],
        ["Counterparty", args.sender2],
        ["Miner tips", `${signedAmountText(args.tip1, args.ticker1, args.nftSeries1)} and ${signedAmountText(args.tip2, args.ticker2, args.nftSeries2)}`],
        ["Fee", signedFeeText(SWAP_FEE_ATOMIC)],
      ],
    }),
    command: "save_swap_offer",
    broadcastNode: "passed",
    payload: () => ({
      ticker1: offered().asset,
      nftSeries1: offered().nftSeries,
      value1: swapAmountText(swapOfferAmountInput),
      ticker2: requested().asset,
      nftSeries2: requested().nftSeries,
      value2: swapAmountText(swapRequestAmountInput),
      sender2: String(swapCounterpartyInput.value).trim(),
      tip1: swapTipAtomic(offered(), swapOfferTipInput).toString(),
      tip2: swapTipAtomic(requested(), swapRequestTipInput).toString(),
      expirationHours: wholeNumberFieldValue(swapExpirationInput),
    }),
    progress,
    savedText: (fileName) => `Swap offer signed and saved as ${fileName}. Send this file to the counterparty.`,
    showPath: setSavedSwapOfferPath,
    buttons: [swapOfferSaveButton],
    setMessage: setSwapOfferMessage,
    clear: clearSwapOfferForm,
  });
}

// Shows (or with an empty path hides) the saved offer's path.
function setSavedSwapOfferPath(path) {
  showSavedOfferPath(swapSavedPathPanel, swapSavedPathInput, path);
}

function clearSwapOfferForm() {
  for (const input of [swapOfferAmountInput, swapOfferTipInput, swapRequestAmountInput, swapRequestTipInput, swapCounterpartyInput]) {
    if (input) input.value = "";
  }
  if (swapExpirationInput) swapExpirationInput.value = SWAP_EXPIRATION_DEFAULT;
  updateSwapOfferDerivedFields();
}

function resetSwapOfferSession() {
  swapOfferLoadPromise = null;
  swapNetworkAssets = [];
  swapOfferAssetsKey = "";
  clearSwapOfferForm();
  setSavedSwapOfferPath("");
  swapOfferAssetSelect?.replaceChildren();
  swapRequestAssetSelect?.replaceChildren();
  clearHiddenMessage(swapOfferMessage);
}

function prepareSwapOfferForm() {
  setSwapOfferMessage("", "");
  loadSwapOfferAssets()?.catch(() => {});
}

swapOfferAssetSelect?.addEventListener("change", updateSwapOfferDerivedFields);
swapRequestAssetSelect?.addEventListener("change", updateSwapOfferDerivedFields);
swapOfferAmountInput?.addEventListener("input", updateSwapOfferDerivedFields);
swapRequestAmountInput?.addEventListener("input", updateSwapOfferDerivedFields);
for (const input of [swapOfferTipInput, swapRequestTipInput, swapCounterpartyInput, swapExpirationInput]) {
  input?.addEventListener("input", () => setSwapOfferMessage("", ""));
}
swapOfferSaveButton?.addEventListener("click", () => saveSwapOffer());
swapCopyPathButton?.addEventListener("click", () =>
  copySavedOfferPath(swapSavedPathInput, swapCopyPathButton, "Unable to copy the saved offer path.", setSwapOfferMessage),
);

// The offered side is the session's balances; the requested side is the chosen
// node's catalogue, so another node empties it and the open form asks the new one.
followOfferedBalances("Swap", () => {
  if (swapOfferAssetsKey === "") return;
  populateSwapAssetSelect(swapOfferAssetSelect, swapOfferedAssets(), true);
  updateSwapOfferDerivedFields();
});
follow("node", (change) => {
  if (!change.chosen || swapOfferAssetsKey === "") return;
  swapNetworkAssets = [];
  swapOfferAssetsKey = "";
  swapOfferAssetSelect?.replaceChildren();
  swapRequestAssetSelect?.replaceChildren();
  if (walletLoaded && currentView === "send" && currentTransactionType === "Swap") prepareSwapOfferForm();
});
