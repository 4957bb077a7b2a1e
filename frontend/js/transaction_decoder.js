"use strict";
// The page's own decoder of history transactions: the node's bytes of every kind as the decoded
// objects the history store keeps, with the names and keys of the transaction kinds.

// ---- decoder --------------------------------------------------------------------------------
// The node hands history transactions over as arrays of byte values; a byte past the end reads
// as 0 and a slice past the end is simply shorter.

function transactionByte(bytes, offset) {
  const value = Number(bytes?.[offset]);
  return Number.isInteger(value) ? value & 0xff : 0;
}

function bytesToHex(bytes) {
  let text = "";
  for (const byte of Array.from(bytes ?? [], (value) => Number(value) & 0xff)) {
    text += byte.toString(16).padStart(2, "0");
  }
  return text;
}

// One character per byte (no UTF-8 joining), trimmed of the white space bytes 9-13, 32 and 160;
// NUL bytes stay.
function bytesToText(bytes) {
  const text = String.fromCharCode(...Array.from(bytes ?? [], (value) => Number(value) & 0xff));
  return text.replace(/^[\t\n\v\f\r \u00a0]+|[\t\n\v\f\r \u00a0]+$/g, "");
}

// An unsigned little-endian integer of `width` bytes as an exact big integer.
function readUnsignedLE(bytes, offset, width) {
  let value = 0n;
  for (let index = width - 1; index >= 0; index--) {
    value = (value << 8n) | BigInt(transactionByte(bytes, offset + index));
  }
  return value;
}

function readU32LE(bytes, offset) {
  return Number(readUnsignedLE(bytes, offset, 4));
}

function readU64LE(bytes, offset) {
  return readUnsignedLE(bytes, offset, 8);
}

function bytesToAddressHex(bytes) {
  return bytesToHex(bytes).toLowerCase();
}

const TRANSACTION_TYPE_NAMES = {
  0: "Genesis",
  1: "Reward",
  2: "Transfer",
  3: "Create Token",
  4: "Create NFT",
  5: "Marketing",
  6: "Swap",
  7: "Create Loan",
  8: "Loan Payment",
  9: "Collateral Claim",
  10: "Burn",
  11: "Issue Token",
  12: "Vanity Address",
  100: "Data Storage Key",
  101: "Data Storage Bool",
  102: "Data Storage U8",
  103: "Data Storage U16",
  104: "Data Storage U32",
  105: "Data Storage U64",
  106: "Data Storage U128",
  107: "Data Storage String",
  108: "Data Storage I8",
  109: "Data Storage I16",
  110: "Data Storage I32",
  111: "Data Storage I64",
  112: "Data Storage I128",
  113: "Delete Stored Data",
};

// The kind as a table key: a number or its decimal text; anything else matches no row.
function transactionKindKey(type) {
  const text = String(type ?? "").trim();
  return /^\d+$/.test(text) ? String(Number(text)) : "";
}

function txTypeName(type) {
  return TRANSACTION_TYPE_NAMES[transactionKindKey(type)] ?? "Transaction";
}

// The parties and amounts of a loan contract, from a decoded object (either address form) or
// from its bytes; null for anything else.
function parseLoanContractSummary(transaction) {
  if (transaction && typeof transaction === "object" && !Array.isArray(transaction)) {
    const loan = transaction.unsigned_loan_contract;
    if (!loan || typeof loan !== "object") return null;
    return {
      loanCoin: String(loan.loan_coin ?? "").trim() || "Loan",
      loanAmount: loan.loan_amount ?? 0,
      lender: String(loan.lender ?? ""),
      collateral: String(loan.collateral ?? "").trim() || "Collateral",
      collateralAmount: loan.collateral_amount ?? 0,
      borrower: String(loan.borrower ?? ""),
    };
  }
  const bytes = Array.from(transaction ?? []);
  if (transactionByte(bytes, 0) !== 7) return null;
  return {
    loanCoin: bytesToText(bytes.slice(5, 20)) || "Loan",
    loanAmount: readU64LE(bytes, 20),
    lender: bytesToAddressHex(bytes.slice(28, 50)),
    collateral: bytesToText(bytes.slice(50, 71)) || "Collateral",
    collateralAmount: readU64LE(bytes, 71),
    borrower: bytesToAddressHex(bytes.slice(79, 101)),
  };
}


const TRANSACTION_TYPE_KEYS = {
  0: "genesis",
  1: "reward",
  2: "transfer",
  3: "token_create",
  4: "nft_create",
  5: "marketing",
  6: "swap",
  7: "loan_create",
  8: "loan_payment",
  9: "collateral_claim",
  10: "burn",
  11: "token_issue",
  12: "vanity",
  100: "storage_key",
  101: "storage_bool",
  102: "storage_u8",
  103: "storage_u16",
  104: "storage_u32",
  105: "storage_u64",
  106: "storage_u128",
  107: "storage_string",
  108: "storage_i8",
  109: "storage_i16",
  110: "storage_i32",
  111: "storage_i64",
  112: "storage_i128",
  113: "storage_delete",
};

