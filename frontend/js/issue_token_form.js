"use strict";
// The "Issue More Tokens" form: the node's token list, whether the active wallet may issue more
// of the chosen token, and the issue action.

// ---- element handles ------------------------------------------------------------------------
const issueTokenForm = pageHook("issue-token-form");
const issueTokenTickerSelect = pageHook("issue-token-ticker");
const issueTokenNumberInput = pageHook("issue-token-number");
const issueTokenFeeInput = pageHook("issue-token-fee");
const issueTokenCreator = pageHook("issue-token-creator");
const issueTokenPolicy = pageHook("issue-token-policy");
const issueTokenFeeLabel = pageHook("issue-token-fee-label");
const issueTokenActions = pageHook("issue-token-actions");
const issueTokenSaveButton = pageHook("issue-token-save");
const issueTokenBroadcastButton = pageHook("issue-token-broadcast");
const issueTokenMessage = pageHook("issue-token-message");

let issueTokenEligibility = null;
let issueTokenLookupId = 0;

function setIssueTokenMessage(text, kind) {
  setScopedTransactionMessage("Issue More Tokens", issueTokenMessage, text, kind);
}

function setIssueTokenButtonsDisabled(disabled) {
  for (const button of [issueTokenSaveButton, issueTokenBroadcastButton]) if (button) button.disabled = disabled;
}

function issueTokenEligible() {
  return issueTokenEligibility?.eligible === true;
}

function updateIssueTokenFee() {
  if (issueTokenFeeInput) issueTokenFeeInput.value = atomicToDecimal(ISSUE_TOKEN_FEE_ATOMIC);
  if (issueTokenFeeLabel) issueTokenFeeLabel.textContent = feeSummaryText(ISSUE_TOKEN_FEE_ATOMIC);
}

function resetIssueTokenDetails() {
  issueTokenEligibility = null;
  if (issueTokenCreator) issueTokenCreator.textContent = "--";
  if (issueTokenPolicy) issueTokenPolicy.textContent = "--";
  setIssueTokenButtonsDisabled(true);
}

function setIssueTokenOptions(entries) {
  if (issueTokenTickerSelect) replaceOptions(issueTokenTickerSelect, entries);
}

function selectedIssueTicker() {
  return String(issueTokenTickerSelect?.value ?? "").trim();
}

// What a lookup started for: the node, the address and the wallet session.
function issueTokenLookupContext() {
  return { node: activeBroadcastNode(), address: activeWalletAddressShort || activeWalletAddressHex, session: walletSessionId };
}

function issueTokenContextCurrent(context) {
  return (
    walletLoaded &&
    context.session === walletSessionId &&
    context.node === activeBroadcastNode() &&
    context.address === (activeWalletAddressShort || activeWalletAddressHex)
  );
}

async function refreshIssueTokenList() {
  issueTokenLookupId += 1;
  const id = issueTokenLookupId;
  const context = issueTokenLookupContext();
  resetIssueTokenDetails();
  setIssueTokenOptions([["", "Loading tokens..."]]);
  const invoke = walletBridgeInvoke();
  if (!invoke || !walletLoaded || context.node === "") {
    setIssueTokenOptions([["", "Load a wallet and select a node"]]);
    return;
  }
  const current = () => id === issueTokenLookupId && issueTokenContextCurrent(context);
  try {
    const rows = await invokeWalletRpcWithBackoff(
      "Token list lookup",
      () => invoke("token_list", { broadcastNode: context.node }),
      current,
    );
    if (!current()) return;
    const tickers = (Array.isArray(rows) ? rows : [])
      .map((row) => String(row?.ticker ?? "").trim())
      .filter((ticker) => ticker !== "");
    if (tickers.length === 0) {
      setIssueTokenOptions([["", "No tokens exist"]]);
      setIssueTokenMessage("No tokens are available to issue.", "error");
      return;
    }
    setIssueTokenOptions(tickers.map((ticker) => [ticker, ticker]));
  } catch (error) {
    if (!current()) return;
    setIssueTokenOptions([["", "Token list unavailable"]]);
    setIssueTokenMessage(errorMessageText(error), "error");
    return;
  }
  await refreshIssueTokenEligibility();
}

