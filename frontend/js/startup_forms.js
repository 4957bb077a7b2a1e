"use strict";
// The start screen: the network toggle, the saved wallets with the lock's note, the four start
// modes and their forms (load, create, import a private key as text or as an image).

// ---- element handles ------------------------------------------------------------------------
const startupTitle = document.querySelector(".startup-copy h1");
const startupDescription = document.querySelector(".startup-copy p");
const networkButtons = pageHooks("network-toggle");
const startModeButtons = pageHooks("start-mode");
const cancelStartupButtons = pageHooks("cancel-startup-form");
const startupScreen = pageHook("startup-screen");
const loadWalletForm = pageHook("load-wallet-form");
const browseWalletButton = pageHook("browse-wallet");
const loadWalletKeyInput = pageHook("load-wallet-key");
const refreshWalletListButton = pageHook("refresh-wallet-list");
const loadWalletSubmitButton = pageHook("load-wallet-submit");
const createWalletForm = pageHook("create-wallet-form");
const walletNameInput = pageHook("wallet-name");
const walletKeyInput = pageHook("wallet-key");
const walletKeyConfirmInput = pageHook("wallet-key-confirm");
const createWalletSubmitButton = pageHook("create-wallet-submit");
const importKeyForm = pageHook("import-key-form");
const importWalletNameInput = pageHook("import-wallet-name");
const importPrivateKeyInput = pageHook("import-private-key");
const importWalletKeyInput = pageHook("import-wallet-key");
const importWalletKeyConfirmInput = pageHook("import-wallet-key-confirm");
const importKeySubmitButton = pageHook("import-key-submit");
const importImageForm = pageHook("import-image-form");
const importImageWalletNameInput = pageHook("import-image-wallet-name");
const importImagePathInput = pageHook("import-image-path");
const browsePrivateKeyImageButton = pageHook("browse-private-key-image");
const importImageWalletKeyInput = pageHook("import-image-wallet-key");
const importImageWalletKeyConfirmInput = pageHook("import-image-wallet-key-confirm");
const importImageSubmitButton = pageHook("import-image-submit");
const lockWalletButton = pageHook("lock-wallet");
const walletListSelect = pageHook("wallet-list");
const loadMessage = pageHook("load-message");
const startupMessage = pageHook("startup-message");
const importMessage = pageHook("import-message");
const importImageMessage = pageHook("import-image-message");

// The start screen's message lines; the load form's is the wallet list's too.
function setStartupMessage(message, kind) {
  setMessage(startupMessage, message, kind);
}

function setImportMessage(message, kind) {
  setMessage(importMessage, message, kind);
}

function setImportImageMessage(message, kind) {
  setMessage(importImageMessage, message, kind);
}

function setLoadMessage(message, kind) {
  setMessage(loadMessage, message, kind);
}

// The wallet that was open when the session was last locked, and what the load form says
// about the lock (from the lock change); the wallet list selects that wallet again.
let lockedWalletPath = "";
let lockedWalletNote = "";

follow("wallet", (change) => {
  if (!change.wallet) return;
  lockedWalletPath = "";
  lockedWalletNote = "";
});
follow("lock", ({ reason, walletPath }) => {
  if (walletPath !== "") lockedWalletPath = walletPath;
  lockedWalletNote =
    reason === "idle" && walletPath !== ""
      ? `Wallet locked after ${guiRuntimeSettings.auto_lock_timeout} without activity. Enter its key to open it again.`
      : "";
});

// ---- the saved wallets ----------------------------------------------------------------------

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
  await askSession("topWalletList");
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

// ---- start modes ----------------------------------------------------------------------------

function startupInputs() {
  return [
    walletNameInput,
    walletKeyInput,
    walletKeyConfirmInput,
    loadWalletKeyInput,
    importWalletNameInput,
    importPrivateKeyInput,
    importWalletKeyInput,
    importWalletKeyConfirmInput,
    importImageWalletNameInput,
    importImagePathInput,
    importImageWalletKeyInput,
    importImageWalletKeyConfirmInput,
  ];
}

