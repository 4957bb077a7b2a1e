"use strict";
// The "Create Token" form of the send view.

// ---- element handles ------------------------------------------------------------------------
const createTokenForm = pageHook("create-token-form");
const createTokenTickerInput = pageHook("create-token-ticker");
const createTokenNumberInput = pageHook("create-token-number");
const createTokenFeeInput = pageHook("create-token-fee");
const createTokenAllowMoreInput = pageHook("create-token-allow-more");
const createTokenCap = pageHook("create-token-cap");
const createTokenCreator = pageHook("create-token-creator");
const createTokenFeeLabel = pageHook("create-token-fee-label");
const createTokenActions = pageHook("create-token-actions");
const createTokenSaveButton = pageHook("create-token-save");
const createTokenBroadcastButton = pageHook("create-token-broadcast");
const createTokenMessage = pageHook("create-token-message");

function setCreateTokenMessage(text, kind) {
  setScopedTransactionMessage("Create Token", createTokenMessage, text, kind);
}

function setCreateTokenButtonsDisabled(disabled) {
  for (const button of [createTokenSaveButton, createTokenBroadcastButton]) if (button) button.disabled = disabled;
}

function updateCreateTokenDerivedFields() {
  if (createTokenFeeInput) createTokenFeeInput.value = atomicToDecimal(CREATE_TOKEN_FEE_ATOMIC);
  if (createTokenCap) {
    createTokenCap.textContent = createTokenAllowMoreInput?.checked ? "Future issuance allowed" : "Hard capped";
  }
  if (createTokenCreator) createTokenCreator.textContent = activeWalletSummaryAddress();
  if (createTokenFeeLabel) createTokenFeeLabel.textContent = feeSummaryText(CREATE_TOKEN_FEE_ATOMIC);
}

function prepareCreateTokenForm() {
  updateCreateTokenDerivedFields();
  setCreateTokenMessage("", "");
}

function clearCreateTokenForm() {
  if (createTokenTickerInput) createTokenTickerInput.value = "";
  if (createTokenNumberInput) createTokenNumberInput.value = "";
  if (createTokenAllowMoreInput) createTokenAllowMoreInput.checked = false;
  updateCreateTokenDerivedFields();
}

function validateCreateTokenForm() {
  const failure = assetNameFailure(createTokenTickerInput?.value, {
    empty: "Token ticker is required.",
    characters: "Token ticker can only contain letters, numbers, and spaces.",
    length: "Token ticker must normalize to 3 to 15 letters or numbers.",
    reserved: "Token ticker is reserved for the base coin.",
  });
  if (failure) return failure;
  const supply = decimalToAtomic(createTokenNumberInput?.value);
  if (supply === null) return "Enter a valid initial supply with up to 8 decimal places.";
  if (supply <= 0n) return "Initial supply must be greater than zero.";
  return "";
}

function createTokenTicker() {
  return String(createTokenTickerInput?.value ?? "").trim();
}

function createTokenNumber() {
  return String(positiveAtomicAmount(createTokenNumberInput?.value));
}

function handleCreateTokenAction(action) {
  const form = {
    formType: "Create Token",
    activity: "creating a token",
    checks: [validateCreateTokenForm],
    // Its checks read no balance.
    checksBalances: false,
    summary: (args) => ({
      kind: "Token creation",
      // The ticker as the chain records it: spaces dropped, upper case.
      amount: signedAmountText(args.number, args.ticker.replace(/\s+/g, "").toUpperCase()),
      rows: [["More can be issued", args.allowMore ? "Yes" : "No"], ["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: [createTokenSaveButton, createTokenBroadcastButton],
    setMessage: setCreateTokenMessage,
    clear: clearCreateTokenForm,
  };
  if (action === "save") {
    return runTransactionFormAction({
      ...form,
      command: "save_create_token_transaction",
      payload: () => ({ ticker: createTokenTicker(), number: createTokenNumber(), allowMore: Boolean(createTokenAllowMoreInput?.checked), txfee: String(CREATE_TOKEN_FEE_ATOMIC) }),
      progress: "Signing and saving token transaction...",
      saved: (fileName) => `Token transaction saved: ${fileName}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_create_token_transaction",
    broadcastNode: "required",
    payload: () => ({ ticker: createTokenTicker(), number: createTokenNumber(), allowMore: Boolean(createTokenAllowMoreInput?.checked), txfee: String(CREATE_TOKEN_FEE_ATOMIC) }),
    progress: "Signing and broadcasting token transaction...",
  });
}

createTokenSaveButton?.addEventListener("click", () => handleCreateTokenAction("save"));
createTokenBroadcastButton?.addEventListener("click", () => handleCreateTokenAction("broadcast"));
for (const input of [createTokenTickerInput, createTokenNumberInput, createTokenAllowMoreInput]) {
  input?.addEventListener("input", () => {
    setCreateTokenMessage("", "");
    updateCreateTokenDerivedFields();
  });
}
createTokenAllowMoreInput?.addEventListener("change", () => updateCreateTokenDerivedFields());
