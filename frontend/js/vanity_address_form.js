"use strict";
// The "Vanity Address" form: registers a name of letters that, with the network suffix, stands in
// for the active wallet's short address; the availability check; and the active wallet's vanity
// address as every view shows it.

// ---- element handles ------------------------------------------------------------------------
const vanityForm = pageHook("vanity-form");
const vanityNameInput = pageHook("vanity-name");
const vanityCheckButton = pageHook("vanity-check");
const vanityFeeInput = pageHook("vanity-fee");
const vanityOwner = pageHook("vanity-owner");
const vanityPreview = pageHook("vanity-preview");
const vanityFeeLabel = pageHook("vanity-fee-label");
const vanityActions = pageHook("vanity-actions");
const vanitySaveButton = pageHook("vanity-save");
const vanityBroadcastButton = pageHook("vanity-broadcast");
const vanityMessage = pageHook("vanity-message");

const VANITY_NAME_MAX_LETTERS = 20;

function setVanityMessage(text, kind) {
  setScopedTransactionMessage("Vanity Address", vanityMessage, text, kind);
}

// The save, broadcast and availability buttons share one disabled state: one of them at a time.
function vanityButtons() {
  return [vanitySaveButton, vanityBroadcastButton, vanityCheckButton];
}

function setVanityButtonsDisabled(disabled) {
  for (const button of vanityButtons()) if (button) button.disabled = disabled;
}

function vanityNetworkSuffix() {
  return activeBaseCoin().toLowerCase();
}

function normalizedVanityName() {
  return String(vanityNameInput?.value ?? "").trim().toLowerCase();
}

function vanityPreviewValue() {
  const name = normalizedVanityName();
  return name === "" ? "--" : `${name}.${vanityNetworkSuffix()}`;
}

function updateVanityDerivedFields() {
  if (vanityFeeInput) vanityFeeInput.value = atomicToDecimal(VANITY_ADDRESS_FEE_ATOMIC);
  if (vanityOwner) vanityOwner.textContent = activeWalletSummaryAddress();
  if (vanityPreview) vanityPreview.textContent = vanityPreviewValue();
  if (vanityFeeLabel) vanityFeeLabel.textContent = feeSummaryText(VANITY_ADDRESS_FEE_ATOMIC);
}

function prepareVanityAddressForm() {
  updateVanityDerivedFields();
  setVanityMessage("", "");
}

function clearVanityForm() {
  if (vanityNameInput) vanityNameInput.value = "";
  setVanityMessage("", "");
  updateVanityDerivedFields();
}

function resetVanityAddressSession() {
  clearVanityForm();
}

// The display form of a vanity address: the name without leading blanks, ".", the suffix;
// "N/A" for nothing.
function displayVanityAddress(vanityAddress) {
  const text = String(vanityAddress ?? "").trim();
  const dot = text.lastIndexOf(".");
  if (dot < 1) return text === "" ? "N/A" : text;
  const name = text.slice(0, dot).trimStart();
  return name === "" ? "N/A" : `${name}.${text.slice(dot + 1)}`;
}

function applyActiveVanityDisplay(vanityAddress) {
  showActiveVanityText(displayVanityAddress(vanityAddress));
}

// After a saved vanity registration of the active wallet was broadcast from the saved list.
function applyActiveVanityDisplayFromTransaction(transaction) {
  const vanity = transaction?.vanity_address;
  if (!vanity || !isActiveWalletAddress(transaction?.address)) return;
  applyActiveVanityDisplay(vanity);
}
answerSessionAsk("vanityShown", (...args) => applyActiveVanityDisplayFromTransaction(...args));

// The name checks that signing and the availability check share.
function vanityNameFailure() {
  const name = String(vanityNameInput?.value ?? "").trim();
  if (name === "") return "Vanity name is required.";
  if (name.length > VANITY_NAME_MAX_LETTERS) return `Vanity name cannot exceed ${VANITY_NAME_MAX_LETTERS} letters.`;
  if (!/^[A-Za-z]+$/.test(name)) return "Vanity name can only contain letters.";
  return "";
}

function validateVanityForm() {
  const failure = vanityNameFailure();
  if (failure) return failure;
  if (baseCoinBalanceAtomic() < VANITY_ADDRESS_FEE_ATOMIC) {
    return `Vanity address registration requires ${feeSummaryText(VANITY_ADDRESS_FEE_ATOMIC)} for the fee.`;
  }
  return "";
}

function validateVanityAvailabilityCheck() {
  if (!walletLoaded) return "Load a wallet before checking a vanity address.";
  if (activeBroadcastNode() === "") return "Select a broadcast node before checking a vanity address.";
  const failure = vanityNameFailure();
  if (failure) return failure;
  return hasWalletBridge() ? "" : "Wallet bridge is not available.";
}

async function checkVanityAvailability() {
  const failure = validateVanityAvailabilityCheck();
  if (failure) {
    setVanityMessage(failure, "error");
    return;
  }
  const session = walletSessionId;
  const preview = vanityPreviewValue();
  setVanityButtonsDisabled(true);
  setVanityMessage("Checking vanity address availability...", "");
  try {
    const answer = await walletBridgeInvoke()("check_vanity_address_availability", {
      broadcastNode: activeBroadcastNode(),
      vanityName: String(vanityNameInput?.value ?? "").trim(),
    });
    if (session !== walletSessionId) return;
    const shown = String(answer?.vanity_address ?? "") || preview;
    if (answer?.available === true) setVanityMessage(`${shown} is available.`, "success");
    else setVanityMessage(`${shown} is already registered.`, "error");
  } catch (error) {
    if (session === walletSessionId) setVanityMessage(errorMessageText(error), "error");
  } finally {
    setVanityButtonsDisabled(false);
  }
}

function vanityPayload() {
  return { vanityName: String(vanityNameInput?.value ?? "").trim(), txfee: String(VANITY_ADDRESS_FEE_ATOMIC) };
}

function handleVanityAction(action) {
  const form = {
    formType: "Vanity Address",
    activity: "creating a vanity address",
    checks: [validateVanityForm],
    summary: (args) => ({
      kind: "Vanity address",
      subject: args.vanityName,
      rows: [["Name", args.vanityName], ["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: vanityButtons(),
    setMessage: setVanityMessage,
    clear: clearVanityForm,
  };
  if (action === "save") {
    return runTransactionFormAction({
      ...form,
      command: "save_vanity_address_transaction",
      payload: vanityPayload,
      progress: "Signing and saving vanity address transaction...",
      saved: (fileName) => `Vanity address transaction saved: ${fileName}`,
    });
  }
  const session = walletSessionId;
  return runTransactionFormAction({
    ...form,
    command: "broadcast_vanity_address_transaction",
    broadcastNode: "required",
    payload: vanityPayload,
    progress: "Signing and broadcasting vanity address transaction...",
    // The name is still in the field here; a wallet that changed meanwhile keeps its own display.
    onSuccess: () => {
      if (session === walletSessionId) applyActiveVanityDisplay(vanityPreviewValue());
    },
  });
}

vanitySaveButton?.addEventListener("click", () => handleVanityAction("save"));
vanityBroadcastButton?.addEventListener("click", () => handleVanityAction("broadcast"));
vanityCheckButton?.addEventListener("click", () => checkVanityAvailability());
vanityNameInput?.addEventListener("input", () => {
  setVanityMessage("", "");
  updateVanityDerivedFields();
});
