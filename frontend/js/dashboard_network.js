"use strict";
// Network information of the dashboard, the sidebar status line and the node dialog, and the
// retry wrapper that every node-backed lookup of the page goes through.

// ---- element handles ------------------------------------------------------------------------
const bridgeStatus = pageHook("bridge-status");
const networkInfoHeight = pageHook("network-info-height");
const networkInfoNetwork = pageHook("network-info-network");
const networkInfoDifficulty = pageHook("network-info-difficulty");
const networkInfoMempool = pageHook("network-info-mempool");
const networkInfoChainTx = pageHook("network-info-chain-tx");
const nodeInfoNode = pageHook("node-info-node");
const nodeInfoHeight = pageHook("node-info-height");
const nodeInfoTime = pageHook("node-info-time");
const nodeInfoLastChecked = pageHook("node-info-last-checked");
const nodeInfoLargestFee = pageHook("node-info-largest-fee");

let networkInfoRefreshTimer = null;
let nodeInfoRefreshTimer = null;
// Latest-call slots (see runLatestCall) of the dashboard's network information and the node dialog.
const networkInfoCall = latestCallSlot();
const nodeInfoCall = latestCallSlot();

function sleepMs(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function walletRpcBackoffDelay(attempt) {
  const exponent = Math.max(0, attempt - 1);
  return Math.min(WALLET_RPC_BACKOFF_BASE_MS * 2 ** exponent, WALLET_RPC_BACKOFF_MAX_MS);
}

// The node client's answer to a call still waiting for a node when the person chose another: the
// call was superseded by the one for the new node, it did not fail. A broadcast that had already
// gone out adds that it may have reached the node, so only the beginning is compared.
const NODE_LEFT_FAILURE = "Wallet RPC request was cancelled: another broadcast node was chosen.";

function nodeLeftFailure(error) {
  return typeof error === "string" && error.startsWith(NODE_LEFT_FAILURE);
}

// Runs `operation` up to WALLET_RPC_RETRY_LIMIT times with a growing pause between attempts.
// `shouldContinue` is asked before each attempt and after each failure; an answer that arrives
// is passed on even when it would now say no, so callers check their own counters afterwards.
// A call superseded by a node change is not repeated.
async function invokeWalletRpcWithBackoff(label, operation, shouldContinue = () => true) {
  let lastError = "";
  for (let attempt = 1; attempt <= WALLET_RPC_RETRY_LIMIT; attempt++) {
    if (!shouldContinue()) throw new Error(`${label} cancelled`);
    try {
      return await operation();
    } catch (error) {
      lastError = error;
      if (attempt === WALLET_RPC_RETRY_LIMIT || !shouldContinue() || nodeLeftFailure(error)) break;
      await sleepMs(walletRpcBackoffDelay(attempt));
    }
  }
  if (lastError == null || lastError === "") throw new Error(`${label} failed`);
  throw lastError;
}

// The node every node-backed command is sent to; empty text while the picker holds no node.
function activeBroadcastNode() {
  return chosenBroadcastNode;
}

function activeNetworkWord() {
  return activeNetwork === "mainnet" ? "Mainnet" : "Testnet";
}

function setNetworkInfoText(element, text) {
  if (element) element.textContent = text;
}

function renderDashboardNetworkInfo(info) {
  if (!info || typeof info !== "object") return;
  setBridgeStatus(`${networkDisplayName(info)} connected`, "success");
  setNetworkInfoText(networkInfoHeight, formatNumber(info.height));
  setNetworkInfoText(networkInfoNetwork, networkDisplayName(info));
  setNetworkInfoText(networkInfoDifficulty, formatNumber(info.next_block_difficulty));
  setNetworkInfoText(networkInfoMempool, formatNumber(info.total_mempool_transactions));
  setNetworkInfoText(networkInfoChainTx, formatNumber(info.total_block_transactions));
}

function renderNodeInfo(info, checkedAt = new Date()) {
  setNetworkInfoText(nodeInfoNode, activeBroadcastNode() || "--");
  if (!info || typeof info !== "object") {
    for (const cell of [nodeInfoHeight, nodeInfoTime, nodeInfoLastChecked, nodeInfoLargestFee]) {
      setNetworkInfoText(cell, "--");
    }
    return;
  }
  setNetworkInfoText(nodeInfoHeight, formatNumber(info.height));
  setNetworkInfoText(nodeInfoTime, formatNetworkTime(info.time));
  setNetworkInfoText(nodeInfoLastChecked, localTimeText(checkedAt));
  setNetworkInfoText(nodeInfoLargestFee, formatLargestFee(info.largest_tx_fee));
}

function resetNetworkInfoDisplays() {
  for (const cell of [networkInfoHeight, networkInfoDifficulty, networkInfoMempool, networkInfoChainTx]) {
    setNetworkInfoText(cell, "--");
  }
  setNetworkInfoText(networkInfoNetwork, `${activeNetworkWord()} / ${activeBaseCoin()}`);
  setBridgeStatus(`${activeNetworkWord()} disconnected`, "error");
  renderNodeInfo(null);
}

async function refreshNetworkInfo({ target = "dashboard" } = {}) {
  if (!walletLoaded) {
    renderNodeInfo(null);
    setBridgeStatus(`${activeNetworkWord()} disconnected`, "error");
    return null;
  }
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) {
    setBridgeStatus(broadcastNodeListFailure || `${activeNetworkWord()} unavailable`, "error");
    return null;
  }
  const forNode = target === "node";
  const stillForNode = () => activeBroadcastNode() === node;
  return runLatestCall(forNode ? nodeInfoCall : networkInfoCall, async (current) => {
    try {
      const info = await invokeWalletRpcWithBackoff(
        "Network info lookup",
        () => invoke("network_info", { broadcastNode: node }),
        () => current() && stillForNode(),
      );
      if (!current() || !stillForNode()) return null;
      applySessionChange({ kind: "node", node, info });
      return info;
    } catch (error) {
      // A lookup cancelled by a node change is answered by the one for the new node.
      if (!current() || nodeLeftFailure(error)) return null;
      applySessionChange({ kind: "node", node, infoFailure: errorMessageText(error) });
      return null;
    }
  }, null);
}

