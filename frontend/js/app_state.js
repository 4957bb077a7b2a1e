"use strict";
// Shared page constants, the element lookup and display helpers, and the command bridge. It
// loads right after the session record (session_store.js); the road every transaction form takes
// is in form_actions.js, and each view keeps its own element handles and state in its own script.

// ---- constants ------------------------------------------------------------------------------

const BALANCE_REFRESH_MS = 120000;
const NETWORK_INFO_REFRESH_MS = 60000;
const NODE_INFO_REFRESH_MS = 15000;
const DASHBOARD_LATEST_REFRESH_MS = 5000;
const DASHBOARD_RECENT_LIMIT = 5;
const BACKGROUND_TX_FETCH_DELAY_MS = 2000;
const BACKGROUND_HISTORY_PAGE_SIZE = 100;
const BACKGROUND_SYNC_IDLE_MS = 15000;
const HISTORY_REFRESH_MS = 2000;
const HISTORY_PAGE_SIZE = 100;
const WALLET_RPC_RETRY_LIMIT = 3;
const WALLET_RPC_BACKOFF_BASE_MS = 1500;
const WALLET_RPC_BACKOFF_MAX_MS = 15000;
const CONFIRMED_AFTER_BLOCKS = 20;

const ATOMIC_UNITS_PER_COIN = 100000000n;
const PRODUCT_NAME = "Brevane Wallet";

// Fees of the transaction forms in atomic units: the minimum fees the native builders enforce.
const NON_BASE_TRANSFER_MIN_FEE_ATOMIC = 100000000n;
const CREATE_TOKEN_FEE_ATOMIC = 50000000000n;
const ISSUE_TOKEN_FEE_ATOMIC = 10000000000n;
const CREATE_NFT_FEE_ATOMIC = 50000000n;
const SWAP_FEE_ATOMIC = 100000000n;
const LOAN_FEE_ATOMIC = 300000000n;
const LOAN_PAYMENT_FEE_ATOMIC = 1000000n;
const COLLATERAL_CLAIM_FEE_ATOMIC = 300000000n;
const BURN_FEE_ATOMIC = 10000n;
const MARKETING_FEE_ATOMIC = 100000000n;
const DATA_STORAGE_KEY_FEE_ATOMIC = 50000000000n;
const DATA_STORAGE_VALUE_FEE_ATOMIC = 100000000n;
const VANITY_ADDRESS_FEE_ATOMIC = 500000000n;

// ---- element lookup -------------------------------------------------------------------------
// Each script looks its elements up once, at load; a missing element gives null and every user
// tests for it.

function pageHook(name) {
  return document.querySelector(`[data-${name}]`);
}

function pageHooks(name) {
  return Array.from(document.querySelectorAll(`[data-${name}]`));
}

// ---- command bridge -------------------------------------------------------------------------

// The shell injects the bridge before the first page script; it is looked up at each call so
// that the page behaves the same whether it runs in the desktop window or under the test bridge.
function walletBridgeInvoke() {
  const bridge = globalThis.invoke;
  return typeof bridge === "function" ? (command, args) => invokeNoting(bridge, command, args) : null;
}

// Commands that take the node but may succeed without asking it: their answer says nothing of
// the node (their failure still may).
const COMMANDS_ANSWERED_WITHOUT_NODE = new Set([
  "select_broadcast_node",
  "sign_unbroadcast_transaction",
  "import_unbroadcast_transaction",
]);

// Every command call of the page: one that names a node tells the session record whether that
// node answered, so the page learns of a node that stopped from the next call it makes anyway.
function invokeNoting(bridge, command, args) {
  const answer = bridge(command, args);
  const node = typeof args?.broadcastNode === "string" ? args.broadcastNode : "";
  if (node === "" || command === "select_broadcast_node") return answer;
  const startedAt = Date.now();
  const session = walletSessionId;
  const note = (change) => applySessionChange({ kind: "reach", node, startedAt, session, ...change });
  Promise.resolve(answer).then(
    () => {
      if (!command.startsWith("save_") && !COMMANDS_ANSWERED_WITHOUT_NODE.has(command)) note({ reached: true });
    },
    (error) => {
      const outcome = nodeCallOutcome(error);
      if (outcome) note(outcome);
    },
  );
  return answer;
}

