"use strict";
// The page's session record and the one road by which it changes. This script loads first and
// is the only one that writes the names below: every other script reads them, asks for a change
// with `applySessionChange`, and follows the changes it cares about with `follow(kind, fn)`.
//
// A change is an object whose `kind` says what moved; it is applied to the record first, then
// announced to the followers of its kind:
//   "wallet"        another wallet became active (`wallet`, the load answer), or none is
//                   (`wallet` null); announced with `walletPath`, empty when cleared
//   "lock"          the wallet was locked (`reason` "idle" or "person"; `walletPath` of the one left)
//   "network"       the start screen's network (`network`)
//   "node"          the person chose another node (`node`, with `chosen` true; the address's
//                   registration is then being checked again), or the chosen node's network
//                   information arrived (`info`) or failed (`infoFailure`)
//   "registration"  the registration check started, answered or failed (`state` "checking",
//                   "registered", "unregistered" or "failed"; `failure` the cause of a failed
//                   one; `node` the node asked, when the check itself failed)
//   "reach"         the chosen node answered a call after it had not (`reached` true), or a call
//                   could not reach it (`reached` false, `cause` the node client's reason;
//                   `recovered` true on an answer after a call that could not reach it;
//                   `again` true on a call that could not reach it while it was not reached):
//                   every call that could not reach it is announced, an answer only when it
//                   was not known to answer; the time of each answer is kept silently
//   "balances"      the wallet's balances of the chosen node arrived (`rows`), or are not known
//                   (`rows` null: being asked, after an accepted broadcast, another node, or
//                   failed with `failure`)
//   "sync"          the history sync stored new records (`stored`), has read the node's whole
//                   listing for the first time this session (`caughtUp` true), or its last pass
//                   failed or recovered (`failure`, empty after a good pass); the chain height
//                   it saw (`height`) and how far it has come (`progress`) are kept without an
//                   announcement of their own
//   "store"         the wallet's history store was emptied (`cleared` true): the sync starts over
//   "view"          the router showed another view (`view`) or another form of the send view
//                   (`transactionType`, empty while the send view shows no form); or a view asks
//                   the router for another (`asked` true, the record unchanged): `view`, with
//                   `form` the send view's form to open (and `choice` what it opens on) or
//                   `marked` the type to mark while the send view shows its list
//   "form"          a form's command succeeded (`outcome` "saved" or "broadcast"), or a broadcast
//                   answered after its wallet was left (`outcome` "late", with `walletPath` and
//                   `text` and `mode` of what became of it, kept for that wallet); nothing is kept
//                   in the record
// An answer of a node that is no longer the chosen one, or of a wallet that is no longer the
// active one, changes nothing and is not announced.

// ---- the record -----------------------------------------------------------------------------

let activeNetwork = "testnet";
let walletLoaded = false;
let activeWalletPath = "";
let activeWalletAddressHex = "";
let activeWalletAddressShort = "";
// Changes whenever the active wallet is set or cleared (a switch, a lock): work that started for
// one wallet compares it after each wait and drops its result when it moved on.
let walletSessionId = 0;
// The node every node command of the page goes to; empty while none is chosen.
let chosenBroadcastNode = "";
// The registration state of the active address on the chosen node: "checking", "registered",
// "unregistered" or "failed", with the cause of a failed check or registration.
let registrationState = "unregistered";
let registrationRegistered = false;
let registrationFailure = "";
// The node whose registration check failed, while that failure is shown: the views that wait
// on that node give up with its cause. Empty in every other state, and when registering failed
// (that node did answer).
let registrationCheckFailedNode = "";
// The chosen node's network information and when it arrived (null until it answers), or the
// cause of its last failed lookup.
let chosenNodeInfo = null;
let chosenNodeInfoAt = null;
let chosenNodeInfoFailure = "";
// Whether the chosen node answers, as the outcome of every node call the page makes says:
// "unknown" until a call to it ends, "reached" (its last answer at `chosenNodeReachedAt`) or
// "unreached" (since `chosenNodeUnreachedSince`, `chosenNodeUnreachedCause` the reason of the
// last call that could not reach it). A node's own error text is an answer.
let chosenNodeReach = "unknown";
let chosenNodeReachedAt = null;
let chosenNodeUnreachedSince = null;
let chosenNodeUnreachedCause = "";
// When the last call to the chosen node that could not reach it had been made (milliseconds since
// 1970; 0 = none).
let chosenNodeLastFailureAt = 0;
// The last chain height seen; 0 = unknown.
let latestKnownBlockHeight = 0;
// The active wallet's balances, from `activeWalletBalancesNode` at `activeWalletBalancesAt`;
// while they are not known (being asked, or the last ask failed) the list is empty and
// `activeWalletBalancesKnown` false, with the cause of a failure in `activeWalletBalancesFailure`.
let activeWalletBalances = [];
let activeWalletBalancesKnown = false;
let activeWalletBalancesNode = "";
let activeWalletBalancesAt = null;
let activeWalletBalancesFailure = "";
// Asks for the balances are counted: an answer asked before the balances held were asked, or
// before they were last made unknown (an accepted broadcast, another node or wallet), is late.
let balancesAskCount = 0;
let balancesAnswersFrom = 0;
// What the history sync has done for the active wallet this session: whether it has read the
// node's whole listing once, and the failure of its last pass (empty after a good one).
let backgroundSyncCaughtUp = false;
let backgroundSyncFailure = "";
// How far the sync has come: the records the store holds, and about how many the node lists in
// all (0 when there is no guess).
let backgroundSyncStoredCount = 0;
let backgroundSyncAboutCount = 0;
// The view the page shows (a data-view name) and the form the send view shows ("" for none).
// Only the router changes them, with a "view" change, and it alone names every view.
let currentView = "dashboard";
let currentTransactionType = "";

