"use strict";
// The settings view with its node test, the cache-clearing dialog and the three wallet backups;
// it reads the runtime GUI settings in at the page's start.

// ---- element handles ------------------------------------------------------------------------
const settingsBrowseButtons = pageHooks("settings-browse");
const cacheClearKindButtons = pageHooks("cache-clear-kind");
const settingsSaveButton = pageHook("settings-save");
const settingsWalletPathInput = pageHook("settings-wallet-path");
const backupWalletImageButton = pageHook("backup-wallet-image");
const backupPrivateKeyButton = pageHook("backup-private-key");
const printPrivateKeyButton = pageHook("print-private-key");
const settingsDefaultNodeInput = pageHook("settings-default-node");
const settingsSavedNodesInput = pageHook("settings-saved-nodes");
const settingsTestNodeButton = pageHook("settings-test-node");
const settingsNodeTestStatus = pageHook("settings-node-test-status");
const settingsUnbroadcastPathInput = pageHook("settings-unbroadcast-path");
const settingsAddressBookPathInput = pageHook("settings-address-book-path");
const settingsCacheOpenButton = pageHook("settings-cache-open");
const settingsIpfsGatewayInput = pageHook("settings-ipfs-gateway");
const settingsAutoLockTimeoutSelect = pageHook("settings-auto-lock-timeout");
const settingsClipboardTimeoutSelect = pageHook("settings-clipboard-timeout");
const settingsRequireKeyInput = pageHook("settings-require-key");
const settingsMessage = pageHook("settings-message");
const cacheClearModal = pageHook("cache-clear-modal");
const cacheClearCloseButton = pageHook("cache-clear-close");
const cacheClearMessage = pageHook("cache-clear-message");

// Answers whether the settings were read (true without a bridge, where there is nothing to ask).
// Asked `again` after a failed read, a failure leaves the auto-lock timer as it runs: a read the
// page makes by itself is no activity of the person's. It applies the runtime settings only: what
// the Settings form sends back is what the form was filled from, so a read made while the form is
// open (the start asking again) cannot make Save write a hand edit as the person's change.
async function loadRuntimeGuiSettings({ again = false } = {}) {
  const invoke = walletBridgeInvoke();
  if (!invoke) return true;
  try {
    const settings = await invoke("read_gui_settings");
    applyRuntimeGuiSettings(settings);
    return true;
  } catch {
    // the defaults stay in force
    if (!again) resetAutoLockTimer();
    return false;
  }
}

// ---- settings view ----------------------------------------------------------------------------

// The form was filled once; it is filled again only with `force` (after a save). Save is offered
// only while the form holds a read of the file: blank fields saved over it would wipe the
// person's nodes, folders and gateway.
let settingsLoaded = false;
let settingsLoadId = 0;
let settingsSaving = false;
// The form as it was filled from the last read: Save sends it beside the edited form, and the
// native side writes only the keys whose values differ, over the file as it is then.
let settingsShown = null;
// The form has no field for this flag, so Save sends back what the settings file said when the
// form was last filled.
let settingsAutoLoadTrustedNftImages = true;

// A failed read says how Save comes back.
function withSettingsUnreadNote(text) {
  const sentence = /[.!?]$/.test(text) ? text : `${text}.`;
  return `${sentence} Settings can be saved once the file has been read: mend it, then open Settings again.`;
}

function updateSettingsSaveButton() {
  if (settingsSaveButton) settingsSaveButton.disabled = !settingsLoaded || settingsSaving;
}

const SETTINGS_CHOICE_DEFAULTS = { auto_lock_timeout: "15 minutes", clipboard_clear_timeout: "60 seconds" };
// What the file said for each choice list when the form was filled: a list that offers none of
// its choices for it sends it back as it was, so that a save neither writes a choice the person
// did not make nor misses one they made.
let settingsReadChoices = { ...SETTINGS_CHOICE_DEFAULTS };

function rememberReadGuiSettings(settings) {
  for (const key of Object.keys(SETTINGS_CHOICE_DEFAULTS)) {
    if (typeof settings?.[key] === "string") settingsReadChoices[key] = settings[key];
  }
  if (typeof settings?.auto_load_trusted_nft_images === "boolean") {
    settingsAutoLoadTrustedNftImages = settings.auto_load_trusted_nft_images;
  }
}