// While the chosen node has not answered, nothing the node said before is shown: the panel and
// the dialog show dashes and the status line says which node is being asked.
function showNodeBeingAsked(node) {
  for (const cell of [networkInfoHeight, networkInfoDifficulty, networkInfoMempool, networkInfoChainTx]) {
    setNetworkInfoText(cell, "--");
  }
  setNetworkInfoText(networkInfoNetwork, `${activeNetworkWord()} / ${activeBaseCoin()}`);
  renderNodeInfo(null);
  if (node) setBridgeStatus(`Asking node ${node}...`, "checking");
  else setBridgeStatus(broadcastNodeListFailure || `${activeNetworkWord()} unavailable`, "error");
  if (bridgeStatus) bridgeStatus.title = "";
}

// The native side hears of the node first: calls still waiting for the node that was left are
// answered at once (superseded), so the new node is asked without waiting out the former one's
// time-outs and hold-backs.
follow("node", (change) => {
  const invoke = walletBridgeInvoke();
  if (!change.chosen || !walletLoaded || !invoke || !change.node) return;
  invoke("select_broadcast_node", { broadcastNode: change.node }).catch(() => {});
});

follow("node", (change) => {
  if (change.chosen) {
    for (const slot of [networkInfoCall, nodeInfoCall]) dropLatestCall(slot);
    if (!walletLoaded) return;
    showNodeBeingAsked(change.node);
    stopNetworkInfoRefresh();
    updateNetworkInfoRefreshState();
    // Off the dashboard nothing polls: the status line's node is asked once, so that it does
    // not say "being asked" for a node nobody asks.
    if (networkInfoRefreshTimer === null) refreshNetworkInfo({ target: "dashboard" });
    if (nodeModalOpen()) refreshNetworkInfo({ target: "node" });
    return;
  }
  if (change.info) {
    renderDashboardNetworkInfo(change.info);
    if (bridgeStatus) bridgeStatus.title = "";
    if (nodeModalOpen()) renderNodeInfo(change.info, change.checkedAt);
    return;
  }
  setBridgeStatus(`${activeNetworkWord()} disconnected`, "error");
  if (bridgeStatus) bridgeStatus.title = change.infoFailure;
  if (nodeModalOpen()) setNetworkInfoText(nodeInfoLastChecked, change.infoFailure);
});

// A node that failed the registration check has not answered: until its network information
// arrives, the status line says it is not reached, and why, rather than that it is being asked.
// A node that answered the check is asked for its network information off the dashboard too.
follow("registration", (change) => {
  if (change.state === "registered" && walletLoaded && !chosenNodeInfo && currentView !== "dashboard") {
    refreshNetworkInfo({ target: "dashboard" });
  }
  if (change.state !== "failed" || registrationCheckFailedNode !== activeBroadcastNode()) return;
  showNodeNotReached(change.failure);
});
// So does a balance refresh that failed on it.
follow("balances", (change) => {
  if (change.failure) showNodeNotReached(change.failure);
});

function showNodeNotReached(cause) {
  if (!walletLoaded || chosenNodeInfo || activeBroadcastNode() === "") return;
  setBridgeStatus(`${activeNetworkWord()} disconnected`, "error");
  if (bridgeStatus) bridgeStatus.title = cause;
}

follow("wallet", () => {
  for (const slot of [networkInfoCall, nodeInfoCall]) dropLatestCall(slot);
  if (walletLoaded) {
    showNodeBeingAsked(activeBroadcastNode());
    return;
  }
  stopNetworkInfoRefresh();
  stopNodeInfoRefresh();
  resetNetworkInfoDisplays();
});

follow("network", () => {
  resetNetworkInfoDisplays();
  updateNetworkInfoRefreshState();
});

function startNetworkInfoRefresh() {
  if (networkInfoRefreshTimer !== null || !walletLoaded || currentView !== "dashboard") return;
  refreshNetworkInfo({ target: "dashboard" });
  networkInfoRefreshTimer = setInterval(() => refreshNetworkInfo({ target: "dashboard" }), NETWORK_INFO_REFRESH_MS);
}

function stopNetworkInfoRefresh() {
  if (networkInfoRefreshTimer !== null) clearInterval(networkInfoRefreshTimer);
  networkInfoRefreshTimer = null;
}

function updateNetworkInfoRefreshState() {
  if (walletLoaded && currentView === "dashboard") startNetworkInfoRefresh();
  else stopNetworkInfoRefresh();
}

function startNodeInfoRefresh() {
  if (!walletLoaded || nodeInfoRefreshTimer !== null) {
    renderNodeInfo(null);
    return;
  }
  const tick = () => refreshNetworkInfo({ target: "node" });
  tick();
  nodeInfoRefreshTimer = setInterval(tick, NODE_INFO_REFRESH_MS);
}

function stopNodeInfoRefresh() {
  if (nodeInfoRefreshTimer !== null) clearInterval(nodeInfoRefreshTimer);
  nodeInfoRefreshTimer = null;
}

// ---- transaction bytes ----------------------------------------------------------------------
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

// ---- display rows: amounts, parties and statuses --------------------------------------------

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
