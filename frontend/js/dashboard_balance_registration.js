"use strict";
// Dashboard balances and the address registration gate, with the ordered load sequence of a
// registered dashboard; the NFT keys that keep NFT holdings out of the token list come from
// nft_ownership.js.

// ---- element handles ------------------------------------------------------------------------
const registrationBadge = document.querySelector(".registration-badge");
const baseBalanceLabel = pageHook("base-balance-label");
const bvcBalance = pageHook("bvc-balance");
const balanceStatus = pageHook("balance-status");
const tokenBalances = pageHook("token-balances");
const registrationAction = pageHook("registration-action");
const registrationNotice = pageHook("registration-notice");

let dashboardRegisteredLoadId = 0;
let balanceRefreshTimer = null;
// Latest-call slots (see runLatestCall) of the registration check and the balance refresh.
const registrationCheckCall = latestCallSlot();
const balanceRefreshCall = latestCallSlot();

const REGISTRATION_STATES = {
  registered: {
    badge: "Registered",
    notice: "Address registered. This wallet can receive coins and tokens.",
    button: "Address Registered",
    disabled: true,
  },
  checking: {
    badge: "Checking",
    notice: "Checking whether this address can receive coins and tokens.",
    button: "Checking...",
    disabled: true,
  },
  unregistered: {
    badge: "Unregistered",
    notice: "Address must be registered before this wallet can receive coins or tokens.",
    button: "Register Address",
    disabled: false,
  },
  // The node could not be asked: its cause is shown and the button asks again, it never registers.
  failed: {
    badge: "Check Failed",
    notice: "Registration could not be checked.",
    button: "Check Again",
    disabled: false,
  },
};

// The balance card's status after the last balances it showed ("Updated <time>"); empty
// before any arrived for this wallet and node.
let dashboardLastBalanceStatus = "";

function setBalanceStatus(message, type) {
  setMessage(balanceStatus, message, type);
}

function dashboardShown() {
  return currentView === "dashboard";
}

// `failure` is the notice of the "failed" state: what could not be done and why; `checkedNode`
// the node whose registration check failed, when it was the check that failed; `cause` what
// the balance card says of the same failure.
function setRegistrationState(state, failure = "", checkedNode = "", cause = "") {
  const notice = REGISTRATION_STATES.failed.notice;
  applySessionChange({ kind: "registration", state, failure: failure || notice, node: checkedNode, cause });
}

// The badge, the notice and the button show the session's registration state. A registration
// the chosen node reported before it stopped answering is shown as what it said last.
function renderRegistrationState() {
  const key = registrationState;
  const row = REGISTRATION_STATES[key];
  const lastKnown = key === "registered" && chosenNodeUnreached();
  // While the node is not reached nothing says it answers now: the button is neutral, no green.
  const lastKnownClass = (element) => (element === registrationAction ? "checking" : "failed");
  for (const element of [registrationBadge, registrationAction, registrationNotice]) {
    if (!element) continue;
    element.classList.remove(...Object.keys(REGISTRATION_STATES));
    element.classList.add(lastKnown ? lastKnownClass(element) : key);
  }
  if (registrationBadge) registrationBadge.textContent = lastKnown ? "Not Reached" : row.badge;
  if (registrationNotice) {
    registrationNotice.textContent =
      key === "failed"
        ? withSettingsFileNote(registrationFailure)
        : lastKnown
          ? `Registered when the node last answered${chosenNodeReachedAt ? `, at ${localTimeText(chosenNodeReachedAt)}` : ""}; ${nodeNotReachedCause()}`
          : row.notice;
  }
  if (registrationAction) {
    registrationAction.textContent = lastKnown ? "Registered when last answered" : row.button;
    registrationAction.disabled = row.disabled;
  }
}

// Balances wait for the registration answer; when it cannot be had they are not known either.
function showBalancesNotChecked(cause) {
  if (!activeWalletBalancesKnown) showBalancesUnknown("Token balances could not be checked.");
  setBalanceStatus(`Balances could not be checked${cause}`, "error");
}

// Balances are being asked for (a wallet opened, a node chosen, a check after a failed one):
// an unknown balance shows no figure, and the card no longer shows the cause of the one before.
function showBalancesChecking() {
  const status = "Checking balances for this wallet.";
  if (!activeWalletBalancesKnown) resetBalances("--", status, "Checking token balances...");
  else setBalanceStatus(status, "");
}

// The cause of a failed node call as shown, with the node it was asked of.
function nodeFailureText(node, error) {
  return ` on node ${node}: ${errorMessageText(error)}`;
}

