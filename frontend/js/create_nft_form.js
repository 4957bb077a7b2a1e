"use strict";
// The "Create NFT" form: a standalone NFT or a numbered collection whose metadata lives on IPFS.

// ---- element handles ------------------------------------------------------------------------
const createNftForm = pageHook("create-nft-form");
const createNftSeriesSelect = pageHook("create-nft-series");
const createNftNameInput = pageHook("create-nft-name");
const createNftOwnershipSelect = pageHook("create-nft-ownership");
const createNftIpfsInput = pageHook("create-nft-ipfs");
const createNftCountInput = pageHook("create-nft-count");
const createNftDescriptionInput = pageHook("create-nft-description");
const createNftFeeInput = pageHook("create-nft-fee");
const createNftCreator = pageHook("create-nft-creator");
const createNftTypeLabel = pageHook("create-nft-type-label");
const createNftCountLabel = pageHook("create-nft-count-label");
const createNftFeeLabel = pageHook("create-nft-fee-label");
const createNftActions = pageHook("create-nft-actions");
const createNftSaveButton = pageHook("create-nft-save");
const createNftBroadcastButton = pageHook("create-nft-broadcast");
const createNftMessage = pageHook("create-nft-message");

let createNftBalancesRefreshPromise = null;

const NFT_COUNT_MAX = 4294967295;

function setCreateNftMessage(text, kind) {
  setScopedTransactionMessage("Create NFT", createNftMessage, text, kind);
}

function setCreateNftButtonsDisabled(disabled) {
  for (const button of [createNftSaveButton, createNftBroadcastButton]) if (button) button.disabled = disabled;
}

function createNftSeriesValue() {
  return String(createNftSeriesSelect?.value ?? "") === "1" ? 1 : 0;
}

function createNftOwnershipValue() {
  return String(createNftOwnershipSelect?.value ?? "") === "1" ? 1 : 0;
}

// The count as a whole number: digits only after trimming, empty as 0, anything else null.
function createNftCountValue() {
  const text = String(createNftCountInput?.value ?? "").trim();
  if (text === "") return 0;
  return /^\d+$/.test(text) ? Number(text) : null;
}

// Couples the count field and the ownership select to the type; `clampCount` also corrects
// the count's value (on a type change, on leaving the field, on preparing and clearing).
function normalizeCreateNftCountInput({ clampCount = true } = {}) {
  if (!createNftCountInput) return;
  const collection = createNftSeriesValue() === 1;
  createNftCountInput.disabled = !collection;
  createNftCountInput.min = collection ? "2" : "1";
  if (createNftOwnershipSelect) {
    createNftOwnershipSelect.disabled = collection;
    if (collection) createNftOwnershipSelect.value = "0";
  }
  if (!clampCount) return;
  if (!collection) {
    createNftCountInput.value = "1";
    return;
  }
  const count = createNftCountValue();
  if (count === null || count < 2) createNftCountInput.value = "2";
}

function updateCreateNftDerivedFields({ clampCount = false } = {}) {
  normalizeCreateNftCountInput({ clampCount });
  if (createNftFeeInput) createNftFeeInput.value = atomicToDecimal(CREATE_NFT_FEE_ATOMIC);
  if (createNftCreator) createNftCreator.textContent = activeWalletSummaryAddress();
  if (createNftTypeLabel) createNftTypeLabel.textContent = createNftSeriesValue() === 1 ? "Collection" : "Standalone NFT";
  if (createNftCountLabel) {
    const count = createNftCountValue();
    createNftCountLabel.textContent = count !== null && count > 0 ? String(count) : "--";
  }
  if (createNftFeeLabel) createNftFeeLabel.textContent = feeSummaryText(CREATE_NFT_FEE_ATOMIC);
}

function prepareCreateNftForm() {
  updateCreateNftDerivedFields({ clampCount: true });
  setCreateNftMessage("", "");
}

function clearCreateNftForm() {
  if (createNftSeriesSelect) createNftSeriesSelect.value = "0";
  if (createNftOwnershipSelect) createNftOwnershipSelect.value = "0";
  for (const input of [createNftNameInput, createNftIpfsInput, createNftDescriptionInput]) if (input) input.value = "";
  if (createNftCountInput) createNftCountInput.value = "1";
  updateCreateNftDerivedFields({ clampCount: true });
}

function resetCreateNftSession() {
  createNftBalancesRefreshPromise = null;
  clearCreateNftForm();
  setCreateNftMessage("", "");
}

const createNftName = () => String(createNftNameInput?.value ?? "").trim();
const createNftCid = () => String(createNftIpfsInput?.value ?? "").trim();
const createNftDescription = () => String(createNftDescriptionInput?.value ?? "").trim();

