"use strict";
// Collateral claim form: the lender claims the collateral of a loan in default, or the borrower
// reclaims it once the loan is repaid; the contracts come from the wallet's local history.

// ---- element handles ------------------------------------------------------------------------
const collateralClaimForm = pageHook("collateral-claim-form");
const collateralClaimContractSelect = pageHook("collateral-claim-contract");
const collateralClaimFeeInput = pageHook("collateral-claim-fee");
const collateralClaimRole = pageHook("collateral-claim-role");
const collateralClaimReason = pageHook("collateral-claim-reason");
const collateralClaimLender = pageHook("collateral-claim-lender");
const collateralClaimBorrower = pageHook("collateral-claim-borrower");
const collateralClaimLoan = pageHook("collateral-claim-loan");
const collateralClaimCollateral = pageHook("collateral-claim-collateral");
const collateralClaimConfirmed = pageHook("collateral-claim-confirmed");
const collateralClaimRemaining = pageHook("collateral-claim-remaining");
const collateralClaimActions = pageHook("collateral-claim-actions");
const collateralClaimSaveButton = pageHook("collateral-claim-save");
const collateralClaimBroadcastButton = pageHook("collateral-claim-broadcast");
const collateralClaimMessage = pageHook("collateral-claim-message");

const collateralClaimList = {
  rows: [],
  promise: null,
  key: "",
  keySuffix: "local-claimable-collateral",
  loading: "Loading claimable collateral...",
  none: "No collateral is currently claimable.",
  show: (text, kind) => setCollateralClaimMessage(text, kind),
  source: (token) => loadLocalClaimableCollateralContracts(token),
  populate: () => populateCollateralClaimContracts(),
};

function setCollateralClaimMessage(text, kind) {
  setScopedTransactionMessage("Collateral Claim", collateralClaimMessage, text, kind);
}

function loadCollateralClaimContracts(force) {
  return loadLoanContractList(collateralClaimList, force);
}

function collateralClaimOptionLabel(contract) {
  const verb = String(contract?.role ?? "").toLowerCase() === "borrower" ? "reclaim" : "claim";
  return `${verb} ${atomicToDecimal(contract?.collateral_amount)} ${contract?.collateral ?? ""} from ${truncateMiddle(contract?.contract, 8, 8)}`;
}

function populateCollateralClaimContracts() {
  fillContractSelect(
    collateralClaimContractSelect,
    collateralClaimList.rows,
    "Select claimable collateral",
    "No collateral is currently claimable",
    collateralClaimOptionLabel,
  );
  updateCollateralClaimDetails();
}

function selectedCollateralClaimContract() {
  return selectedContractRow(collateralClaimContractSelect, collateralClaimList.rows);
}

function setCollateralClaimButtonsDisabled(disabled) {
  for (const button of [collateralClaimSaveButton, collateralClaimBroadcastButton]) if (button) button.disabled = disabled;
}

function claimAssetLabel(asset, amount) {
  return `${atomicToDecimal(amount)} ${asset ?? ""}`;
}

function updateCollateralClaimDetails() {
  const contract = selectedCollateralClaimContract();
  const fields = [
    collateralClaimRole,
    collateralClaimReason,
    collateralClaimLender,
    collateralClaimBorrower,
    collateralClaimLoan,
    collateralClaimCollateral,
    collateralClaimConfirmed,
    collateralClaimRemaining,
  ];
  const texts = contract
    ? [
        contract.role === "borrower" ? "Borrower reclaim" : "Lender claim",
        String(contract.reason ?? "") || "Collateral claim is currently allowed.",
        shortAddressText(contract.lender),
        shortAddressText(contract.borrower),
        claimAssetLabel(contract.loan_asset, contract.loan_amount),
        claimAssetLabel(contract.collateral, contract.collateral_amount),
        claimAssetLabel(contract.loan_asset, contract.confirmed_paid),
        claimAssetLabel(contract.loan_asset, contract.remaining_balance),
      ]
    : fields.map(() => "--");
  fields.forEach((element, index) => {
    if (element) element.textContent = texts[index];
  });
  const fee = contract?.fee == null || contract.fee === "" ? COLLATERAL_CLAIM_FEE_ATOMIC : contract.fee;
  if (collateralClaimFeeInput) collateralClaimFeeInput.value = atomicToDecimal(fee);
}