// ---- followers --------------------------------------------------------------------------------

const SESSION_CHANGE_KINDS = [
  "wallet", "lock", "network", "node", "reach", "registration", "balances", "sync", "store", "view", "form",
];
const sessionFollowers = new Map(SESSION_CHANGE_KINDS.map((kind) => [kind, []]));

function sessionFollowersOf(kind) {
  const followers = sessionFollowers.get(kind);
  if (!followers) throw new Error(`Unknown session change kind "${kind}".`);
  return followers;
}

// Calls `fn(change)` after every change of `kind`, in the order the followers were added.
// Answers a function that stops following.
function follow(kind, fn) {
  const followers = sessionFollowersOf(kind);
  const entry = { fn };
  followers.push(entry);
  return () => {
    const at = followers.indexOf(entry);
    if (at >= 0) followers.splice(at, 1);
  };
}

// ---- asks -------------------------------------------------------------------------------------

// What a script asks of one below it in the load order without naming it. The one script that
// does it says so once (`answerSessionAsk`); `askSession` calls it at once, as a direct call
// would, and answers what it answers. "balances": the session's balances asked of the node
// again; "registration": the address's registration checked again; "lock": the wallet locked;
// "focus": the focus put back on what opened a dialog or ran a form; "signingKey" and
// "walletKey": the wallet key asked of the person in the key prompt (for a signature with what
// it signs, or with the prompt's own words), answered with a promise of the key or null.
// What a view asks of another: "recordAddresses": the addresses of a record the history sync
// stores taken into the address book, their write left to "addressBookWrite", which writes what
// the book has not written yet; "paymentUriEntry": a payment request's receiver and label put in
// the address book; "storageKeys": the active wallet's storage keys with their labels, as
// Address Data reads them; "vanityShown": the active wallet's vanity name shown after its
// registration was broadcast from a saved transaction; "nodeList": the node picker's list read
// again from the settings; "topWalletList": the top bar's list of saved wallets read again.
const SESSION_ASK_KINDS = [
  "balances", "registration", "lock", "focus", "signingKey", "walletKey",
  "recordAddresses", "addressBookWrite", "paymentUriEntry", "storageKeys", "vanityShown", "nodeList",
  "topWalletList",
];
const sessionAskAnswers = new Map();

function answerSessionAsk(kind, fn) {
  if (!SESSION_ASK_KINDS.includes(kind)) throw new Error(`Unknown session ask "${kind}".`);
  if (sessionAskAnswers.has(kind)) throw new Error(`The session ask "${kind}" has an answer already.`);
  sessionAskAnswers.set(kind, fn);
}

function askSession(kind, ...args) {
  const fn = sessionAskAnswers.get(kind);
  if (!fn) throw new Error(`Nothing answers the session ask "${kind}".`);
  return fn(...args);
}

// Changes applied while followers run (a follower that starts a check) are announced after the
// change being announced, in the order they were applied.
const pendingSessionAnnouncements = [];
let sessionAnnouncing = false;

