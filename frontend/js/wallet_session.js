"use strict";
// The page's wallet session: the active wallet's texts, the network labels, locking, and the
// top bar's list of saved wallets with its wallet switch.

// ---- element handles ------------------------------------------------------------------------
const networkLabels = pageHooks("network-label");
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
    restoreActiveWalletSelection();
  } catch (error) {
    console.error("Wallet list refresh failed:", error);
  }
}
answerSessionAsk("topWalletList", () => populateTopWalletList());

function setWalletSwitchMessage(message, kind) {
  setMessage(walletSwitchMessage, message, kind);
}

follow("network", (change) => {
  const label = change.network === "mainnet" ? "Mainnet" : "Testnet";
  for (const element of networkLabels) element.textContent = label;
});

function showActiveWalletTexts(address, vanity, shortLabel) {
  for (const element of pageHooks("active-address")) element.textContent = address;
  showActiveVanityText(vanity);
  for (const element of pageHooks("active-wallet-short")) element.textContent = shortLabel;
}

function clearActiveWallet() {
  applySessionChange({ kind: "wallet", wallet: null });
}

// The sidebar and the top bar show the active wallet.
follow("wallet", (change) => {
  const wallet = change.wallet;
  setWalletImageMarks(wallet?.private_key_image ?? null);
  if (!wallet) {
    showActiveWalletTexts("No wallet loaded", "N/A", "No wallet");
    return;
  }
  const address = String(wallet.short_address ?? "");
  const vanity = wallet.vanity_address ? String(wallet.vanity_address) : "N/A";
  showActiveWalletTexts(address, vanity, shortenAddress(address).replace(".bvtc", ""));
  // The picker shows the wallet now opened at once when it lists it already (after a failed
  // switch it showed the wallet that stayed open), not only once the list's refresh is answered.
  if (Array.from(topWalletListSelect?.options ?? []).some((option) => option.value === activeWalletPath)) {
    restoreActiveWalletSelection();
  }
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