function txTypeKey(type) {
  return TRANSACTION_TYPE_KEYS[transactionKindKey(type)] ?? "transaction";
}

// Field layouts by kind: [key, offset, encoding, width]. Encodings: u8, u16, u32, u64, text,
// address (22 bytes as 44 hex), hash (32 bytes as 64 hex).
const DECODER_LAYOUTS = {
  1: ["unsigned", [["value", 5, "u64"]]],
  2: ["unsigned_transfer", [
    ["value", 5, "u64"], ["coin", 13, "text", 15], ["nft_series", 28, "u32"],
    ["sender", 32, "address"], ["receiver", 54, "address"], ["txfee", 76, "u64"],
  ]],
  3: ["unsigned_create_token", [
    ["creator", 5, "address"], ["ticker", 27, "text", 15], ["number", 42, "u64"],
    ["hard_limit", 50, "u8"], ["txfee", 51, "u64"],
  ]],
  4: ["unsigned_create_nft", [
    ["creator", 5, "address"], ["series", 27, "u8"], ["ownership_type", 28, "u8"],
    ["nft_name", 29, "text", 15], ["item_ipfs", 44, "text", 100], ["count", 144, "u32"],
    ["description", 148, "text", 100], ["txfee", 248, "u64"],
  ]],
  5: ["unsigned_marketing", [["ad_data", 5, "text", 160], ["advertiser", 165, "address"], ["txfee", 187, "u64"]]],
  6: ["unsigned_swap", [
    ["ticker1", 9, "text", 15], ["nft_series1", 24, "u32"], ["value1", 28, "u64"],
    ["ticker2", 36, "text", 15], ["nft_series2", 51, "u32"], ["value2", 55, "u64"],
    ["sender1", 63, "address"], ["sender2", 85, "address"], ["tip1", 107, "u64"], ["tip2", 115, "u64"],
    ["txfee1", 123, "u64"], ["txfee2", 131, "u64"],
  ]],
  7: ["unsigned_loan_contract", [
    ["loan_coin", 5, "text", 15], ["loan_amount", 20, "u64"], ["lender", 28, "address"],
    ["collateral", 50, "text", 21], ["collateral_amount", 71, "u64"], ["borrower", 79, "address"],
    ["payment_period", 101, "text", 1], ["payment_number", 102, "u8"], ["payment_amount", 103, "u64"],
    ["grace_period", 111, "u8"], ["max_late_value", 112, "u64"], ["txfee", 120, "u64"],
  ]],
  8: ["unsigned_contract_payment", [
    ["payback_amount", 5, "u64"], ["contract_hash", 13, "hash"], ["address", 45, "address"],
    ["tip", 67, "u64"], ["txfee", 75, "u64"],
  ]],
  9: ["unsigned_collateral_claim", [["contract_hash", 5, "hash"], ["address", 37, "address"], ["txfee", 59, "u64"]]],
  10: ["unsigned_burn", [
    ["address", 5, "address"], ["coin", 27, "text", 15], ["nft_series", 42, "u32"],
    ["value", 46, "u64"], ["txfee", 54, "u64"],
  ]],
  11: ["unsigned_issue_token", [
    ["creator", 5, "address"], ["ticker", 27, "text", 15], ["number", 42, "u64"], ["txfee", 50, "u64"],
  ]],
  12: ["unsigned_vanity_address", [
    ["address", 5, "address"], ["vanity_address", 27, "address"], ["fee", 49, "u64"], ["txfee", 49, "u64"],
  ]],
  100: ["unsigned_storagekey", [["address", 5, "address"], ["txfee", 27, "u64"]]],
  107: ["unsigned_storage", [
    ["storagekey", 5, "hash"], ["key", 37, "text", 50], ["value", 87, "text", 180],
    ["address", 267, "address"], ["previous", 289, "hash"], ["txfee", 321, "u64"],
  ]],
  113: ["unsigned_deletekey", [
    ["storagekey", 5, "hash"], ["key", 37, "text", 50], ["address", 87, "address"], ["txfee", 109, "u64"],
  ]],
};

