"use strict";
// The display rows of a history transaction (what it was to the active wallet: type, asset,
// counterparty, amount and fee), the statuses by block height, and the table cells the views
// that list transactions draw them in.

// ---- display rows ---------------------------------------------------------------------------

// An amount as an exact big integer: a big integer, a whole number or decimal text; anything
// else counts as 0.
function atomicBigInt(value) {
  if (typeof value === "number") return Number.isFinite(value) ? BigInt(Math.trunc(value)) : 0n;
  const amount = parseAtomicAmount(value);
  return amount === null ? 0n : amount;
}

function formatAtomicValue(value) {
  return formatAtomicBalance(atomicBigInt(value));
}

function signedAmount(sign, value) {
  const amount = atomicBigInt(value);
  return amount === 0n ? "0" : `${sign}${formatAtomicValue(amount)}`;
}

function signedBaseFee(sign, value) {
  const text = signedAmount(sign, value);
  return text === "0" ? "--" : text;
}

// A row's counterparty that is an address: the short address shortened for the table, and the
// short address in full beside it (exports and titles use it).
function addressLabel(address) {
  const full = shortAddressText(address);
  if (full === "") return "Unknown";
  return { label: shortenAddress(full), full };
}

function isActiveAddress(addressHex) {
  const text = String(addressHex ?? "");
  return text !== "" && activeWalletAddressHex !== "" && text.toLowerCase() === activeWalletAddressHex.toLowerCase();
}

function isActiveShortAddress(address) {
  const text = String(address ?? "").trim().toLowerCase();
  return text !== "" && activeWalletAddressShort !== "" && text === activeWalletAddressShort.toLowerCase();
}

// Accepts both address forms: the short address text of node-side records and the 44-hex byte
// form that the page's own decoder writes.
function isActiveWalletAddress(address) {
  const text = String(address ?? "").trim().toLowerCase();
  if (text === "") return false;
  return text.includes(".") ? isActiveShortAddress(text) : isActiveAddress(text);
}

function assetWithSeries(asset, series) {
  const name = String(asset ?? "").trim() || activeBaseCoin();
  const number = Number(series ?? 0);
  return number > 0 ? `${name} #${number}` : name;
}

function statusForBlock(blockHeight, currentHeight = latestKnownBlockHeight) {
  const block = Number(blockHeight ?? 0);
  const tip = Number(currentHeight ?? 0);
  if (!(tip > 0) || !(block > 0) || tip < block) return "Pending";
  return tip - block >= CONFIRMED_AFTER_BLOCKS ? "Confirmed" : "Pending";
}

function walletStatusForBlock(blockHeight, currentHeight = latestKnownBlockHeight) {
  const block = Number(blockHeight ?? 0);
  if (!block) return "Unconfirmed";
  return statusForBlock(block, currentHeight);
}

function blockValueFromRecord(record) {
  if (!record || typeof record !== "object") return null;
  const raw = [record.block, record.block_height, record.blockHeight].find((value) => value != null);
  const block = Number(raw);
  return block > 0 ? block : null;
}

// `counterparty` is a plain text ("Network", "Self") or an address or hash as {label, full}.
function dashboardRow(base, type, asset, counterparty, amount, fee = "--") {
  const party = typeof counterparty === "object" && counterparty !== null ? counterparty : { label: counterparty, full: counterparty };
  return {
    txid: base?.txid ?? "",
    block_height: base?.block_height ?? null,
    status: base?.status ?? "",
    type,
    asset,
    counterparty: party.label,
    counterparty_full: party.full,
    amount,
    fee,
  };
}

// A row's counterparty: the label shown (an address as its short address, shortened) and the
// full text behind it (an address as its short address in full), for titles and exports.
function rowCounterparty(row, fallback = "") {
  const given = recentTransactionField(row, ["counterparty", "to", "from", "address"], "");
  const full = shortAddressText(recentTransactionField(row, ["counterparty_full", "to", "from", "address"], given));
  if (given === "") return { label: fallback, full };
  return { label: rawAddressText(given) === "" ? given : shortenAddress(shortAddressText(given)), full };
}

