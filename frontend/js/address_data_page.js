"use strict";
// Address data view: the application data the active address stored on chain, rebuilt from the
// storage records of its local history store: storage keys (kind 100), typed values (101 to 112;
// strings, 107, in chunks chained by `previous`) and deletions (113). A storage key may carry a
// label, kept in the wallet's storage labels document; a field is deleted by broadcasting a
// delete-key transaction at once. The data storage form asks this view for the known keys.

const addressDataSelect = pageHook("address-data-select");
const addressDataRefreshButton = pageHook("address-data-refresh");
const addressDataSelection = pageHook("address-data-selection");
const addressDataGroups = pageHook("address-data-groups");
const addressDataState = pageHook("address-data-state");
const addressDataPagination = pageHook("address-data-pagination");
const addressDataPageButtons = pageHooks("address-data-page");
const addressDataPageInput = pageHook("address-data-page-input");
const addressDataPageTotal = pageHook("address-data-page-total");

const STORAGE_TRANSACTION_TYPES = Array.from({ length: 14 }, (_, offset) => 100 + offset);
const STORAGE_ZERO_HASH = "0".repeat(64);
const ADDRESS_DATA_DELETE_FEE_ATOMIC = 100000000n;
const ADDRESS_DATA_LABEL_MAX = 80;
// Keys of a storage ID drawn at once: the history may hold any number of them.
const ADDRESS_DATA_PAGE_SIZE = 100;
// The page of the chosen storage ID's keys shown; choosing another goes back to the first.
let addressDataPage = 1;
let addressDataPageCount = 1;
// A string has at most 20 chunks: depths 0 to 19.
const ADDRESS_DATA_DEEPEST_CHUNK = 19;
// How often a label write waits for a wallet load or lock to end before it looks again.
const ADDRESS_DATA_LABEL_RETRY_MS = 50;
const STORAGE_ID_PATTERN = /^[0-9a-f]{64}$/;
const STORAGE_TYPE_LABELS = {
  101: "Bool",
  102: "U8",
  103: "U16",
  104: "U32",
  105: "U64",
  106: "U128",
  107: "String",
  108: "I8",
  109: "I16",
  110: "I32",
  111: "I64",
  112: "I128",
};

let addressDataRecords = [];
let addressDataLoading = false;
let addressDataWalletToken = "";
let addressDataError = "";
let addressDataLabels = emptyAddressDataLabels();
let addressDataLabelsLoaded = false;
let addressDataLabelSavePromise = Promise.resolve();
// The failure of the last labels read, empty after a good one. While it is set no label is
// written: the document in memory is not the stored one, and writing it would wipe the stored
// labels. The next load reads again.
let addressDataLabelReadFailure = "";
let addressDataLabelsReading = null;
let addressDataLoadPromise = null;
let addressDataLoadId = 0;
// Changes at every reset: a read, load, write or delete begun before it never touches what
// follows, even when the same wallet is opened again.
let addressDataGeneration = 0;
// The fields whose delete broadcast is under way, as "<storage id> <field key>".
const addressDataDeleting = new Set();

function emptyAddressDataLabels() {
  return { labels: {} };
}

// What a step started now must still find when it resumes: the same wallet and the same view.
function addressDataStamp() {
  return { token: activeWalletCacheToken(), generation: addressDataGeneration };
}

function isCurrentAddressDataStamp(stamp) {
  return isActiveWalletCacheToken(stamp.token) && stamp.generation === addressDataGeneration;
}

function setAddressDataState(text, mode = "") {
  setStateLine(addressDataState, text, mode);
  addressDataState?.classList.toggle("error", mode === "error");
}

// Fixed-width fields arrive padded with NULs or spaces.
function trimStoredText(value) {
  return String(value ?? "").replace(/[\0 ]+$/, "");
}

// ---- storage records --------------------------------------------------------------------------

// A history record's storage member with what the groups need, or null for other records.
function storageRecordEntry(txid, record) {
  const member = decodedStorageUnsigned(record?.transaction);
  if (!isPlainObject(member)) return null;
  return {
    txid: String(txid).toLowerCase(),
    kind: Number(record.txtype) || decodedTransactionType(record.transaction),
    block: blockValueFromRecord(record) ?? 0,
    time: Number(member.time ?? member.timestamp) || 0,
    address: member.address,
    storageKey: trimStoredText(member.storagekey).trim().toLowerCase(),
    key: trimStoredText(member.key).trim(),
    value: member.value,
    previous: trimStoredText(member.previous).trim().toLowerCase(),
  };
}

