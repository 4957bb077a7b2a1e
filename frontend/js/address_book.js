"use strict";
// The address book: the counterparties of the active wallet, found in its synchronised history
// and in the payment URIs the user opens, each with a label, its vanity name and the last
// transaction it was seen in. The page owns the document; the native side only stores its text,
// one file for every wallet of a folder, so the book is read again whenever the wallet changes.

// ---- element handles ------------------------------------------------------------------------
const addressBookRefreshVanityButton = pageHook("address-book-refresh-vanity");
const addressBookSearchInput = pageHook("address-book-search");
const addressBookSortSelect = pageHook("address-book-sort");
const addressBookRows = pageHook("address-book-rows");
const addressBookCards = pageHook("address-book-cards");
const addressBookState = pageHook("address-book-state");
const addressBookPagination = pageHook("address-book-pagination");
const addressBookPageButtons = pageHooks("address-book-page");
const addressBookPageInput = pageHook("address-book-page-input");
const addressBookPageTotal = pageHook("address-book-page-total");

const ADDRESS_BOOK_UNKNOWN = "<unknown>";
const ADDRESS_BOOK_WRITE_DELAY_MS = 500;
const ADDRESS_BOOK_VANITY_DELAY_MS = 650;
const ADDRESS_BOOK_COPIED_MS = 1000;
const ADDRESS_BOOK_BRIDGE_MISSING = "The command bridge is not ready.";
// Rows drawn at once: the book holds whatever counterparties the history brings.
const ADDRESS_BOOK_PAGE_SIZE = 50;
// Members of a decoded transaction whose value names an address; other members are searched.
const ADDRESS_BOOK_ADDRESS_KEYS = new Set([
  "sender",
  "receiver",
  "creator",
  "advertiser",
  "sender1",
  "sender2",
  "lender",
  "borrower",
  "address",
]);

let addressBookCache = emptyAddressBook();
let addressBookLoaded = false;
let addressBookLoadingPromise = null;
let addressBookWriteTimer = null;
let addressBookWritePromise = Promise.resolve();
// A change that no write has taken yet: the history sync's changes wait for the one write it
// makes per stored page, and a write that failed leaves its changes to the next one.
let addressBookUnwritten = false;
let addressBookVanityRefreshRunning = false;
let addressBookVanityRefreshDoneForWallet = "";
let addressBookVanityLookupRunning = false;
let addressBookVanityLookupQueue = new Set();
// Changes at every reset: a read, write or lookup begun for an earlier book never touches the
// next one, even when the same wallet is opened again.
let addressBookGeneration = 0;
const addressBookReadCall = latestCallSlot();
// The failure of the last read, empty after a good one. While it is set nothing is written: the
// book in memory is not the stored one, and writing it would wipe the stored contacts.
let addressBookReadFailure = "";
// The page of the view shown; a search or a sort goes back to the first.
let addressBookPage = 1;
let addressBookPageCount = 1;
// The rows and cards drawn for the page shown, by address, with the entry texts they show: a
// render keeps those whose entry did not change and draws only the others.
let addressBookDrawn = new Map();

function emptyAddressBook() {
  return { entries: {} };
}

// ---- addresses ------------------------------------------------------------------------------

// The entry key of an address: "<40 hex>.<suffix>" in lower case, or "" for anything that names
// no short address (a vanity address included).
function canonicalAddressBookAddress(address) {
  const text = String(address ?? "").trim().toLowerCase();
  if (/^[0-9a-f]{40}\.[a-z0-9]+$/.test(text)) return text;
  if (vanityAddressFromRawAddressHex(text) !== "") return "";
  const suffix = rawAddressSuffix(text);
  return suffix === "" ? "" : `${text.slice(0, 40)}.${suffix}`;
}

function ownAddressBookAddress() {
  return canonicalAddressBookAddress(activeWalletAddressShort);
}

// ---- the document ---------------------------------------------------------------------------

function addressBookText(value, fallback) {
  const text = typeof value === "string" ? value.trim() : "";
  return text === "" ? fallback : text;
}

function addressBookTime(value, now) {
  return typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : now;
}

function nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