// The balance card before any balances arrived, when they cannot be had: no figure, and the
// token block says why.
function showBalancesUnknown(tokenText) {
  if (bvcBalance) bvcBalance.textContent = "--";
  setTokenBlock(null, [tokenBlockLine(tokenText, "empty-balance")]);
}

// `ask(invoke, node)` makes the command call for the selected node; `failed` names what could
// not be done when the call fails.
// `check`: the command only asks whether the address is registered.
async function runRegistrationCommand(ask, failed, check) {
  if (!walletLoaded || registrationRegistered || registrationCheckCall.inFlight) return;
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) {
    const cause = !invoke ? "The wallet bridge is not available." : broadcastNodeListFailure || "No broadcast node is selected.";
    setRegistrationState("failed", `${failed}: ${cause}`, "", `: ${cause}`);
    return;
  }
  await runLatestCall(registrationCheckCall, async (current) => {
    setRegistrationState("checking");
    try {
      const answer = await ask(invoke, node);
      if (current()) setRegistrationState(answer?.registered === true ? "registered" : "unregistered");
    } catch (error) {
      // A call for a node the person has left is answered by the call for the new one.
      if (!current() || nodeLeftFailure(error)) return;
      const cause = nodeFailureText(node, error);
      setRegistrationState("failed", `${failed}${cause}`, check ? node : "", cause);
    }
  });
}

// `byPerson`: the person asked for this check (a button, a node they chose, a wallet they
// opened), so it goes out at once instead of queueing behind the page's own calls.
function checkWalletRegistrationOnce({ byPerson = false } = {}) {
  return runRegistrationCommand(
    (invoke, node) => invoke("check_wallet_registration", { broadcastNode: node, byPerson }),
    "Registration could not be checked",
    true,
  );
}
answerSessionAsk("registration", checkWalletRegistrationOnce);

function registerActiveWallet() {
  return runRegistrationCommand(
    (invoke, node) => invoke("register_active_wallet", { broadcastNode: node, byPerson: true }),
    "Registration could not be completed",
    false,
  );
}

// The registration button: after a failed check or registration it asks the node again, and it
// offers to register only once the node has answered "unregistered".
function runRegistrationAction() {
  return registrationFailure ? checkWalletRegistrationOnce({ byPerson: true }) : registerActiveWallet();
}
registrationAction?.addEventListener("click", () => runRegistrationAction());

// The node answered (its network information arrived): a registration check or balance refresh
// that failed runs again, so the dashboard does not keep a failure the status line contradicts.
function recheckAfterNodeAnswered() {
  if (!walletLoaded) return;
  if (registrationFailure) checkWalletRegistrationOnce();
  else if (registrationRegistered && activeWalletBalancesFailure) refreshDashboardBalances({ force: true, quiet: true });
}

// `anyView`: the balances are wanted whatever view is shown (the session's balances after a
// broadcast, a node change or new records of the wallet), not only for the dashboard's card.
async function refreshDashboardBalances({ force = false, quiet = false, anyView = false } = {}) {
  if (!walletLoaded || !registrationRegistered || !(anyView || dashboardShown())) return false;
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) return false;
  return runLatestCall(
    balanceRefreshCall,
    async (current) => {
      if (force && !quiet) setBalanceStatus("Refreshing balances...", "");
      try {
        await askSessionBalances(invoke, node);
        return current();
      } catch (error) {
        if (!current() || nodeLeftFailure(error)) return false;
        applySessionChange({ kind: "balances", node, failure: `Balances could not be refreshed${nodeFailureText(node, error)}` });
        return false;
      }
    },
    false,
  );
}
answerSessionAsk("balances", refreshDashboardBalances);

function balanceRefreshAllowed() {
  return walletLoaded && registrationRegistered && dashboardShown();
}

function startBalanceRefresh({ immediate = true } = {}) {
  if (balanceRefreshTimer !== null || !balanceRefreshAllowed()) return;
  if (immediate) refreshDashboardBalances({ force: true });
  balanceRefreshTimer = setInterval(() => refreshDashboardBalances(), BALANCE_REFRESH_MS);
}

function stopBalanceRefresh() {
  if (balanceRefreshTimer !== null) clearInterval(balanceRefreshTimer);
  balanceRefreshTimer = null;
}

function updateBalanceRefreshState() {
  if (balanceRefreshAllowed()) startBalanceRefresh();
  else stopBalanceRefresh();
}

function setTokenBlock(count, lines) {
  if (!tokenBalances) return;
  const title = tokenBalances.parentElement?.querySelector("h3");
  if (title) title.textContent = count === null ? "Token Balances" : `Token Balances (${count})`;
  tokenBalances.replaceChildren(...lines);
}