// Unconfirmed records first, then by block, time and transaction id.
function storageRecordOrder(a, b) {
  if (a.block !== b.block) return a.block - b.block;
  if (a.time !== b.time) return a.time - b.time;
  return a.txid < b.txid ? -1 : a.txid > b.txid ? 1 : 0;
}

function storageDisplayValue(kind, value) {
  if (kind === 101) return value === true || value === 1 || value === "1" ? "true" : "false";
  return trimStoredText(value);
}

// The depth of every string chunk (by txid): 0 for a chunk whose `previous` is empty or zeros,
// one more than its previous chunk's otherwise; null when the previous chunk is not held or the
// links run in a circle.
function stringChunkDepths(chunks) {
  const depths = new Map();
  for (const start of chunks.values()) {
    const path = [];
    const visited = new Set();
    let entry = start;
    let base = null;
    for (;;) {
      if (depths.has(entry.txid)) {
        base = depths.get(entry.txid);
        break;
      }
      if (visited.has(entry.txid)) break;
      visited.add(entry.txid);
      path.push(entry);
      if (entry.previous === "" || entry.previous === STORAGE_ZERO_HASH) {
        base = -1;
        break;
      }
      entry = chunks.get(entry.previous);
      if (!entry) break;
    }
    for (let i = 0; i < path.length; i += 1) {
      depths.set(path[i].txid, base === null ? null : base + path.length - i);
    }
  }
  return depths;
}

// A delete record of "<name>_<two digits>" below 20 removes that chunk of the string <name>;
// any other key removes the value and the whole string of that key.
function removeStorageField(group, key) {
  const chunk = /^([\s\S]*)_(\d\d)$/.exec(key);
  if (chunk && Number(chunk[2]) <= ADDRESS_DATA_DEEPEST_CHUNK) {
    group.strings.get(chunk[1])?.delete(Number(chunk[2]));
    return;
  }
  group.scalars.delete(key);
  group.strings.delete(key);
}

function storeStringChunk(group, entry, depth) {
  if (depth == null || depth > ADDRESS_DATA_DEEPEST_CHUNK) return;
  if (!group.strings.has(entry.key)) group.strings.set(entry.key, new Map());
  group.strings.get(entry.key).set(depth, { value: trimStoredText(entry.value), time: entry.time, txid: entry.txid });
}

function storageGroupFields(group) {
  const fields = [...group.scalars.values()];
  for (const [key, chunks] of group.strings) {
    if (chunks.size === 0) continue;
    const ordered = [...chunks.entries()].sort(([a], [b]) => a - b).map(([, chunk]) => chunk);
    fields.push({
      key,
      value: ordered.map((chunk) => chunk.value).join(""),
      type: "String",
      timestamp: Math.max(...ordered.map((chunk) => chunk.time)),
      txid: ordered[ordered.length - 1].txid,
    });
  }
  const collator = new Intl.Collator();
  fields.sort((a, b) => collator.compare(a.key, b.key));
  return { storageId: group.storageId, created: group.created, updated: group.updated, fields };
}

function buildAddressDataGroups(cache) {
  const entries = [];
  for (const [txid, record] of Object.entries(cache?.transactions ?? {})) {
    const entry = storageRecordEntry(txid, record);
    if (entry && isActiveWalletAddress(entry.address)) entries.push(entry);
  }
  entries.sort(storageRecordOrder);
  const depths = stringChunkDepths(new Map(entries.filter((entry) => entry.kind === 107).map((entry) => [entry.txid, entry])));
  const groups = new Map();
  const groupOf = (storageId) => {
    if (!groups.has(storageId)) {
      groups.set(storageId, { storageId, created: 0, updated: 0, scalars: new Map(), strings: new Map() });
    }
    return groups.get(storageId);
  };
  for (const entry of entries) {
    if (entry.kind === 100) {
      const group = groupOf(entry.txid);
      group.created = entry.time;
      group.updated = Math.max(group.updated, entry.time);
      continue;
    }
    if (entry.storageKey === "") continue;
    const group = groupOf(entry.storageKey);
    group.updated = Math.max(group.updated, entry.time);
    if (entry.kind === 113) {
      removeStorageField(group, entry.key);
    } else if (entry.kind === 107) {
      storeStringChunk(group, entry, depths.get(entry.txid));
    } else if (entry.kind >= 101 && entry.kind <= 112) {
      group.scalars.set(entry.key, {
        key: entry.key,
        value: storageDisplayValue(entry.kind, entry.value),
        type: STORAGE_TYPE_LABELS[entry.kind] ?? "Value",
        timestamp: entry.time,
        txid: entry.txid,
      });
    }
  }
  const latest = (group) => group.updated || group.created;
  return [...groups.values()].map(storageGroupFields).sort((a, b) => latest(b) - latest(a));
}