function startupForms() {
  return [loadWalletForm, createWalletForm, importKeyForm, importImageForm];
}

function hideStartupForms() {
  clearPastedPrivateKey();
  for (const form of startupForms()) form?.classList.add("hidden");
  setStartupMessage("");
  setLoadMessage("");
  setImportMessage("");
  setImportImageMessage("");
}

// The start screen shows the chosen network.
follow("network", (change) => {
  for (const button of networkButtons) {
    button.classList.toggle("active", button.dataset.networkToggle === change.network);
  }
});

// A lock empties the start screen's fields and closes its forms; an idle lock then opens the
// load form again (below).
follow("lock", () => {
  for (const input of startupInputs()) if (input) input.value = "";
  hideStartupForms();
});

const startupCopy = {
  load: { title: "Open Wallet", description: "Select a wallet file already on this device." },
  create: { title: "Create New Wallet", description: "Generate a new encrypted wallet file." },
  "import-key": { title: "Import Private Key", description: "Restore from a private key value." },
  "import-image": {
    title: "Import Private Key Image",
    description: "Restore from a base64 or image-based key backup.",
  },
};

function setActiveStartMode(mode) {
  const copy = Object.hasOwn(startupCopy, mode) ? startupCopy[mode] : startupCopy.load;
  for (const button of startModeButtons) {
    button.classList.toggle("primary-start", button.dataset.startMode === mode);
  }
  if (startupTitle) startupTitle.textContent = copy.title;
  if (startupDescription) startupDescription.textContent = copy.description;
}

const START_MODES = {
  load: { form: () => loadWalletForm, clear: [setStartupMessage, setImportMessage, setImportImageMessage] },
  create: {
    form: () => createWalletForm,
    clear: [setLoadMessage, setImportMessage, setImportImageMessage],
    message: () => setStartupMessage("Name this wallet and choose the key that will encrypt it."),
    focus: () => walletNameInput,
  },
  "import-key": {
    form: () => importKeyForm,
    clear: [setStartupMessage, setLoadMessage, setImportImageMessage],
    message: () => setImportMessage("Paste the private key and choose a new encrypted wallet file name."),
    focus: () => importWalletNameInput,
  },
  "import-image": {
    form: () => importImageForm,
    clear: [setStartupMessage, setLoadMessage, setImportMessage],
    message: () =>
      setImportImageMessage("Select the private key PNG image and choose a new encrypted wallet file name."),
    focus: () => importImageWalletNameInput,
  },
};

// A pasted private key stays in the field no longer than needed: it goes once handed to the
// import and when the screen is left.
function clearPastedPrivateKey() {
  if (importPrivateKeyInput) importPrivateKeyInput.value = "";
}

function openStartMode(mode) {
  if (mode !== "import-key") clearPastedPrivateKey();
  setActiveStartMode(mode);
  const entry = START_MODES[mode];
  if (!entry) return;
  const shown = entry.form();
  for (const form of startupForms()) form?.classList.toggle("hidden", form !== shown);
  for (const clear of entry.clear) clear("");
  entry.message?.();
  if (mode === "load") {
    loadWalletKeyInput?.focus();
    refreshWalletList();
  } else {
    entry.focus?.()?.focus();
  }
}

function inputValue(input) {
  return input ? String(input.value ?? "") : "";
}

// The shared checks of the three forms that make a new wallet file; answers the first failure
// with the field to focus, or null.
function newWalletKeyFailure(keyInput, confirmInput) {
  if (inputValue(keyInput).trim() === "") return ["Wallet key cannot be empty.", keyInput];
  if (inputValue(keyInput) !== inputValue(confirmInput)) return ["Wallet keys do not match.", confirmInput];
  return null;
}