function announceSessionChange(change) {
  pendingSessionAnnouncements.push(change);
  if (sessionAnnouncing) return;
  sessionAnnouncing = true;
  try {
    while (pendingSessionAnnouncements.length > 0) {
      const next = pendingSessionAnnouncements.shift();
      for (const { fn } of [...sessionFollowersOf(next.kind)]) {
        try {
          fn(next);
        } catch (error) {
          console.error(`A view could not follow the session change "${next.kind}":`, error);
        }
      }
    }
  } finally {
    sessionAnnouncing = false;
  }
}

// A view of stored records (`view` its data-view) follows the session: another wallet empties it
// (`reset`) and the open view loads the new wallet's at once (`prepare`); records the sync
// stores and an emptied store are read in (`reload`); its empty state (`render`) follows the
// registration check and the sync's first pass.
function followStoredRecordsView(view, { reset, prepare, reload, render }) {
  follow("wallet", () => {
    reset();
    if (currentView === view && walletLoaded) prepare();
  });
  follow("store", (change) => {
    if (change.store === "history") reload();
  });
  follow("sync", (change) => {
    if (change.stored > 0) reload();
    else if (currentView === view) render();
  });
  follow("registration", () => {
    if (currentView === view) render();
  });
  follow("reach", (change) => {
    if (!change.again && currentView === view) render();
  });
}

// ---- changes --------------------------------------------------------------------------------

function applyWalletChange({ wallet }) {
  walletSessionId += 1;
  walletLoaded = Boolean(wallet);
  activeWalletPath = wallet ? String(wallet.wallet_path ?? "") : "";
  activeWalletAddressHex = wallet ? String(wallet.short_address_hex ?? "").toLowerCase() : "";
  activeWalletAddressShort = wallet ? String(wallet.short_address ?? "").toLowerCase() : "";
  // Nothing the node said of the wallet that was left holds for the next one.
  registrationRegistered = false;
  applyRegistrationChange({ state: wallet ? "checking" : "unregistered" });
  applyBalancesChange({ rows: null });
  backgroundSyncCaughtUp = false;
  backgroundSyncFailure = "";
  backgroundSyncStoredCount = 0;
  backgroundSyncAboutCount = 0;
  // The new session asks the node again before it shows what the node says.
  forgetChosenNodeReach();
  chosenNodeInfo = null;
  chosenNodeInfoAt = null;
  chosenNodeInfoFailure = "";
  if (!wallet) latestKnownBlockHeight = 0;
  return { kind: "wallet", walletPath: activeWalletPath, wallet: wallet ?? null };
}

function applyNodeChange(change) {
  const node = String(change.node ?? "");
  if (change.chosen) {
    if (node === chosenBroadcastNode) return null;
    chosenBroadcastNode = node;
    forgetChosenNodeReach();
    chosenNodeInfo = null;
    chosenNodeInfoAt = null;
    chosenNodeInfoFailure = "";
    // The balances of the node that was left are not this one's: they are not known, and every
    // form that offers or checks them hears so (after the node change itself).
    const unknown = applyBalancesChange({ rows: null });
    // What the node that was left said of the address does not hold for this one: it is asked
    // again, and meanwhile the address is not known to be registered.
    if (walletLoaded) {
      registrationRegistered = false;
      applyRegistrationChange({ state: "checking" });
    }
    return [{ kind: "node", chosen: true, node }, unknown].filter(Boolean);
  }
  if (node !== chosenBroadcastNode) return null;
  if (change.info !== undefined) {
    chosenNodeInfo = change.info && typeof change.info === "object" ? change.info : null;
    chosenNodeInfoAt = new Date();
    chosenNodeInfoFailure = "";
    const height = Number(chosenNodeInfo?.height);
    if (Number.isFinite(height) && height > 0) latestKnownBlockHeight = height;
    return { kind: "node", node, info: chosenNodeInfo, checkedAt: chosenNodeInfoAt };
  }
  if (change.infoFailure !== undefined) {
    chosenNodeInfoFailure = String(change.infoFailure);
    return { kind: "node", node, infoFailure: chosenNodeInfoFailure };
  }
  return null;
}

function forgetChosenNodeReach() {
  chosenNodeReach = "unknown";
  chosenNodeReachedAt = null;
  chosenNodeUnreachedSince = null;
  chosenNodeUnreachedCause = "";
  chosenNodeLastFailureAt = 0;
}