// The ids of the store's storage records, kind by kind, without empties and repeats.
function storageTransactionIds(index) {
  const txids = new Set();
  for (const kind of STORAGE_TRANSACTION_TYPES) {
    const listed = index?.type_to_txids?.[String(kind)];
    for (const txid of Array.isArray(listed) ? listed : []) {
      if (txid != null && String(txid) !== "") txids.add(String(txid));
    }
  }
  return [...txids];
}

function isUndecodedStorageRecord(record) {
  if (!isPlainObject(record?.transaction) || !Object.hasOwn(record.transaction, "unknown")) return false;
  const kind = Number(record.txtype) || decodedTransactionType(record.transaction);
  return STORAGE_TRANSACTION_TYPES.includes(kind);
}

// Records that an older page stored undecoded are looked up on the node, decoded there, and
// written back in place. A failed lookup keeps the old record. `current()` is asked after every
// wait and before every write: a wallet switch, a lock or a newer load stops the repair.
async function repairLegacyStorageRecords(cache, walletToken, current) {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  const legacy = Object.entries(cache.transactions).filter(([, record]) => isUndecodedStorageRecord(record));
  if (!invoke || node === "" || legacy.length === 0) return;
  setAddressDataState("Updating cached storage records...", "loading");
  for (const [txid] of legacy) {
    if (!current()) return;
    let answer;
    try {
      answer = await invoke("transaction_by_txid", { broadcastNode: node, txid });
    } catch {
      continue;
    }
    if (!current()) return;
    const repaired = repairCachedTransactionRecord(txid, {
      txid,
      block: Number(answer?.block_height) || null,
      transaction: answer?.transaction,
      transaction_type: answer?.transaction_type,
      linked_transactions: {},
      miner_earnings: [],
    });
    cache.transactions[txid] = repaired;
    const fileName = cache.txid_to_file[txid];
    if (!fileName) continue;
    try {
      await writeTransactionRecordFile(fileName, repaired, walletToken);
    } catch (error) {
      console.error(`Local transaction record ${fileName} could not be written:`, error);
    }
  }
}

// ---- loading ----------------------------------------------------------------------------------

// One load at a time: a call while one runs waits for that one. `quiet` keeps the state line
// as it is while the store is read again (a load that follows the sync).
function loadAddressDataPage({ force = false, quiet = false } = {}) {
  if (addressDataLoadPromise) {
    renderAddressDataPage();
    return addressDataLoadPromise;
  }
  const promise = runAddressDataLoad(force, quiet).finally(() => {
    if (addressDataLoadPromise === promise) addressDataLoadPromise = null;
    addressDataStoreReload.loadEnded();
  });
  addressDataLoadPromise = promise;
  return promise;
}

// The sync stored records: what the view holds is older than the store. The open view reads it
// again at once (after a load that is running, which may have read the store before the write);
// a closed one reads it when it opens.
const addressDataStoreReload = storeReloader({
  view: "addressdata",
  running: () => addressDataLoadPromise !== null,
  forget: () => {
    addressDataWalletToken = "";
  },
  load: () => loadAddressDataPage({ force: true, quiet: true }),
});
// What the person's last action on the shown keys did ("Delete transaction broadcast."): it stays
// before the count while the view is drawn again for the sync or the session, until the person
// picks another storage ID or the view loads afresh.
let addressDataNotice = "";

function followAddressDataStore() {
  addressDataStoreReload.follow();
}