function setSettingsMessage(message, mode) {
  setMessage(settingsMessage, message, mode);
}

function setNodeTestStatus(message, mode) {
  setMessage(settingsNodeTestStatus, message, mode);
  settingsNodeTestStatus?.classList.toggle("hidden", settingsNodeTestStatus.textContent === "");
}

function setCacheClearMessage(message, mode) {
  setMessage(cacheClearMessage, message, mode);
}

function settingsFieldMap() {
  return {
    wallet_path: settingsWalletPathInput,
    default_node: settingsDefaultNodeInput,
    unbroadcast_transactions_path: settingsUnbroadcastPathInput,
    address_book_path: settingsAddressBookPathInput,
    ipfs_gateway: settingsIpfsGatewayInput,
    auto_lock_timeout: settingsAutoLockTimeoutSelect,
    clipboard_clear_timeout: settingsClipboardTimeoutSelect,
  };
}

function applyGuiSettings(settings) {
  const given = settings && typeof settings === "object" ? settings : {};
  rememberReadGuiSettings(given);
  applyRuntimeGuiSettings(given);
  for (const [key, field] of Object.entries(settingsFieldMap())) {
    if (!field) continue;
    // A choice list given a text that is none of its choices is left with no choice.
    field.value = given[key] == null ? "" : String(given[key]);
  }
  if (settingsSavedNodesInput) {
    settingsSavedNodesInput.value = Array.isArray(given.saved_nodes) ? given.saved_nodes.join("\n") : "";
  }
  if (settingsRequireKeyInput) settingsRequireKeyInput.checked = given.require_key_before_signing !== false;
}

function settingsFieldText(field) {
  return field ? String(field.value ?? "").trim() : "";
}

function settingsChoice(key) {
  const select = settingsFieldMap()[key];
  return select && select.selectedIndex >= 0 ? select.value : settingsReadChoices[key];
}

function collectGuiSettings() {
  const fields = settingsFieldMap();
  const savedNodes = String(settingsSavedNodesInput?.value ?? "")
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return {
    wallet_path: settingsFieldText(fields.wallet_path),
    unbroadcast_transactions_path: settingsFieldText(fields.unbroadcast_transactions_path),
    address_book_path: settingsFieldText(fields.address_book_path),
    default_node: settingsFieldText(fields.default_node),
    saved_nodes: savedNodes,
    ipfs_gateway: settingsFieldText(fields.ipfs_gateway),
    auto_load_trusted_nft_images: settingsAutoLoadTrustedNftImages,
    auto_lock_timeout: settingsChoice("auto_lock_timeout"),
    clipboard_clear_timeout: settingsChoice("clipboard_clear_timeout"),
    require_key_before_signing: settingsRequireKeyInput ? settingsRequireKeyInput.checked : true,
    settings_path: "",
  };
}

// Entering the view fills the form the first time; `force` reads the file again. A read that a
// newer one overtook is dropped.
async function loadSettingsPage({ force = false } = {}) {
  const invoke = walletBridgeInvoke();
  if (!invoke || (settingsLoaded && !force)) return;
  settingsLoadId += 1;
  const id = settingsLoadId;
  settingsLoaded = false;
  settingsShown = null;
  updateSettingsSaveButton();
  try {
    const settings = await invoke("read_gui_settings");
    if (id !== settingsLoadId) return;
    applyGuiSettings(settings);
    settingsShown = collectGuiSettings();
    settingsLoaded = true;
    updateSettingsSaveButton();
    setSettingsMessage("", "");
  } catch (error) {
    if (id === settingsLoadId) {
      setSettingsMessage(withSettingsUnreadNote(withSettingsFileNote(errorMessageText(error))), "error");
    }
  }
}

// Runs `work` with `button` disabled, whatever its outcome.
async function withButtonDisabled(button, work) {
  if (button) button.disabled = true;
  try {
    return await work();
  } finally {
    if (button) button.disabled = false;
  }
}