// How long after the chosen node's last answer a call that could not reach it is news whenever
// it began. The node client sends one call at a time: a call made before that answer may have
// gone to the node only after it, and its failure this long after the answer says the node has
// not answered since (so the page learns of a node gone silent from the first call it held,
// not from one queued behind it another read limit later).
const NODE_SILENCE_NEWS_MS = 5000;

// The outcome of one call to `node` that began at `startedAt` (milliseconds since 1970) in
// wallet session `session`: `reached`, or not with `cause`. A call that could not reach the node
// but began before its last answer, and failed soon after that answer, says nothing new: the
// node answered since.
function applyReachChange({ node, reached, cause = "", startedAt = Date.now(), session = walletSessionId }) {
  if (node !== chosenBroadcastNode || session !== walletSessionId || !walletLoaded) return null;
  const now = new Date();
  if (reached) {
    const was = chosenNodeReach;
    chosenNodeReach = "reached";
    chosenNodeReachedAt = now;
    chosenNodeUnreachedSince = null;
    chosenNodeUnreachedCause = "";
    return was === "reached" ? null : { kind: "reach", node, reached: true, at: now, recovered: was === "unreached" };
  }
  const lastAnswer = chosenNodeReachedAt?.getTime();
  if (lastAnswer && startedAt < lastAnswer && now.getTime() - lastAnswer < NODE_SILENCE_NEWS_MS) return null;
  const text = String(cause);
  const again = chosenNodeReach === "unreached";
  if (!again) chosenNodeUnreachedSince = now;
  chosenNodeReach = "unreached";
  chosenNodeUnreachedCause = text;
  chosenNodeLastFailureAt = startedAt;
  // Every such call is announced: what waits on the node gives up on the next one.
  return { kind: "reach", node, reached: false, cause: text, since: chosenNodeUnreachedSince, again };
}

function applyRegistrationChange({ state, failure = "", node = "", cause = "" }) {
  const known = ["registered", "checking", "unregistered", "failed"];
  const key = known.includes(state) ? state : "unregistered";
  registrationState = key;
  registrationFailure = key === "failed" ? String(failure) : "";
  registrationCheckFailedNode = key === "failed" ? String(node) : "";
  if (key === "registered") registrationRegistered = true;
  else if (key !== "checking") registrationRegistered = false;
  return { kind: "registration", state: key, failure: registrationFailure, cause: key === "failed" ? String(cause) : "" };
}

// `rows` the balance rows, null when they are not known; left out, a failed refresh that keeps
// the rows already known and says why (`failure`).
function applyBalancesChange({ rows, node = chosenBroadcastNode, failure = "", asked, session = walletSessionId }) {
  if (node !== chosenBroadcastNode || session !== walletSessionId) return null;
  if (asked !== undefined && asked < balancesAnswersFrom) return null;
  if (rows === undefined) {
    activeWalletBalancesFailure = String(failure);
    return { kind: "balances", known: activeWalletBalancesKnown, node, failure: activeWalletBalancesFailure };
  }
  const known = Array.isArray(rows);
  balancesAnswersFrom = known ? (asked ?? balancesAskCount) : balancesAskCount + 1;
  activeWalletBalances = known ? rows : [];
  activeWalletBalancesKnown = known;
  activeWalletBalancesNode = known ? node : "";
  activeWalletBalancesAt = known ? new Date() : null;
  activeWalletBalancesFailure = known ? "" : String(failure);
  return { kind: "balances", known, node, failure: activeWalletBalancesFailure };
}

// `height`: the chain height the sync saw, and `progress` ({ stored, about }) how far it has
// come, each kept without an announcement of its own.
function applySyncChange({ stored = 0, reachedEnd = false, failure, height, progress }) {
  if (Number.isFinite(Number(height)) && Number(height) > 0) latestKnownBlockHeight = Number(height);
  if (progress) {
    backgroundSyncStoredCount = progress.stored;
    backgroundSyncAboutCount = progress.about;
  }
  const caughtUp = reachedEnd && !backgroundSyncCaughtUp;
  if (reachedEnd) backgroundSyncCaughtUp = true;
  const failureChanged = failure !== undefined && failure !== backgroundSyncFailure;
  if (failure !== undefined) backgroundSyncFailure = failure;
  if (stored === 0 && !caughtUp && !failureChanged) return null;
  return { kind: "sync", stored, caughtUp, failure: backgroundSyncFailure };
}

// The local stores a cache clear empties; emptying the history store starts its sync over.
const SESSION_STORE_KINDS = ["history", "nft", "nft_details", "address_book"];