// Runs one start form's command with its button disabled; on success the wallet becomes active
// and the shell opens.
async function runStartupCommand({ button, setMessage, progress, call, clearInputs, successText }) {
  if (button) button.disabled = true;
  setMessage(progress);
  try {
    const wallet = await call();
    updateActiveWallet(wallet);
    for (const input of clearInputs) if (input) input.value = "";
    setMessage(`${successText}${String(wallet?.wallet_path ?? "")}`, "success");
    document.body.classList.add("wallet-open");
  } catch (error) {
    setMessage(errorMessageText(error), "error");
  } finally {
    if (button) button.disabled = false;
  }
}

function failStartupForm(setMessage, [message, field]) {
  setMessage(message, "error");
  field?.focus();
}

async function submitCreateWallet() {
  const name = inputValue(walletNameInput);
  if (name.trim() === "") return failStartupForm(setStartupMessage, ["Wallet name cannot be empty.", walletNameInput]);
  const failure = newWalletKeyFailure(walletKeyInput, walletKeyConfirmInput);
  if (failure) return failStartupForm(setStartupMessage, failure);
  const invoke = walletBridgeInvoke();
  if (!invoke) return setStartupMessage("Wallet creation requires the desktop app build.", "error");
  const walletKey = inputValue(walletKeyInput);
  return runStartupCommand({
    button: createWalletSubmitButton,
    setMessage: setStartupMessage,
    progress: "Creating encrypted wallet...",
    call: () => invoke("create_wallet", { network: activeNetwork, walletName: name, walletKey }),
    clearInputs: [walletNameInput, walletKeyInput, walletKeyConfirmInput],
    successText: "Wallet saved to ",
  });
}

async function submitLoadWallet() {
  const path = walletListSelect ? String(walletListSelect.value ?? "") : "";
  const key = inputValue(loadWalletKeyInput);
  if (path.trim() === "") {
    return failStartupForm(setLoadMessage, ["Choose a saved wallet or browse for a wallet file.", walletListSelect]);
  }
  if (key.trim() === "") return failStartupForm(setLoadMessage, ["Wallet key cannot be empty.", loadWalletKeyInput]);
  return runStartupCommand({
    button: loadWalletSubmitButton,
    setMessage: setLoadMessage,
    progress: "Loading wallet...",
    call: () => loadWalletByPath(path, key),
    clearInputs: [loadWalletKeyInput],
    successText: "Wallet loaded from ",
  });
}

async function submitImportKey() {
  const name = inputValue(importWalletNameInput);
  if (name.trim() === "") {
    return failStartupForm(setImportMessage, ["Wallet name cannot be empty.", importWalletNameInput]);
  }
  const privateKey = inputValue(importPrivateKeyInput);
  if (privateKey.trim() === "") {
    return failStartupForm(setImportMessage, ["Private key cannot be empty.", importPrivateKeyInput]);
  }
  const failure = newWalletKeyFailure(importWalletKeyInput, importWalletKeyConfirmInput);
  if (failure) return failStartupForm(setImportMessage, failure);
  const invoke = walletBridgeInvoke();
  if (!invoke) return setImportMessage("Private key import requires the desktop app build.", "error");
  const walletKey = inputValue(importWalletKeyInput);
  clearPastedPrivateKey();
  return runStartupCommand({
    button: importKeySubmitButton,
    setMessage: setImportMessage,
    progress: "Importing encrypted wallet...",
    call: () =>
      invoke("import_private_key_wallet", { network: activeNetwork, walletName: name, walletKey, privateKey }),
    clearInputs: [importWalletNameInput, importPrivateKeyInput, importWalletKeyInput, importWalletKeyConfirmInput],
    successText: "Wallet saved to ",
  });
}

