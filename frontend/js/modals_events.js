"use strict";
// Dialogs and page-wide events. This is the last page script, so it also starts what needs every
// other script in place.

// ---- element handles ------------------------------------------------------------------------
const nftInstructionsOpenButton = pageHook("nft-instructions-open");
const nftInstructionsModal = pageHook("nft-instructions-modal");
const nftInstructionsCloseButton = pageHook("nft-instructions-close");

function toggleNftInstructionsModal(open) {
  nftInstructionsModal?.classList.toggle("hidden", !open);
}

function isShown(element) {
  return Boolean(element) && !element.classList.contains("hidden");
}

// ---- dialogs and the keyboard -----------------------------------------------------------------
// Every dialog of the page, with what closes it. An open dialog holds the focus: it moves in
// when the dialog opens, Tab and Shift+Tab go round inside it, Escape closes it, and the focus
// goes back to what had it before. The scripts that open and close a dialog only show or hide
// it; the focus follows the `hidden` class from here.
const PAGE_DIALOGS = [
  { element: nodeModal, close: () => toggleNodeModal(false) },
  { element: nftInstructionsModal, close: () => toggleNftInstructionsModal(false) },
  { element: walletSwitchModal, close: () => closeWalletSwitchModal() },
  { element: historyExportModal, close: () => toggleHistoryExportModal(false) },
  { element: backupKeyModal, close: () => closeBackupKeyModal(null) },
  { element: cacheClearModal, close: () => setCacheClearModalOpen(false) },
  { element: unbroadcastDeleteModal, close: () => closeUnbroadcastDeleteQuestion(false) },
  { element: mobileMoreSheet, close: () => closeMobileMoreMenu() },
].filter((dialog) => dialog.element);

const FOCUSABLE_SELECTOR = "a[href], button, input, select, textarea, [tabindex]";

// The element that had the focus outside every dialog last, and what each open dialog returns
// the focus to when it closes.
let lastFocusOutsideDialogs = null;
const dialogOpeners = new Map();

function openDialogs() {
  return PAGE_DIALOGS.filter((dialog) => isShown(dialog.element));
}

function insideDialog(element) {
  return PAGE_DIALOGS.some((dialog) => dialog.element.contains(element));
}

function canTakeFocus(element) {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    !element.disabled &&
    element.tabIndex >= 0 &&
    element.getClientRects().length > 0 &&
    getComputedStyle(element).visibility !== "hidden"
  );
}

function focusableIn(container) {
  return [...container.querySelectorAll(FOCUSABLE_SELECTOR)].filter(canTakeFocus);
}

function dialogShown(dialog) {
  dialogOpeners.set(dialog.element, lastFocusOutsideDialogs);
  if (!dialog.element.contains(document.activeElement)) focusableIn(dialog.element)[0]?.focus();
}

function dialogHidden(dialog) {
  const opener = dialogOpeners.get(dialog.element);
  dialogOpeners.delete(dialog.element);
  // On the next task: a form re-enables the button that opened its key prompt once the prompt
  // has answered, and a dialog opened meanwhile keeps the focus.
  setTimeout(() => returnFocusTo(opener), 0);
}

// Puts the focus back on what opened a dialog when nothing else has taken it meanwhile.
function returnFocusTo(opener) {
  if (openDialogs().length > 0 || !canTakeFocus(opener)) return;
  const current = document.activeElement;
  if (current === null || current === document.body || insideDialog(current)) opener.focus();
}
answerSessionAsk("focus", returnFocusTo);

function watchDialog(dialog) {
  let shown = isShown(dialog.element);
  new MutationObserver(() => {
    if (shown === isShown(dialog.element)) return;
    shown = !shown;
    if (shown) dialogShown(dialog);
    else dialogHidden(dialog);
  }).observe(dialog.element, { attributes: true, attributeFilter: ["class"] });
}