// The node client's failure to reach a node: "<what> lookup failed: <reason>" (or "broadcast
// failed", "Wallet registration failed"), the reason a refused connection, a handshake or reply
// that did not come in time, a connection the node ended; a broadcast's note that it may have
// reached the node follows the reason.
const NODE_CLIENT_FAILURE = /^(?:[A-Z][A-Za-z ]* (?:lookup|broadcast)|Wallet registration) failed: ([\s\S]+)$/;
// Reasons of that shape that are not the node's: a request the client refused to build from its
// input, before anything was sent, and a reply refused for its length (the node answered).
const NOT_A_NODE_REASON =
  /^(?:Invalid |Unsupported standalone RPC command|Failed to build broadcast request|RPC reply payload too large)|(?: must be | cannot be empty| is too long|wrong byte length| must decode)/;
const MAY_HAVE_REACHED_NOTE = / \(transaction [0-9a-f]+ may already have reached the node\)$/;

// What a failed node call says of its node: `{ reached: false, cause }` when the node was not
// reached, `{ reached: true }` when it answered (its own "error:" text, a reply the wallet could
// not use), null when the call says nothing of it (a check of the page's input, a call cancelled
// because the person chose another node or wallet).
function nodeCallOutcome(error) {
  if (typeof error !== "string") return null;
  if (/^error:/i.test(error.trim())) return { reached: true };
  if (/^(?:Unable to resolve broadcast node: |Broadcast node did not resolve)/.test(error)) return { reached: false, cause: error };
  const match = NODE_CLIENT_FAILURE.exec(error);
  if (!match) return /response (?:had|was) /.test(error) ? { reached: true } : null;
  const cause = match[1].replace(MAY_HAVE_REACHED_NOTE, "");
  if (/^RPC reply payload too large/.test(cause)) return { reached: true };
  return NOT_A_NODE_REASON.test(cause) ? null : { reached: false, cause };
}

function hasWalletBridge() {
  return walletBridgeInvoke() !== null;
}

// A view stopped waiting on the node; its text says when and why, and is shown as it is.
class ViewNodeGiveUp extends Error {}

// A command's failure arrives as its own text and is shown unchanged; anything the page itself
// threw is shown as "Error: " and its message.
function errorMessageText(error) {
  if (typeof error === "string") return error;
  if (error instanceof ViewNodeGiveUp) return error.message;
  if (error instanceof Error) return `Error: ${error.message}`;
  if (error && typeof error.message === "string") return `Error: ${error.message}`;
  return `Error: ${String(error)}`;
}

// While a command replaces or clears the native session's wallet (changeWalletSession below
// flushes the pending writes first, then runs it here), no write of the active wallet's
// documents may start.
let walletSessionChangeDepth = 0;

function walletSessionChanging() {
  return walletSessionChangeDepth > 0;
}

async function whileWalletSessionChanges(command) {
  walletSessionChangeDepth += 1;
  try {
    return await command();
  } finally {
    walletSessionChangeDepth -= 1;
  }
}

// The views that write the active wallet's documents after a delay give their flush here; before
// the native session's wallet is replaced or cleared, changeWalletSession runs each, in the order
// given. A flush sends its pending write and waits for any already on its way.
const walletWriteFlushes = [];

function flushBeforeWalletSessionChanges(flush) {
  walletWriteFlushes.push(flush);
}

// What writes one of the wallet's stores on its own (`store` as clear_wallet_cache names it) says
// how it is quieted before that store's files are removed (`quiet`, waited for) and how it goes
// on afterwards (`resume`), in the order given.
const storeWriters = [];

function quietBeforeStoreClears(store, { quiet, resume = () => {} }) {
  storeWriters.push({ store, quiet, resume });
}

async function quietStoreWriters(store) {
  for (const writer of storeWriters) if (writer.store === store) await writer.quiet();
}

function resumeStoreWriters(store) {
  for (const writer of storeWriters) if (writer.store === store) writer.resume();
}

// Runs a command that replaces or clears the native session's wallet (load_wallet, lock_wallet)
// after the pending writes of the current one (the flushes above): all of them land while the
// old wallet is still the native session's; none may start while the session changes.
async function changeWalletSession(command) {
  for (const flush of walletWriteFlushes) {
    try {
      await flush();
    } catch (error) {
      console.error("Pending wallet write failed:", error);
    }
  }
  return whileWalletSessionChanges(command);
}

// What the native side says when the key does not open the file: usually a mistyped key.
const WRONG_WALLET_KEY_FAILURE = "Wallet loading failed: Decryption of private key failed.";