async function runAddressDataLoad(force, quiet = false) {
  const stamp = addressDataStamp();
  if (!walletLoaded || stamp.token === "") {
    renderAddressDataPage();
    return;
  }
  await loadAddressDataLabels();
  if (!isCurrentAddressDataStamp(stamp)) return;
  if (!force && addressDataWalletToken === stamp.token && addressDataRecords.length > 0) {
    renderAddressDataPage();
    return;
  }
  addressDataLoadId += 1;
  const loadId = addressDataLoadId;
  const current = () => loadId === addressDataLoadId && isCurrentAddressDataStamp(stamp);
  addressDataLoading = !quiet || addressDataRecords.length === 0;
  addressDataError = "";
  if (!quiet) addressDataNotice = "";
  renderAddressDataPage();
  try {
    const index = await readTransactionIndexObject(stamp.token);
    if (!current()) return;
    const cache = await readTransactionCacheRecordBatches(index, storageTransactionIds(index), stamp.token);
    if (!current()) return;
    await repairLegacyStorageRecords(cache, stamp.token, current);
    if (!current()) return;
    addressDataRecords = buildAddressDataGroups(cache);
    addressDataWalletToken = stamp.token;
  } catch (error) {
    if (!current()) return;
    addressDataRecords = [];
    addressDataError = errorMessageText(error);
  } finally {
    if (current()) {
      addressDataLoading = false;
      renderAddressDataPage();
    }
  }
}

// ---- labels -----------------------------------------------------------------------------------

function addressDataLabelText(value) {
  return String(value ?? "").trim().slice(0, ADDRESS_DATA_LABEL_MAX);
}

function normalizeAddressDataLabels(document) {
  const labels = {};
  const source = document?.labels;
  if (!isPlainObject(source)) return { labels };
  for (const [key, value] of Object.entries(source)) {
    const storageId = key.trim().toLowerCase();
    const label = typeof value === "string" ? addressDataLabelText(value) : "";
    if (STORAGE_ID_PATTERN.test(storageId) && label !== "") labels[storageId] = label;
  }
  return { labels };
}

// Reads the labels once per wallet, and again while the last read failed. A read that finishes
// for a wallet no longer active (or after a reset) changes nothing.
function loadAddressDataLabels() {
  const invoke = walletBridgeInvoke();
  if (!walletLoaded || !invoke) return Promise.resolve();
  if (addressDataLabelsLoaded && addressDataLabelReadFailure === "") return Promise.resolve();
  if (addressDataLabelsReading) return addressDataLabelsReading;
  const stamp = addressDataStamp();
  const reading = (async () => {
    let document = emptyAddressDataLabels();
    let failure = "";
    try {
      document = normalizeAddressDataLabels(parseStoreText(await invoke("read_storage_labels")));
    } catch (error) {
      failure = errorMessageText(error);
    }
    if (!isCurrentAddressDataStamp(stamp)) return;
    addressDataLabels = document;
    addressDataLabelReadFailure = failure;
    addressDataLabelsLoaded = true;
  })().finally(() => {
    if (addressDataLabelsReading === reading) addressDataLabelsReading = null;
  });
  addressDataLabelsReading = reading;
  return reading;
}

// A write for one wallet's labels; it goes out only while that wallet and this view are current
// and the labels were read well, and never while the native session is changing wallets (it
// looks again once the change is over, and then finds its wallet gone or still there).
async function writeAddressDataLabelsFor(stamp) {
  if (!isCurrentAddressDataStamp(stamp) || !addressDataLabelsLoaded || addressDataLabelReadFailure !== "") return false;
  if (walletSessionChanging()) {
    await sleepMs(ADDRESS_DATA_LABEL_RETRY_MS);
    return writeAddressDataLabelsFor(stamp);
  }
  const invoke = walletBridgeInvoke();
  if (!invoke) throw new Error("The command bridge is not ready.");
  const storageLabelsJson = JSON.stringify(normalizeAddressDataLabels(addressDataLabels));
  await invoke("write_storage_labels", { storageLabelsJson });
  return true;
}

// Before the native session changes wallets: every label write on its way has landed.
function flushAddressDataLabelWrites() {
  return addressDataLabelSavePromise;
}
flushBeforeWalletSessionChanges(() => flushAddressDataLabelWrites());

function addressDataLabelStatus(storageId) {
  const status = addressDataSelection?.querySelector("[data-address-data-label-status]");
  return status?.isConnected && status.dataset.addressDataLabelStatus === storageId ? status : null;
}

