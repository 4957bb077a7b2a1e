"use strict";
// Receive view: the active address for copying, the "brevane:" payment request URI and its QR
// code. The QR encoder is our own and has one fixed shape: model 2, version 6 (41 x 41), error
// correction level L, byte mode, mask pattern 0.

// ---- element handles ------------------------------------------------------------------------
const paymentQrWrap = pageHook("payment-qr-wrap");
const paymentQr = pageHook("payment-qr");
const paymentQrLabel = pageHook("payment-qr-label");
const paymentRequestForm = pageHook("payment-request-form");
const paymentAssetSelect = pageHook("payment-asset");
const paymentAmountInput = pageHook("payment-amount");
const paymentLabelInput = pageHook("payment-label");
const paymentUriInput = pageHook("payment-uri");
const copyPaymentQrButton = pageHook("copy-payment-qr");
const copyPaymentUriButton = pageHook("copy-payment-uri");
const paymentMessage = pageHook("payment-message");
const receiveRegistration = pageHook("receive-registration");

let receiveTokenListRequestId = 0;

// ---- QR code encoder ------------------------------------------------------------------------

const QR_SIZE = 41;
const QR_MAX_BYTES = 134;
const QR_DATA_CODEWORDS = 136;
const QR_BLOCK_DATA_CODEWORDS = 68;
const QR_BLOCK_ECC_CODEWORDS = 18;
const QR_ALIGNMENT_CENTRE = 34;
const QR_TOO_LONG_MESSAGE = "Payment URI is too long for the QR code. Shorten the label or amount.";

let qrTables = null;

// Log and antilog tables of GF(256) with the field polynomial 0x11D and generator 2; the
// antilog table runs to 512 entries so that the sum of two logarithms needs no reduction.
function qrGaloisTables() {
  if (qrTables) return qrTables;
  const exp = new Uint8Array(512);
  const log = new Uint8Array(256);
  let value = 1;
  for (let i = 0; i < 255; i++) {
    exp[i] = value;
    log[value] = i;
    value <<= 1;
    if (value & 0x100) value ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) exp[i] = exp[i - 255];
  qrTables = { exp, log };
  return qrTables;
}

function qrMultiply(a, b) {
  if (a === 0 || b === 0) return 0;
  const { exp, log } = qrGaloisTables();
  return exp[log[a] + log[b]];
}

// Coefficients of the product of (x - 2^i) for i below `degree`, highest power first, the
// leading 1 left out.
function qrGeneratorPolynomial(degree) {
  const { exp } = qrGaloisTables();
  let poly = [1];
  for (let i = 0; i < degree; i++) {
    const next = new Array(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j++) {
      next[j] ^= poly[j];
      next[j + 1] ^= qrMultiply(poly[j], exp[i]);
    }
    poly = next;
  }
  return poly.slice(1);
}

// The error-correction codewords of one block: the remainder of data(x) * x^n divided by the
// generator polynomial of degree n.
function qrReedSolomon(data, degree) {
  const generator = qrGeneratorPolynomial(degree);
  const remainder = new Array(degree).fill(0);
  for (const byte of data) {
    const factor = byte ^ remainder.shift();
    remainder.push(0);
    for (let i = 0; i < degree; i++) remainder[i] ^= qrMultiply(generator[i], factor);
  }
  return remainder;
}

function qrAppendBits(bits, value, count) {
  for (let i = count - 1; i >= 0; i--) bits.push((value >>> i) & 1);
}

// The 15 format bits of level L with mask 0: BCH(15,5) with generator 0x537, then XOR 0x5412.
function qrFormatBits() {
  const data = (0b01 << 3) | 0; // level L, mask pattern 0
  let remainder = data;
  for (let i = 0; i < 10; i++) remainder = (remainder << 1) ^ ((remainder >>> 9) * 0x537);
  return ((data << 10) | (remainder & 0x3ff)) ^ 0x5412;
}

