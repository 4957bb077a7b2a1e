"use strict";
// The "Data Storage" form of the send view: creates a storage key (whose transaction hash is from
// then on the key's id), or writes one value under a storage key and a data key. The value's type
// is inferred from its text: the narrowest integer type that holds a plain integer, bool for
// true/false/yes/no, else a string of at most 180 characters. A longer text is written as a chain
// of chunks, each naming the transaction hash of the chunk before it in "Previous String Tx".

// ---- element handles ------------------------------------------------------------------------
const dataStorageForm = pageHook("data-storage-form");
const dataStorageModeSelect = pageHook("data-storage-mode");
const dataStorageKeyChoiceRow = pageHook("data-storage-key-choice-row");
const dataStorageKeySelect = pageHook("data-storage-key-select");
const dataStorageKeyRow = pageHook("data-storage-key-row");
const dataStorageKeyInput = pageHook("data-storage-key");
const dataStorageFieldRow = pageHook("data-storage-field-row");
const dataStorageFieldKeyInput = pageHook("data-storage-field-key");
const dataStorageValueRow = pageHook("data-storage-value-row");
const dataStorageValueInput = pageHook("data-storage-value");
const dataStorageTypeRow = pageHook("data-storage-type-row");
const dataStorageValueTypeInput = pageHook("data-storage-value-type");
const dataStorageFeeInput = pageHook("data-storage-fee");
const dataStoragePreviousRow = pageHook("data-storage-previous-row");
const dataStoragePreviousInput = pageHook("data-storage-previous");
const dataStorageWriter = pageHook("data-storage-writer");
const dataStorageActionLabel = pageHook("data-storage-action-label");
const dataStorageTypeLabel = pageHook("data-storage-type-label");
const dataStorageFeeLabel = pageHook("data-storage-fee-label");
const dataStorageActions = pageHook("data-storage-actions");
const dataStorageSaveButton = pageHook("data-storage-save");
const dataStorageBroadcastButton = pageHook("data-storage-broadcast");
const dataStorageMessage = pageHook("data-storage-message");

const DATA_STORAGE_U64_MAX = 18446744073709551615n;
const DATA_STORAGE_U128_MAX = 340282366920938463463374607431768211455n;
const DATA_STORAGE_I64_MIN = -9223372036854775808n;
const DATA_STORAGE_I128_MIN = -170141183460469231731687303715884105728n;
const DATA_STORAGE_NEW_KEY_OPTION = "__new__";
const DATA_STORAGE_STRING_MAX = 180;
const DATA_STORAGE_FIELD_KEY_MAX = 50;

// The integer types from the narrowest: unsigned ones by their largest value, signed ones (for a
// negative value) by their smallest.
const DATA_STORAGE_UNSIGNED_TYPES = [
  ["u8", 255n],
  ["u16", 65535n],
  ["u32", 4294967295n],
  ["u64", DATA_STORAGE_U64_MAX],
  ["u128", DATA_STORAGE_U128_MAX],
];
const DATA_STORAGE_SIGNED_TYPES = [
  ["i8", -128n],
  ["i16", -32768n],
  ["i32", -2147483648n],
  ["i64", DATA_STORAGE_I64_MIN],
  ["i128", DATA_STORAGE_I128_MIN],
];

function setDataStorageMessage(text, kind) {
  setScopedTransactionMessage("Data Storage", dataStorageMessage, text, kind);
}

// ---- values ---------------------------------------------------------------------------------

// Optional "+" then digits, as a big integer; else null.
function dataStorageParseBigInt(text) {
  return /^\+?\d+$/.test(text) ? BigInt(text.replace(/^\+/, "")) : null;
}

// "-" then digits, as a big integer; else null.
function dataStorageParseSignedBigInt(text) {
  return /^-\d+$/.test(text) ? BigInt(text) : null;
}

// "true" for true or yes, "false" for false or no (any letter case), else null.
function dataStorageNormalizedBool(text) {
  const word = String(text).toLowerCase();
  if (word === "true" || word === "yes") return "true";
  if (word === "false" || word === "no") return "false";
  return null;
}

function inferDataStorageValueType(value) {
  const text = String(value ?? "").trim();
  if (text === "") return "";
  if (dataStorageNormalizedBool(text) !== null) return "bool";
  const unsigned = dataStorageParseBigInt(text);
  if (unsigned !== null) return DATA_STORAGE_UNSIGNED_TYPES.find(([, max]) => unsigned <= max)?.[0] ?? "string";
  const signed = dataStorageParseSignedBigInt(text);
  if (signed !== null) return DATA_STORAGE_SIGNED_TYPES.find(([, min]) => signed >= min)?.[0] ?? "string";
  return "string";
}