function setAddressDataLabelStatus(storageId, text, kind = "") {
  setMessage(addressDataLabelStatus(storageId), text, kind);
}

// Sets or (when empty) removes the label of a storage key and writes the labels after the
// writes before it; answers whether it was written.
async function saveAddressDataLabel(storageId, label) {
  const id = String(storageId ?? "").trim().toLowerCase();
  if (!STORAGE_ID_PATTERN.test(id)) return false;
  if (!addressDataLabelsLoaded || addressDataLabelReadFailure !== "") {
    const reason = addressDataLabelReadFailure || "they are not loaded yet";
    setAddressDataLabelStatus(id, `Unable to save label: the storage labels could not be read (${reason}).`, "error");
    return false;
  }
  const text = addressDataLabelText(label);
  if (text === "") delete addressDataLabels.labels[id];
  else addressDataLabels.labels[id] = text;
  refreshAddressDataSelect();
  setAddressDataLabelStatus(id, "Saving...");
  const stamp = addressDataStamp();
  const write = addressDataLabelSavePromise.then(() => writeAddressDataLabelsFor(stamp));
  addressDataLabelSavePromise = write.catch(() => {});
  try {
    const written = await write;
    if (written) setAddressDataLabelStatus(id, "Saved", "success");
    return written;
  } catch {
    setAddressDataLabelStatus(id, "Unable to save label", "error");
    return false;
  }
}

// ---- deleting a field -------------------------------------------------------------------------

// Deletes one field through the signing road: the prompt names the key, the field and the fee.
async function deleteAddressDataField(button) {
  if (button.disabled) return;
  const storageId = String(addressDataSelect?.value ?? "");
  const fieldKey = String(button.dataset.addressDataDelete ?? "");
  if (storageId === "" || fieldKey === "" || !hasWalletBridge() || activeBroadcastNode() === "") {
    setAddressDataState("Unable to prepare the storage delete transaction.", "error");
    return;
  }
  const stamp = addressDataStamp();
  const deleting = `${storageId} ${fieldKey}`;
  addressDataDeleting.add(deleting);
  await runTransactionFormAction({
    formType: "Address Data",
    activity: "deleting stored data",
    command: "broadcast_delete_storage_transaction",
    broadcastNode: "required",
    registered: false,
    checksBalances: false,
    current: () => isCurrentAddressDataStamp(stamp),
    payload: () => ({ storageKey: storageId, fieldKey, txfee: String(ADDRESS_DATA_DELETE_FEE_ATOMIC) }),
    summary: () => ({
      kind: "Storage field deletion",
      subject: fieldKey,
      rows: [
        ["Storage key", storageId],
        ["Field", fieldKey],
        ["Fee", signedFeeText(ADDRESS_DATA_DELETE_FEE_ATOMIC)],
      ],
    }),
    keyPrompt: {
      message: `Deleting this key requires a transaction fee of ${formatAtomicBalance(ADDRESS_DATA_DELETE_FEE_ATOMIC)} ${activeBaseCoin()}. Enter the wallet encryption key to sign and broadcast the transaction.`,
      title: "Delete Stored Data",
      cancel: "Cancel deleting stored data",
    },
    what: `Deletion of ${fieldKey}`,
    progress: "Signing and broadcasting storage deletion...",
    buttons: [button],
    setMessage: (text, kind) => setAddressDataState(text, kind || "loading"),
    onSuccess: () => {
      const group = addressDataRecords.find((candidate) => candidate.storageId === storageId);
      if (group) group.fields = group.fields.filter((field) => field.key !== fieldKey);
    },
    showSuccess: (text) => {
      addressDataNotice = text;
      renderAddressDataPage();
    },
  });
  addressDataDeleting.delete(deleting);
}

// ---- the view ---------------------------------------------------------------------------------

function addressDataGroupName(group) {
  return addressDataLabels.labels[group.storageId] || group.storageId;
}

// The select lists every group; the chosen one stays chosen while it still exists.
function refreshAddressDataSelect() {
  if (!addressDataSelect) return;
  const chosen = addressDataSelect.value;
  replaceOptions(addressDataSelect, [
    ["", "Select storage key"],
    ...addressDataRecords.map((group) => [group.storageId, addressDataGroupName(group)]),
  ]);
  addressDataSelect.disabled = addressDataRecords.length === 0;
  addressDataSelect.value = addressDataRecords.some((group) => group.storageId === chosen) ? chosen : "";
}