// Fails like a command, with its plain text, so that callers show it unchanged (a failure to
// decrypt also says that the key may be wrong).
async function loadWalletByPath(walletPath, walletKey) {
  const invoke = walletBridgeInvoke();
  if (!invoke) throw "Wallet loading requires the desktop app build.";
  try {
    return await changeWalletSession(() => invoke("load_wallet", { walletPath, walletKey }));
  } catch (error) {
    if (error === WRONG_WALLET_KEY_FAILURE) throw `${error} The Wallet Encryption Key may be wrong.`;
    throw error;
  }
}

// The loaded wallet becomes the page's active wallet; every view follows the "wallet" change.
function updateActiveWallet(wallet) {
  applySessionChange({ kind: "wallet", wallet: wallet ?? {} });
}

// The start screen's network choice; every script follows the "network" change.
function setActiveNetwork(network) {
  applySessionChange({ kind: "network", network });
}

// ---- latest call wins -------------------------------------------------------------------------

// A slot for one kind of refresh: its request id and whether one is running.
function latestCallSlot() {
  return { id: 0, inFlight: false };
}

// Runs `work(current)` as the newest call of its slot; while one runs, a second call returns
// `busy` at once without starting. `current()` is true while this call is still the newest of
// its slot and the active wallet is the one it started with: the work asks it after every
// await and acts on a result only while it holds. Answers what `work` answers.
async function runLatestCall(slot, work, busy = undefined) {
  if (slot.inFlight) return busy;
  slot.inFlight = true;
  slot.id += 1;
  const id = slot.id;
  const session = walletSessionId;
  const current = () => id === slot.id && session === walletSessionId && walletLoaded;
  try {
    return await work(current);
  } finally {
    if (id === slot.id) slot.inFlight = false;
  }
}

// Forgets the slot's running call: its result is dropped and the next call starts at once.
function dropLatestCall(slot) {
  slot.id += 1;
  slot.inFlight = false;
}

// ---- reading a store again ------------------------------------------------------------------

// How a view of stored records follows a store that changed under it (the sync stored records, a
// write, an emptied store): what it holds is forgotten (`forget`), and the open view (`view`)
// reads the store again at once with `load`; while a load runs (`running`), which may have read
// the store before the change, it reads it again after that one (the view calls `loadEnded` when
// each of its loads ends). A closed view reads it when it opens.
function storeReloader({ view, running, forget, load }) {
  let wanted = false;
  const follow = () => {
    forget();
    wanted = false;
    if (currentView !== view || !walletLoaded) return;
    if (running()) {
      wanted = true;
      return;
    }
    load();
  };
  return {
    follow,
    loadEnded: () => {
      if (wanted) follow();
    },
  };
}

// ---- waiting on the node ---------------------------------------------------------------------

// True while a view's Try Again starts its load: that load's wait gives up on a call made after
// the press that fails, not on the failures it tries again after.
let viewNodeRetrying = false;

// How long a view waits on the node before it gives up and says so: longer than the node
// client's own handshake limit (30 s), so that a node that fails in time shows its own cause.
const VIEW_NODE_WAIT_MS = 40000;

// Waits for a view's node lookup `promise` (made to `node`). It fails with a text that says
// when the view gave up and why: at once when the session knows the node is not reached (a call
// to it could not reach it, before the wait or meanwhile), with that call's reason; at once when
// the registration check of that node has failed; else once VIEW_NODE_WAIT_MS pass. The lookups
// queued behind such a call fare no better. The lookup itself runs on; its late answer is the
// caller's to drop.
function waitForViewNode(promise, node) {
  let giveUp;
  const gaveUp = new Promise((_, reject) => {
    giveUp = (cause) => reject(new ViewNodeGiveUp(`Gave up at ${localTimeText(new Date())}: ${cause}`));
  });
  const chosen = () => activeBroadcastNode() === node;
  const checkFailed = () => registrationCheckFailedNode === node && chosen();
  // A call made before the person pressed Try Again failed for what they are trying again after.
  const after = viewNodeRetrying ? Date.now() : 0;
  const notReached = () => chosenNodeUnreached() && chosen() && chosenNodeLastFailureAt >= after;
  const notReachedText = () => `the node ${node} is not reached: ${chosenNodeUnreachedCause}`;
  const timer = setTimeout(
    () => giveUp(`the node ${node} did not answer within ${VIEW_NODE_WAIT_MS / 1000} seconds.`),
    VIEW_NODE_WAIT_MS,
  );
  const unfollow = follow("registration", () => {
    if (checkFailed()) giveUp(registrationFailure);
  });
  // Once the failed call's own caller has had its turn: a failed registration check says more.
  const unfollowReach = follow("reach", () =>
    setTimeout(() => {
      if (checkFailed()) giveUp(registrationFailure);
      else if (notReached()) giveUp(notReachedText());
    }, 0),
  );
  if (checkFailed()) giveUp(registrationFailure);
  else if (notReached()) giveUp(notReachedText());
  return Promise.race([promise, gaveUp]).finally(() => {
    clearTimeout(timer);
    unfollow();
    unfollowReach();
  });
}