function normalizeAddressBook(source) {
  const raw = source?.entries;
  const entries = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return { entries };
  const now = nowSeconds();
  for (const [key, value] of Object.entries(raw)) {
    if (vanityAddressFromRawAddressHex(key) !== "") continue;
    const address = canonicalAddressBookAddress(key);
    if (address === "" || !value || typeof value !== "object" || Array.isArray(value)) continue;
    // A later key of the same address replaces the earlier one.
    entries[address] = {
      label: addressBookText(value.label, ADDRESS_BOOK_UNKNOWN),
      label_source: addressBookText(value.label_source, "sync"),
      vanity: addressBookText(value.vanity, ADDRESS_BOOK_UNKNOWN),
      latest_txid: addressBookText(value.latest_txid, ""),
      created_at: addressBookTime(value.created_at, now),
      updated_at: addressBookTime(value.updated_at, now),
    };
  }
  return { entries };
}

// What a step started now must still find when it resumes: the same wallet and the same book.
function addressBookStamp() {
  return { token: activeWalletCacheToken(), generation: addressBookGeneration };
}

function isCurrentAddressBookStamp(stamp) {
  return isActiveWalletCacheToken(stamp.token) && stamp.generation === addressBookGeneration;
}

function addressBookInvoke() {
  const invoke = walletBridgeInvoke();
  if (!invoke) throw new Error(ADDRESS_BOOK_BRIDGE_MISSING);
  return invoke;
}

// ---- reading --------------------------------------------------------------------------------

async function readAddressBookDocument() {
  const invoke = addressBookInvoke();
  const text = String((await invoke("read_address_book")) ?? "");
  return normalizeAddressBook(JSON.parse(text.trim() === "" ? "{}" : text));
}

function loadAddressBookCache(force = false) {
  if (!walletLoaded) {
    addressBookCache = emptyAddressBook();
    addressBookLoaded = false;
    return Promise.resolve(addressBookCache);
  }
  if (addressBookLoaded && !force) return Promise.resolve(addressBookCache);
  if (addressBookLoadingPromise) return addressBookLoadingPromise;
  const reading = runLatestCall(addressBookReadCall, async (current) => {
    let document = emptyAddressBook();
    let failure = "";
    try {
      document = await readAddressBookDocument();
    } catch (error) {
      failure = errorMessageText(error);
    }
    // A read that a lock, another wallet or a reset overtook changes nothing.
    if (!current()) return addressBookCache;
    addressBookLoadingPromise = null;
    addressBookCache = document;
    addressBookReadFailure = failure;
    addressBookLoaded = true;
    renderAddressBookPage();
    return addressBookCache;
  });
  addressBookLoadingPromise = reading;
  return reading;
}

// ---- writing --------------------------------------------------------------------------------

// A write captured for one wallet and one book; when its turn comes it goes out only if both are
// still current, the book was read well, and the native session is not being changed (then it
// waits for the next delayed write, which the new wallet's reset cancels).
async function writeAddressBookFor(stamp) {
  if (!isCurrentAddressBookStamp(stamp) || !addressBookLoaded || addressBookReadFailure !== "") return false;
  if (walletSessionChanging()) {
    scheduleAddressBookWrite();
    return false;
  }
  const invoke = addressBookInvoke();
  const addressBookJson = JSON.stringify(normalizeAddressBook(addressBookCache));
  addressBookUnwritten = false;
  try {
    await invoke("write_address_book", { addressBookJson });
  } catch (error) {
    if (isCurrentAddressBookStamp(stamp)) addressBookUnwritten = true;
    throw error;
  }
  return true;
}

// Appends a write to the chain: it starts once the previous one has settled, whatever its
// outcome, and serialises the book as it is then.
function queueAddressBookWrite(stamp) {
  const write = addressBookWritePromise.then(() => writeAddressBookFor(stamp));
  addressBookWritePromise = write.catch(() => {});
  return write;
}

function cancelAddressBookWriteTimer() {
  if (addressBookWriteTimer !== null) clearTimeout(addressBookWriteTimer);
  addressBookWriteTimer = null;
}

function scheduleAddressBookWrite() {
  if (!walletLoaded || !addressBookLoaded) return;
  addressBookUnwritten = true;
  cancelAddressBookWriteTimer();
  const stamp = addressBookStamp();
  addressBookWriteTimer = setTimeout(() => {
    addressBookWriteTimer = null;
    queueAddressBookWrite(stamp).catch((error) => console.error("Address book write failed:", error));
  }, ADDRESS_BOOK_WRITE_DELAY_MS);
}

