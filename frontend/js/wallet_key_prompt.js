"use strict";
// The wallet-key prompt shared by signing and the wallet backups: one prompt at a time, and a key
// typed for one wallet never handed on for another.

// ---- element handles ------------------------------------------------------------------------
const backupKeyModal = pageHook("backup-key-modal");
const backupKeyTitle = pageHook("backup-key-title");
const backupKeyCopy = pageHook("backup-key-copy");
const backupKeyCloseButton = pageHook("backup-key-close");
const backupKeyDetails = pageHook("backup-key-details");
const backupKeyForm = pageHook("backup-key-form");
const backupKeyInput = pageHook("backup-key-input");
const backupKeyCancelButton = pageHook("backup-key-cancel");
const backupKeySubmitButton = pageHook("backup-key-submit");
const backupKeyMessage = pageHook("backup-key-message");

let pendingBackupKeyRequest = null;
let backupKeyPromptSession = 0;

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

// The answer of the last request, open or waiting its turn; null when no prompt is open.
let backupKeyPromptTurn = null;

// One prompt at a time: a request opens the prompt at once when none is open, and otherwise
// waits until the open one (and those before it) are answered, so that a second action never
// cancels the first. A request whose wallet was left while it waited answers null.
// `closeLabel` names what the close button cancels for a screen reader ("Cancel wallet backup"
// when not given); `details` are the [label, text] lines of what the key will sign.
function requestWalletBackupKey(copy, title, closeLabel, details = []) {
  if (!backupKeyModal) return Promise.resolve(null);
  const session = walletSessionId;
  const open = () => openBackupKeyPrompt(copy, title, closeLabel, details);
  const answer =
    backupKeyPromptTurn === null
      ? open()
      : backupKeyPromptTurn.then(() => (session === walletSessionId ? open() : null));
  backupKeyPromptTurn = answer;
  answer.then(() => {
    if (backupKeyPromptTurn === answer) backupKeyPromptTurn = null;
  });
  return answer;
}

function openBackupKeyPrompt(copy, title, closeLabel, details) {
  if (backupKeyTitle) backupKeyTitle.textContent = title || "Wallet Backup";
  if (backupKeyCopy) backupKeyCopy.textContent = copy || "Enter the wallet encryption key.";
  backupKeyCloseButton?.setAttribute("aria-label", closeLabel || "Cancel wallet backup");
  showBackupKeyDetails(details);
  if (backupKeyInput) backupKeyInput.value = "";
  setBackupKeyMessage("", "");
  backupKeyPromptSession = walletSessionId;
  backupKeyModal.classList.remove("hidden");
  setTimeout(() => backupKeyInput?.focus(), 0);
  return new Promise((resolve) => {
    pendingBackupKeyRequest = resolve;
  });
}

// The lines are texts from the form and the node: set as text, never as markup.
function showBackupKeyDetails(details) {
  if (!backupKeyDetails) return;
  backupKeyDetails.replaceChildren();
  for (const [label, text] of details) {
    const term = document.createElement("dt");
    term.textContent = label;
    const value = document.createElement("dd");
    value.textContent = text;
    backupKeyDetails.append(term, value);
  }
  backupKeyDetails.classList.toggle("hidden", details.length === 0);
}

// `details`: what the key will sign, as [label, text] lines shown above the key field. A road
// with words of its own gives them as `{ message, title, cancel }`.
function requestSigningWalletKey(details = [], words = {}) {
  if (guiRuntimeSettings.require_key_before_signing === false) return Promise.resolve(null);
  return requestWalletBackupKey(
    words.message ?? "Enter the wallet encryption key to sign this transaction.",
    words.title ?? "Sign Transaction",
    words.cancel ?? "Cancel signing",
    details,
  );
}

// A wallet change closes the prompt: its open request answers null.
function closeWalletKeyPromptForWallet() {
  if (pendingBackupKeyRequest) closeBackupKeyModal(null);
  else backupKeyModal?.classList.add("hidden");
}

// Asked through the session by the forms and views that need the key; looked up when asked, so
// that what answers is the page's function of the moment.
answerSessionAsk("signingKey", (...args) => requestSigningWalletKey(...args));
answerSessionAsk("walletKey", (...args) => requestWalletBackupKey(...args));
follow("wallet", () => closeWalletKeyPromptForWallet());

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
  if (isBackdropDismissal(event, backupKeyModal)) closeBackupKeyModal(null);
});