// What a form's list of held assets offers while the wallet's balances are not known.
const BALANCES_NOT_KNOWN_OPTION = "Balances not known yet";

// What a form's held amount adds while the chosen node is not reached: the amount is the one it
// gave last, and when; "" while it answers.
function lastKnownBalanceNote() {
  if (!activeWalletBalancesKnown || !chosenNodeUnreached()) return "";
  return `, last known at ${localTimeText(activeWalletBalancesAt ?? new Date())}`;
}

// Runs `fn()` whenever the balances a form offers change or start or stop being the last known
// ones (the chosen node stopped answering, or answers again), while the form of `transactionType`
// is shown; a change made while it is hidden is taken in when it is shown again. A list of every
// balance takes seconds to build at the largest a node may answer: built for hidden forms, it
// would hold the page each time the balances come, whatever view is open.
function followOfferedBalances(transactionType, fn) {
  let stale = false;
  const run = () => {
    stale = currentView !== "send" || currentTransactionType !== transactionType;
    if (!stale) fn();
  };
  follow("balances", run);
  follow("reach", (change) => {
    if (!change.again) run();
  });
  follow("view", (change) => {
    if (stale && !change.asked) run();
  });
}

// How long a form's check waits for the wallet's balances to be known.
const BALANCES_WAIT_MS = VIEW_NODE_WAIT_MS;

// The session's balances of the chosen node once they are known: at once when they are, else
// after the refresh that asks for them (started here when none runs), bounded by
// BALANCES_WAIT_MS and given up as soon as the node is not reached or the refresh fails. Answers
// `{ rows }`, or `{ failure }` saying why they are not known.
function settledSessionBalances() {
  const known = currentSessionBalances();
  if (known) return Promise.resolve({ rows: known });
  return new Promise((resolve) => {
    const unfollows = [];
    const done = (outcome) => {
      clearTimeout(timer);
      for (const unfollow of unfollows) unfollow();
      resolve(outcome);
    };
    const notKnown = (cause) => done({ failure: `The wallet's balances are not known yet: ${cause}` });
    const timer = setTimeout(() => notKnown(`the node did not answer within ${BALANCES_WAIT_MS / 1000} seconds.`), BALANCES_WAIT_MS);
    unfollows.push(
      follow("balances", (change) => {
        const rows = currentSessionBalances();
        if (rows) done({ rows });
        else if (change.failure) notKnown(change.failure);
      }),
      follow("reach", () => {
        if (chosenNodeUnreached()) notKnown(`the node ${activeBroadcastNode()} is not reached: ${chosenNodeUnreachedCause}`);
      }),
      follow("wallet", () => notKnown("another wallet was opened.")),
    );
    if (chosenNodeUnreached()) notKnown(`the node ${activeBroadcastNode()} is not reached: ${chosenNodeUnreachedCause}`);
    else askSession("balances", { force: true, quiet: true, anyView: true });
  });
}

// ---- stored records while the node fails --------------------------------------------------------

// What a view over the wallet's own stores (History, Loans, Address Data) adds to the records it
// shows while they cannot be brought up to date with the node: the failed registration check's
// cause, since when and why the chosen node is not reached, or why the sync's last pass failed on
// a node that answers (a listing it refused, say); "" while they can.
function storedRecordsNotUpToDateText() {
  if (!walletLoaded) return "";
  let cause = registrationFailure;
  if (!cause && chosenNodeUnreached()) {
    const since = localTimeText(chosenNodeUnreachedSince ?? new Date());
    cause = `the node ${activeBroadcastNode()} is not reached since ${since}: ${chosenNodeUnreachedCause}`;
  }
  if (!cause) cause = backgroundSyncFailure;
  return cause ? `Stored records, not brought up to date: ${cause}` : "";
}

