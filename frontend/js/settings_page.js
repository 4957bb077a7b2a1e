"use strict";
// The page's security timers (auto-lock, clipboard clearing), its runtime GUI settings and the
// wallet-key prompt shared by signing and the wallet backups.

// setTimeout fires at once for a delay above this, so longer settings wait this long instead.
const MAX_TIMER_DELAY_MS = 2147483647;

let lastActivityAt = 0;
let backupKeyPromptSession = 0;

function durationSettingMs(value) {
  const text = String(value ?? "")
    .trim()
    .toLowerCase();
  if (text === "" || text === "never") return 0;
  const number = Number.parseFloat(text);
  if (!Number.isFinite(number) || number <= 0) return 0;
  let ms = 0;
  if (text.includes("second")) ms = number * 1000;
  else if (text.includes("minute")) ms = number * 60000;
  return Math.min(ms, MAX_TIMER_DELAY_MS);
}

function applyRuntimeGuiSettings(settings) {
  const given = settings && typeof settings === "object" ? settings : {};
  const next = { ...guiRuntimeSettings };
  if (given.auto_lock_timeout != null && String(given.auto_lock_timeout) !== "") {
    next.auto_lock_timeout = String(given.auto_lock_timeout);
  }
  if (given.clipboard_clear_timeout != null && String(given.clipboard_clear_timeout) !== "") {
    next.clipboard_clear_timeout = String(given.clipboard_clear_timeout);
  }
  next.require_key_before_signing = given.require_key_before_signing !== false;
  guiRuntimeSettings = next;
  resetAutoLockTimer();
}

async function loadRuntimeGuiSettings() {
  const invoke = walletBridgeInvoke();
  if (!invoke) return;
  try {
    applyRuntimeGuiSettings(await invoke("read_gui_settings"));
  } catch {
    // the defaults stay in force
    resetAutoLockTimer();
  }
}

// ---- auto-lock --------------------------------------------------------------------------------

async function autoLockNow() {
  if (!walletLoaded) return;
  autoLockTimer = null;
  await lockWallet();
}

function resetAutoLockTimer() {
  if (autoLockTimer !== null) clearTimeout(autoLockTimer);
  autoLockTimer = null;
  lastActivityAt = Date.now();
  const duration = durationSettingMs(guiRuntimeSettings.auto_lock_timeout);
  if (!walletLoaded || duration === 0) return;
  autoLockTimer = setTimeout(autoLockNow, duration);
}

function resetAutoLockOnActivity() {
  if (walletLoaded) resetAutoLockTimer();
}

// A hidden page's timers are throttled or paused, so coming back compares the clock with the
// last activity instead of trusting the timer alone.
function checkAutoLockOnVisible() {
  if (document.visibilityState !== "visible" || !walletLoaded) return;
  const duration = durationSettingMs(guiRuntimeSettings.auto_lock_timeout);
  if (duration > 0 && Date.now() - lastActivityAt >= duration) autoLockNow();
}

// ---- clipboard clearing -----------------------------------------------------------------------

async function writeClipboardText(text) {
  const value = text == null ? "" : String(text);
  if (value === "" || !navigator.clipboard?.writeText) return false;
  await navigator.clipboard.writeText(value);
  scheduleClipboardClear(value);
  return true;
}

function callClearSystemClipboard() {
  const invoke = walletBridgeInvoke();
  if (!invoke) return;
  invoke("clear_system_clipboard").catch(() => {});
}

function scheduleClipboardClear(copiedText) {
  if (clipboardClearTimer !== null) clearTimeout(clipboardClearTimer);
  clipboardClearTimer = null;
  lastClipboardText = copiedText == null ? "" : String(copiedText);
  const duration = durationSettingMs(guiRuntimeSettings.clipboard_clear_timeout);
  if (duration === 0 || lastClipboardText === "") return;
  clipboardClearTimer = setTimeout(() => {
    clipboardClearTimer = null;
    lastClipboardText = "";
    callClearSystemClipboard();
  }, duration);
}

function clearWalletClipboard() {
  if (clipboardClearTimer !== null) clearTimeout(clipboardClearTimer);
  clipboardClearTimer = null;
  lastClipboardText = "";
  callClearSystemClipboard();
}

// ---- wallet-key prompt ------------------------------------------------------------------------

function setBackupKeyMessage(message, mode) {
  setMessage(backupKeyMessage, message, mode);
}

function closeBackupKeyModal(value = null) {
  backupKeyModal?.classList.add("hidden");
  if (backupKeyInput) backupKeyInput.value = "";
  setBackupKeyMessage("", "");
  const resolve = pendingBackupKeyRequest;
  pendingBackupKeyRequest = null;
  // A key typed while another wallet became active is never handed on.
  const answer = backupKeyPromptSession === walletSessionId ? value : null;
  if (resolve) resolve(answer);
}

function requestWalletBackupKey(copy, title) {
  if (!backupKeyModal) return Promise.resolve(null);
  if (pendingBackupKeyRequest) closeBackupKeyModal(null);
  if (backupKeyTitle) backupKeyTitle.textContent = title || "Wallet Backup";
  if (backupKeyCopy) backupKeyCopy.textContent = copy || "Enter the wallet encryption key.";
  if (backupKeyInput) backupKeyInput.value = "";
  setBackupKeyMessage("", "");
  backupKeyPromptSession = walletSessionId;
  backupKeyModal.classList.remove("hidden");
  setTimeout(() => backupKeyInput?.focus(), 0);
  return new Promise((resolve) => {
    pendingBackupKeyRequest = resolve;
  });
}

function requestSigningWalletKey() {
  if (guiRuntimeSettings.require_key_before_signing === false) return Promise.resolve(null);
  return requestWalletBackupKey("Enter the wallet encryption key to sign this transaction.", "Sign Transaction");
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

backupKeyForm?.addEventListener("submit", (event) => {
  event.preventDefault();
  const key = backupKeyInput ? String(backupKeyInput.value ?? "") : "";
  if (key.trim() === "") {
    setBackupKeyMessage("Wallet encryption key cannot be empty.", "error");
    backupKeyInput?.focus();
    return;
  }
  closeBackupKeyModal(key);
});
backupKeyCancelButton?.addEventListener("click", () => closeBackupKeyModal(null));
backupKeyCloseButton?.addEventListener("click", () => closeBackupKeyModal(null));
backupKeyModal?.addEventListener("click", (event) => {
  if (event.target === backupKeyModal) closeBackupKeyModal(null);
});

for (const type of ["click", "keydown", "mousemove", "pointerdown", "touchstart"]) {
  document.addEventListener(type, resetAutoLockOnActivity, { passive: true });
}
document.addEventListener("visibilitychange", checkAutoLockOnVisible);

loadRuntimeGuiSettings();