function recentTransactionField(row, names, fallback = "") {
  for (const name of names) {
    const value = row?.[name];
    if (value != null && String(value).trim() !== "") return String(value);
  }
  return fallback;
}


function minerFeeDisplay(minerEarnings) {
  let sum = 0n;
  for (const entry of Array.isArray(minerEarnings) ? minerEarnings : []) {
    if (Number(entry?.earning_type) === 0) sum += atomicBigInt(entry?.amount);
  }
  return signedBaseFee("+", sum);
}

function minerTipRows(base, minerEarnings) {
  const rows = [];
  for (const entry of Array.isArray(minerEarnings) ? minerEarnings : []) {
    if (Number(entry?.earning_type) !== 1) continue;
    const amount = signedAmount("+", entry?.amount);
    if (amount === "0") continue;
    const asset = assetWithSeries(String(entry?.asset ?? "") || activeBaseCoin(), entry?.nft_series);
    rows.push(dashboardRow(base, "Miner Tip", asset, "Network", amount, "--"));
  }
  return rows;
}

function loanSummaryFromLinkedTransactions(linkedTransactions = {}, contractHash = "") {
  const linked = isPlainObject(linkedTransactions) ? linkedTransactions : {};
  const summaryOf = (entry) => {
    if (entry == null) return null;
    return parseLoanContractSummary(entry.transaction ?? entry);
  };
  const direct = summaryOf(linked[contractHash]);
  if (direct) return direct;
  for (const entry of Object.values(linked)) {
    const summary = summaryOf(entry);
    if (summary) return summary;
  }
  return null;
}

const withoutZeroRows = (rows) => rows.filter((row) => row.amount !== "0");