// Typed storage values: kind → [wrapper key, value width, value form].
const STORAGE_VALUE_LAYOUTS = {
  101: ["unsigned_storagebool", 1, "bool"],
  102: ["unsigned_storageu8", 1, "number"],
  103: ["unsigned_storageu16", 2, "number"],
  104: ["unsigned_storageu32", 4, "number"],
  105: ["unsigned_storageu64", 8, "unsigned"],
  106: ["unsigned_storageu128", 16, "unsigned"],
  108: ["unsigned_storagei8", 1, "signed"],
  109: ["unsigned_storagei16", 2, "signed"],
  110: ["unsigned_storagei32", 4, "signed"],
  111: ["unsigned_storagei64", 8, "signed"],
  112: ["unsigned_storagei128", 16, "signed"],
};

for (const [kind, [wrapper, width, form]] of Object.entries(STORAGE_VALUE_LAYOUTS)) {
  DECODER_LAYOUTS[kind] = [wrapper, [
    ["storagekey", 5, "hash"], ["key", 37, "text", 50], ["value", 87, form, width],
    ["address", 87 + width, "address"], ["txfee", 87 + width + 22, "u64"],
  ]];
}

// A 64-bit amount in a stored document: a JSON number while it is exact, decimal text above
// 2^53, so that no amount is rounded on its way to the display.
function storedAmount(value) {
  return value <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(value) : value.toString();
}

function decodeTransactionField(bytes, offset, encoding, width, exact) {
  switch (encoding) {
    case "u8":
      return transactionByte(bytes, offset);
    case "u16":
      return Number(readUnsignedLE(bytes, offset, 2));
    case "u32":
      return readU32LE(bytes, offset);
    case "u64":
      return exact ? readU64LE(bytes, offset) : storedAmount(readU64LE(bytes, offset));
    case "text":
      return bytesToText(bytes.slice(offset, offset + width));
    case "address":
      return bytesToAddressHex(bytes.slice(offset, offset + 22));
    case "hash":
      return bytesToHex(bytes.slice(offset, offset + 32));
    case "bool":
      return transactionByte(bytes, offset) !== 0;
    case "number":
      return Number(readUnsignedLE(bytes, offset, width));
    case "unsigned":
      return readUnsignedLE(bytes, offset, width).toString();
    case "signed": {
      const value = readUnsignedLE(bytes, offset, width);
      const bits = BigInt(8 * width);
      return (value >> (bits - 1n) ? value - (1n << bits) : value).toString();
    }
    default:
      return null;
  }
}

// `exact` keeps 64-bit amounts as big integers (the display rows read them so); the stored form
// is JSON.
function decodeTransactionBytes(input, exact) {
  const bytes = Array.from(input ?? [], (value) => Number(value) & 0xff);
  const kind = transactionByte(bytes, 0);
  const layout = DECODER_LAYOUTS[kind];
  if (!layout) return { unknown: { txtype: kind } };
  const [wrapper, fields] = layout;
  const inner = { txtype: kind, [kind === 1 ? "timestamp" : "time"]: readU32LE(bytes, 1) };
  for (const [key, offset, encoding, width] of fields) {
    inner[key] = decodeTransactionField(bytes, offset, encoding, width, exact);
  }
  return { [wrapper]: inner };
}

function decodeLightweightTransaction(bytes) {
  return decodeTransactionBytes(bytes, false);
}

const DECODED_STORAGE_WRAPPERS = [
  "unsigned_storagekey", "unsigned_storagebool", "unsigned_storageu8", "unsigned_storageu16",
  "unsigned_storageu32", "unsigned_storageu64", "unsigned_storageu128", "unsigned_storage",
  "unsigned_storagei8", "unsigned_storagei16", "unsigned_storagei32", "unsigned_storagei64",
  "unsigned_storagei128", "unsigned_deletekey",
];

const DECODED_WRAPPERS = [
  "unsigned", "unsigned_transfer", "unsigned_create_token", "unsigned_create_nft", "unsigned_marketing",
  "unsigned_swap", "unsigned_loan_contract", "unsigned_contract_payment", "unsigned_collateral_claim",
  "unsigned_burn", "unsigned_issue_token", "unsigned_vanity_address", ...DECODED_STORAGE_WRAPPERS, "unknown",
];

function isPlainObject(value) {
  return value != null && typeof value === "object" && !Array.isArray(value);
}

function decodedTransactionType(transaction) {
  if (!isPlainObject(transaction)) return 0;
  const wrapper = DECODED_WRAPPERS.find((key) => Object.hasOwn(transaction, key));
  if (!wrapper) return 0;
  const kind = Number(transaction[wrapper]?.txtype);
  return Number.isFinite(kind) ? kind : 0;
}

function decodedStorageUnsigned(transaction) {
  if (!isPlainObject(transaction)) return null;
  const wrapper = DECODED_STORAGE_WRAPPERS.find((key) => Object.hasOwn(transaction, key));
  return wrapper ? transaction[wrapper] : null;
}