// ---- display helpers ------------------------------------------------------------------------

// The one message setter: the text, and the class `error` or `success` for those kinds.
function setMessage(element, text, kind) {
  if (!element) return;
  element.textContent = text == null ? "" : String(text);
  element.classList.toggle("error", kind === "error");
  element.classList.toggle("success", kind === "success");
  if ((kind === "error" || kind === "success") && element.textContent !== "") bringMessageIntoView(element);
}

// A form's outcome is brought into view once it is shown (a line hidden while empty is shown
// after its text is set), so that a refusal below the fold is not missed.
function bringMessageIntoView(element) {
  if (!element.classList.contains("startup-message")) return;
  requestAnimationFrame(() => {
    if (element.textContent !== "" && element.getClientRects().length > 0) element.scrollIntoView({ block: "nearest" });
  });
}

function activeBaseCoin() {
  return activeNetwork === "mainnet" ? "BVC" : "BVTC";
}

function shortenAddress(address) {
  const text = address == null ? "" : String(address);
  if (text === "") return "No wallet";
  if (text.length <= 17) return text;
  const dot = text.lastIndexOf(".");
  // A dot among the first four characters would make the tail overlap the head; such texts
  // (storage keys) fall back to the last eight characters.
  if (dot >= 4) return `${text.slice(0, 4)}...${text.slice(dot - 4)}`;
  return `${text.slice(0, 4)}...${text.slice(-8)}`;
}

function replaceOptions(select, entries) {
  select.replaceChildren(...entries.map(([value, text]) => new Option(text, value)));
}

// The letter an asset's badge shows.
function assetInitial(asset) {
  const text = String(asset ?? "").trim();
  return text === "" ? "?" : text[0].toUpperCase();
}

// Every display of the active wallet's vanity address, and its copy buttons (nothing to copy
// while it reads "N/A").
function showActiveVanityText(vanity) {
  for (const element of pageHooks("active-vanity")) element.textContent = vanity;
  for (const button of pageHooks("copy-vanity")) {
    button.textContent = "Copy";
    button.disabled = vanity === "N/A";
  }
}

const REGISTRATION_FAILED_TRANSACTIONS = "Transactions are not loaded: the registration check failed.";
const REGISTRATION_CHECKING_TRANSACTIONS = "Checking address registration before loading transactions.";

// What the views that need a registered address say while it is not.
function registrationGateText() {
  if (registrationFailure) return REGISTRATION_FAILED_TRANSACTIONS;
  if (registrationState === "checking") return REGISTRATION_CHECKING_TRANSACTIONS;
  return "Address registration required before transactions can appear.";
}

// ---- address forms --------------------------------------------------------------------------
// Records hold an address either as its short address ("<40 hex>.<suffix>", or "<name>.<suffix>"
// for a vanity address) or raw (44 hex digits: the 20 bytes, "2e" for '.', the network byte).
// The page shows the short address whatever the record holds.

const RAW_ADDRESS_SUFFIXES = { "01": "bvc", "02": "bvtc" };

// The network suffix of a raw address, or "".
function rawAddressSuffix(hex) {
  if (!/^[0-9a-f]{40}2e[0-9a-f]{2}$/.test(hex)) return "";
  return RAW_ADDRESS_SUFFIXES[hex.slice(42)] ?? "";
}

// "<name>.<suffix>" when the raw address is a vanity address (its 20 bytes are letters after
// leading white space), else "".
function vanityAddressFromRawAddressHex(address) {
  const hex = String(address ?? "").trim().toLowerCase();
  const suffix = rawAddressSuffix(hex);
  if (suffix === "") return "";
  let name = "";
  for (let i = 0; i < 40; i += 2) name += String.fromCharCode(Number.parseInt(hex.slice(i, i + 2), 16));
  name = name.replace(/^\s+/, "");
  return /^[a-z]+$/i.test(name) ? `${name.toLowerCase()}.${suffix}` : "";
}

// The short address of an address in either form; any other text comes back trimmed.
function shortAddressText(address) {
  const text = String(address ?? "").trim();
  const hex = text.toLowerCase();
  const suffix = rawAddressSuffix(hex);
  if (suffix === "") return text;
  return vanityAddressFromRawAddressHex(hex) || `${hex.slice(0, 40)}.${suffix}`;
}

