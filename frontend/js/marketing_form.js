"use strict";
// The "Marketing" form: the active wallet, as an agency, reports the activity of one campaign.

// ---- element handles ------------------------------------------------------------------------
const marketingForm = pageHook("marketing-form");
const marketingCampaignInput = pageHook("marketing-campaign");
const marketingAdTypeSelect = pageHook("marketing-ad-type");
const marketingKeywordInput = pageHook("marketing-keyword");
const marketingDisplayedInput = pageHook("marketing-displayed");
const marketingImpressionInput = pageHook("marketing-impression");
const marketingClickInput = pageHook("marketing-click");
const marketingImpressionValueInput = pageHook("marketing-impression-value");
const marketingClickValueInput = pageHook("marketing-click-value");
const marketingFeeInput = pageHook("marketing-fee");
const marketingAdvertiser = pageHook("marketing-advertiser");
const marketingFeeLabel = pageHook("marketing-fee-label");
const marketingActions = pageHook("marketing-actions");
const marketingSaveButton = pageHook("marketing-save");
const marketingBroadcastButton = pageHook("marketing-broadcast");
const marketingMessage = pageHook("marketing-message");

const MARKETING_COUNT_MAX = 255;
const MARKETING_CENTS_MAX = 65535;
const MARKETING_KEYWORD_MAX = 40;
const MARKETING_DISPLAYED_MAX = 100;

function setMarketingMessage(text, kind) {
  setScopedTransactionMessage("Marketing", marketingMessage, text, kind);
}

function setMarketingButtonsDisabled(disabled) {
  for (const button of [marketingSaveButton, marketingBroadcastButton]) if (button) button.disabled = disabled;
}

function updateMarketingDerivedFields() {
  if (marketingFeeInput) marketingFeeInput.value = atomicToDecimal(MARKETING_FEE_ATOMIC);
  if (marketingAdvertiser) marketingAdvertiser.textContent = activeWalletSummaryAddress();
  if (marketingFeeLabel) marketingFeeLabel.textContent = feeSummaryText(MARKETING_FEE_ATOMIC);
}

function prepareMarketingForm() {
  updateMarketingDerivedFields();
  setMarketingMessage("", "");
}

function clearMarketingForm() {
  const emptied = [marketingCampaignInput, marketingKeywordInput, marketingDisplayedInput, marketingImpressionValueInput, marketingClickValueInput];
  for (const input of emptied) if (input) input.value = "";
  if (marketingAdTypeSelect) marketingAdTypeSelect.value = "banner";
  if (marketingImpressionInput) marketingImpressionInput.value = "0";
  if (marketingClickInput) marketingClickInput.value = "0";
  setMarketingMessage("", "");
  updateMarketingDerivedFields();
}

function resetMarketingSession() {
  clearMarketingForm();
}

// An amount with at most two decimals as whole cents, 0 to 65535; null for anything else (an
// empty text included).
function decimalToCents(value) {
  const match = /^(\d+)(?:\.(\d{0,2}))?$/.exec(String(value ?? "").trim());
  if (!match) return null;
  const cents = Number(match[1]) * 100 + Number((match[2] ?? "").padEnd(2, "0"));
  return cents <= MARKETING_CENTS_MAX ? cents : null;
}

// A count field as a whole number of 0 to 255 (empty reads as 0); null for anything else.
function marketingCountValue(input) {
  const count = wholeNumberFieldValue(input);
  return count !== null && count <= MARKETING_COUNT_MAX ? count : null;
}

function printableAsciiWithin(text, limit) {
  return text.length <= limit && /^[\x20-\x7e]*$/.test(text);
}

function marketingText(input) {
  return String(input?.value ?? "").trim();
}

function validateMarketingForm() {
  if (!/^\d+$/.test(marketingText(marketingCampaignInput))) return "Campaign ID must be a whole number.";
  const keyword = marketingText(marketingKeywordInput);
  if (keyword === "") return "Keyword is required.";
  if (!printableAsciiWithin(keyword, MARKETING_KEYWORD_MAX)) {
    return `Keyword must be ASCII and no longer than ${MARKETING_KEYWORD_MAX} characters.`;
  }
  const displayed = marketingText(marketingDisplayedInput);
  if (displayed === "") return "Displayed location is required.";
  if (!printableAsciiWithin(displayed, MARKETING_DISPLAYED_MAX)) {
    return `Displayed location must be ASCII and no longer than ${MARKETING_DISPLAYED_MAX} characters.`;
  }
  if (marketingCountValue(marketingImpressionInput) === null) return "Impressions must be between 0 and 255.";
  if (marketingCountValue(marketingClickInput) === null) return "Clicks must be between 0 and 255.";
  if (decimalToCents(marketingImpressionValueInput?.value) === null) {
    return "Impression value must be between 0.00 and 655.35.";
  }
  if (decimalToCents(marketingClickValueInput?.value) === null) return "Click value must be between 0.00 and 655.35.";
  if (baseCoinBalanceAtomic() < MARKETING_FEE_ATOMIC) {
    return `Marketing transactions require ${feeSummaryText(MARKETING_FEE_ATOMIC)} for the fee.`;
  }
  return "";
}

// The campaign travels as text: it is an unsigned 64-bit number, beyond a JSON number's exact
// range; the counts and cents fit and travel as numbers.
function marketingPayload() {
  return {
    campaign: marketingText(marketingCampaignInput),
    adType: String(marketingAdTypeSelect?.value ?? ""),
    keyword: marketingText(marketingKeywordInput),
    displayed: marketingText(marketingDisplayedInput),
    impression: marketingCountValue(marketingImpressionInput),
    click: marketingCountValue(marketingClickInput),
    impressionValue: decimalToCents(marketingImpressionValueInput?.value),
    clickValue: decimalToCents(marketingClickValueInput?.value),
    txfee: String(MARKETING_FEE_ATOMIC),
  };
}

function handleMarketingAction(action) {
  const form = {
    formType: "Marketing",
    activity: "creating a marketing transaction",
    checks: [validateMarketingForm],
    summary: (args) => ({
      kind: "Marketing campaign",
      subject: args.campaign,
      rows: [["Campaign", args.campaign], ["Fee", signedFeeText(args.txfee)]],
    }),
    buttons: [marketingSaveButton, marketingBroadcastButton],
    setMessage: setMarketingMessage,
    clear: clearMarketingForm,
  };
  if (action === "save") {
    return runTransactionFormAction({
      ...form,
      command: "save_marketing_transaction",
      payload: marketingPayload,
      progress: "Signing and saving marketing transaction...",
      saved: (fileName) => `Marketing transaction saved: ${fileName}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_marketing_transaction",
    broadcastNode: "required",
    payload: marketingPayload,
    progress: "Signing and broadcasting marketing transaction...",
  });
}

marketingSaveButton?.addEventListener("click", () => handleMarketingAction("save"));
marketingBroadcastButton?.addEventListener("click", () => handleMarketingAction("broadcast"));
for (const input of [
  marketingCampaignInput,
  marketingAdTypeSelect,
  marketingKeywordInput,
  marketingDisplayedInput,
  marketingImpressionInput,
  marketingClickInput,
  marketingImpressionValueInput,
  marketingClickValueInput,
]) {
  for (const event of ["input", "change"]) input?.addEventListener(event, () => setMarketingMessage("", ""));
}