async function submitImportImage() {
  const name = inputValue(importImageWalletNameInput);
  if (name.trim() === "") {
    return failStartupForm(setImportImageMessage, ["Wallet name cannot be empty.", importImageWalletNameInput]);
  }
  const imagePath = inputValue(importImagePathInput);
  if (imagePath.trim() === "") {
    return failStartupForm(setImportImageMessage, ["Select a private key PNG image.", browsePrivateKeyImageButton]);
  }
  const failure = newWalletKeyFailure(importImageWalletKeyInput, importImageWalletKeyConfirmInput);
  if (failure) return failStartupForm(setImportImageMessage, failure);
  const invoke = walletBridgeInvoke();
  if (!invoke) return setImportImageMessage("Private key image import requires the desktop app build.", "error");
  const walletKey = inputValue(importImageWalletKeyInput);
  return runStartupCommand({
    button: importImageSubmitButton,
    setMessage: setImportImageMessage,
    progress: "Importing encrypted wallet from image...",
    call: () =>
      invoke("import_private_key_image_wallet", { network: activeNetwork, walletName: name, walletKey, imagePath }),
    clearInputs: [
      importImageWalletNameInput,
      importImagePathInput,
      importImageWalletKeyInput,
      importImageWalletKeyConfirmInput,
    ],
    successText: "Wallet saved to ",
  });
}

async function browseWalletFile() {
  const invoke = walletBridgeInvoke();
  if (!invoke) return setLoadMessage("Wallet browsing requires the desktop app build.", "error");
  setLoadMessage("Opening wallet file picker...");
  try {
    const wallet = await invoke("select_wallet_file", { network: activeNetwork });
    if (wallet == null) return setLoadMessage("Wallet selection cancelled.");
    selectWalletOption(wallet);
    setLoadMessage(`Selected ${String(wallet.wallet_name ?? "")}.`);
    loadWalletKeyInput?.focus();
  } catch (error) {
    setLoadMessage(errorMessageText(error), "error");
  }
}

async function browsePrivateKeyImage() {
  const invoke = walletBridgeInvoke();
  if (!invoke) return setImportImageMessage("Private key image browsing requires the desktop app build.", "error");
  setImportImageMessage("Opening private key image picker...");
  try {
    const image = await invoke("select_private_key_image", { network: activeNetwork });
    if (image == null) return setImportImageMessage("Private key image selection cancelled.");
    if (importImagePathInput) importImagePathInput.value = String(image.file_path ?? "");
    setImportImageMessage(`Selected ${String(image.file_name ?? "")}.`);
    importImageWalletKeyInput?.focus();
  } catch (error) {
    setImportImageMessage(errorMessageText(error), "error");
  }
}

function onSubmit(form, handler) {
  form?.addEventListener("submit", (event) => {
    event.preventDefault();
    handler();
  });
}

for (const button of networkButtons) {
  button.addEventListener("click", () => {
    setActiveNetwork(button.dataset.networkToggle);
    if (loadWalletForm && !loadWalletForm.classList.contains("hidden")) refreshWalletList();
  });
}
for (const button of startModeButtons) {
  button.addEventListener("click", () => openStartMode(button.dataset.startMode));
}
for (const button of cancelStartupButtons) button.addEventListener("click", () => hideStartupForms());
onSubmit(createWalletForm, submitCreateWallet);
onSubmit(loadWalletForm, submitLoadWallet);
onSubmit(importKeyForm, submitImportKey);
onSubmit(importImageForm, submitImportImage);
browseWalletButton?.addEventListener("click", () => browseWalletFile());
browsePrivateKeyImageButton?.addEventListener("click", () => browsePrivateKeyImage());
refreshWalletListButton?.addEventListener("click", () => {
  if (loadWalletKeyInput) loadWalletKeyInput.value = "";
  refreshWalletList();
});
lockWalletButton?.addEventListener("click", () => askSession("lock"));

// After an auto-lock the start screen opens the load form on the wallet that was open and says
// why it was locked (the note and the selection come with the wallet list).
follow("lock", (change) => {
  if (change.reason === "idle" && change.walletPath !== "") openStartMode("load");
});