function chosenAddressDataGroup() {
  const chosen = addressDataSelect?.value ?? "";
  return chosen === "" ? null : (addressDataRecords.find((group) => group.storageId === chosen) ?? null);
}

// The label field keeps what is being typed (and its status line) across a re-render.
function renderAddressDataSelection(group) {
  if (!addressDataSelection) return;
  addressDataSelection.classList.toggle("hidden", !group);
  if (!group) {
    addressDataSelection.replaceChildren();
    return;
  }
  const label = addressDataLabels.labels[group.storageId] ?? "";
  const shown = addressDataSelection.querySelector("[data-address-data-label]");
  if (shown?.dataset.addressDataLabel === group.storageId) {
    if (document.activeElement !== shown) shown.value = label;
    return;
  }
  const input = document.createElement("input");
  Object.assign(input, { type: "text", maxLength: ADDRESS_DATA_LABEL_MAX, placeholder: "Add a label", value: label });
  input.autocomplete = "off";
  input.spellcheck = false;
  input.dataset.addressDataLabel = group.storageId;
  const field = document.createElement("label");
  field.className = "field";
  field.append(textElement("span", "field-caption", "Application Label"), input);
  const status = textElement("p", "address-data-label-note", "");
  status.dataset.addressDataLabelStatus = group.storageId;
  status.setAttribute("role", "status");
  const key = textElement("div", "address-data-storage-key", "");
  key.append(textElement("span", "field-caption", "Storage Key"), textElement("code", "", group.storageId));
  addressDataSelection.replaceChildren(field, status, key);
}

function addressDataFieldRow(storageId, field) {
  const button = textElement("button", "address-data-delete-button", "Delete");
  button.type = "button";
  button.dataset.addressDataDelete = field.key;
  button.disabled = addressDataDeleting.has(`${storageId} ${field.key}`);
  return tableRowOf([
    textElement("span", "address-data-key", field.key === "" ? "<empty>" : field.key),
    textElement("span", "address-data-value", field.value),
    textElement("span", "", field.type),
    button,
  ]);
}

function renderAddressDataPaging() {
  setPagingControls(
    { bar: addressDataPagination, buttons: addressDataPageButtons, stepKey: "addressDataPage", input: addressDataPageInput },
    addressDataPage,
    addressDataPageCount,
  );
  if (addressDataPageTotal) addressDataPageTotal.textContent = String(addressDataPageCount);
}

// Only the keys of the page shown are drawn.
function renderAddressDataFields(group) {
  addressDataPageCount = Math.max(1, Math.ceil((group?.fields.length ?? 0) / ADDRESS_DATA_PAGE_SIZE));
  addressDataPage = Math.min(Math.max(1, addressDataPage), addressDataPageCount);
  renderAddressDataPaging();
  if (!addressDataGroups) return;
  if (!group) {
    addressDataGroups.replaceChildren();
    return;
  }
  if (group.fields.length === 0) {
    addressDataGroups.replaceChildren(textElement("p", "address-data-empty", "No values have been stored under this storage ID."));
    return;
  }
  const table = document.createElement("table");
  table.className = "data-table address-data-table";
  const head = document.createElement("tr");
  for (const title of ["Key", "Value", "Type", "Action"]) head.append(textElement("th", "", title));
  table.createTHead().append(head);
  const start = (addressDataPage - 1) * ADDRESS_DATA_PAGE_SIZE;
  const fields = group.fields.slice(start, start + ADDRESS_DATA_PAGE_SIZE);
  table.createTBody().append(...fields.map((field) => addressDataFieldRow(group.storageId, field)));
  addressDataGroups.replaceChildren(table);
}