async function refreshIssueTokenEligibility() {
  const context = issueTokenLookupContext();
  const ticker = selectedIssueTicker();
  issueTokenLookupId += 1;
  const id = issueTokenLookupId;
  resetIssueTokenDetails();
  const invoke = walletBridgeInvoke();
  if (ticker === "" || !invoke || context.node === "" || !walletLoaded) return;
  const current = () => id === issueTokenLookupId && issueTokenContextCurrent(context) && selectedIssueTicker() === ticker;
  setIssueTokenMessage("Checking token issuance policy...", "");
  try {
    const details = await invokeWalletRpcWithBackoff(
      "Token details lookup",
      () => invoke("issue_token_details", { broadcastNode: context.node, ticker }),
      current,
    );
    if (!current()) return;
    issueTokenEligibility = details && typeof details === "object" ? details : {};
    if (issueTokenCreator) issueTokenCreator.textContent = String(issueTokenEligibility.creator ?? "") || "--";
    if (issueTokenPolicy) {
      issueTokenPolicy.textContent = issueTokenEligibility.hard_limit === true ? "Hard capped" : "Future issuance allowed";
    }
    if (issueTokenEligible()) {
      setIssueTokenMessage("The active wallet may issue more of this token.", "success");
      setIssueTokenButtonsDisabled(false);
    } else {
      const reason = String(issueTokenEligibility.reason ?? "");
      setIssueTokenMessage(reason || "This token cannot be issued by the active wallet.", "error");
    }
  } catch (error) {
    if (current()) setIssueTokenMessage(errorMessageText(error), "error");
  }
}

function prepareIssueTokenForm() {
  updateIssueTokenFee();
  setIssueTokenMessage("", "");
  return refreshIssueTokenList();
}

function resetIssueTokenSession() {
  issueTokenLookupId += 1;
  resetIssueTokenDetails();
  setIssueTokenOptions([["", "Load a wallet first"]]);
  if (issueTokenNumberInput) issueTokenNumberInput.value = "";
  setIssueTokenMessage("", "");
}

function clearIssueTokenForm() {
  if (issueTokenNumberInput) issueTokenNumberInput.value = "";
}

function validateIssueTokenForm() {
  if (!issueTokenEligible()) {
    return String(issueTokenEligibility?.reason ?? "") || "Select a token the active wallet may issue.";
  }
  const supply = decimalToAtomic(issueTokenNumberInput?.value);
  if (supply === null) return "Enter a valid additional supply with up to 8 decimal places.";
  if (supply <= 0n) return "Additional supply must be greater than zero.";
  const held = activeWalletBalances.some((row) => isBaseBalanceRow(row));
  if (held && baseCoinBalanceAtomic() < ISSUE_TOKEN_FEE_ATOMIC) {
    return `This transaction requires ${feeSummaryText(ISSUE_TOKEN_FEE_ATOMIC)}.`;
  }
  return "";
}

function issueTokenNumber() {
  return String(positiveAtomicAmount(issueTokenNumberInput?.value));
}

// The save command also looks the token up on the node, so both branches pass the node.
async function handleIssueTokenAction(action) {
  const form = {
    formType: "Issue More Tokens",
    activity: "issuing tokens",
    checks: [validateIssueTokenForm],
    summary: (args) => ({
      kind: "Token issue",
      amount: signedAmountText(args.number, args.ticker),
      rows: [["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: [issueTokenSaveButton, issueTokenBroadcastButton],
    setMessage: setIssueTokenMessage,
    clear: clearIssueTokenForm,
  };
  if (action === "save") {
    await runTransactionFormAction({
      ...form,
      command: "save_issue_token_transaction",
      broadcastNode: "passed",
      payload: () => ({ ticker: selectedIssueTicker(), number: issueTokenNumber(), txfee: String(ISSUE_TOKEN_FEE_ATOMIC) }),
      progress: "Signing and saving issue-token transaction...",
      saved: (fileName) => `Issue-token transaction saved: ${fileName}`,
    });
  } else {
    await runTransactionFormAction({
      ...form,
      command: "broadcast_issue_token_transaction",
      broadcastNode: "passed",
      payload: () => ({ ticker: selectedIssueTicker(), number: issueTokenNumber(), txfee: String(ISSUE_TOKEN_FEE_ATOMIC) }),
      progress: "Signing and broadcasting issue-token transaction...",
    });
  }
  setIssueTokenButtonsDisabled(!issueTokenEligible());
}

issueTokenSaveButton?.addEventListener("click", () => handleIssueTokenAction("save"));
issueTokenBroadcastButton?.addEventListener("click", () => handleIssueTokenAction("broadcast"));
issueTokenTickerSelect?.addEventListener("change", () => {
  setIssueTokenMessage("", "");
  refreshIssueTokenEligibility();
});
issueTokenNumberInput?.addEventListener("input", () => {
  if (issueTokenEligible()) setIssueTokenMessage("", "");
});

// The token list is the chosen node's.
follow("node", (change) => {
  if (change.chosen && walletLoaded && currentView === "send" && issueTokenForm && !issueTokenForm.classList.contains("hidden")) {
    refreshIssueTokenList();
  }
});