// Tab and Shift+Tab go round the focusable elements of the dialog on top.
function keepTabInDialog(event) {
  const open = openDialogs();
  if (open.length === 0) return;
  const dialog = open.find((entry) => entry.element.contains(document.activeElement)) ?? open[open.length - 1];
  const focusable = focusableIn(dialog.element);
  event.preventDefault();
  if (focusable.length === 0) return;
  const at = focusable.indexOf(document.activeElement);
  const step = event.shiftKey ? -1 : 1;
  const next = at < 0 ? (event.shiftKey ? focusable.length - 1 : 0) : (at + step + focusable.length) % focusable.length;
  focusable[next].focus();
}

for (const dialog of PAGE_DIALOGS) watchDialog(dialog);
document.addEventListener(
  "focusin",
  (event) => {
    if (!insideDialog(event.target)) lastFocusOutsideDialogs = event.target;
  },
  true,
);

// The hosting links open in the system browser through the shell; a browser tab is the fallback
// outside the desktop window or when the shell refuses.
async function openHostingLink(url) {
  const invoke = walletBridgeInvoke();
  if (invoke) {
    try {
      await invoke("open_external_url", { url });
      return;
    } catch (error) {
      console.error("Opening the link failed:", error);
    }
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

nftInstructionsOpenButton?.addEventListener("click", () => toggleNftInstructionsModal(true));
nftInstructionsCloseButton?.addEventListener("click", () => toggleNftInstructionsModal(false));
nftInstructionsModal?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, nftInstructionsModal)) toggleNftInstructionsModal(false);
});
for (const link of document.querySelectorAll(".nft-hosting-links a")) {
  link.addEventListener("click", (event) => {
    event.preventDefault();
    openHostingLink(link.href);
  });
}

topWalletListSelect?.addEventListener("change", () => {
  const value = String(topWalletListSelect.value ?? "");
  if (value === "" || value === activeWalletPath) {
    restoreActiveWalletSelection();
    return;
  }
  openWalletSwitchModal(value);
});
walletSwitchForm?.addEventListener("submit", (event) => {
  event.preventDefault();
  submitWalletSwitch();
});
walletSwitchCloseButton?.addEventListener("click", () => closeWalletSwitchModal());
walletSwitchCancelButton?.addEventListener("click", () => closeWalletSwitchModal());
walletSwitchModal?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, walletSwitchModal)) closeWalletSwitchModal();
});

// The desktop window's engine names Shift+Tab "Unidentified"; its code and key code still say Tab.
function isTabKey(event) {
  return event.key === "Tab" || event.code === "Tab" || event.keyCode === 9;
}

document.addEventListener("keydown", (event) => {
  if (isTabKey(event)) keepTabInDialog(event);
  if (event.key !== "Escape") return;
  for (const dialog of openDialogs()) dialog.close();
});

// No form of the page submits by navigation (that would reload the page onto the start screen):
// a form's own handler does its work, and this one only stops the browser's submission.
document.addEventListener("submit", (event) => event.preventDefault());

// ---- the page's start -------------------------------------------------------------------------
// What the page asks for first: the app's status, the settings it runs by and the node list. A
// call that fails says so where its answer would show (the status line, the node picker) and is
// asked again, after a pause that doubles from one second up to half a minute, until it answers:
// a first call the bridge did not answer (a busy machine, a bridge not yet listening) must not
// leave the page without its settings or the top bar without a node. Once every one has
// answered, the root element gets `data-page-started`, the page's signal that its start is done.
const PAGE_START_RETRY_FIRST_MS = 1000;
const PAGE_START_RETRY_MAX_MS = 30000;
const PAGE_START_CALLS = [loadAppStatus, loadRuntimeGuiSettings, populateBroadcastNodeList];

async function startPage() {
  let waiting = PAGE_START_CALLS;
  let pause = PAGE_START_RETRY_FIRST_MS;
  for (let again = false; ; again = true) {
    const answered = await Promise.all(waiting.map((call) => call({ again })));
    waiting = waiting.filter((_, i) => !answered[i]);
    if (waiting.length === 0) break;
    await new Promise((resolve) => setTimeout(resolve, pause));
    pause = Math.min(pause * 2, PAGE_START_RETRY_MAX_MS);
  }
  document.documentElement.dataset.pageStarted = "";
}

startPage();
