"use strict";
// The page's wallet session: the active wallet, the network choice, locking, the saved wallet
// lists and the top-bar wallet switch.

// ---- element handles ------------------------------------------------------------------------
const networkLabels = pageHooks("network-label");
const walletListSelect = pageHook("wallet-list");
const loadMessage = pageHook("load-message");
const topWalletListSelect = pageHook("top-wallet-list");
const walletSwitchModal = pageHook("wallet-switch-modal");
const walletSwitchName = pageHook("wallet-switch-name");
const walletSwitchCloseButton = pageHook("wallet-switch-close");
const walletSwitchForm = pageHook("wallet-switch-form");
const walletSwitchKeyInput = pageHook("wallet-switch-key");
const walletSwitchCancelButton = pageHook("wallet-switch-cancel");
const walletSwitchSubmitButton = pageHook("wallet-switch-submit");
const walletSwitchMessage = pageHook("wallet-switch-message");

let pendingWalletSwitch = null;

async function populateTopWalletList() {
  const invoke = walletBridgeInvoke();
  if (!invoke || !topWalletListSelect) return;
  try {
    const wallets = await invoke("list_wallets", { network: activeNetwork });
    const entries = Array.isArray(wallets) ? wallets : [];
    if (entries.length === 0) {
      replaceOptions(topWalletListSelect, [["", "No wallets found"]]);
      return;
    }
    replaceOptions(
      topWalletListSelect,
      entries.map((wallet) => [String(wallet?.wallet_path ?? ""), String(wallet?.wallet_name ?? "")]),
    );
    for (const option of topWalletListSelect.options) {
      option.selected = option.value === activeWalletPath;
    }
  } catch (error) {
    console.error("Wallet list refresh failed:", error);
  }
}

function setLoadMessage(message, kind) {
  setMessage(loadMessage, message, kind);
}

function setWalletSwitchMessage(message, kind) {
  setMessage(walletSwitchMessage, message, kind);
}

function setActiveNetwork(network) {
  applySessionChange({ kind: "network", network });
}

follow("network", (change) => {
  const label = change.network === "mainnet" ? "Mainnet" : "Testnet";
  for (const element of networkLabels) element.textContent = label;
});

// The wallet that was open when the session was last locked, and what the start screen says
// about the lock; the load form selects that wallet again.
let lockedWalletPath = "";
let lockedWalletNote = "";

// Runs a command that replaces or clears the native session's wallet (load_wallet, lock_wallet)
// after the pending writes of the current one (the flushes the views gave): all of them land
// while the old wallet is still the native session's; none may start while the session changes.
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

function showActiveWalletTexts(address, vanity, shortLabel) {
  for (const element of pageHooks("active-address")) element.textContent = address;
  showActiveVanityText(vanity);
  for (const element of pageHooks("active-wallet-short")) element.textContent = shortLabel;
}

// The loaded wallet becomes the page's active wallet; every view follows the "wallet" change.
function updateActiveWallet(wallet) {
  applySessionChange({ kind: "wallet", wallet: wallet ?? {} });
}

function clearActiveWallet() {
  applySessionChange({ kind: "wallet", wallet: null });
}

// The sidebar and the top bar show the active wallet; a lock note belongs to the wallet locked.
follow("wallet", (change) => {
  const wallet = change.wallet;
  if (wallet) {
    lockedWalletPath = "";
    lockedWalletNote = "";
  }
  setWalletImageMarks(wallet?.private_key_image ?? null);
  if (!wallet) {
    showActiveWalletTexts("No wallet loaded", "N/A", "No wallet");
    return;
  }
  const address = String(wallet.short_address ?? "");
  const vanity = wallet.vanity_address ? String(wallet.vanity_address) : "N/A";
  showActiveWalletTexts(address, vanity, shortenAddress(address).replace(".bvtc", ""));
  populateTopWalletList();
});

// `reason` is "idle" when the auto-lock timer ran out, "person" for the lock button.
function lockWalletSession({ reason = "person" } = {}) {
  const walletPath = walletLoaded ? activeWalletPath : "";
  clearWalletClipboard();
  closeWalletSwitchModal({ restoreSelection: false });
  clearActiveWallet();
  applySessionChange({ kind: "view", asked: true, view: "dashboard" });
  document.body.classList.remove("wallet-open");
  if (walletPath !== "") lockedWalletPath = walletPath;
  lockedWalletNote =
    reason === "idle" && walletPath !== ""
      ? `Wallet locked after ${guiRuntimeSettings.auto_lock_timeout} without activity. Enter its key to open it again.`
      : "";
  applySessionChange({ kind: "lock", reason, walletPath });
}