const isPrintableAscii = (text) => /^[\x20-\x7e]*$/.test(text);

function validateCreateNftForm() {
  const failure = assetNameFailure(createNftNameInput?.value, {
    empty: "NFT name is required.",
    characters: "NFT name can only contain letters, numbers, and spaces.",
    length: "NFT name must normalize to 3 to 15 letters or numbers.",
    reserved: "NFT name is reserved for the base coin.",
  });
  if (failure) return failure;
  const cid = createNftCid();
  if (cid === "") return "IPFS CID is required.";
  if (!isPrintableAscii(cid) || cid.length > 100) return "IPFS CID must be an ASCII value no longer than 100 characters.";
  const description = createNftDescription();
  if (!isPrintableAscii(description) || description.length > 100) {
    return "NFT description must be ASCII and no longer than 100 characters.";
  }
  const count = createNftCountValue();
  if (count === null || count < 1 || count > NFT_COUNT_MAX) return "Enter a valid NFT item count.";
  const collection = createNftSeriesValue() === 1;
  if (!collection && count !== 1) return "A standalone NFT must create exactly 1 item.";
  if (collection && count < 2) return "An NFT collection must contain at least 2 items.";
  if (baseCoinBalanceAtomic() < CREATE_NFT_FEE_ATOMIC) {
    return `This transaction requires ${feeSummaryText(CREATE_NFT_FEE_ATOMIC)}.`;
  }
  return "";
}

// Fetches the balances once when the page holds none; concurrent presses share the load.
function ensureCreateNftBalances() {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (currentSessionBalances() || !walletLoaded || !registrationRegistered || !invoke || node === "") {
    return Promise.resolve();
  }
  if (createNftBalancesRefreshPromise) return createNftBalancesRefreshPromise;
  const promise = (async () => {
    try {
      await askSessionBalances(invoke, node);
    } finally {
      if (createNftBalancesRefreshPromise === promise) createNftBalancesRefreshPromise = null;
    }
  })();
  createNftBalancesRefreshPromise = promise;
  return promise;
}

// The balances the checks read, loaded first; a failure is shown and ends the action.
async function loadCreateNftBalances() {
  try {
    await ensureCreateNftBalances();
    return true;
  } catch (error) {
    setCreateNftMessage(errorMessageText(error), "error");
    return false;
  }
}

function handleCreateNftAction(action) {
  const form = {
    load: loadCreateNftBalances,
    formType: "Create NFT",
    activity: "creating an NFT",
    checks: [validateCreateNftForm],
    summary: (args) => ({
      kind: "NFT creation",
      subject: args.nftName,
      rows: [["Count", String(args.count)], ["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: [createNftSaveButton, createNftBroadcastButton],
    setMessage: setCreateNftMessage,
    clear: clearCreateNftForm,
  };
  if (action === "save") {
    return runTransactionFormAction({
      ...form,
      command: "save_create_nft_transaction",
      payload: () => ({ series: createNftSeriesValue(), ownershipType: createNftOwnershipValue(), nftName: createNftName(), itemIpfs: createNftCid(), count: createNftCountValue(), description: createNftDescription(), txfee: String(CREATE_NFT_FEE_ATOMIC) }),
      progress: "Signing and saving NFT transaction...",
      saved: (fileName) => `NFT transaction saved: ${fileName}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_create_nft_transaction",
    broadcastNode: "required",
    payload: () => ({ series: createNftSeriesValue(), ownershipType: createNftOwnershipValue(), nftName: createNftName(), itemIpfs: createNftCid(), count: createNftCountValue(), description: createNftDescription(), txfee: String(CREATE_NFT_FEE_ATOMIC) }),
    progress: "Signing and broadcasting NFT transaction...",
    onSuccess: () => invalidateDashboardNftBalanceKeys(),
  });
}

createNftSaveButton?.addEventListener("click", () => handleCreateNftAction("save"));
createNftBroadcastButton?.addEventListener("click", () => handleCreateNftAction("broadcast"));
createNftSeriesSelect?.addEventListener("change", () => {
  setCreateNftMessage("", "");
  updateCreateNftDerivedFields({ clampCount: true });
});
createNftCountInput?.addEventListener("blur", () => updateCreateNftDerivedFields({ clampCount: true }));
for (const input of [createNftNameInput, createNftOwnershipSelect, createNftIpfsInput, createNftCountInput, createNftDescriptionInput]) {
  input?.addEventListener("input", () => {
    setCreateNftMessage("", "");
    updateCreateNftDerivedFields();
  });
}