// Writes now and waits; the failure of this write goes to the caller.
async function flushAddressBookWrite() {
  cancelAddressBookWriteTimer();
  if (!walletLoaded || !addressBookLoaded) return false;
  return queueAddressBookWrite(addressBookStamp());
}

// Writes now what no write has taken yet, and waits; nothing when every change is written.
async function flushUnwrittenAddressBookChanges() {
  if (addressBookWriteTimer !== null || addressBookUnwritten) return flushAddressBookWrite();
  await addressBookWritePromise;
  return false;
}

// Before the native session changes: the delayed write and the sync's unwritten changes go out
// now, and a write already on its way has landed, so that none reaches the next wallet's folder.
function flushPendingAddressBookWrite() {
  return flushUnwrittenAddressBookChanges();
}
flushBeforeWalletSessionChanges(() => flushPendingAddressBookWrite());

// ---- changes --------------------------------------------------------------------------------

function addressBookEntryChanges(entry, { label, labelSource, vanity, latestTxid }) {
  const changes = {};
  const replaceable = entry.label === "" || entry.label === ADDRESS_BOOK_UNKNOWN || entry.label_source === "sync";
  if (label !== "" && entry.label_source !== "user" && replaceable && entry.label !== label) {
    changes.label = label;
    changes.label_source = labelSource;
  }
  if (latestTxid !== "" && entry.latest_txid !== latestTxid) changes.latest_txid = latestTxid;
  if (vanity !== "" && entry.vanity !== vanity) changes.vanity = vanity;
  return changes;
}

// `deferWrite`: the change waits for the caller's own write (flushUnwrittenAddressBookChanges)
// instead of a delayed one.
async function upsertAddressBookEntry(address, options = {}) {
  const canonical = canonicalAddressBookAddress(address);
  if (canonical === "" || canonical === ownAddressBookAddress()) return false;
  const stamp = addressBookStamp();
  await loadAddressBookCache(false);
  if (!isCurrentAddressBookStamp(stamp) || !addressBookLoaded) return false;
  const now = nowSeconds();
  const wanted = {
    label: String(options.label ?? "").trim(),
    labelSource: options.labelSource ?? "sync",
    vanity: String(options.vanity ?? "").trim(),
    latestTxid: String(options.latestTxid ?? "").trim(),
  };
  const entries = addressBookCache.entries;
  const entry = entries[canonical];
  if (!entry) {
    entries[canonical] = {
      label: wanted.label || ADDRESS_BOOK_UNKNOWN,
      label_source: wanted.label !== "" ? wanted.labelSource : "sync",
      vanity: wanted.vanity || ADDRESS_BOOK_UNKNOWN,
      latest_txid: wanted.latestTxid,
      created_at: now,
      updated_at: now,
    };
    if (wanted.vanity === "") enqueueAddressBookVanityLookup(canonical);
  } else {
    const changes = addressBookEntryChanges(entry, wanted);
    if (Object.keys(changes).length === 0) return false;
    Object.assign(entry, changes, { updated_at: now });
  }
  if (options.deferWrite) addressBookUnwritten = true;
  else scheduleAddressBookWrite();
  renderAddressBookPage();
  return true;
}

// The counterparties of a decoded transaction, in the order they are met, without the wallet
// itself.
function addressBookTransactionAddresses(transaction) {
  const own = ownAddressBookAddress();
  const found = new Set();
  const take = (value) => {
    const address = canonicalAddressBookAddress(typeof value === "string" ? value : "");
    if (address !== "" && address !== own) found.add(address);
  };
  const walk = (value) => {
    if (Array.isArray(value)) {
      for (const item of value) walk(item);
    } else if (value && typeof value === "object") {
      for (const [key, member] of Object.entries(value)) {
        if (ADDRESS_BOOK_ADDRESS_KEYS.has(key.toLowerCase())) take(member);
        else walk(member);
      }
    } else if (typeof value === "string") {
      take(value);
    }
  };
  walk(transaction);
  return [...found];
}