async function saveSettingsPage() {
  const invoke = walletBridgeInvoke();
  if (!invoke) {
    setSettingsMessage("Settings can only be saved from the desktop app.", "error");
    return;
  }
  if (!settingsLoaded || settingsSaving || !settingsShown) return;
  settingsSaving = true;
  updateSettingsSaveButton();
  setSettingsMessage("Saving settings...", "");
  try {
    await invoke("save_gui_settings", { settings: collectGuiSettings(), shownSettings: settingsShown });
  } catch (error) {
    settingsSaving = false;
    updateSettingsSaveButton();
    setSettingsMessage(withSettingsFileNote(errorMessageText(error)), "error");
    return;
  }
  settingsSaving = false;
  // Reading the file back applies the saved runtime settings and restarts the auto-lock; a read
  // that fails now leaves Save off and says why.
  await loadSettingsPage({ force: true });
  if (!settingsLoaded) return;
  // The native side writes the default node first, then the saved ones: the picker follows.
  await askSession("nodeList");
  setSettingsMessage("Settings saved.", "success");
}

async function browseSettingsPath(button) {
  const invoke = walletBridgeInvoke();
  const field = settingsFieldMap()[button?.dataset.settingsBrowse];
  if (!invoke || !field) return;
  await withButtonDisabled(button, async () => {
    try {
      const chosen = await invoke("select_settings_path", {
        kind: button.dataset.settingsBrowseKind || "folder",
        currentPath: String(field.value ?? ""),
      });
      // Null: the picker was cancelled. The new path is saved only with Save.
      if (typeof chosen === "string" && chosen !== "") field.value = chosen;
    } catch (error) {
      setSettingsMessage(errorMessageText(error), "error");
    }
  });
}

// The node is tested as typed, before it is saved.
async function testSelectedSettingsNode() {
  const invoke = walletBridgeInvoke();
  if (!invoke) {
    setNodeTestStatus("Node testing is only available in the desktop app.", "error");
    return;
  }
  const node = settingsFieldText(settingsDefaultNodeInput) || activeBroadcastNode();
  if (node === "") {
    setNodeTestStatus("Select a node before testing.", "error");
    return;
  }
  await withButtonDisabled(settingsTestNodeButton, async () => {
    setNodeTestStatus("Testing node...", "");
    try {
      const seconds = await invoke("test_broadcast_node_time", { broadcastNode: node });
      setNodeTestStatus(`Active - node time ${formatNetworkTime(seconds)}`, "success");
    } catch (error) {
      setNodeTestStatus(errorMessageText(error), "error");
    }
  });
}

// ---- cache clearing ---------------------------------------------------------------------------

function setCacheClearModalOpen(open) {
  cacheClearModal?.classList.toggle("hidden", !open);
  if (open) setCacheClearMessage("", "");
}

async function clearSelectedWalletCache(kind, button) {
  const invoke = walletBridgeInvoke();
  if (!invoke || !walletLoaded) {
    setCacheClearMessage("Load a wallet before clearing local cache.", "error");
    return;
  }
  const session = walletSessionId;
  const sameWallet = () => session === walletSessionId && walletLoaded;
  await withButtonDisabled(button, async () => {
    setCacheClearMessage("Clearing cache...", "");
    try {
      // Nothing may write the store while its files are removed (what writes it says how).
      await quietStoreWriters(kind);
      // Another wallet is active now: its stores are not the ones the user chose to clear.
      if (!sameWallet()) return;
      await invoke("clear_wallet_cache", { cacheKind: kind });
      if (!sameWallet()) return;
      // What the page shows of the store is dropped once its files are gone, and read again
      // where it is on screen: every view that shows it follows the change.
      applySessionChange({ kind: "store", store: kind, cleared: true });
      setCacheClearMessage("Cache cleared.", "success");
    } catch (error) {
      if (sameWallet()) setCacheClearMessage(errorMessageText(error), "error");
    } finally {
      // What was quieted goes on (a new wallet starts its own sync).
      if (sameWallet()) resumeStoreWriters(kind);
    }
  });
}

// ---- wallet backups ---------------------------------------------------------------------------
// The answers of the backup commands hold key material: they are shown or printed, never logged.

// A backup's messages belong to the wallet session that started it: an answer that arrives
// after a lock or a wallet change is dropped, and a backup message still shown then is cleared.
let backupMessageSession = null;