// Row rules by kind over one decoded inner object. `own` tests an address of the transaction,
// `bytePath` marks rows built from node bytes (they show what a miner earned in full).
const DISPLAY_ROW_RULES = {
  1: (t, c) => [
    dashboardRow(c.base, "Mining Reward", activeBaseCoin(), "Network", signedAmount("+", t.value), minerFeeDisplay(c.minerEarnings)),
    ...minerTipRows(c.base, c.minerEarnings),
  ],
  2: (t, c) => {
    const asset = assetWithSeries(t.coin, t.nft_series);
    if (c.own(t.sender)) {
      return [c.row("Transfer Out", asset, addressLabel(t.receiver), signedAmount("-", t.value), signedBaseFee("-", t.txfee))];
    }
    if (c.own(t.receiver)) return [c.row("Transfer In", asset, addressLabel(t.sender), signedAmount("+", t.value))];
    return [c.feeEarned(t.sender, t.txfee)];
  },
  3: (t, c) =>
    c.ownOrFeeEarned(t.creator, t.txfee, () =>
      c.row("Token Created", String(t.ticker ?? "") || "Token", "Self", signedAmount("+", t.number), signedBaseFee("-", t.txfee)),
    ),
  4: (t, c) =>
    c.ownOrFeeEarned(t.creator, t.txfee, () =>
      c.row("NFT Created", assetWithSeries(String(t.nft_name ?? "") || "NFT", t.series), "Self", `+${atomicBigInt(t.count)}`, signedBaseFee("-", t.txfee)),
    ),
  5: (t, c) =>
    c.ownOrFeeEarned(t.advertiser, t.txfee, () => c.row("Marketing", "Advertisement", "Network", "", signedBaseFee("-", t.txfee))),
  6: (t, c) => {
    const sides = [
      { sender: t.sender1, asset: assetWithSeries(t.ticker1, t.nft_series1), value: t.value1, tip: t.tip1, fee: t.txfee1 },
      { sender: t.sender2, asset: assetWithSeries(t.ticker2, t.nft_series2), value: t.value2, tip: t.tip2, fee: t.txfee2 },
    ];
    for (const [mine, theirs] of [[sides[0], sides[1]], [sides[1], sides[0]]]) {
      if (!c.own(mine.sender)) continue;
      const party = addressLabel(theirs.sender);
      return withoutZeroRows([
        c.row("Swap Out", mine.asset, party, signedAmount("-", mine.value), signedBaseFee("-", mine.fee)),
        c.row("Miner Tip Paid", mine.asset, party, signedAmount("-", mine.tip), "--"),
        c.row("Swap In", theirs.asset, party, signedAmount("+", theirs.value)),
      ]);
    }
    const fees = c.row("Fee Earned", activeBaseCoin(), "Swap", signedAmount("+", atomicBigInt(t.txfee1) + atomicBigInt(t.txfee2)), "--");
    if (!c.bytePath) return [fees];
    return withoutZeroRows([
      fees,
      c.row("Tip Earned", sides[0].asset, "Swap", signedAmount("+", t.tip1), "--"),
      c.row("Tip Earned", sides[1].asset, "Swap", signedAmount("+", t.tip2), "--"),
    ]);
  },
  7: (t, c) => {
    if (c.own(t.lender)) {
      return [c.row("Loan Created", t.loan_coin, addressLabel(t.borrower), signedAmount("-", t.loan_amount), signedBaseFee("-", t.txfee))];
    }
    if (c.own(t.borrower)) {
      return [
        c.row("Loan Received", t.loan_coin, addressLabel(t.lender), signedAmount("+", t.loan_amount)),
        c.row("Collateral Locked", t.collateral, addressLabel(t.lender), signedAmount("-", t.collateral_amount)),
      ];
    }
    return [c.feeEarned(t.lender, t.txfee)];
  },
  8: (t, c) => {
    const loan = loanSummaryFromLinkedTransactions(c.linkedTransactions, t.contract_hash);
    const asset = loan?.loanCoin || "Loan";
    if (c.own(t.address)) {
      const party = loan?.lender ? addressLabel(loan.lender) : c.shortHash(t.contract_hash);
      return withoutZeroRows([
        c.row("Loan Payment Sent", asset, party, signedAmount("-", t.payback_amount), signedBaseFee("-", t.txfee)),
        c.row("Miner Tip Paid", asset, party, signedAmount("-", t.tip), "--"),
      ]);
    }
    if (loan && isActiveWalletAddress(loan.lender)) {
      return [c.row("Loan Payment Received", loan.loanCoin, addressLabel(t.address), signedAmount("+", t.payback_amount))];
    }
    if (!c.bytePath) return [c.feeEarned(t.address, t.txfee)];
    return withoutZeroRows([
      c.feeEarned(t.address, t.txfee),
      c.row("Tip Earned", asset, addressLabel(t.address), signedAmount("+", t.tip), "--"),
    ]);
  },
  9: (t, c) =>
    c.ownOrFeeEarned(t.address, t.txfee, () =>
      c.row("Collateral Claimed", "Collateral", c.shortHash(t.contract_hash), "", signedBaseFee("-", t.txfee)),
    ),
  10: (t, c) =>
    c.ownOrFeeEarned(t.address, t.txfee, () =>
      c.row("Burn", assetWithSeries(t.coin, t.nft_series), "Network", signedAmount("-", t.value), signedBaseFee("-", t.txfee)),
    ),
  11: (t, c) =>
    c.ownOrFeeEarned(t.creator, t.txfee, () =>
      c.row("Token Issued", String(t.ticker ?? "") || "Token", "Self", signedAmount("+", t.number), signedBaseFee("-", t.txfee)),
    ),
  12: (t, c) =>
    c.ownOrFeeEarned(t.address, t.txfee ?? t.fee, () => c.row("Vanity Registered", "Vanity", "Self", "", signedBaseFee("-", t.txfee ?? t.fee))),
};

function storageDisplayRows(kind, t, c) {
  if (!isPlainObject(t)) return null;
  const key = String(t.storagekey || "Storage");
  const party = kind === 100 ? "Self" : { label: shortenAddress(key), full: key };
  return c.ownOrFeeEarned(t.address, t.txfee, () => c.row(txTypeName(kind), "Data Storage", party, "", signedBaseFee("-", t.txfee)));
}

function isStorageKind(kind) {
  return kind >= 100 && kind <= 113;
}

