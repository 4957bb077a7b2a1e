"use strict";
// The road every transaction form takes for its save or broadcast action: the checks, the
// wallet-key prompt with what the key signs, the command and what became of it.

// ---- the signing road ---------------------------------------------------------------------

// The one road of every command that signs or broadcasts: the transaction forms' save and
// broadcast actions, the saved review's sign and broadcast, Address Data's delete. No other
// script invokes such a command itself. A form's button calls it like this:
//
//   transferSaveButton?.addEventListener("click", () =>
//     runTransactionFormAction({
//       formType: "Transfer",                  // the message scope
//       activity: "creating a transfer",       // "Load a wallet before creating a transfer."
//       checks: [transferCheckText],           // each answers a failure text, or "" / null
//       command: "save_transfer_transaction",
//       broadcastNode: "required",             // or "passed", or left out when not taken
//       payload: () => ({ receiver: ..., coin: ..., nftSeries: ..., value: ..., txfee: ... }),
//       progress: "Signing and saving transfer...",
//       saved: (fileName) => `Transfer saved to unbroadcast transactions: ${fileName}`,
//       buttons: [transferSaveButton, transferBroadcastButton],
//       setMessage: setTransferMessage,
//       clear: clearTransferForm,
//     }));
//
// In its fixed order: buttons disabled, the wallet and the registration, the chosen node's reach
// record (a command that takes the node gives up at once, with since when and why, while the
// node is not reached), `load`, the registration again, the balances, the checks, the bridge,
// the wallet key, the command, its outcome, buttons enabled. A broadcast leaves `saved` out. `summary` (optional; see
// `signedSummaryRows`) says what the key signs from the arguments `payload` answered: the key
// prompt shows it, and a broadcast's outcome names it (`what`, a phrase, names it instead where
// nothing is signed). `payload` runs once, before the prompt, with the buttons disabled, so what
// it throws shows as "Error: ..."; `walletKey` (and `broadcastNode`) are added to what it answers,
// and the command is sent exactly that. `keyPrompt` (optional, `{ message, title, cancel }`)
// words the prompt for a road that has words of its own. A command that signs nothing (`signs: false`, the
// broadcast of a saved file) asks for no key and is sent no `walletKey`. `onSuccess` (optional,
// may be async) runs with the command's answer before `clear`; `showSuccess(text)` (optional)
// shows a broadcast's success instead of the message line. `load` (optional) runs first, for a
// road that reads what its checks need, and ends the action when it answers false. The checks
// run once the wallet's balances are known (waited for, bounded), unless `checksBalances` is
// false; `registered: false` leaves the registration to the command. `current` (optional) says
// whether what the road was started from is still shown. The buttons are disabled from the click
// on, so a second click cannot start a second action. A wallet switch or lock before the key is
// given, or while the command runs, drops the action: a late answer never acts in the next
// wallet's session; a broadcast's late outcome is kept for the wallet that made it (announced as
// a "form" change, which the router follows), and so is one that comes after its view was left.
// A save that is the first step of a broadcast (the countersign, broadcast once it is signed)
// keeps its late outcome the same way: `savedLate(what)` words a late success, which was saved
// and not broadcast.
// A command that succeeded is announced too (the saved list and the balances follow). Answers
// true when the command succeeded.
async function runTransactionFormAction(form) {
  const { activity, buttons = [], setMessage: show } = form;
  const session = walletSessionId;
  const walletPath = activeWalletPath;
  const inSession = () => session === walletSessionId && walletLoaded;
  const current = () => inSession() && (form.current?.() ?? true);
  const opener = document.activeElement;
  const setDisabled = (disabled) => {
    for (const button of buttons) if (button) button.disabled = disabled;
  };
  setDisabled(true);
  try {
    // What the session knows says no at once: no wallet, a registration not known, a node not
    // reached (before anything asks it).
    let failure = walletLoaded && form.registered === false ? "" : transactionFormGateFailure(activity);
    if (!failure && form.broadcastNode) failure = signingRoadNodeFailure();
    if (failure) {
      show(failure, "error");
      return false;
    }
    if (form.load && !(await form.load())) return false;
    if (!current()) return false;
    if (form.registered !== false) failure = transactionFormGateFailure(activity);
    // No check reads a balance nobody knows: right after an accepted broadcast, or on another
    // node, they are asked first.
    if (!failure && form.checksBalances !== false) {
      if (!currentSessionBalances()) show("Checking the wallet's balances...", "");
      const balances = await settledSessionBalances();
      if (!current()) return false;
      failure = balances.failure ?? "";
    }
    if (!failure) failure = transactionFormCheckFailure(form.registered === false ? null : activity, form.checks);
    if (failure) {
      show(failure, "error");
      return false;
    }
    const invoke = walletBridgeInvoke();
    if (!invoke) {
      show("Wallet bridge is not available.", "error");
      return false;
    }
    let payload;
    let summary;
    try {
      payload = form.payload();
      summary = form.summary?.(payload) ?? null;
    } catch (error) {
      show(errorMessageText(error), "error");
      return false;
    }
    const road = { summary, walletPath, current, inSession };
    if (form.signs === false) return await runSignedFormCommand(form, invoke, { ...payload }, road);
    const walletKey = await askSession("signingKey", summary ? signedSummaryRows(summary) : [], form.keyPrompt);
    if (!current()) return false;
    if (guiRuntimeSettings.require_key_before_signing !== false && (walletKey == null || walletKey === "")) {
      show("Signing cancelled.", "");
      return false;
    }
    return await runSignedFormCommand(form, invoke, { ...payload, walletKey }, road);
  } finally {
    setDisabled(false);
    askSession("focus", opener);
  }
}