// The raw form of a short address, or "" for a text that is no short address.
function rawAddressText(address) {
  const text = String(address ?? "").trim().toLowerCase();
  const match = /^([0-9a-f]{40}|[a-z]{1,20})\.([a-z]+)$/.exec(text);
  const network = match && Object.keys(RAW_ADDRESS_SUFFIXES).find((key) => RAW_ADDRESS_SUFFIXES[key] === match[2]);
  if (!network) return /^[0-9a-f]{40}2e[0-9a-f]{2}$/.test(text) ? text : "";
  const body = /^[0-9a-f]{40}$/.test(match[1])
    ? match[1]
    : [...match[1].padStart(20, " ")].map((c) => c.charCodeAt(0).toString(16).padStart(2, "0")).join("");
  return `${body}2e${network}`;
}

// "<label> must be a valid short or vanity address." unless the text, trimmed, is an address the
// wallet can sign for without asking a node first: 40 hex digits, or a vanity name of 1 to 20
// letters, then the network suffix (the native side reads it the same way); else "".
function shortOrVanityAddressFailure(address, label) {
  const text = String(address ?? "").trim();
  if (/^[0-9a-fA-F]{40}\.(bvtc|BVTC|bvc|BVC)$/.test(text)) return "";
  const dot = text.lastIndexOf(".");
  const asciiLower = (part) => part.trim().replace(/[A-Z]/g, (c) => c.toLowerCase());
  const suffix = asciiLower(text.slice(dot + 1));
  const name = asciiLower(text.slice(0, Math.max(dot, 0)));
  if (dot >= 0 && (suffix === "bvtc" || suffix === "bvc") && /^[a-z]{1,20}$/.test(name)) return "";
  return `${label} must be a valid short or vanity address.`;
}

// The texts an address is found by: its short address and its raw form, in lower case.
function addressSearchTexts(address) {
  return [shortAddressText(address).toLowerCase(), rawAddressText(address)].filter((text) => text !== "");
}

function parseAtomicAmount(value) {
  if (value == null) return 0n;
  if (typeof value === "bigint") return value;
  const text = String(value).trim();
  if (text === "") return 0n;
  if (!/^[+-]?\d+$/.test(text)) return null;
  return BigInt(text);
}

function formatAtomicBalance(value) {
  const amount = parseAtomicAmount(value);
  if (amount === null) return String(value).trim();
  const negative = amount < 0n;
  const magnitude = negative ? -amount : amount;
  const whole = magnitude / ATOMIC_UNITS_PER_COIN;
  const remainder = magnitude % ATOMIC_UNITS_PER_COIN;
  let text = whole.toString();
  if (remainder !== 0n) {
    text += `.${remainder.toString().padStart(8, "0").replace(/0+$/, "")}`;
  }
  return negative ? `-${text}` : text;
}

// Dates and times as the person's locale writes them, the texts of Date's toLocaleString(),
// toLocaleDateString() and toLocaleTimeString(), from one formatter of each kind made once: the
// web engine of the window builds a new formatter on every one of those calls, which costs more
// than the rest of a History row.
const LOCAL_DATE_TIME_FORMAT = new Intl.DateTimeFormat(undefined, {
  year: "numeric",
  month: "numeric",
  day: "numeric",
  hour: "numeric",
  minute: "numeric",
  second: "numeric",
});
const LOCAL_DATE_FORMAT = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "numeric", day: "numeric" });
const LOCAL_TIME_FORMAT = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "numeric", second: "numeric" });

// `format` applied to `date`; "Invalid Date", as Date's own methods write it, for a date that
// is not one.
function formatDateWith(format, date) {
  return Number.isNaN(date.getTime()) ? "Invalid Date" : format.format(date);
}

function localDateTimeText(date) {
  return formatDateWith(LOCAL_DATE_TIME_FORMAT, date);
}

function localDateText(date) {
  return formatDateWith(LOCAL_DATE_FORMAT, date);
}

function localTimeText(date) {
  return formatDateWith(LOCAL_TIME_FORMAT, date);
}

function formatNumber(value) {
  const number = Number(value ?? 0);
  return (Number.isFinite(number) ? number : 0).toLocaleString();
}