function addressDataStateText(group) {
  if (!walletLoaded) return ["Load a wallet to view stored address data.", ""];
  if (addressDataError !== "") return [addressDataError, "error"];
  if (addressDataLoading) return ["Loading stored address data...", "loading"];
  if (addressDataRecords.length === 0) {
    return storedRecordsEmptyState(
      "No stored address data found in the local transaction cache.",
      "Loading stored address data...",
      "Stored address data is not synced",
    );
  }
  const stale = storedRecordsNotUpToDateText();
  if (!group) return stale ? [`Select a storage ID to view its keys. ${stale}`, "error"] : ["Select a storage ID to view its keys.", ""];
  const count = group.fields.length;
  const notice = addressDataNotice === "" ? "" : `${addressDataNotice} `;
  const start = (addressDataPage - 1) * ADDRESS_DATA_PAGE_SIZE + 1;
  const shown =
    addressDataPageCount > 1
      ? `${notice}Showing ${start}-${Math.min(start + ADDRESS_DATA_PAGE_SIZE - 1, count)} of ${count} keys`
      : `${notice}${count} key${count === 1 ? "" : "s"} shown`;
  return stale ? [`${shown}. ${stale}`, "error"] : [shown, ""];
}

function renderAddressDataPage() {
  refreshAddressDataSelect();
  const group = chosenAddressDataGroup();
  renderAddressDataSelection(group);
  renderAddressDataFields(group);
  setAddressDataState(...addressDataStateText(group));
}

// ---- entry points -----------------------------------------------------------------------------

function prepareAddressDataPage() {
  renderAddressDataPage();
  return loadAddressDataPage();
}

function resetAddressDataSelection() {
  if (addressDataSelect) addressDataSelect.value = "";
  addressDataPage = 1;
  renderAddressDataPage();
}

function resetAddressDataPage() {
  addressDataGeneration += 1;
  addressDataNotice = "";
  addressDataRecords = [];
  addressDataLoading = false;
  addressDataWalletToken = "";
  addressDataError = "";
  addressDataLabels = emptyAddressDataLabels();
  addressDataLabelsLoaded = false;
  addressDataLabelReadFailure = "";
  addressDataLabelsReading = null;
  addressDataLabelSavePromise = Promise.resolve();
  addressDataLoadPromise = null;
  addressDataDeleting.clear();
  if (addressDataSelect) addressDataSelect.value = "";
  addressDataSelection?.replaceChildren();
  addressDataGroups?.replaceChildren();
  renderAddressDataPage();
}

// The storage keys of the active wallet with their labels, in group order.
async function knownAddressDataStorageKeys() {
  await loadAddressDataPage();
  return addressDataRecords.map((group) => ({
    storageId: group.storageId,
    label: addressDataLabels.labels[group.storageId] ?? "",
  }));
}
answerSessionAsk("storageKeys", () => knownAddressDataStorageKeys());

addressDataSelect?.addEventListener("change", () => {
  addressDataNotice = "";
  addressDataPage = 1;
  renderAddressDataPage();
});
// Shows page `page` of the chosen storage ID's keys (clamped to the pages there are).
function setAddressDataPage(page) {
  addressDataPage = Number.isSafeInteger(page) ? page : 1;
  renderAddressDataPage();
}
for (const button of addressDataPageButtons) {
  button.addEventListener("click", () => {
    const moves = { first: 1, previous: addressDataPage - 1, next: addressDataPage + 1, last: addressDataPageCount };
    setAddressDataPage(moves[button.dataset.addressDataPage] ?? addressDataPage);
  });
}
addressDataPageInput?.addEventListener("change", () =>
  setAddressDataPage(typedPageNumber(addressDataPageInput, addressDataPageCount)),
);
addressDataPageInput?.addEventListener("blur", () => renderAddressDataPaging());
addressDataRefreshButton?.addEventListener("click", () => loadAddressDataPage({ force: true }));
addressDataSelection?.addEventListener("change", (event) => {
  const input = event.target;
  if (input?.dataset?.addressDataLabel) saveAddressDataLabel(input.dataset.addressDataLabel, input.value);
});
addressDataSelection?.addEventListener("keydown", (event) => {
  if (event.key === "Enter" && event.target?.dataset?.addressDataLabel) event.target.blur();
});
addressDataGroups?.addEventListener("click", (event) => {
  const button = event.target.closest?.("[data-address-data-delete]");
  if (button) deleteAddressDataField(button);
});

// The view follows the session as every view of stored records does.
followStoredRecordsView("addressdata", {
  reset: resetAddressDataPage,
  prepare: prepareAddressDataPage,
  reload: followAddressDataStore,
  render: renderAddressDataPage,
});
