"use strict";
// What the two offer forms (swap and loan) share: their asset lookups, the balance checks, and the
// one road by which an offer is signed and saved as a file whose path the form shows for copying.

// "<active address>|<node>" that an offer form's asset lists were loaded for.
function offerAssetsKey(node) {
  return `${activeWalletAddressShort || activeWalletAddressHex}|${node}`;
}

// The balance rows (those already held when there are any), the token rows and the NFT rows of
// one node, looked up at the same time; the balance rows become the active wallet's. Like a
// view, the form gives up waiting as soon as the node is known not to answer, with the cause.
async function loadOfferAssetLists(invoke, node) {
  const known = currentSessionBalances();
  const lookups = Promise.all([
    known ?? askSessionBalances(invoke, node),
    invoke("token_list", { broadcastNode: node }),
    invoke("nft_list", { broadcastNode: node }),
  ]);
  const [, tokens, nfts] = await waitForViewNode(lookups, node);
  const nftRows = Array.isArray(nfts) ? nfts : [];
  updateNftOwnershipRegistry(nftRows, nftOwnershipRegistryWantedKey(node));
  return { tokens: Array.isArray(tokens) ? tokens : [], nfts: nftRows };
}

// The exact balance of a row, or the clear failure text when it arrived as an unsafe number.
function offerBalanceFailure(balanceText) {
  try {
    exactJsonAmount(balanceText, "The available balance");
    return "";
  } catch (error) {
    return error.message;
  }
}

function comparedByLabel(left, right) {
  return left.sortLabel.localeCompare(right.sortLabel);
}

function showSavedOfferPath(panel, input, path) {
  const text = path == null ? "" : String(path);
  if (input) input.value = text;
  panel?.classList.toggle("hidden", text === "");
}

async function copySavedOfferPath(input, button, failureText, show) {
  let written = false;
  try {
    written = await writeClipboardText(String(input?.value ?? ""));
  } catch {
    written = false;
  }
  if (written) flashCopyButton(button);
  else show(failureText, "error");
}

function reviewFileName(result) {
  const name = String(result?.review?.file_name ?? "").trim();
  return name === "" ? "a local transaction file" : name;
}

// The progress message of a save also hides the previous save's path.
function savingMessage(progress, hidePath, show) {
  return (text, kind) => {
    if (text === progress) hidePath();
    show(text, kind);
  };
}

// The save action of an offer form, as runTransactionFormAction takes it, with `savedText(fileName)`
// for the message of a saved offer and `showPath(path)` that shows the saved file's path (empty
// to hide it): the path of the last save is hidden as the next one starts.
function runSavedOfferAction({ savedText, showPath, setMessage, ...form }) {
  let fileName = "";
  const action = {
    ...form,
    saved: () => savedText(fileName),
    setMessage: savingMessage(form.progress, () => showPath(""), setMessage),
    onSuccess: (result) => {
      fileName = reviewFileName(result);
      showPath(result?.file_path);
    },
  };
  return runTransactionFormAction(action);
}

// The refusal of an offered asset's balance row or the base coin's row that arrived inexact.
function offeredRowBalanceFailure(asset, series) {
  const key = nftRegistryKey(asset, series);
  const rows = activeWalletBalances.filter(
    (row) => isBaseBalanceRow(row) || nftRegistryKey(String(row?.asset ?? "").trim(), row?.nft_series) === key,
  );
  for (const row of rows) {
    const failure = offerBalanceFailure(row?.balance);
    if (failure) return failure;
  }
  return "";
}

// The amount fields in atomic units as decimal text (checked before this runs).
function swapAmountText(input) {
  return decimalToAtomic(input.value).toString();
}