function buildDisplayRows(kind, decoded, context) {
  const inner = isStorageKind(kind) ? decodedStorageUnsigned(decoded) : decoded[DECODER_LAYOUTS[kind]?.[0]];
  const rows = isStorageKind(kind) ? storageDisplayRows(kind, inner, context) : DISPLAY_ROW_RULES[kind]?.(inner, context);
  return rows ?? null;
}

function displayRowContext(base, linkedTransactions, minerEarnings, bytePath) {
  const row = (type, asset, counterparty, amount, fee = "--") => dashboardRow(base, type, asset, counterparty, amount, fee);
  const feeEarned = (party, fee) => row("Fee Earned", activeBaseCoin(), addressLabel(party), signedAmount("+", fee), "--");
  return {
    base,
    bytePath,
    linkedTransactions,
    minerEarnings,
    row,
    own: (address) => isActiveWalletAddress(address),
    feeEarned,
    // The wallet's own row when `party` is the active wallet, else what a miner earned from it.
    ownOrFeeEarned: (party, fee, ownRow) => (isActiveWalletAddress(party) ? [ownRow()] : [feeEarned(party, fee)]),
    shortHash: (hash) => {
      const text = String(hash ?? "");
      return { label: bytePath ? `${text.slice(0, 8)}...${text.slice(-8)}` : shortenAddress(text), full: text };
    },
  };
}

// The rows of `kind` built by `build`, or the fallback row when no rule applies or building
// throws.
function displayRowsOrFallback(base, kind, build) {
  try {
    const rows = build();
    if (rows) return rows;
  } catch {
    // A record without the fields its kind needs shows as the fallback row.
  }
  return [dashboardRow(base, txTypeName(kind), activeBaseCoin(), shortenAddress(base.txid), "")];
}

function parseDashboardTransactionRows(txid, blockHeight, transaction, linkedTransactions = {}, minerEarnings = []) {
  if (isPlainObject(transaction)) {
    return parseDecodedDashboardTransactionRows(txid, blockHeight, transaction, linkedTransactions, minerEarnings);
  }
  const base = { txid, block_height: blockHeight, status: statusForBlock(blockHeight) };
  const bytes = Array.from(transaction ?? []);
  const kind = transactionByte(bytes, 0);
  return displayRowsOrFallback(base, kind, () => {
    const context = displayRowContext(base, linkedTransactions, minerEarnings, !isStorageKind(kind));
    return buildDisplayRows(kind, decodeTransactionBytes(bytes, true), context);
  });
}

function parseDecodedDashboardTransactionRows(txid, blockHeight, transaction, linkedTransactions = {}, minerEarnings = []) {
  const block = blockHeight ?? null;
  const base = { txid, block_height: block, status: walletStatusForBlock(block) };
  const kind = decodedTransactionType(transaction);
  return displayRowsOrFallback(base, kind, () =>
    buildDisplayRows(kind, transaction, displayRowContext(base, linkedTransactions, minerEarnings, false)),
  );
}

// ---- table cells ----------------------------------------------------------------------------

function tableCell(text) {
  const cell = document.createElement("td");
  cell.textContent = text;
  return cell;
}

// A counterparty's cell: the label, with the full address or hash as its title.
function counterpartyCell(party) {
  const cell = tableCell(party.label);
  if (party.full && party.full !== party.label) cell.title = party.full;
  return cell;
}

// "confirmed" for a confirmed status, "pending" for any other.
function historyStatusClass(status) {
  return String(status ?? "").trim().toLowerCase() === "confirmed" ? "confirmed" : "pending";
}

function transactionStatusSpan(status, statusClass) {
  const span = document.createElement("span");
  span.className = `table-status ${statusClass}`;
  span.textContent = status;
  return span;
}

// A record's time (seconds since 1970) as the lists of transactions and contracts show it, "--"
// when it has none.
function formatHistoryDate(timestamp) {
  const seconds = Number(timestamp ?? 0);
  if (!(seconds > 0)) return "--";
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? "--" : localDateTimeText(date);
}