// Why a command that needs the chosen node does not start: the session knows the node is not
// reached, so it gives up at once with the reach record's cause; else "".
function signingRoadNodeFailure() {
  return chosenNodeUnreached() ? `Gave up at ${localTimeText(new Date())}: ${nodeNotReachedCause()}` : "";
}

// The command of a road once the key is given, and its outcome: shown and acted on only while
// the session that asked is still the current one; a broadcast's outcome that comes later is
// kept for the wallet that made it.
async function runSignedFormCommand(form, invoke, args, { summary, walletPath, current, inSession }) {
  const { setMessage: show, command } = form;
  const saving = form.saved !== undefined;
  const what = form.what ?? (summary ? signedSummaryPhrase(summary) : form.formType);
  // A broadcast's outcome the person can no longer see where it was asked for stays with its
  // wallet: shown at once while that wallet is open, else when it is next opened.
  const keepsLate = !saving || form.savedLate !== undefined;
  // (`text` words it, asked only when it is kept.)
  const keepLate = (text, mode) => {
    if (keepsLate) keepLateBroadcastOutcome(walletPath, text(), mode);
  };
  const lateSuccess = (result) => () => (saving ? form.savedLate(what) : broadcastSuccessText(what, node, result));
  let node = "";
  let sent = false;
  try {
    show(form.progress, "");
    if (form.broadcastNode) {
      node = activeBroadcastNode();
      if (node === "" && form.broadcastNode === "required") {
        throw new Error(`Select a broadcast node before ${saving ? "saving" : "broadcasting"}.`);
      }
      args.broadcastNode = node;
    }
    sent = true;
    const result = await invoke(command, args);
    if (!current()) {
      if (inSession()) applySessionChange({ kind: "form", outcome: saving ? "saved" : "broadcast" });
      keepLate(lateSuccess(result), saving ? "" : "success");
      return false;
    }
    // What the success does to its own view (a review shows the list) is the road's own doing:
    // from here on only the session counts.
    await form.onSuccess?.(result);
    form.clear?.();
    if (saving) {
      if (inSession()) show(form.saved(String(result?.file_name ?? "")), "success");
      else keepLate(lateSuccess(result), "");
      applySessionChange({ kind: "form", outcome: "saved" });
    } else {
      if (inSession()) applySessionChange({ kind: "form", outcome: "broadcast" });
      const text = broadcastSuccessText(what, node, result);
      if (!inSession()) keepLate(() => text, "success");
      else if (form.showSuccess) form.showSuccess(text);
      else show(text, "success");
    }
    return true;
  } catch (error) {
    if (current()) show(errorMessageText(error), "error");
    else if (sent) keepLate(() => broadcastFailureText(what, node, error), "error");
    return false;
  }
}