function collateralClaimCheckText() {
  if (!selectedCollateralClaimContract()) return "Select claimable collateral.";
  if (baseCoinBalanceAtomic() < COLLATERAL_CLAIM_FEE_ATOMIC) {
    return `Claiming collateral requires ${atomicToDecimal(COLLATERAL_CLAIM_FEE_ATOMIC)} ${activeBaseCoin()} for the transaction fee.`;
  }
  return "";
}

function validateCollateralClaimForm() {
  return transactionFormCheckFailure("claiming collateral", [collateralClaimCheckText]);
}

function handleCollateralClaimAction(action) {
  const saving = action === "save";
  const progress = saving ? "Signing and saving collateral claim transaction..." : "Signing and broadcasting collateral claim...";
  const contract = selectedCollateralClaimContract();
  const form = {
    formType: "Collateral Claim",
    activity: "claiming collateral",
    checks: [collateralClaimCheckText],
    summary: (args) => ({
      kind: "Collateral claim",
      rows: [["Contract", args.contractHash], ["Fee", signedFeeText(COLLATERAL_CLAIM_FEE_ATOMIC)]],
    }),
    progress,
    buttons: [collateralClaimSaveButton, collateralClaimBroadcastButton],
    setMessage: contractActionMessage(progress, saving, setCollateralClaimMessage, () => loadCollateralClaimContracts(true)),
    clear: clearCollateralClaimForm,
  };
  if (saving) {
    return runTransactionFormAction({
      ...form,
      command: "save_collateral_claim_transaction",
      broadcastNode: "passed",
      payload: () => ({ contractHash: String(contract.contract) }),
      saved: (name) => `Collateral claim saved: ${name}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_collateral_claim_transaction",
    broadcastNode: "passed",
    payload: () => ({ contractHash: String(contract.contract) }),
  });
}

function clearCollateralClaimForm() {
  if (collateralClaimContractSelect) collateralClaimContractSelect.value = "";
  updateCollateralClaimDetails();
}

function resetCollateralClaimSession() {
  Object.assign(collateralClaimList, { rows: [], promise: null, key: "" });
  collateralClaimContractSelect?.replaceChildren();
  updateCollateralClaimDetails();
  clearHiddenMessage(collateralClaimMessage);
}

// The form opened on one contract (from the loans page): chosen once the form's list is there.
async function chooseCollateralClaimContract(hash) {
  try {
    await loadCollateralClaimContracts(false);
    if (collateralClaimContractSelect) collateralClaimContractSelect.value = hash;
    updateCollateralClaimDetails();
  } catch {
    // The form shows its own failure.
  }
}

function prepareCollateralClaimForm() {
  setCollateralClaimMessage("", "");
  loadCollateralClaimContracts(false).catch(() => {});
}

collateralClaimContractSelect?.addEventListener("change", () => {
  setCollateralClaimMessage("", "");
  updateCollateralClaimDetails();
});
collateralClaimSaveButton?.addEventListener("click", () => handleCollateralClaimAction("save"));
collateralClaimBroadcastButton?.addEventListener("click", () => handleCollateralClaimAction("broadcast"));

// What may be claimed is read from the stored records: once the sync stores new ones or the store
// is emptied, the list is read again, at once for the open form.
function followCollateralClaimStore() {
  collateralClaimList.key = "";
  if (currentView === "send" && currentTransactionType === "Collateral Claim") {
    loadCollateralClaimContracts(true).catch(() => {});
  }
}
follow("sync", (change) => {
  if (change.stored > 0) followCollateralClaimStore();
});
follow("store", (change) => {
  if (change.store === "history") followCollateralClaimStore();
});