function qrEncodeBytes(text) {
  const bytes = new TextEncoder().encode(String(text ?? ""));
  if (bytes.length > QR_MAX_BYTES) throw new Error(QR_TOO_LONG_MESSAGE);
  const capacity = QR_DATA_CODEWORDS * 8;
  const bits = [];
  qrAppendBits(bits, 0b0100, 4);
  qrAppendBits(bits, bytes.length, 8);
  for (const byte of bytes) qrAppendBits(bits, byte, 8);
  qrAppendBits(bits, 0, Math.min(4, capacity - bits.length));
  qrAppendBits(bits, 0, (8 - (bits.length % 8)) % 8);

  const data = [];
  for (let i = 0; i < bits.length; i += 8) {
    data.push(bits.slice(i, i + 8).reduce((byte, bit) => (byte << 1) | bit, 0));
  }
  for (let pad = 0xec; data.length < QR_DATA_CODEWORDS; pad ^= 0xec ^ 0x11) data.push(pad);

  const blocks = [data.slice(0, QR_BLOCK_DATA_CODEWORDS), data.slice(QR_BLOCK_DATA_CODEWORDS)];
  const ecc = blocks.map((block) => qrReedSolomon(block, QR_BLOCK_ECC_CODEWORDS));
  const codewords = [];
  for (let i = 0; i < QR_BLOCK_DATA_CODEWORDS; i++) codewords.push(blocks[0][i], blocks[1][i]);
  for (let i = 0; i < QR_BLOCK_ECC_CODEWORDS; i++) codewords.push(ecc[0][i], ecc[1][i]);

  const out = [];
  for (const codeword of codewords) qrAppendBits(out, codeword, 8);
  return out;
}

// Sets one function module and marks it reserved; positions outside the symbol are skipped.
function qrSet(matrix, reserved, row, col, dark) {
  if (row < 0 || col < 0 || row >= QR_SIZE || col >= QR_SIZE) return;
  matrix[row][col] = dark;
  reserved[row][col] = true;
}

// A finder pattern whose top-left module is (row, col), with its light separator ring.
function qrFinder(matrix, reserved, row, col) {
  for (let dr = -1; dr <= 7; dr++) {
    for (let dc = -1; dc <= 7; dc++) {
      const ring = Math.max(Math.abs(dr - 3), Math.abs(dc - 3));
      qrSet(matrix, reserved, row + dr, col + dc, ring !== 2 && ring !== 4);
    }
  }
}