function setBackupMessage(session, message, mode) {
  if (session !== walletSessionId) return;
  setSettingsMessage(message, mode);
  backupMessageSession = session;
}

// The hidden frame that holds the printable backup (private key and encryption key included)
// and the timers that remove it.
let printFrame = null;
let printFrameTimers = [];

function removePrintFrame() {
  for (const timer of printFrameTimers) clearTimeout(timer);
  printFrameTimers = [];
  printFrame?.remove();
  printFrame = null;
}

// On a lock or a wallet change: the key material leaves the page, the backup message goes.
function endWalletBackupSession() {
  removePrintFrame();
  if (backupMessageSession !== null && backupMessageSession !== walletSessionId) setSettingsMessage("", "");
  backupMessageSession = null;
}

function walletBackupInvoke(guardText) {
  const invoke = walletBridgeInvoke();
  if (!invoke || !walletLoaded) {
    setSettingsMessage(guardText, "error");
    return null;
  }
  return invoke;
}

async function backupWalletImage() {
  const invoke = walletBackupInvoke("Load a wallet before backing it up.");
  if (!invoke) return;
  const session = walletSessionId;
  await withButtonDisabled(backupWalletImageButton, async () => {
    setBackupMessage(session, "Preparing wallet image backup...", "");
    try {
      const path = await invoke("backup_active_wallet_image");
      if (path == null) setBackupMessage(session, "Wallet image backup cancelled.", "");
      else setBackupMessage(session, `Wallet image saved to ${path}`, "success");
    } catch (error) {
      setBackupMessage(session, errorMessageText(error), "error");
    }
  });
}

// The backups that decrypt the wallet: the key prompt, then `run` with the key typed and a
// message setter of the session that asked.
async function runKeyedWalletBackup({ guard, copy, cancelled, button, progress, run }) {
  const invoke = walletBackupInvoke(guard);
  if (!invoke) return;
  const session = walletSessionId;
  const say = (message, mode) => setBackupMessage(session, message, mode);
  const walletKey = await askSession("walletKey", copy);
  if (walletKey == null || walletKey === "") {
    say(cancelled, "");
    return;
  }
  await withButtonDisabled(button, async () => {
    say(progress, "");
    try {
      await run(invoke, walletKey, say, session);
    } catch (error) {
      say(errorMessageText(error), "error");
    }
  });
}

function backupWalletPrivateKey() {
  return runKeyedWalletBackup({
    guard: "Load a wallet before backing it up.",
    copy: "Enter the wallet encryption key to decrypt the private key for backup.",
    cancelled: "Private key backup cancelled.",
    button: backupPrivateKeyButton,
    progress: "Decrypting private key for backup...",
    run: async (invoke, walletKey, say) => {
      const path = await invoke("backup_active_wallet_private_key", { walletKey });
      if (path == null) say("Private key backup cancelled.", "");
      else say(`Private key saved to ${path}`, "success");
    },
  });
}

function printWalletPrivateKeyBackup() {
  return runKeyedWalletBackup({
    guard: "Load a wallet before printing backup details.",
    copy: "Enter the wallet encryption key to print the private key and encryption key.",
    cancelled: "Print backup cancelled.",
    button: printPrivateKeyButton,
    progress: "Decrypting wallet backup for printing...",
    run: async (invoke, walletKey, _say, session) => {
      const data = await invoke("printable_wallet_backup", { walletKey });
      // Key material for a wallet no longer open is never put on the page.
      if (session === walletSessionId) printWalletBackup(data);
    },
  });
}

const PRINT_FRAME_STYLE =
  "position:fixed;right:0;bottom:0;width:0;height:0;border:0;opacity:0;pointer-events:none;";
const PRINT_PAGE_STYLE = `
body { font-family: Arial, sans-serif; color: #111; padding: 28px; }
h1 { font-size: 24px; }
p { color: #444; }
p.warning { border: 2px solid #9b1c1c; color: #7a1111; font-weight: bold; padding: 10px; }
h2 { font-size: 15px; }
pre { white-space: pre-wrap; overflow-wrap: anywhere; word-break: break-all; border: 1px solid #bbb; padding: 10px; border-radius: 6px; }
`;
const PRINT_SECTIONS = [
  ["Wallet", "wallet_name"],
  ["Private Key", "private_key"],
  ["Encryption Key", "encryption_key"],
];