// While the sync's first pass runs and has stored records: how many, and about how many the
// node lists ("Stored 27,400 of about 100,000"); "" otherwise.
function backgroundSyncProgressText() {
  if (!walletLoaded || !registrationRegistered || backgroundSyncCaughtUp || backgroundSyncFailure) return "";
  if (backgroundSyncStoredCount <= 0) return "";
  const stored = `Stored ${formatNumber(backgroundSyncStoredCount)}`;
  return backgroundSyncAboutCount > 0 ? `${stored} of about ${formatNumber(backgroundSyncAboutCount)}` : stored;
}

function formatNetworkTime(timestamp) {
  const seconds = Number(timestamp);
  if (!Number.isFinite(seconds) || seconds === 0) return "--";
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? "--" : localDateTimeText(date);
}

function formatLargestFee(value) {
  return `${formatAtomicBalance(value)} ${activeBaseCoin()}`;
}

function networkDisplayName(info) {
  const record = info && typeof info === "object" ? info : {};
  const networkText = String(record.network || activeNetwork).trim();
  const name = networkText === "" ? "Network" : networkText[0].toUpperCase() + networkText.slice(1);
  const prefix = String(record.wallet_prefix || activeBaseCoin()).trim();
  return prefix === "" ? name : `${name} / ${prefix}`;
}

function privateKeyImageSrc(image) {
  const text = image == null ? "" : String(image).trim();
  if (text === "" || text.startsWith("data:")) return text;
  return `data:image/png;base64,${text}`;
}