// A broadcast's outcome that came after its wallet was left is kept for that wallet.
function keepLateBroadcastOutcome(walletPath, text, mode) {
  applySessionChange({ kind: "form", outcome: "late", walletPath, text, mode });
}

// ---- what is signed, and what became of a broadcast --------------------------------------------

// An amount in atomic units with its asset ("12.5 BVTC"); an NFT with its series.
function signedAmountText(atomic, asset, nftSeries = 0) {
  const series = Number(nftSeries);
  const name = series > 0 ? `${asset} #${series}` : String(asset ?? "");
  return `${formatAtomicBalance(atomic)} ${name}`.trim();
}

function signedFeeText(atomic) {
  return signedAmountText(atomic, activeBaseCoin());
}

// A form's `summary` answers { kind, amount, subject, rows }: the kind of transaction
// ("Transfer"), its amount with the asset when it moves one ("12.5 BVTC"), else what it names
// (a vanity name, a campaign), and the other lines the key signs, each [label, text] (receiver or
// counterparty, fee). The key prompt shows them in this order.
function signedSummaryRows({ kind, amount, rows = [] }) {
  return [["Kind", kind], ...(amount ? [["Amount", amount]] : []), ...rows];
}

// "Transfer of 12.5 BVTC", "Vanity address bob", or the kind alone.
function signedSummaryPhrase({ kind, amount, subject }) {
  if (amount) return `${kind} of ${amount}`;
  return subject ? `${kind} ${subject}` : kind;
}

// What the node said to a broadcast, with what was broadcast and where: "Transfer of 12.5 BVTC
// broadcast to 127.0.0.1:39301: accepted. Transaction id 243e...". The node answers the
// transaction's id or a text of its own; a text other than the id is kept as it came.
function broadcastSuccessText(what, node, result) {
  const response = String(result?.response ?? "").trim();
  const txid = String(result?.txid ?? "").trim();
  const answeredId = /^[0-9a-f]{64}$/i.test(response) && (txid === "" || response.toLowerCase() === txid.toLowerCase());
  const answer = response === "" || answeredId ? "accepted" : response.replace(/\.+$/, "");
  const id = txid || (answeredId ? response : "");
  return `${what} broadcast${node ? ` to ${node}` : ""}: ${answer}.${id ? ` Transaction id ${id}.` : ""}`;
}

function broadcastFailureText(what, node, error) {
  return `${what} was not broadcast${node ? ` to ${node}` : ""}: ${errorMessageText(error)}`;
}

// Why a form cannot act at all: no wallet, or an address not known to be registered; else "".
function transactionFormGateFailure(activity) {
  if (!walletLoaded) return `Load a wallet before ${activity}.`;
  if (!registrationRegistered) {
    if (registrationFailure) return registrationFailure;
    if (registrationState === "checking") return `Checking address registration before ${activity}.`;
    return `Address registration is required before ${activity}.`;
  }
  return "";
}

// The first failing check of a form: the wallet and the registration first (none when
// `activity` is null), then the form's own.
function transactionFormCheckFailure(activity, checks = []) {
  const gate = activity === null ? "" : transactionFormGateFailure(activity);
  if (gate) return gate;
  for (const check of checks) {
    const text = check();
    if (text) return text;
  }
  return "";
}

// ---- what the forms share -------------------------------------------------------------------

// The active wallet as the creator, burner or sender of a form's summary.
function activeWalletSummaryAddress() {
  return activeWalletAddressShort || activeWalletAddressHex || "--";
}