// Asked by the history sync for every record it stores. The changes wait for the sync's one
// write of the page (flushUnwrittenAddressBookChanges), so that a page costs one durable write
// of the book however many of its records change it.
async function syncAddressBookFromTransactionRecord(txid, record) {
  const transaction = record?.transaction;
  const latestTxid = String(txid ?? "");
  const registration = transaction?.unsigned_vanity_address;
  if (registration && typeof registration === "object") {
    const owner = canonicalAddressBookAddress(registration.address);
    const vanity = vanityAddressFromRawAddressHex(registration.vanity_address);
    if (owner !== "" && vanity !== "") {
      await upsertAddressBookEntry(owner, { vanity, latestTxid, labelSource: "sync", deferWrite: true });
    }
  }
  for (const address of addressBookTransactionAddresses(transaction)) {
    await upsertAddressBookEntry(address, { latestTxid, labelSource: "sync", deferWrite: true });
  }
}

// Asked by the payment URI entry with the URI's receiver and its trimmed label.
async function addPaymentUriAddressBookEntry(address, label) {
  const changed = await upsertAddressBookEntry(address, { label, labelSource: "payment_uri" });
  if (changed) await flushAddressBookWrite();
  return changed;
}
answerSessionAsk("recordAddresses", (...args) => syncAddressBookFromTransactionRecord(...args));
answerSessionAsk("addressBookWrite", () => flushUnwrittenAddressBookChanges());
answerSessionAsk("paymentUriEntry", (...args) => addPaymentUriAddressBookEntry(...args));

function changeAddressBookEntry(address, change) {
  const entry = addressBookCache.entries[address];
  if (!walletLoaded || !addressBookLoaded || !entry) return;
  change(entry);
  scheduleAddressBookWrite();
  renderAddressBookPage();
}

function setAddressBookLabel(address, text) {
  changeAddressBookEntry(address, (entry) => {
    entry.label = String(text ?? "").trim() || ADDRESS_BOOK_UNKNOWN;
    entry.label_source = "user";
    entry.updated_at = nowSeconds();
  });
}

function deleteAddressBookEntry(address) {
  changeAddressBookEntry(address, () => delete addressBookCache.entries[address]);
}

// ---- vanity names ---------------------------------------------------------------------------

// The vanity the node knows for an address, "" when it knows none; fails like the command.
async function lookupAddressBookVanity(address) {
  const broadcastNode = activeBroadcastNode();
  if (broadcastNode === "") throw new Error("No broadcast node is selected.");
  const invoke = addressBookInvoke();
  const answer = await invoke("lookup_address_vanity", { broadcastNode, address });
  return String(answer ?? "").trim();
}

function storeAddressBookVanity(address, vanity) {
  const entry = addressBookCache.entries[address];
  if (!entry || entry.vanity === vanity) return;
  entry.vanity = vanity;
  entry.updated_at = nowSeconds();
  scheduleAddressBookWrite();
  renderAddressBookPage();
}

function enqueueAddressBookVanityLookup(address) {
  const canonical = canonicalAddressBookAddress(address);
  if (canonical === "" || canonical === ownAddressBookAddress()) return;
  addressBookVanityLookupQueue.add(canonical);
  if (!addressBookVanityLookupRunning) runAddressBookVanityLookupQueue();
}

async function runAddressBookVanityLookupQueue() {
  if (addressBookVanityLookupRunning) return;
  addressBookVanityLookupRunning = true;
  const stamp = addressBookStamp();
  try {
    while (isCurrentAddressBookStamp(stamp) && addressBookVanityLookupQueue.size > 0) {
      const [address] = addressBookVanityLookupQueue;
      addressBookVanityLookupQueue.delete(address);
      await loadAddressBookCache(false);
      if (!isCurrentAddressBookStamp(stamp)) return;
      const entry = addressBookCache.entries[address];
      if (!entry || entry.vanity !== ADDRESS_BOOK_UNKNOWN) continue;
      try {
        const vanity = await lookupAddressBookVanity(address);
        if (vanity !== "" && isCurrentAddressBookStamp(stamp)) storeAddressBookVanity(address, vanity);
      } catch {
        // the entry stays as it is; the queue goes on
      }
      if (addressBookVanityLookupQueue.size > 0) await sleepMs(ADDRESS_BOOK_VANITY_DELAY_MS);
    }
  } finally {
    if (stamp.generation === addressBookGeneration) addressBookVanityLookupRunning = false;
  }
}