// A CSS url() around a quoted string, escaped so that no image text can end the string early.
function cssUrl(text) {
  const escaped = String(text).replace(/[\\"]/g, "\\$&").replace(/[\r\n\f]/g, "");
  return `url("${escaped}")`;
}

function setWalletImageMarks(image) {
  const source = privateKeyImageSrc(image);
  for (const mark of pageHooks("wallet-image-mark")) {
    if (source) {
      mark.classList.add("wallet-image");
      mark.style.backgroundImage = cssUrl(source);
      mark.textContent = "";
    } else {
      mark.classList.remove("wallet-image");
      mark.style.backgroundImage = "";
      mark.textContent = PRODUCT_NAME[0];
    }
  }
}

// An element with its class and text; the text is set as text, never as markup.
function textElement(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  element.textContent = text == null ? "" : String(text);
  return element;
}

// A table row with one cell around each element.
function tableRowOf(contents) {
  const row = document.createElement("tr");
  for (const content of contents) {
    const cell = document.createElement("td");
    cell.append(content);
    row.append(cell);
  }
  return row;
}

// Empties a message line and hides it.
// A click on a backdrop closes its dialog, but not the second click of a double click that
// opened it (the dialog was not there when the series of clicks began).
function isBackdropDismissal(event, backdrop) {
  return event.target === backdrop && event.detail <= 1;
}

function htmlEscape(value) {
  if (value == null) return "";
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

function clearHiddenMessage(element) {
  setMessage(element, "", "");
  element?.classList.add("hidden");
}

function setScopedTransactionMessage(formType, element, message, type) {
  if (!element) return;
  const text = message == null ? "" : String(message);
  if (text !== "" && (currentView !== "send" || currentTransactionType !== formType)) return;
  setMessage(element, text, type);
  element.classList.toggle("hidden", text === "");
}

// ---- list state lines and paging ----------------------------------------------------------

// A list's state line: hidden while empty, class `loading` while a first load runs.
function setStateLine(element, message, mode = "") {
  if (!element) return;
  const text = message == null ? "" : String(message);
  element.textContent = text;
  element.classList.toggle("hidden", text === "");
  element.classList.toggle("loading", mode === "loading");
}

// A state line that says a load failed, with a "Try Again" button that runs `retry`. After a
// failed registration check the button first asks the node again, as the person's own call:
// the views wait for that check, which says soonest whether the node answers now.
function setStateLineWithRetry(element, message, retry) {
  if (!element) return;
  setStateLine(element, message);
  const button = textElement("button", "secondary-button", "Try Again");
  button.type = "button";
  button.setAttribute("data-state-retry", "");
  button.addEventListener("click", () => {
    if (registrationCheckFailedNode !== "") askSession("registration", { byPerson: true });
    viewNodeRetrying = true;
    try {
      retry();
    } finally {
      viewNodeRetrying = false;
    }
  });
  element.append(button);
}

// A list's paging controls on page `page` of `pages`: the bar hidden with at most one page,
// "first" and "previous" disabled on the first page, "next" and "last" on the last, and the page
// field (disabled with one page). `stepKey` names the buttons' data key that holds their step.
function setPagingControls({ bar, buttons, stepKey, input }, page, pages) {
  bar?.classList.toggle("hidden", pages <= 1);
  for (const button of buttons) {
    const step = button.dataset[stepKey];
    button.disabled = step === "first" || step === "previous" ? page <= 1 : page >= pages;
  }
  if (!input) return;
  // A number the person is typing stays until they leave the field.
  if (document.activeElement !== input) input.value = String(page);
  input.max = String(pages);
  input.disabled = pages <= 1;
}

// The page typed in a list's page field, within 1 to `pages`; anything but digits reads as page 1.
// The field then shows that page, even while it keeps the focus (renders leave a focused field
// alone).
function typedPageNumber(input, pages) {
  const text = String(input?.value ?? "").trim();
  const page = /^\d+$/.test(text) ? Math.min(Math.max(1, Number(text)), pages) : 1;
  if (input) input.value = String(page);
  return page;
}

// ---- amounts and balances -------------------------------------------------------------------

// Amount text with at most eight decimals to atomic units; null for anything else (a leading
// point, a sign, an exponent, a comma, a ninth decimal, empty text), never an error.
function decimalToAtomic(value) {
  const text = value == null ? "" : String(value).trim();
  const match = /^(\d+)(?:\.(\d{0,8}))?$/.exec(text);
  if (!match) return null;
  return BigInt(match[1]) * ATOMIC_UNITS_PER_COIN + BigInt((match[2] ?? "").padEnd(8, "0"));
}

// Atomic units to coin text with always eight places ("1.00000000"); unreadable counts as 0.
function atomicToDecimal(value) {
  const amount = parseAtomicAmount(value) ?? 0n;
  const magnitude = amount < 0n ? -amount : amount;
  const whole = magnitude / ATOMIC_UNITS_PER_COIN;
  const fraction = (magnitude % ATOMIC_UNITS_PER_COIN).toString().padStart(8, "0");
  return `${amount < 0n ? "-" : ""}${whole}.${fraction}`;
}

// An amount from a command's answer as a big integer. Amounts travel as decimal text; one that
// arrived as a JSON number beyond the safe integers was already rounded, so it is refused with
// a clear message instead of being compared or signed with.
function exactJsonAmount(value, what = "Amount") {
  if (typeof value === "number") {
    if (!Number.isSafeInteger(value)) throw new Error(`${what} is too large to be used exactly.`);
    return BigInt(value);
  }
  const amount = parseAtomicAmount(value);
  if (amount === null) throw new Error(`${what} is not a whole number of atomic units.`);
  return amount;
}

// A balance row's amount; 0 when it cannot be read exactly.
function balanceAtomicValue(row) {
  try {
    return exactJsonAmount(row?.balance ?? "0");
  } catch {
    return 0n;
  }
}

function isBaseTransferAsset(asset) {
  return String(asset ?? "").trim().toUpperCase() === activeBaseCoin();
}

function isBaseBalanceRow(row) {
  const series = Number(row?.nft_series ?? 0);
  return isBaseTransferAsset(row?.asset) && (series === 0 || !Number.isFinite(series));
}

function baseCoinBalanceAtomic() {
  const row = activeWalletBalances.find((candidate) => isBaseBalanceRow(candidate));
  return row ? balanceAtomicValue(row) : 0n;
}

// A long hash as its first `left` characters, "..." and its last `right` characters.
function truncateMiddle(value, left = 12, right = 12) {
  const text = value == null ? "" : String(value);
  if (text.length <= left + right + 3) return text;
  return `${text.slice(0, left)}...${text.slice(text.length - right)}`;
}

// A whole-number field: digits only after trimming ("0" when empty), else null, so "1e3" or
// "2.5" are refused rather than read as some other number than the one typed.
function wholeNumberFieldValue(input) {
  const text = String(input?.value ?? "").trim();
  if (text === "") return 0;
  if (!/^\d+$/.test(text)) return null;
  const number = Number(text);
  return Number.isSafeInteger(number) ? number : null;
}

// A whole-number field that must lie between `min` and `max`.
function wholeNumberInRange(input, min, max) {
  const number = wholeNumberFieldValue(input);
  return number !== null && number >= min && number <= max;
}