function tokenBlockLine(text, className) {
  const line = document.createElement("p");
  line.className = className;
  line.textContent = text;
  return line;
}

// `tokenMessage` is the token block's line until balances arrive.
function resetBalances(
  message = "Load wallet",
  statusMessage = "Balances refresh while dashboard is open.",
  tokenMessage = "No wallet loaded.",
) {
  if (baseBalanceLabel) baseBalanceLabel.textContent = `${activeBaseCoin()} Balance`;
  if (bvcBalance) bvcBalance.textContent = message;
  setTokenBlock(null, [tokenBlockLine(tokenMessage, "muted-line")]);
  dashboardLastBalanceStatus = "";
  setBalanceStatus(statusMessage, "");
}

// The balances of a registered dashboard (its recent transactions load beside them, from
// recent_transactions.js); `quiet` when the dashboard is shown again.
async function startRegisteredDashboardLoadSequence({ quiet = false } = {}) {
  dashboardRegisteredLoadId += 1;
  const loadId = dashboardRegisteredLoadId;
  stopBalanceRefresh();
  if (!balanceRefreshAllowed()) return;
  const earlier = dashboardLastBalanceStatus;
  // Balances shown again while the node is not reached say so, as the reach change did.
  if (earlier && activeWalletBalancesKnown && chosenNodeUnreached()) setBalanceStatus(lastKnownBalancesText(), "error");
  else if (earlier) setBalanceStatus(earlier, "success");
  // The NFT keys that sort the token block need no balance: they are asked beside the balances
  // rather than after them, as the recent transactions are.
  refreshDashboardNftBalanceKeys().then((changed) => {
    if (changed && activeWalletBalancesKnown && loadId === dashboardRegisteredLoadId) renderBalances();
  });
  await refreshDashboardBalances({ force: true, quiet: quiet || earlier !== "" });
  if (loadId !== dashboardRegisteredLoadId || !balanceRefreshAllowed()) return;
  startBalanceRefresh({ immediate: false });
}

function balanceAssetLabel(balance) {
  const series = Number(balance?.nft_series ?? 0);
  const asset = String(balance?.asset ?? "");
  return series > 0 ? `${asset} #${series}` : asset;
}

// Shows `rows` (the session's balances unless told otherwise) on the card.
function renderBalances(rows = activeWalletBalances) {
  const base = activeBaseCoin();
  const baseRow = rows.find((row) => isBaseBalanceRow(row));
  const tokens = rows
    .filter((row) => !isBaseBalanceRow(row) && !isDashboardNftBalance(row))
    .sort((a, b) => {
      const left = balanceAtomicValue(a);
      const right = balanceAtomicValue(b);
      if (left !== right) return left > right ? -1 : 1;
      return balanceAssetLabel(a).localeCompare(balanceAssetLabel(b));
    });
  if (baseBalanceLabel) baseBalanceLabel.textContent = `${base} Balance`;
  if (bvcBalance) bvcBalance.textContent = baseRow ? `${formatAtomicBalance(baseRow.balance)} ${base}` : `0 ${base}`;

  const ready = dashboardNftBalanceKeysReady();
  if (!ready) {
    setTokenBlock(null, [tokenBlockLine("Loading token balances...", "empty-balance")]);
  } else if (tokens.length === 0) {
    setTokenBlock(tokens.length, [tokenBlockLine("No token balances found.", "empty-balance")]);
  } else {
    setTokenBlock(
      tokens.length,
      tokens.slice(0, 4).map((row) => {
        const line = document.createElement("div");
        line.className = "token-row";
        const mark = document.createElement("span");
        mark.className = "asset-mark mini";
        mark.textContent = assetInitial(row.asset);
        const label = document.createElement("span");
        label.textContent = balanceAssetLabel(row);
        const amount = document.createElement("strong");
        amount.textContent = formatAtomicBalance(row.balance);
        line.append(mark, label, amount);
        return line;
      }),
    );
  }
  refreshDashboardNftBalanceKeys().then((changed) => {
    if (changed && activeWalletBalancesKnown) renderBalances();
  });
}

// The session's balances are asked again after the wallet's own transaction was accepted: until
// the node answers they are not known, so no form offers what was just spent.
function refreshBalancesAfterBroadcast() {
  if (!walletLoaded) return;
  applySessionChange({ kind: "balances", rows: null });
  dropLatestCall(balanceRefreshCall);
  refreshDashboardBalances({ force: true, quiet: true, anyView: true });
}

// ---- the dashboard follows the session --------------------------------------------------------

// An accepted broadcast changed the balances: they are asked again.
follow("form", (change) => {
  if (change.outcome === "broadcast") refreshBalancesAfterBroadcast();
});

