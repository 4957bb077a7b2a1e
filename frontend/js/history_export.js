"use strict";
// The History view's export: the whole store as JSON, XML or CSV, written through the native
// save dialog.

// ---- element handles ------------------------------------------------------------------------
const historyExportFormatButtons = pageHooks("history-export-format");
const historyExportOpenButton = pageHook("history-export-open");
const historyExportModal = pageHook("history-export-modal");
const historyExportCloseButton = pageHook("history-export-close");
const historyExportMessage = pageHook("history-export-message");

const HISTORY_EXPORT_KEYS = ["date", "timestamp", "type", "asset", "counterparty", "status", "amount", "fee", "txid", "block"];

function historyExportRows(rows) {
  return (Array.isArray(rows) ? rows : []).map((row) => {
    const block = [row?.block_height, row?.blockHeight, row?.height].map(Number).find((value) => value > 0);
    const timestamp = Number(row?.timestamp ?? 0);
    return {
      date: formatHistoryDate(row?.timestamp),
      timestamp: timestamp > 0 ? timestamp : 0,
      type: recentTransactionField(row, ["type", "tx_type", "transactionType"], "Transaction"),
      asset: recentTransactionField(row, ["asset", "coin", "token"], activeBaseCoin()),
      counterparty: (({ label, full }) => full || label)(rowCounterparty(row)),
      status: recentTransactionField(row, ["status"], "Pending"),
      amount: recentTransactionField(row, ["amount", "value", "display_amount"], ""),
      fee: recentTransactionField(row, ["fee", "txfee", "display_fee"], "--"),
      txid: recentTransactionField(row, ["txid"], ""),
      block: block ?? null,
    };
  });
}

// The columns that carry text from outside the page (chain names, addresses, keys, ids); the
// others are the page's own words, numbers and "--" placeholders.
const HISTORY_EXPORT_OUTSIDE_KEYS = new Set(["asset", "counterparty", "txid"]);

// An outside text that a spreadsheet would run as a formula (=, @, or + and - not followed by a
// digit) gets a leading apostrophe unless `guard` is false; signed amounts such as "+1.5" stay
// as they are.
function csvCell(value, guard = true) {
  if (value == null) return "";
  let text = String(value);
  if (guard && typeof value === "string" && /^(?:[=@]|[+-](?!\d))/.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

function historyRowsToCsv(rows) {
  const lines = [HISTORY_EXPORT_KEYS.join(",")];
  for (const row of rows) {
    lines.push(HISTORY_EXPORT_KEYS.map((key) => csvCell(row[key], HISTORY_EXPORT_OUTSIDE_KEYS.has(key))).join(","));
  }
  return lines.join("\r\n");
}

// Characters XML 1.0 cannot carry at all (decoded chain texts keep NUL and control bytes) become
// U+FFFD, so that every export is well-formed.
function xmlEscape(value) {
  return htmlEscape(value)
    .replace(/&#39;/g, "&apos;")
    .replace(/[^\t\n\r\u0020-\ufffd\u{10000}-\u{10ffff}]/gu, "\ufffd");
}

function historyRowsToXml(rows) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<history>"];
  for (const row of rows) {
    lines.push("  <transaction>");
    for (const key of HISTORY_EXPORT_KEYS) lines.push(`    <${key}>${xmlEscape(row[key])}</${key}>`);
    lines.push("  </transaction>");
  }
  lines.push("</history>");
  return `${lines.join("\n")}\n`;
}

function historyExportAddress() {
  return activeWalletAddressShort || activeWalletAddressHex || "";
}

function historyRowsToExport(rows, format) {
  switch (String(format ?? "").toLowerCase()) {
    case "json":
      return JSON.stringify(
        { exported_at: new Date().toISOString(), address: historyExportAddress(), transactions: rows },
        null,
        2,
      );
    case "xml":
      return historyRowsToXml(rows);
    case "csv":
      return historyRowsToCsv(rows);
    default:
      throw new Error("Unsupported export format.");
  }
}

function setHistoryExportMessage(message, mode = "") {
  setMessage(historyExportMessage, message, mode);
}

function toggleHistoryExportModal(open) {
  if (!historyExportModal) return;
  historyExportModal.classList.toggle("hidden", !open);
  if (open) setHistoryExportMessage("");
}

function setHistoryExportButtonsDisabled(disabled) {
  for (const button of historyExportFormatButtons) button.disabled = disabled;
}

async function exportFullHistory(format) {
  const invoke = walletBridgeInvoke();
  if (!invoke || !walletLoaded || !registrationRegistered) {
    setHistoryExportMessage("Load a registered wallet before exporting history.", "error");
    return;
  }
  const kind = String(format ?? "").toLowerCase();
  const walletToken = activeWalletCacheToken();
  setHistoryExportMessage("Preparing export. This may take several minutes.");
  setHistoryExportButtonsDisabled(true);
  try {
    const index = await readTransactionIndexObject(walletToken);
    const showProgress = (done, total) => {
      if (isActiveWalletCacheToken(walletToken)) {
        setHistoryExportMessage(`Preparing export: ${formatNumber(done)} of ${formatNumber(total)} records`);
      }
    };
    const cache = await readTransactionCacheRecordBatches(index, index.ordered_txids, walletToken, showProgress);
    if (!isActiveWalletCacheToken(walletToken)) throw new Error("Wallet changed before export completed.");
    const rows = historyExportRows(normalizeHistoryTransactions(cache));
    if (rows.length === 0) throw new Error("No local transaction history is available to export.");
    const contents = historyRowsToExport(rows, kind);
    const stem = (historyExportAddress() || "address").replace(/[^A-Za-z0-9._-]/g, "_");
    const saved = await invoke("save_history_export", {
      defaultFileName: `${stem}-history.${kind}`,
      format: kind,
      contents,
    });
    if (!isActiveWalletCacheToken(walletToken)) return;
    if (saved == null) setHistoryExportMessage("Export cancelled.");
    else setHistoryExportMessage(`Saved to ${saved}`, "success");
  } catch (error) {
    setHistoryExportMessage(errorMessageText(error), "error");
  } finally {
    setHistoryExportButtonsDisabled(false);
  }
}

historyExportOpenButton?.addEventListener("click", () => toggleHistoryExportModal(true));
historyExportCloseButton?.addEventListener("click", () => toggleHistoryExportModal(false));
historyExportModal?.addEventListener("click", (event) => {
  if (isBackdropDismissal(event, historyExportModal)) toggleHistoryExportModal(false);
});
for (const button of historyExportFormatButtons) {
  button.addEventListener("click", () => exportFullHistory(button.dataset.historyExportFormat));
}

// The dialog belongs to the wallet it was opened for.
follow("wallet", () => toggleHistoryExportModal(false));