function feeSummaryText(fee) {
  return `${atomicToDecimal(fee)} ${activeBaseCoin()}`;
}

// The page's rule for a token ticker or an NFT name: ASCII letters, digits and white space that
// normalise (white space removed, lower-cased) to 3 to 15 characters, not the base coin. Answers
// the failure text from `texts` ({ empty, characters, length, reserved }), else "".
function assetNameFailure(value, texts) {
  const text = String(value ?? "").trim();
  if (text === "") return texts.empty;
  if (!/^[A-Za-z0-9\s]+$/.test(text)) return texts.characters;
  const canonical = text.replace(/\s+/g, "").toLowerCase();
  if (canonical.length < 3 || canonical.length > 15) return texts.length;
  if (canonical.toUpperCase() === activeBaseCoin()) return texts.reserved;
  return "";
}

// A positive amount with at most eight decimals in atomic units, else null.
function positiveAtomicAmount(value) {
  const amount = decimalToAtomic(value);
  return amount !== null && amount > 0n ? amount : null;
}

// ---- the contract lists of the two loan forms ---------------------------------------------------

// One list of contract rows from the local history: it holds its rows, its pending load and the
// key they were loaded for; `source` answers the rows for a wallet cache token and `populate`
// rebuilds the select.
function loadLoanContractList(list, force) {
  if (list.promise) return list.promise;
  if (!walletLoaded || !registrationRegistered) return Promise.resolve();
  const token = String(activeWalletCacheToken() ?? "");
  const key = `${token}|${list.keySuffix}`;
  if (!force && list.key === key) {
    list.populate();
    return Promise.resolve();
  }
  const session = walletSessionId;
  list.promise = (async () => {
    try {
      list.show(list.loading, "");
      const rows = await list.source(token);
      if (session !== walletSessionId) return;
      list.rows = Array.isArray(rows) ? rows : [];
      list.key = key;
      list.populate();
      list.show(list.rows.length === 0 ? list.none : "", "");
    } catch (error) {
      if (session !== walletSessionId) return;
      list.rows = [];
      list.populate();
      list.show(errorMessageText(error), "error");
      throw error;
    } finally {
      list.promise = null;
    }
  })();
  return list.promise;
}

// Rebuilds a contract select: a placeholder and one option per row, keeping the chosen hash.
function fillContractSelect(select, rows, placeholder, emptyText, label) {
  if (!select) return;
  const remembered = select.value;
  select.replaceChildren();
  if (rows.length === 0) {
    select.append(new Option(emptyText, ""));
    return;
  }
  select.append(new Option(placeholder, ""));
  for (const row of rows) select.append(new Option(label(row), String(row?.contract ?? "")));
  if (rows.some((row) => String(row?.contract ?? "") === remembered)) select.value = remembered;
}

function selectedContractRow(select, rows) {
  const hash = String(select?.value ?? "");
  return hash === "" ? null : (rows.find((row) => String(row?.contract ?? "") === hash) ?? null);
}

// The message setter of a contract form's action: once the command is under way (its progress
// text shown), a failure and a broadcast's success are shown after the contract list has been
// reloaded, so that the reload cannot hide them. A reload that fails after a broadcast is itself
// a failure: the list is reloaded once more (its failure ignored) and the broadcast's text is
// shown with the reload's cause as an error, so that a stale list is never taken for current.
function contractActionMessage(progress, saving, show, reload) {
  let sent = false;
  return (text, kind) => {
    if (text === progress) sent = true;
    if (!sent || kind === "" || (saving && kind === "success")) return show(text, kind);
    reload().then(
      () => show(text, kind),
      (error) => {
        if (kind !== "success") return show(text, kind);
        const failure = `${text} The loan list could not be reloaded: ${errorMessageText(error)}`;
        return reload()
          .catch(() => {})
          .finally(() => show(failure, "error"));
      },
    );
  };
}
