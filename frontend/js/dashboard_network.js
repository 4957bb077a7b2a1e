"use strict";
// Network information of the dashboard, the sidebar status line (with the page's first status
// probe), the node dialog and the broadcast node picker.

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
const topbarNodeState = pageHook("topbar-node-state");
const topbarNodeStateText = pageHook("topbar-node-state-text");
const broadcastNodeButton = pageHook("broadcast-node");
const nodeInfoButton = pageHook("node-info");
const nodeModal = pageHook("node-modal");
const nodeCloseButton = pageHook("node-close");

let networkInfoRefreshTimer = null;
let nodeInfoRefreshTimer = null;
// Latest-call slots (see runLatestCall) of the dashboard's network information and the node dialog.
const networkInfoCall = latestCallSlot();
const nodeInfoCall = latestCallSlot();

function activeNetworkWord() {
  return activeNetwork === "mainnet" ? "Mainnet" : "Testnet";
}

// The network chip beside the status line shows the same state: its dot turns red with it, and
// amber while the chosen node is being asked (`type` "checking"). The phone, which has no
// sidebar, shows it in its top bar: a word, with the whole line as its title.
function setBridgeStatus(message, type) {
  setMessage(bridgeStatus, message, type);
  for (const chip of document.querySelectorAll(".network-chip")) {
    chip.classList.toggle("error", type === "error");
    chip.classList.toggle("checking", type === "checking");
  }
  if (topbarNodeStateText) {
    const text = String(message ?? "");
    topbarNodeStateText.textContent =
      type === "success"
        ? "Connected"
        : type === "checking"
          ? "Asking node"
          : / not reached since /.test(text)
            ? "Not reached"
            : / unavailable$/.test(text)
              ? "No node"
              : "Disconnected";
  }
  if (topbarNodeState) topbarNodeState.title = String(message ?? "");
}

// Answers whether the status was read (true without a bridge, where there is nothing to ask).
// Once a wallet is open the status line is the node's, and a late answer leaves it.
async function loadAppStatus() {
  const invoke = walletBridgeInvoke();
  if (!invoke) return true;
  try {
    const status = await invoke("get_app_status");
    rememberSettingsFilePath(status?.settings_path);
    const word = status?.network === "mainnet" ? "Mainnet" : "Testnet";
    if (bridgeStatus && !walletLoaded) setBridgeStatus(`${word} disconnected`, "error");
    return true;
  } catch (error) {
    if (!walletLoaded) setBridgeStatus(`${activeNetworkWord()} unavailable`, "error");
    console.error("App status probe failed:", error);
    return false;
  }
}

function setNetworkInfoText(element, text) {
  if (element) element.textContent = text;
}

function renderDashboardNetworkInfo(info) {
  if (!info || typeof info !== "object" || chosenNodeUnreached()) return;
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
  if (chosenNodeUnreached()) {
    showNodeNotReached(change.infoFailure);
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

// A call to the chosen node could not reach it: nothing says it is connected and the network
// card shows none of its figures. Once it answers again, after it had not, its information is
// asked anew (one call: the page's own calls found it back).
follow("reach", (change) => {
  if (!walletLoaded) return;
  if (!change.reached) {
    showNodeNotReached(change.cause);
    return;
  }
  if (!change.recovered) return;
  setBridgeStatus(`${networkDisplayName(chosenNodeInfo)} connected`, "success");
  if (bridgeStatus) bridgeStatus.title = "";
  refreshNetworkInfo({ target: "dashboard" });
});

// What the status line says of a chosen node that is not reached: since when and why.
function nodeNotReachedText() {
  const since = chosenNodeUnreachedSince ? localTimeText(chosenNodeUnreachedSince) : localTimeText(new Date());
  return `${activeNetworkWord()} / ${activeBaseCoin()} not reached since ${since}: ${chosenNodeUnreachedCause}`;
}

function showNodeNotReached(cause) {
  if (!walletLoaded || activeBroadcastNode() === "") return;
  if (chosenNodeUnreached()) {
    for (const cell of [networkInfoHeight, networkInfoDifficulty, networkInfoMempool, networkInfoChainTx]) {
      setNetworkInfoText(cell, "--");
    }
    setBridgeStatus(nodeNotReachedText(), "error");
    if (bridgeStatus) bridgeStatus.title = `${activeBroadcastNode()}: ${chosenNodeUnreachedCause}`;
    if (nodeModalOpen()) setNetworkInfoText(nodeInfoLastChecked, chosenNodeUnreachedCause);
    return;
  }
  if (chosenNodeInfo) return;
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

// ---- node dialog ----------------------------------------------------------------------------

function toggleNodeModal(open) {
  nodeModal?.classList.toggle("hidden", !open);
  if (open) startNodeInfoRefresh();
  else stopNodeInfoRefresh();
}

function nodeModalOpen() {
  return Boolean(nodeModal) && !nodeModal.classList.contains("hidden");
}

nodeInfoButton?.addEventListener("click", () => toggleNodeModal(true));
nodeCloseButton?.addEventListener("click", () => toggleNodeModal(false));
nodeModal?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, nodeModal)) toggleNodeModal(false);
});
// A lock closes the node dialog with the rest of the session.
follow("lock", () => toggleNodeModal(false));

// ---- broadcast node picker ------------------------------------------------------------------

function setBroadcastNodeOptions(nodes) {
  if (!broadcastNodeButton) return;
  const remembered = activeBroadcastNode();
  const entries = (Array.isArray(nodes) ? nodes : []).filter(
    (node) => node && typeof node.address === "string" && node.address !== "",
  );
  broadcastNodeButton.replaceChildren();
  if (entries.length === 0) {
    const failure = broadcastNodeListFailure;
    const empty = new Option(failure ? `No broadcast nodes: ${failure}` : "No broadcast nodes", "");
    empty.title = failure;
    broadcastNodeButton.append(empty);
    applySessionChange({ kind: "node", chosen: true, node: "" });
    return;
  }
  for (const node of entries) {
    const option = new Option(node.address, node.address);
    option.title = node.label ? `${node.label}: ${node.address}` : node.address;
    broadcastNodeButton.append(option);
  }
  const keep = entries.some((node) => node.address === remembered);
  broadcastNodeButton.value = keep ? remembered : entries[0].address;
  // A list without the chosen node changes the node as the picker does: the whole page and the
  // native side follow, never only the picker.
  applySessionChange({ kind: "node", chosen: true, node: broadcastNodeButton.value });
}

// Answers whether the list was read (true without a bridge, where there is nothing to ask).
async function populateBroadcastNodeList() {
  const invoke = walletBridgeInvoke();
  if (!invoke || !broadcastNodeButton) return true;
  setBroadcastNodeOptions(await readBroadcastNodeList(invoke));
  return broadcastNodeListFailure === "";
}
answerSessionAsk("nodeList", () => populateBroadcastNodeList());

broadcastNodeButton?.addEventListener("change", () =>
  applySessionChange({ kind: "node", chosen: true, node: String(broadcastNodeButton.value ?? "") }),
);