// The printable page, every value set as text.
function writePrintableBackup(doc, data) {
  const make = (tag, text, className) => {
    const element = doc.createElement(tag);
    if (className) element.className = className;
    element.textContent = text == null ? "" : String(text);
    return element;
  };
  doc.title = "Brevane Wallet Backup";
  doc.head.append(make("style", PRINT_PAGE_STYLE));
  doc.body.replaceChildren(
    make("h1", "Brevane Wallet Backup"),
    make("p", "Keep this page private. Anyone with the private key and encryption key can control this wallet.", "warning"),
    ...PRINT_SECTIONS.map(([heading, key]) => {
      const section = doc.createElement("section");
      section.append(make("h2", heading), make("pre", data?.[key]));
      return section;
    }),
  );
}

// The frame goes 500 ms after printing ends (its `afterprint`, or the print call returning,
// since some engines never send the event), and at once on a lock or a wallet change.
function printWalletBackup(data) {
  removePrintFrame();
  const session = walletSessionId;
  const frame = document.createElement("iframe");
  frame.title = "Brevane Wallet Backup Print";
  frame.setAttribute("style", PRINT_FRAME_STYLE);
  document.body.append(frame);
  const doc = frame.contentDocument;
  if (!doc || !frame.contentWindow) {
    frame.remove();
    setBackupMessage(session, "Unable to prepare print document.", "error");
    return;
  }
  writePrintableBackup(doc, data);
  printFrame = frame;
  const removeLater = () => {
    if (printFrame === frame) printFrameTimers.push(setTimeout(removePrintFrame, 500));
  };
  const printingEnded = () => {
    if (printFrame !== frame) return;
    removeLater();
    // Printed or cancelled: the page cannot tell which, only that the dialog is gone.
    setBackupMessage(session, "Print dialog closed.", "");
  };
  frame.contentWindow.addEventListener("afterprint", printingEnded, { once: true });
  // The print call may hold the page, unpainted, until the dialog closes: the message is shown
  // first, and the dialog opens only once a frame has painted it.
  setBackupMessage(session, "Print dialog opened.", "success");
  let painted = false;
  requestAnimationFrame(() => {
    painted = true;
  });
  const openDialog = () => {
    if (printFrame !== frame) return;
    if (!painted) {
      requestAnimationFrame(() => printFrameTimers.push(setTimeout(openDialog, 0)));
      return;
    }
    try {
      frame.contentWindow.focus();
      frame.contentWindow.print();
      printingEnded();
    } catch (error) {
      removeLater();
      setBackupMessage(session, `Unable to open print dialog: ${String(error)}`, "error");
    }
  };
  printFrameTimers.push(setTimeout(openDialog, 100));
}

updateSettingsSaveButton();
settingsSaveButton?.addEventListener("click", () => saveSettingsPage());
for (const button of settingsBrowseButtons) button.addEventListener("click", () => browseSettingsPath(button));
settingsTestNodeButton?.addEventListener("click", () => testSelectedSettingsNode());
settingsCacheOpenButton?.addEventListener("click", () => setCacheClearModalOpen(true));
cacheClearCloseButton?.addEventListener("click", () => setCacheClearModalOpen(false));
cacheClearModal?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, cacheClearModal)) setCacheClearModalOpen(false);
});
for (const button of cacheClearKindButtons) {
  button.addEventListener("click", () => clearSelectedWalletCache(button.dataset.cacheClearKind, button));
}
backupWalletImageButton?.addEventListener("click", () => backupWalletImage());
backupPrivateKeyButton?.addEventListener("click", () => backupWalletPrivateKey());
printPrivateKeyButton?.addEventListener("click", () => printWalletPrivateKeyBackup());

// Dialogs that act for the active wallet close when it changes or goes away: a key typed for
// one wallet must never sign for the next.
follow("wallet", () => {
  endWalletBackupSession();
  setCacheClearModalOpen(false);
  resetAutoLockTimer();
});