function qrAlignment(matrix, reserved, row, col) {
  for (let dr = -2; dr <= 2; dr++) {
    for (let dc = -2; dc <= 2; dc++) {
      qrSet(matrix, reserved, row + dr, col + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
    }
  }
}

function qrBuildMatrix(text) {
  const bits = qrEncodeBytes(text);
  const matrix = Array.from({ length: QR_SIZE }, () => new Array(QR_SIZE).fill(false));
  const reserved = Array.from({ length: QR_SIZE }, () => new Array(QR_SIZE).fill(false));
  const last = QR_SIZE - 1;

  qrFinder(matrix, reserved, 0, 0);
  qrFinder(matrix, reserved, 0, QR_SIZE - 7);
  qrFinder(matrix, reserved, QR_SIZE - 7, 0);
  qrAlignment(matrix, reserved, QR_ALIGNMENT_CENTRE, QR_ALIGNMENT_CENTRE);
  for (let i = 8; i <= QR_SIZE - 9; i++) {
    qrSet(matrix, reserved, 6, i, i % 2 === 0);
    qrSet(matrix, reserved, i, 6, i % 2 === 0);
  }
  qrSet(matrix, reserved, QR_SIZE - 8, 8, true);
  for (let i = 0; i <= 8; i++) {
    if (i === 6) continue;
    qrSet(matrix, reserved, 8, i, false);
    qrSet(matrix, reserved, i, 8, false);
  }
  for (let i = QR_SIZE - 8; i <= last; i++) {
    qrSet(matrix, reserved, 8, i, false);
    if (i !== QR_SIZE - 8) qrSet(matrix, reserved, i, 8, false);
  }

  let index = 0;
  let upward = true;
  for (let right = last; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let step = 0; step < QR_SIZE; step++) {
      const row = upward ? last - step : step;
      for (const col of [right, right - 1]) {
        if (reserved[row][col]) continue;
        const dark = index < bits.length ? bits[index] === 1 : false;
        index += 1;
        matrix[row][col] = (row + col) % 2 === 0 ? !dark : dark;
      }
    }
    upward = !upward;
  }

  const format = qrFormatBits();
  const bit = (i) => ((format >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) matrix[i][8] = bit(i);
  matrix[7][8] = bit(6);
  matrix[8][8] = bit(7);
  matrix[8][7] = bit(8);
  for (let i = 9; i <= 14; i++) matrix[8][14 - i] = bit(i);
  for (let i = 0; i <= 7; i++) matrix[8][last - i] = bit(i);
  for (let i = 8; i <= 14; i++) matrix[QR_SIZE - 15 + i][8] = bit(i);
  matrix[QR_SIZE - 8][8] = true;
  return matrix;
}

// ---- payment request ------------------------------------------------------------------------

function receiveAddress() {
  return activeWalletAddressShort || activeWalletAddressHex || "";
}

// Form-urlencoded escaping on the UTF-8 bytes: letters, digits and "*-._" stay, a space becomes
// "+", every other byte "%XX".
function paymentUriComponent(value) {
  let out = "";
  for (const byte of new TextEncoder().encode(value)) {
    const char = String.fromCharCode(byte);
    if (/[A-Za-z0-9*\-._]/.test(char)) out += char;
    else if (byte === 0x20) out += "+";
    else out += `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}

function paymentRequestUri() {
  const address = receiveAddress();
  if (!address) return "";
  const asset = String(paymentAssetSelect?.value ?? "").trim() || activeBaseCoin();
  const amount = String(paymentAmountInput?.value ?? "").trim();
  const label = String(paymentLabelInput?.value ?? "").trim();
  const params = [["asset", asset]];
  if (amount) params.push(["amount", amount]);
  if (label) params.push(["label", label]);
  const query = params.map(([name, value]) => `${name}=${paymentUriComponent(value)}`).join("&");
  return `brevane:${address}?${query}`;
}

function setPaymentMessage(message, mode) {
  setMessage(paymentMessage, message, mode);
}

function qrBandLabel(label) {
  const text = String(label ?? "");
  return text.length > 30 ? `${text.slice(0, 27)}...` : text;
}

// The canvas's 2D context after painting it white, with the ink colour chosen; null without a
// canvas or a context.
function whitePaymentQrCanvas(canvas) {
  const context = canvas?.getContext("2d");
  if (!context) return null;
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, canvas.width, canvas.width);
  context.fillStyle = "#101820";
  return context;
}

function drawPaymentQr(canvas, text, label) {
  const context = whitePaymentQrCanvas(canvas);
  if (!context) return;
  const size = canvas.width;
  try {
    const matrix = qrBuildMatrix(text);
    const module = Math.floor(size / (QR_SIZE + 2 * 4));
    const offset = Math.floor((size - module * QR_SIZE) / 2);
    for (let row = 0; row < QR_SIZE; row++) {
      for (let col = 0; col < QR_SIZE; col++) {
        if (matrix[row][col]) context.fillRect(offset + col * module, offset + row * module, module, module);
      }
    }
    setPaymentMessage("", "");
  } catch (error) {
    context.textAlign = "center";
    context.font = "16px sans-serif";
    context.fillText("QR unavailable", size / 2, size / 2 - 8);
    context.font = "12px sans-serif";
    context.fillText("Shorten request text", size / 2, size / 2 + 14);
    setPaymentMessage(errorMessageText(error), "error");
  }
  if (label) {
    context.fillStyle = "rgba(255,255,255,0.92)";
    context.fillRect(0, size - 28, size, 28);
    context.fillStyle = "#101820";
    context.font = "13px sans-serif";
    context.textAlign = "center";
    context.fillText(qrBandLabel(label), size / 2, size - 10);
  }
}

function drawEmptyPaymentQr(canvas) {
  const context = whitePaymentQrCanvas(canvas);
  if (!context) return;
  const size = canvas.width;
  context.font = "16px sans-serif";
  context.textAlign = "center";
  context.fillText("Load wallet", size / 2, size / 2);
}

function renderPaymentQr(uri, label) {
  if (!uri) drawEmptyPaymentQr(paymentQr);
  else drawPaymentQr(paymentQr, uri, label);
}

// While the chosen node is not reached, its last answer is shown as such.
function updateReceiveDetails() {
  if (!receiveRegistration) return;
  receiveRegistration.textContent = registrationRegistered
    ? chosenNodeUnreached()
      ? `Registered when last answered; node not reached since ${localTimeText(chosenNodeUnreachedSince ?? new Date())}`
      : "Registered"
    : registrationFailure
      ? "Check failed"
      : "Unregistered";
}

function updatePaymentRequest() {
  const uri = paymentRequestUri();
  if (paymentUriInput) paymentUriInput.value = uri;
  const label = String(paymentLabelInput?.value ?? "").trim() || "Payment Request";
  if (paymentQrLabel) paymentQrLabel.textContent = label;
  renderPaymentQr(uri, label);
  updateReceiveDetails();
}

async function refreshReceiveTokenList() {
  if (!hasWalletBridge() || !walletLoaded || !paymentAssetSelect) return;
  const node = activeBroadcastNode();
  if (!node) return;
  receiveTokenListRequestId += 1;
  const requestId = receiveTokenListRequestId;
  const base = activeBaseCoin();
  const remembered = paymentAssetSelect.value || base;
  paymentAssetSelect.replaceChildren(new Option(base, base));
  const current = () => requestId === receiveTokenListRequestId && walletLoaded;
  let failure = null;
  try {
    const tokens = await invokeWalletRpcWithBackoff(
      "Token list lookup",
      () => walletBridgeInvoke()("token_list", { broadcastNode: node }),
      current,
    );
    if (!current()) return;
    for (const row of Array.isArray(tokens) ? tokens : []) {
      const ticker = String(row?.ticker ?? "").trim();
      if (ticker === "" || ticker.toUpperCase() === base.toUpperCase()) continue;
      paymentAssetSelect.append(new Option(ticker, ticker));
    }
    const options = Array.from(paymentAssetSelect.options, (option) => option.value);
    paymentAssetSelect.value = options.includes(remembered) ? remembered : base;
  } catch (error) {
    if (current()) failure = error;
  } finally {
    updatePaymentRequest();
    // Drawing the code clears the message line, so the failure goes in after it.
    if (failure !== null) setPaymentMessage(errorMessageText(failure), "error");
  }
}

function refreshReceivePage() {
  updateReceiveDetails();
  updatePaymentRequest();
  refreshReceiveTokenList();
}

async function copyPaymentUri() {
  const uri = paymentRequestUri();
  let written = false;
  try {
    written = uri !== "" && (await writeClipboardText(uri));
  } catch {
    written = false;
  }
  if (written) setPaymentMessage("Payment URI copied.", "success");
  else setPaymentMessage("Payment URI is not available to copy.", "error");
}

// The clipboard write starts in the click itself, with the picture as a promise, because the
// web view grants clipboard access only while the user's activation lasts; waiting for the PNG
// first would lose it.
async function copyPaymentQr() {
  if (!paymentQr || !navigator.clipboard?.write || typeof ClipboardItem !== "function") {
    return copyPaymentUri();
  }
  let noPicture = false;
  const picture = new Promise((resolve, reject) => {
    paymentQr.toBlob((blob) => {
      if (blob) resolve(blob);
      else {
        noPicture = true;
        reject(new Error("Payment QR is not available to copy."));
      }
    }, "image/png");
  });
  try {
    await navigator.clipboard.write([new ClipboardItem({ "image/png": picture })]);
    setPaymentMessage("Payment request QR copied.", "success");
  } catch {
    if (noPicture) setPaymentMessage("Payment QR is not available to copy.", "error");
    else await copyPaymentUri();
  }
}

for (const input of [paymentAssetSelect, paymentAmountInput, paymentLabelInput]) {
  input?.addEventListener("input", updatePaymentRequest);
  input?.addEventListener("change", updatePaymentRequest);
}
paymentRequestForm?.addEventListener("submit", (event) => event.preventDefault());
copyPaymentUriButton?.addEventListener("click", () => copyPaymentUri());
copyPaymentQrButton?.addEventListener("click", () => copyPaymentQr());

// A payment request belongs to the wallet it was made for: another wallet starts a new one.
follow("wallet", () => {
  if (paymentAmountInput) paymentAmountInput.value = "";
  if (paymentLabelInput) paymentLabelInput.value = "";
  if (paymentAssetSelect) paymentAssetSelect.value = activeBaseCoin();
  setPaymentMessage("", "");
  if (!walletLoaded) refreshReceivePage();
});
// What the receive view says of the address is the chosen node's registration answer. Its token
// list is asked only while the view is shown (opening it asks one), and not while a check still
// runs, whose answer asks it: so a wallet that opens does not queue it before the dashboard's.
follow("registration", (change) => {
  if (currentView === "receive" && change.state !== "checking") refreshReceivePage();
  else {
    updateReceiveDetails();
    updatePaymentRequest();
  }
});
follow("node", (change) => {
  if (change.chosen && walletLoaded) refreshReceivePage();
});
follow("reach", () => updateReceiveDetails());
