"use strict";
// Network information of the dashboard, the sidebar status line and the node dialog, and the
// retry wrapper that every node-backed lookup of the page goes through.

function sleepMs(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function walletRpcBackoffDelay(attempt) {
  const exponent = Math.max(0, attempt - 1);
  return Math.min(WALLET_RPC_BACKOFF_BASE_MS * 2 ** exponent, WALLET_RPC_BACKOFF_MAX_MS);
}

// Runs `operation` up to WALLET_RPC_RETRY_LIMIT times with a growing pause between attempts.
// `shouldContinue` is asked before each attempt and after each failure; an answer that arrives
// is passed on even when it would now say no, so callers check their own counters afterwards.
async function invokeWalletRpcWithBackoff(label, operation, shouldContinue = () => true) {
  let lastError = "";
  for (let attempt = 1; attempt <= WALLET_RPC_RETRY_LIMIT; attempt++) {
    if (!shouldContinue()) throw new Error(`${label} cancelled`);
    try {
      return await operation();
    } catch (error) {
      lastError = error;
      if (attempt === WALLET_RPC_RETRY_LIMIT || !shouldContinue()) break;
      await sleepMs(walletRpcBackoffDelay(attempt));
    }
  }
  if (lastError == null || lastError === "") throw new Error(`${label} failed`);
  throw lastError;
}

// The node every node-backed command is sent to; empty text while the picker holds no node.
function activeBroadcastNode() {
  return broadcastNodeButton ? String(broadcastNodeButton.value ?? "") : "";
}

function activeNetworkWord() {
  return activeNetwork === "mainnet" ? "Mainnet" : "Testnet";
}

function setNetworkInfoText(element, text) {
  if (element) element.textContent = text;
}

function renderDashboardNetworkInfo(info) {
  if (!info || typeof info !== "object") return;
  const height = Number(info.height);
  if (Number.isFinite(height) && height > 0) latestKnownBlockHeight = height;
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
  setNetworkInfoText(nodeInfoLastChecked, checkedAt.toLocaleTimeString());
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

async function refreshNetworkInfo({ target = "dashboard", force = false } = {}) {
  if (!walletLoaded) {
    renderNodeInfo(null);
    setBridgeStatus(`${activeNetworkWord()} disconnected`, "error");
    return null;
  }
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) {
    setBridgeStatus(`${activeNetworkWord()} unavailable`, "error");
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
      const checkedAt = new Date();
      renderDashboardNetworkInfo(info);
      if (forNode || force) renderNodeInfo(info, checkedAt);
      return info;
    } catch (error) {
      // A lookup cancelled by a node change still says so in the dialog.
      if (!current()) return null;
      setBridgeStatus(`${activeNetworkWord()} disconnected`, "error");
      if (forNode) setNetworkInfoText(nodeInfoLastChecked, errorMessageText(error));
      return null;
    }
  }, null);
}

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
  const tick = () => refreshNetworkInfo({ target: "node", force: true });
  tick();
  nodeInfoRefreshTimer = setInterval(tick, NODE_INFO_REFRESH_MS);
}

function stopNodeInfoRefresh() {
  if (nodeInfoRefreshTimer !== null) clearInterval(nodeInfoRefreshTimer);
  nodeInfoRefreshTimer = null;
}
