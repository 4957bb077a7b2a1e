"use strict";
// The runtime GUI settings and the security timers they set: the auto-lock after a time without
// activity, and the clearing of what the page copied to the clipboard; where the settings file
// is, which a failure to write it names; and the settings' node list, with why it was not read.

let guiRuntimeSettings = {
  auto_lock_timeout: "15 minutes",
  clipboard_clear_timeout: "60 seconds",
  require_key_before_signing: true,
};
let autoLockTimer = null;
let clipboardClearTimer = null;
let lastClipboardText = "";

// setTimeout fires at once for a delay above this, so longer settings wait this long instead.
const MAX_TIMER_DELAY_MS = 2147483647;

let lastActivityAt = 0;

// Where the settings file is or will be written, as the native side resolves it (the start
// screen's status probe answers it); a first start that could not write it names the place.
let settingsFilePath = "";

function rememberSettingsFilePath(path) {
  settingsFilePath = typeof path === "string" ? path : "";
}

// The text of the last failed read of the settings' node list (the settings file could not be
// read or made), so that the node picker, the status lines and the registration check can say
// why there is no node; empty once a read succeeds.
let broadcastNodeListFailure = "";

// The settings' broadcast nodes (list_broadcast_nodes), none when they could not be read.
async function readBroadcastNodeList(invoke) {
  try {
    const nodes = await invoke("list_broadcast_nodes");
    broadcastNodeListFailure = "";
    return nodes;
  } catch (error) {
    console.error("Broadcast node list failed:", error);
    broadcastNodeListFailure = errorMessageText(error);
    return [];
  }
}

// The failure of a first start without network access, which writes no settings file.
const PUBLIC_IP_FAILURE = "Unable to determine public IP from any service.";

// A failure that means no settings file exists yet also says where it goes and how to write it.
function withSettingsFileNote(text) {
  const message = String(text ?? "");
  if (!message.includes(PUBLIC_IP_FAILURE)) return message;
  const where = settingsFilePath ? `, at ${settingsFilePath}` : "";
  return (
    `${message} The settings file is created on the first start with network access${where}.` +
    " To write it by hand, see the Configuration section of the README."
  );
}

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

// The folder saved transactions go to, as the last settings read named it: a relative folder
// belongs to the settings file's folder, as the native side takes it. Empty while unknown.
let unbroadcastFolderText = "";

function rememberUnbroadcastFolder(settings) {
  const folder = String(settings.unbroadcast_transactions_path ?? "").trim();
  const file = String(settings.settings_path ?? "");
  const relative = folder !== "" && !folder.startsWith("/") && !/^[A-Za-z]:[\\/]/.test(folder) && !folder.startsWith("\\");
  const base = relative ? file.slice(0, Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\")) + 1) : "";
  unbroadcastFolderText = relative && base === "" ? "" : `${base}${folder}`;
}

function applyRuntimeGuiSettings(settings) {
  const given = settings && typeof settings === "object" ? settings : {};
  if (typeof given.unbroadcast_transactions_path === "string") rememberUnbroadcastFolder(given);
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

// ---- auto-lock --------------------------------------------------------------------------------

async function autoLockNow() {
  if (!walletLoaded) return;
  autoLockTimer = null;
  await askSession("lock", { reason: "idle" });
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

// A copy button says so for a moment after its text went to the clipboard.
function flashCopyButton(button, durationMs = 1200) {
  if (!button) return;
  const before = button.textContent;
  button.textContent = "Copied";
  setTimeout(() => {
    button.textContent = before || "Copy";
  }, durationMs);
}

// Any activity of the person starts the auto-lock time again.
for (const type of ["click", "keydown", "mousemove", "pointerdown", "touchstart"]) {
  document.addEventListener(type, resetAutoLockOnActivity, { passive: true });
}
document.addEventListener("visibilitychange", checkAutoLockOnVisible);
