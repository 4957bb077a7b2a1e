"use strict";
// Dialogs and page-wide events. This is the last page script, so it also starts what needs
// every other script in place.

const nodeInfoButton = pageHook("node-info");
const nodeModal = pageHook("node-modal");
const nodeCloseButton = pageHook("node-close");
const nftInstructionsOpenButton = pageHook("nft-instructions-open");
const nftInstructionsModal = pageHook("nft-instructions-modal");
const nftInstructionsCloseButton = pageHook("nft-instructions-close");

function toggleNodeModal(open) {
  nodeModal?.classList.toggle("hidden", !open);
  if (open) startNodeInfoRefresh();
  else stopNodeInfoRefresh();
}

function toggleNftInstructionsModal(open) {
  nftInstructionsModal?.classList.toggle("hidden", !open);
}

function nodeModalOpen() {
  return Boolean(nodeModal) && !nodeModal.classList.contains("hidden");
}

function isShown(element) {
  return Boolean(element) && !element.classList.contains("hidden");
}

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



nodeInfoButton?.addEventListener("click", () => toggleNodeModal(true));
nodeCloseButton?.addEventListener("click", () => toggleNodeModal(false));
nodeModal?.addEventListener("click", (event) => {
  if (event.target === nodeModal) toggleNodeModal(false);
});
nftInstructionsOpenButton?.addEventListener("click", () => toggleNftInstructionsModal(true));
nftInstructionsCloseButton?.addEventListener("click", () => toggleNftInstructionsModal(false));
nftInstructionsModal?.addEventListener("click", (event) => {
  if (event.target === nftInstructionsModal) toggleNftInstructionsModal(false);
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
  if (event.target === walletSwitchModal) closeWalletSwitchModal();
});

document.addEventListener("keydown", (event) => {
  if (event.key !== "Escape") return;
  toggleNodeModal(false);
  toggleNftInstructionsModal(false);
  if (isShown(walletSwitchModal)) closeWalletSwitchModal();
  if (isShown(historyExportModal)) toggleHistoryExportModal(false);
  if (isShown(backupKeyModal)) closeBackupKeyModal(null);
});

broadcastNodeButton?.addEventListener("change", () =>
  applySessionChange({ kind: "node", chosen: true, node: String(broadcastNodeButton.value ?? "") }),
);

// No form of the page submits by navigation (that would reload the page onto the start screen):
// a form's own handler does its work, and this one only stops the browser's submission.
document.addEventListener("submit", (event) => event.preventDefault());

populateBroadcastNodeList();