// Looks up every entry's vanity once per wallet activation, or again on request; unlike the
// queue it also clears a vanity the node no longer reports.
async function refreshAddressBookVanitiesOnce(force = false) {
  if (!walletLoaded || addressBookVanityRefreshRunning) return;
  const wallet = activeWalletAddressShort || activeWalletPath;
  if (!force && addressBookVanityRefreshDoneForWallet === wallet) return;
  addressBookVanityRefreshRunning = true;
  addressBookVanityRefreshDoneForWallet = wallet;
  const stamp = addressBookStamp();
  try {
    await loadAddressBookCache(false);
    for (const address of Object.keys(addressBookCache.entries)) {
      if (!isCurrentAddressBookStamp(stamp)) return;
      try {
        const vanity = (await lookupAddressBookVanity(address)) || ADDRESS_BOOK_UNKNOWN;
        if (isCurrentAddressBookStamp(stamp)) storeAddressBookVanity(address, vanity);
      } catch {
        // the entry stays as it is; the refresh goes on
      }
      await sleepMs(ADDRESS_BOOK_VANITY_DELAY_MS);
    }
  } finally {
    if (stamp.generation === addressBookGeneration) addressBookVanityRefreshRunning = false;
  }
}

// ---- the view -------------------------------------------------------------------------------

const addressBookCollator = new Intl.Collator();

function sortedAddressBookEntries() {
  const query = String(addressBookSearchInput?.value ?? "").trim().toLowerCase();
  // The book is shared by every wallet of the folder: another wallet's sync may have added the
  // active wallet's own address, which is never listed as its contact.
  const own = ownAddressBookAddress();
  const rows = Object.entries(addressBookCache.entries)
    .filter(([address]) => address !== own)
    .map(([address, entry]) => ({ address, ...entry }));
  const shown =
    query === ""
      ? rows
      : rows.filter((row) =>
          [...addressSearchTexts(row.address), row.label, row.vanity, row.latest_txid].some((text) => text.toLowerCase().includes(query)),
        );
  const sort = addressBookSortSelect?.value || "latest";
  const order = {
    label: (a, b) => addressBookCollator.compare(a.label, b.label),
    vanity: (a, b) => addressBookCollator.compare(a.vanity, b.vanity),
    latest: (a, b) => b.updated_at - a.updated_at,
  };
  return shown.sort(order[sort] ?? order.latest);
}

function addressBookElement(tag, { className, text, data, attributes } = {}) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  for (const [key, value] of Object.entries(data ?? {})) element.dataset[key] = value;
  for (const [key, value] of Object.entries(attributes ?? {})) element.setAttribute(key, value);
  return element;
}

function addressBookLabelInput(row) {
  const input = addressBookElement("input", {
    className: "addressbook-label-input",
    data: { addressBookLabel: row.address },
    attributes: { type: "text", placeholder: ADDRESS_BOOK_UNKNOWN, "aria-label": "Address label", spellcheck: "false" },
  });
  input.value = row.label === ADDRESS_BOOK_UNKNOWN ? "" : row.label;
  return input;
}

function addressBookCopyValue(value, className = "") {
  // The stored "<unknown>" marks a value not known yet; it is not shown as if it were a name.
  if (value === "" || value === ADDRESS_BOOK_UNKNOWN) {
    return addressBookElement("span", { className: "addressbook-none", text: "--", attributes: { title: "Not known" } });
  }
  return addressBookElement("button", {
    className: `addressbook-copy-value ${className}`.trim(),
    text: value,
    data: { addressBookCopy: value },
    attributes: { type: "button" },
  });
}

function addressBookLastTransaction(row) {
  if (row.latest_txid === "") return addressBookElement("span", { text: "--" });
  return addressBookElement("span", {
    className: "addressbook-txid",
    text: shortenAddress(row.latest_txid),
    attributes: { title: row.latest_txid },
  });
}

function addressBookDeleteButton(row) {
  return addressBookElement("button", {
    className: "addressbook-delete-button",
    text: "x",
    data: { addressBookDelete: row.address },
    attributes: { type: "button", title: "Delete address", "aria-label": "Delete address" },
  });
}