function applyStoreChange({ store }) {
  if (!SESSION_STORE_KINDS.includes(store)) throw new Error(`Unknown local store "${store}".`);
  if (store === "history") {
    backgroundSyncCaughtUp = false;
    backgroundSyncFailure = "";
    backgroundSyncStoredCount = 0;
    backgroundSyncAboutCount = 0;
  }
  return { kind: "store", store, cleared: true };
}

// `view` and `transactionType` each change only when given. What a view asks for changes nothing
// here: the router follows it and shows what was asked, which changes the record.
function applyViewChange({ view, transactionType, asked = false, form, marked, choice }) {
  if (asked) return { kind: "view", asked: true, view: String(view), form, marked, choice };
  if (view !== undefined) currentView = String(view);
  if (transactionType !== undefined) currentTransactionType = String(transactionType);
  return { kind: "view", view: currentView, transactionType: currentTransactionType };
}

const SESSION_CHANGE_APPLIERS = {
  wallet: applyWalletChange,
  lock: ({ reason = "person", walletPath = "" }) => ({ kind: "lock", reason, walletPath }),
  network: ({ network }) => {
    activeNetwork = network === "mainnet" ? "mainnet" : "testnet";
    return { kind: "network", network: activeNetwork };
  },
  node: applyNodeChange,
  reach: applyReachChange,
  registration: applyRegistrationChange,
  balances: applyBalancesChange,
  sync: applySyncChange,
  store: applyStoreChange,
  view: applyViewChange,
  form: ({ outcome, walletPath = "", text = "", mode = "" }) => ({ kind: "form", outcome, walletPath, text, mode }),
};

// Applies `change` to the session record, then announces what changed to the followers of its
// kind. A wallet change also resets what belonged to the wallet that was left (its
// registration, balances and sync state) before anyone hears of it. Answers whether anything
// was announced: the answer of a node or wallet left behind changes nothing.
function applySessionChange(change) {
  sessionFollowersOf(change?.kind);
  const applied = SESSION_CHANGE_APPLIERS[change.kind](change);
  // A change may bring others with it (another node makes the balances unknown): each is
  // announced in turn.
  const announced = (Array.isArray(applied) ? applied : [applied]).filter(Boolean);
  for (const next of announced) announceSessionChange(next);
  return announced.length > 0;
}

// Asks `node` for the active wallet's balances and makes the answer the session's, unless the
// wallet or node changed meanwhile or a later ask was answered first. Answers the rows.
async function askSessionBalances(invoke, node) {
  balancesAskCount += 1;
  const asked = balancesAskCount;
  const session = walletSessionId;
  const answer = await invoke("get_active_wallet_balances", { broadcastNode: node });
  const rows = Array.isArray(answer) ? answer : [];
  applySessionChange({ kind: "balances", rows, node, asked, session });
  return rows;
}

// Whether the chosen node is known not to answer now.
function chosenNodeUnreached() {
  return chosenNodeReach === "unreached";
}

// The session's balances of the chosen node, or null while they are not known.
function currentSessionBalances() {
  return activeWalletBalancesKnown && activeWalletBalancesNode === chosenBroadcastNode ? activeWalletBalances : null;
}

// The node every node command of the page goes to; empty while none is chosen.
function activeBroadcastNode() {
  return chosenBroadcastNode;
}

// The empty state of a view of stored records, as [text, mode]: `empty` once the sync has read
// the node's whole listing this session (or when there is nothing to sync: no registered
// address); `loading` while the registration check or the sync's first pass runs; and, when the
// check or the sync failed, `notSynced` with the cause, since nothing was synced that could be
// missing.
function storedRecordsEmptyState(empty, loading, notSynced) {
  if (!walletLoaded || backgroundSyncCaughtUp) return [empty, ""];
  if (registrationFailure) return [`${notSynced}: ${registrationFailure}`, "error"];
  if (registrationState === "checking") return [loading, "loading"];
  if (!registrationRegistered) return [empty, ""];
  if (backgroundSyncFailure) return [`${notSynced}: ${backgroundSyncFailure}`, "error"];
  return [loading, "loading"];
}

// What the stores of the active wallet are kept under: its address, or its path; empty when no
// wallet is open.
function activeWalletCacheToken() {
  return (activeWalletAddressShort || activeWalletAddressHex || activeWalletPath || "").toLowerCase();
}

function isActiveWalletCacheToken(token) {
  return walletLoaded && token !== "" && token === activeWalletCacheToken();
}