follow("wallet", () => {
  dropLatestCall(registrationCheckCall);
  dropLatestCall(balanceRefreshCall);
  stopBalanceRefresh();
  dashboardRegisteredLoadId += 1;
  dashboardLastBalanceStatus = "";
  renderRegistrationState();
  if (!walletLoaded) {
    resetBalances();
    return;
  }
  resetBalances("--", "Checking balances for this wallet.", "Checking token balances...");
  // The person opened the wallet: its check goes out at once, beside the page's own calls.
  checkWalletRegistrationOnce({ byPerson: true });
});

follow("network", () => {
  if (walletLoaded) resetBalances("--", undefined, "Checking token balances...");
  else resetBalances("Load wallet");
  updateBalanceRefreshState();
});

follow("registration", (change) => {
  renderRegistrationState();
  if (change.state === "registered") {
    startRegisteredDashboardLoadSequence();
    // The balances are the session's, wanted by every view and form, not only the card's.
    if (!dashboardShown()) refreshDashboardBalances({ force: true, quiet: true, anyView: true });
    return;
  }
  dashboardRegisteredLoadId += 1;
  stopBalanceRefresh();
  if (change.state === "checking") showBalancesChecking();
  if (change.state === "failed") showBalancesNotChecked(change.cause);
  // Nothing is asked for an address the node does not know: the line says so, not "Checking".
  if (change.state === "unregistered") {
    if (!activeWalletBalancesKnown) showBalancesUnknown("Token balances are not loaded for an unregistered address.");
    setBalanceStatus(`Balances are not loaded: the address is not registered on node ${activeBroadcastNode()}.`, "");
  }
});

// What the balance line says of balances shown while the chosen node is not reached.
function lastKnownBalancesText() {
  return `Last known at ${localTimeText(activeWalletBalancesAt ?? new Date())}; ${nodeNotReachedCause()}`;
}

follow("balances", (change) => {
  if (change.failure) {
    // Balances shown while the node is not reached say so as the reach change does, whichever
    // of the failing calls came last.
    const lastKnown = activeWalletBalancesKnown && chosenNodeUnreached();
    setBalanceStatus(lastKnown ? lastKnownBalancesText() : change.failure, "error");
    // Balances shown earlier stay; before any, the card says they could not be loaded.
    if (!activeWalletBalancesKnown && dashboardLastBalanceStatus === "") showBalancesUnknown("Token balances could not be loaded.");
    return;
  }
  if (!change.known) {
    if (walletLoaded) showBalancesChecking();
    return;
  }
  renderBalances();
  dashboardLastBalanceStatus = `Updated ${localTimeText(activeWalletBalancesAt ?? new Date())}`;
  setBalanceStatus(dashboardLastBalanceStatus, "success");
});

follow("node", (change) => {
  if (!change.chosen) {
    if (change.info) recheckAfterNodeAnswered();
    return;
  }
  dropLatestCall(registrationCheckCall);
  dropLatestCall(balanceRefreshCall);
  if (!walletLoaded) return;
  // Nothing of the node that was left stays on the card. The new node is asked whether the
  // address is registered there (the person chose it: the check goes out at once, beside the
  // page's own calls); its answer loads the balances and transactions from it.
  dashboardLastBalanceStatus = "";
  showBalancesChecking();
  checkWalletRegistrationOnce({ byPerson: true });
});

// New records of the wallet's own mean its balances moved.
follow("sync", (change) => {
  if (change.stored > 0 && walletLoaded && registrationRegistered) {
    refreshDashboardBalances({ force: true, quiet: true, anyView: true });
  }
});

// While the chosen node is not reached, the badge and the balances say they are what it said
// last; balances not yet known say why they will not come. Once it answers again, after it had
// not, what failed meanwhile is asked again and the balances are brought up to date.
follow("reach", (change) => {
  if (!walletLoaded) return;
  renderRegistrationState();
  if (!change.reached) {
    if (activeWalletBalancesKnown) setBalanceStatus(lastKnownBalancesText(), "error");
    else if (registrationRegistered || registrationState === "checking") {
      showBalancesUnknown("Token balances could not be loaded.");
      setBalanceStatus(`Balances are not known: ${nodeNotReachedCause()}`, "error");
    }
    return;
  }
  if (!change.recovered) return;
  if (activeWalletBalancesKnown && dashboardLastBalanceStatus) setBalanceStatus(dashboardLastBalanceStatus, "success");
  if (registrationFailure) checkWalletRegistrationOnce();
  else if (registrationRegistered) refreshDashboardBalances({ force: true, quiet: true, anyView: true });
});