function addressBookTableRow(row) {
  return tableRowOf([
    addressBookLabelInput(row),
    addressBookCopyValue(row.vanity, "addressbook-vanity"),
    addressBookCopyValue(row.address),
    addressBookLastTransaction(row),
    addressBookDeleteButton(row),
  ]);
}

function addressBookCard(row) {
  const card = addressBookElement("article", { className: "addressbook-card" });
  const head = addressBookElement("div", { className: "addressbook-card-head" });
  head.append(addressBookLabelInput(row), addressBookDeleteButton(row));
  card.append(head);
  for (const [caption, value] of [
    ["Vanity", addressBookCopyValue(row.vanity, "addressbook-vanity")],
    ["Address", addressBookCopyValue(row.address)],
    ["Last Transaction", addressBookLastTransaction(row)],
  ]) {
    const field = addressBookElement("div", { className: "addressbook-card-field" });
    field.append(addressBookElement("span", { className: "field-caption", text: caption }), value);
    card.append(field);
  }
  return card;
}

function addressBookStateText(count) {
  if (!walletLoaded) return ["Load a wallet to view the address book.", ""];
  if (addressBookReadFailure !== "") {
    return [`The address book could not be read, so changes are not saved: ${addressBookReadFailure}`, "error"];
  }
  if (addressBookPageCount > 1) {
    const start = (addressBookPage - 1) * ADDRESS_BOOK_PAGE_SIZE + 1;
    return [`Showing ${start}-${Math.min(start + ADDRESS_BOOK_PAGE_SIZE - 1, count)} of ${count} contacts`, ""];
  }
  return [`${count} contact${count === 1 ? "" : "s"}`, ""];
}

// The label being typed in survives a re-render that a sync or a lookup brings meanwhile.
function focusedAddressBookLabel() {
  const input = document.activeElement;
  if (!input?.matches?.("[data-address-book-label]")) return null;
  const container = [addressBookRows, addressBookCards].find((list) => list?.contains(input));
  if (!container) return null;
  return {
    container,
    address: input.dataset.addressBookLabel,
    value: input.value,
    start: input.selectionStart,
    end: input.selectionEnd,
  };
}

function restoreFocusedAddressBookLabel(focused) {
  if (!focused || focused.container.contains(document.activeElement)) return;
  const input = Array.from(focused.container.querySelectorAll("[data-address-book-label]")).find(
    (candidate) => candidate.dataset.addressBookLabel === focused.address,
  );
  if (!input) return;
  input.value = focused.value;
  input.focus();
  input.setSelectionRange(focused.start, focused.end);
}

// The row and the card of an entry: those drawn before while the entry shows the same texts,
// else new ones.
function drawnAddressBookEntry(row) {
  const shows = JSON.stringify([row.label, row.vanity, row.latest_txid]);
  const drawn = addressBookDrawn.get(row.address);
  if (drawn?.shows === shows) return drawn;
  return { shows, row: addressBookTableRow(row), card: addressBookCard(row) };
}

// Puts `elements` in `list` in that order, moving only those not already in place (a row the
// person is typing in stays where it is, with the focus).
function placeAddressBookElements(list, elements) {
  if (!list) return;
  elements.forEach((element, index) => {
    const present = list.children[index] ?? null;
    if (present !== element) list.insertBefore(element, present);
  });
  while (list.children.length > elements.length) list.lastElementChild.remove();
}

function renderAddressBookPaging() {
  setPagingControls(
    { bar: addressBookPagination, buttons: addressBookPageButtons, stepKey: "addressBookPage", input: addressBookPageInput },
    addressBookPage,
    addressBookPageCount,
  );
  if (addressBookPageTotal) addressBookPageTotal.textContent = String(addressBookPageCount);
}

// A hidden view is brought up to date when it is opened. Only the page shown is drawn, and of
// it only the entries that changed since the last render.
function renderAddressBookPage() {
  if (currentView !== "addressbook") return;
  const rows = walletLoaded ? sortedAddressBookEntries() : [];
  addressBookPageCount = Math.max(1, Math.ceil(rows.length / ADDRESS_BOOK_PAGE_SIZE));
  addressBookPage = Math.min(Math.max(1, addressBookPage), addressBookPageCount);
  const start = (addressBookPage - 1) * ADDRESS_BOOK_PAGE_SIZE;
  const focused = focusedAddressBookLabel();
  const drawn = new Map();
  for (const row of rows.slice(start, start + ADDRESS_BOOK_PAGE_SIZE)) drawn.set(row.address, drawnAddressBookEntry(row));
  addressBookDrawn = drawn;
  placeAddressBookElements(addressBookRows, [...drawn.values()].map((entry) => entry.row));
  placeAddressBookElements(addressBookCards, [...drawn.values()].map((entry) => entry.card));
  restoreFocusedAddressBookLabel(focused);
  renderAddressBookPaging();
  setMessage(addressBookState, ...addressBookStateText(rows.length));
}

