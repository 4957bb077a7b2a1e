"use strict";
// The road of the page's node-backed lookups: the retry wrapper with its growing pauses, what a
// call superseded by another node answers, and what the views say of a node that is not reached.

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

// Since when and why the chosen node is not reached, as the dashboard says it.
function nodeNotReachedCause() {
  const since = localTimeText(chosenNodeUnreachedSince ?? new Date());
  return `the node ${activeBroadcastNode()} is not reached since ${since}: ${chosenNodeUnreachedCause}`;
}

// The watch on the chosen node, on every view: once the node has answered, and then neither it
// nor anything else the page asked has answered for NODE_WATCH_IDLE_MS, one cheap lookup asks it,
// so that a node gone silent is shown not reached by that lookup's read limit (10 s) later, well
// within 20 s of its last answer, whichever view is open and however long the views' own polls
// pause. One lookup at a time, and none sooner than NODE_WATCH_IDLE_MS after the one before
// (whatever its failure said); none while the node is not reached (the views' own calls find it
// again) or no wallet is open.
const NODE_WATCH_IDLE_MS = 5000;
let nodeWatchTimer = null;
let nodeWatchAsking = false;
let nodeWatchAskedAt = 0;

function watchChosenNode() {
  clearTimeout(nodeWatchTimer);
  nodeWatchTimer = null;
  if (nodeWatchAsking || !walletLoaded || !chosenBroadcastNode || chosenNodeReach !== "reached" || !chosenNodeReachedAt) return;
  const idle = Date.now() - Math.max(chosenNodeReachedAt.getTime(), nodeWatchAskedAt);
  if (idle < NODE_WATCH_IDLE_MS) {
    nodeWatchTimer = setTimeout(watchChosenNode, NODE_WATCH_IDLE_MS - idle);
    return;
  }
  const invoke = walletBridgeInvoke();
  if (!invoke) return;
  nodeWatchAsking = true;
  nodeWatchAskedAt = Date.now();
  Promise.resolve(invoke("current_block_height", { broadcastNode: chosenBroadcastNode }))
    .catch(() => {})
    .finally(() => {
      nodeWatchAsking = false;
      watchChosenNode();
    });
}

follow("reach", (change) => {
  if (change.reached) watchChosenNode();
});