function dataStorageValueTypeName() {
  return inferDataStorageValueType(dataStorageValueInput?.value);
}

// The value as sent: "true"/"false", an integer in canonical decimal ("+007" is "7", "-0" is "0"),
// or the trimmed text.
function normalizedDataStorageValue() {
  const text = String(dataStorageValueInput?.value ?? "").trim();
  const type = inferDataStorageValueType(text);
  if (type === "bool") return dataStorageNormalizedBool(text);
  if (type === "" || type === "string") return text;
  return String(dataStorageParseBigInt(text) ?? dataStorageParseSignedBigInt(text));
}

// ---- fields ---------------------------------------------------------------------------------

function isDataStorageKeyMode() {
  return dataStorageModeSelect?.value !== "write_value";
}

function dataStorageFeeAtomic() {
  return isDataStorageKeyMode() ? DATA_STORAGE_KEY_FEE_ATOMIC : DATA_STORAGE_VALUE_FEE_ATOMIC;
}

// One or more printable ASCII characters (space to tilde).
function dataStorageFieldIsAscii(text) {
  return /^[ -~]+$/.test(text);
}

function dataStorageHashIsValid(text) {
  return /^[0-9a-fA-F]{64}$/.test(String(text ?? "").trim());
}

function dataStoragePreviousHashValue() {
  return String(dataStoragePreviousInput?.value ?? "").trim() || "0";
}

function dataStorageUsesNewKey() {
  return dataStorageKeySelect?.value === DATA_STORAGE_NEW_KEY_OPTION;
}

function selectedDataStorageKey() {
  const source = dataStorageUsesNewKey() ? dataStorageKeyInput?.value : dataStorageKeySelect?.value;
  return String(source ?? "").trim();
}

function updateDataStorageDerivedFields() {
  const keyMode = isDataStorageKeyMode();
  const type = keyMode ? "" : dataStorageValueTypeName();
  const fee = dataStorageFeeAtomic();
  for (const row of [dataStorageTypeRow, dataStorageKeyChoiceRow, dataStorageFieldRow, dataStorageValueRow]) {
    row?.classList.toggle("hidden", keyMode);
  }
  dataStorageKeyRow?.classList.toggle("hidden", keyMode || !dataStorageUsesNewKey());
  dataStoragePreviousRow?.classList.toggle("hidden", type !== "string");
  if (dataStorageValueTypeInput) dataStorageValueTypeInput.value = type;
  if (dataStorageFeeInput) dataStorageFeeInput.value = atomicToDecimal(fee);
  if (dataStorageWriter) dataStorageWriter.textContent = activeWalletSummaryAddress();
  if (dataStorageActionLabel) dataStorageActionLabel.textContent = keyMode ? "Create storage key" : "Write storage value";
  if (dataStorageTypeLabel) dataStorageTypeLabel.textContent = type === "" ? "--" : type.toUpperCase();
  if (dataStorageFeeLabel) dataStorageFeeLabel.textContent = feeSummaryText(fee);
}

// ---- storage key list -----------------------------------------------------------------------

// Rebuilds the drop-down from the storage keys the address data page knows, labelled where the
// user gave a label. A list that arrives for a wallet no longer active is dropped.
async function refreshDataStorageKeyOptions() {
  if (!dataStorageKeySelect || isDataStorageKeyMode()) return;
  const previous = dataStorageKeySelect.value;
  const session = walletSessionId;
  dataStorageKeySelect.disabled = true;
  replaceOptions(dataStorageKeySelect, [["", "Loading storage keys..."]]);
  let keys = [];
  try {
    keys = await askSession("storageKeys");
  } catch {
    keys = [];
  }
  if (session !== walletSessionId) return;
  const collator = new Intl.Collator();
  const named = keys.map((key) => ({ value: key.storageId, text: key.label || key.storageId }));
  named.sort((a, b) => collator.compare(a.text, b.text));
  replaceOptions(dataStorageKeySelect, [
    ["", "Select storage key"],
    ...named.map((key) => [key.value, key.text]),
    [DATA_STORAGE_NEW_KEY_OPTION, "Enter new storage key"],
  ]);
  dataStorageKeySelect.disabled = false;
  const kept = [...dataStorageKeySelect.options].some((option) => option.value === previous);
  dataStorageKeySelect.value = kept ? previous : "";
  updateDataStorageDerivedFields();
}

// ---- checks and actions ---------------------------------------------------------------------