// Shows page `page` of the entries (clamped to the pages there are when drawn).
function setAddressBookPage(page) {
  addressBookPage = Number.isSafeInteger(page) ? page : 1;
  renderAddressBookPage();
}

// Opening the view reads the book when it is not read yet, or again when the last read failed.
function prepareAddressBookPage() {
  renderAddressBookPage();
  return loadAddressBookCache(addressBookLoaded && addressBookReadFailure !== "");
}

function resetAddressBookPage() {
  addressBookGeneration += 1;
  dropLatestCall(addressBookReadCall);
  cancelAddressBookWriteTimer();
  addressBookUnwritten = false;
  addressBookCache = emptyAddressBook();
  addressBookLoaded = false;
  addressBookLoadingPromise = null;
  addressBookReadFailure = "";
  addressBookVanityRefreshRunning = false;
  addressBookVanityRefreshDoneForWallet = "";
  addressBookVanityLookupRunning = false;
  addressBookVanityLookupQueue = new Set();
  addressBookPage = 1;
  addressBookDrawn = new Map();
  if (addressBookSearchInput) addressBookSearchInput.value = "";
  renderAddressBookPage();
}

async function copyAddressBookValue(button) {
  try {
    if (await writeClipboardText(button.dataset.addressBookCopy)) flashCopyButton(button, ADDRESS_BOOK_COPIED_MS);
  } catch (error) {
    console.error("Copy failed:", error);
  }
}

function onAddressBookClick(event) {
  const copy = event.target.closest?.("[data-address-book-copy]");
  if (copy) return copyAddressBookValue(copy);
  const remove = event.target.closest?.("[data-address-book-delete]");
  if (remove) deleteAddressBookEntry(remove.dataset.addressBookDelete);
}

function onAddressBookLabelChange(event) {
  const input = event.target;
  if (input?.dataset?.addressBookLabel) setAddressBookLabel(input.dataset.addressBookLabel, input.value);
}

function onAddressBookLabelKey(event) {
  if (event.key === "Enter" && event.target?.dataset?.addressBookLabel) event.target.blur();
}

for (const list of [addressBookRows, addressBookCards]) {
  list?.addEventListener("click", onAddressBookClick);
  list?.addEventListener("change", onAddressBookLabelChange);
  list?.addEventListener("keydown", onAddressBookLabelKey);
}
addressBookSearchInput?.addEventListener("input", () => setAddressBookPage(1));
addressBookSortSelect?.addEventListener("change", () => setAddressBookPage(1));
for (const button of addressBookPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: addressBookPage - 1, next: addressBookPage + 1, last: addressBookPageCount };
    setAddressBookPage(moves[button.dataset.addressBookPage] ?? addressBookPage);
  });
}
addressBookPageInput?.addEventListener("change", () =>
  setAddressBookPage(typedPageNumber(addressBookPageInput, addressBookPageCount)),
);
addressBookPageInput?.addEventListener("blur", () => renderAddressBookPaging());
addressBookRefreshVanityButton?.addEventListener("click", () => refreshAddressBookVanitiesOnce(true));

follow("wallet", () => {
  resetAddressBookPage();
  if (walletLoaded) refreshAddressBookVanitiesOnce(false);
});
// Before the book is cleared its pending write is dropped and a write on its way waited for, so
// that the cleared book does not come back; once cleared it is read again where it is on screen.
quietBeforeStoreClears("address_book", {
  quiet: async () => {
    resetAddressBookPage();
    await addressBookWritePromise;
  },
});
follow("store", (change) => {
  if (change.store !== "address_book") return;
  resetAddressBookPage();
  if (currentView === "addressbook") prepareAddressBookPage();
});