async function lockWallet({ reason = "person" } = {}) {
  const invoke = walletBridgeInvoke();
  if (invoke) {
    try {
      await changeWalletSession(() => invoke("lock_wallet"));
    } catch (error) {
      console.error("Wallet lock failed:", error);
    }
  }
  lockWalletSession({ reason });
}
answerSessionAsk("lock", lockWallet);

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

async function refreshWalletList() {
  const invoke = walletBridgeInvoke();
  if (!invoke || !walletListSelect) {
    setLoadMessage("Wallet loading requires the desktop app build.", "error");
    return;
  }
  setLoadMessage("Checking saved wallets...");
  try {
    const wallets = await invoke("list_wallets", { network: activeNetwork });
    const entries = Array.isArray(wallets) ? wallets : [];
    if (entries.length === 0) {
      replaceOptions(walletListSelect, [["", "No wallets found"]]);
      setLoadMessage("No app-managed wallets found. You can browse for a wallet file.");
      return;
    }
    replaceOptions(
      walletListSelect,
      entries.map((wallet) => [String(wallet?.wallet_path ?? ""), String(wallet?.wallet_name ?? "")]),
    );
    if (lockedWalletPath !== "" && entries.some((wallet) => String(wallet?.wallet_path ?? "") === lockedWalletPath)) {
      walletListSelect.value = lockedWalletPath;
    }
    setLoadMessage(lockedWalletNote || "Choose a saved wallet or browse for a wallet file.");
    lockedWalletNote = "";
  } catch (error) {
    setLoadMessage(errorMessageText(error), "error");
  }
  await populateTopWalletList();
}

function selectWalletOption(wallet) {
  if (!walletListSelect) return;
  const path = String(wallet?.wallet_path ?? "");
  const existing = Array.from(walletListSelect.options).find((option) => option.value === path);
  if (existing) {
    existing.selected = true;
    return;
  }
  for (const option of Array.from(walletListSelect.options)) {
    if (option.value === "") option.remove();
  }
  const option = new Option(String(wallet?.wallet_name ?? ""), path, true, true);
  walletListSelect.append(option);
  walletListSelect.value = path;
}

function restoreActiveWalletSelection() {
  if (!topWalletListSelect) return;
  for (const option of topWalletListSelect.options) option.selected = option.value === activeWalletPath;
}

function openWalletSwitchModal(walletPath) {
  const path = String(walletPath ?? "");
  if (path === "" || path === activeWalletPath) {
    restoreActiveWalletSelection();
    return;
  }
  const chosen = Array.from(topWalletListSelect?.options ?? []).find((option) => option.value === path);
  const name = String(chosen?.text ?? "").trim() || "selected wallet";
  pendingWalletSwitch = { walletPath: path, walletName: name };
  if (walletSwitchName) walletSwitchName.textContent = `Unlock ${name}`;
  setWalletSwitchMessage("");
  if (walletSwitchKeyInput) walletSwitchKeyInput.value = "";
  walletSwitchModal?.classList.remove("hidden");
  setTimeout(() => walletSwitchKeyInput?.focus(), 0);
}

function closeWalletSwitchModal({ restoreSelection = true } = {}) {
  walletSwitchModal?.classList.add("hidden");
  pendingWalletSwitch = null;
  if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
  if (walletSwitchKeyInput) walletSwitchKeyInput.value = "";
  setWalletSwitchMessage("");
  if (restoreSelection) restoreActiveWalletSelection();
}

async function submitWalletSwitch() {
  const pending = pendingWalletSwitch;
  if (!pending) {
    closeWalletSwitchModal();
    return;
  }
  const key = walletSwitchKeyInput?.value ?? "";
  if (key.trim() === "") {
    setWalletSwitchMessage("Wallet key cannot be empty.", "error");
    walletSwitchKeyInput?.focus();
    return;
  }
  if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = true;
  setWalletSwitchMessage("Unlocking wallet...");
  try {
    const wallet = await loadWalletByPath(pending.walletPath, key);
    updateActiveWallet(wallet);
    document.body.classList.add("wallet-open");
    closeWalletSwitchModal({ restoreSelection: false });
    await populateTopWalletList();
  } catch (error) {
    setWalletSwitchMessage(errorMessageText(error), "error");
    walletSwitchKeyInput?.focus();
  } finally {
    if (walletSwitchSubmitButton) walletSwitchSubmitButton.disabled = false;
  }
}