function validateDataStorageForm() {
  const fee = dataStorageFeeAtomic();
  if (baseCoinBalanceAtomic() < fee) return `Data storage requires ${feeSummaryText(fee)} for the fee.`;
  if (isDataStorageKeyMode()) return "";
  const storageKey = selectedDataStorageKey();
  if (storageKey === "") return "Select a storage key or choose Enter new storage key.";
  if (!dataStorageHashIsValid(storageKey)) return "Storage key hash must be exactly 64 hexadecimal characters.";
  const fieldKey = String(dataStorageFieldKeyInput?.value ?? "").trim();
  if (fieldKey === "") return "Data key is required.";
  if (fieldKey.length > DATA_STORAGE_FIELD_KEY_MAX || !dataStorageFieldIsAscii(fieldKey)) {
    return "Data key must be ASCII and no longer than 50 characters.";
  }
  const type = dataStorageValueTypeName();
  if (type === "") return "Value is required.";
  if (type !== "string") return "";
  const typed = String(dataStorageValueInput?.value ?? "");
  if (typed.length > DATA_STORAGE_STRING_MAX || !dataStorageFieldIsAscii(typed)) {
    return "String value must be ASCII and no longer than 180 characters.";
  }
  const previous = dataStoragePreviousHashValue();
  if (previous !== "0" && !dataStorageHashIsValid(previous)) {
    return "Previous string transaction must be 0 or a 64 character hash.";
  }
  return "";
}

function dataStoragePayload() {
  const keyMode = isDataStorageKeyMode();
  return {
    mode: keyMode ? "create_key" : "write_value",
    valueType: dataStorageValueTypeName(),
    storageKey: dataStorageUsesNewKey() ? selectedDataStorageKey() : String(dataStorageKeySelect?.value ?? ""),
    fieldKey: String(dataStorageFieldKeyInput?.value ?? "").trim(),
    value: keyMode ? "" : normalizedDataStorageValue(),
    previousHash: keyMode ? "0" : dataStoragePreviousHashValue(),
    txfee: String(dataStorageFeeAtomic()),
  };
}

function handleDataStorageAction(action) {
  const form = {
    formType: "Data Storage",
    activity: "creating a data storage transaction",
    checks: [validateDataStorageForm],
    summary: (args) => ({
      kind: args.mode === "create_key" ? "Data storage key" : "Data storage value",
      subject: args.mode === "create_key" ? args.storageKey : args.fieldKey,
      rows: [
        ["Storage key", args.storageKey],
        ...(args.mode === "create_key" ? [] : [["Field", args.fieldKey]]),
        ["Fee", signedFeeText(args.txfee)],
      ],
    }),
    buttons: [dataStorageSaveButton, dataStorageBroadcastButton],
    setMessage: setDataStorageMessage,
    clear: clearDataStorageForm,
  };
  if (action === "save") {
    return runTransactionFormAction({
      ...form,
      command: "save_data_storage_transaction",
      payload: dataStoragePayload,
      progress: "Signing and saving data storage transaction...",
      saved: (fileName) => `Data storage transaction saved: ${fileName}`,
    });
  }
  return runTransactionFormAction({
    ...form,
    command: "broadcast_data_storage_transaction",
    broadcastNode: "required",
    payload: dataStoragePayload,
    progress: "Signing and broadcasting data storage transaction...",
  });
}

// ---- lifecycle ------------------------------------------------------------------------------

function prepareDataStorageForm() {
  updateDataStorageDerivedFields();
  setDataStorageMessage("", "");
  return refreshDataStorageKeyOptions();
}

function clearDataStorageForm() {
  if (dataStorageModeSelect) dataStorageModeSelect.value = "create_key";
  if (dataStorageKeySelect) dataStorageKeySelect.value = "";
  const inputs = [dataStorageKeyInput, dataStorageFieldKeyInput, dataStorageValueInput, dataStoragePreviousInput];
  for (const input of [...inputs, dataStorageValueTypeInput]) if (input) input.value = "";
  updateDataStorageDerivedFields();
}

function resetDataStorageSession() {
  clearDataStorageForm();
  setDataStorageMessage("", "");
}

dataStorageSaveButton?.addEventListener("click", () => handleDataStorageAction("save"));
dataStorageBroadcastButton?.addEventListener("click", () => handleDataStorageAction("broadcast"));
const DATA_STORAGE_EDITED_FIELDS = [
  dataStorageKeySelect,
  dataStorageKeyInput,
  dataStorageFieldKeyInput,
  dataStorageValueInput,
  dataStoragePreviousInput,
];
for (const field of DATA_STORAGE_EDITED_FIELDS) {
  for (const type of ["input", "change"]) {
    field?.addEventListener(type, () => {
      setDataStorageMessage("", "");
      updateDataStorageDerivedFields();
    });
  }
}
dataStorageModeSelect?.addEventListener("change", () => {
  setDataStorageMessage("", "");
  updateDataStorageDerivedFields();
  refreshDataStorageKeyOptions();
});
