// The receive view: the payment request URI, the page's own QR encoder (read back with jsQR and
// compared module by module with an independent encoder), the token list and the copies.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import jsQR from "jsqr";
import qrcodegen from "nayuki-qr-code-generator";
import { launchBrowser, openPage, scriptCommands, startBridge } from "./harness.mjs";

const ADDRESS = "0123456789abcdef0123456789abcdef01234567.bvtc";
const NODE = "127.0.0.1:39201";

let bridge;
let browser;
let page;

before(async () => {
  bridge = await startBridge({ settingsText: "[Paths]\nWALLET_PATH = \n[GUI]\n" });
  browser = await launchBrowser();
  ({ page } = await openPage(browser, bridge.url, {
    answers: { list_broadcast_nodes: [{ label: "Local", address: NODE }], token_list: [] },
  }));
  await page.waitForFunction(() => activeBroadcastNode() !== "");
});

after(async () => {
  await browser?.close();
  await bridge?.close();
});

// The reference symbol: version 6 only, level L without boosting, mask 0, one byte segment.
function referenceMatrix(text) {
  const bytes = Array.from(new TextEncoder().encode(text));
  const segment = qrcodegen.QrSegment.makeBytes(bytes);
  const code = qrcodegen.QrCode.encodeSegments([segment], qrcodegen.QrCode.Ecc.LOW, 6, 6, 0, false);
  return Array.from({ length: code.size }, (_, y) => Array.from({ length: code.size }, (_, x) => code.getModule(x, y)));
}

async function drawnCanvas(text, label) {
  const { width, height, data } = await page.evaluate(
    ({ text, label }) => {
      drawPaymentQr(paymentQr, text, label);
      const context = paymentQr.getContext("2d");
      const image = context.getImageData(0, 0, paymentQr.width, paymentQr.height);
      return { width: image.width, height: image.height, data: Array.from(image.data) };
    },
    { text, label },
  );
  return { width, height, data: Uint8ClampedArray.from(data) };
}

async function setForm({ asset = "BVTC", amount = "", label = "" }) {
  return page.evaluate(
    ({ address, asset, amount, label }) => {
      walletLoaded = true;
      activeWalletAddressShort = address;
      if (![...paymentAssetSelect.options].some((o) => o.value === asset)) paymentAssetSelect.append(new Option(asset, asset));
      paymentAssetSelect.value = asset;
      paymentAmountInput.value = amount;
      paymentLabelInput.value = label;
      paymentLabelInput.dispatchEvent(new Event("input"));
      return { uri: paymentUriInput.value, qrLabel: paymentQrLabel.textContent, message: paymentMessage.textContent };
    },
    { address: ADDRESS, asset, amount, label },
  );
}

describe("payment request URI", () => {
  test("parameters in order, escaped byte by byte on their UTF-8 form", async () => {
    const cases = [
      [{}, `brevane:${ADDRESS}?asset=BVTC`],
      [{ amount: "  1.5 " }, `brevane:${ADDRESS}?asset=BVTC&amount=1.5`],
      [{ label: "Tom & Jerry" }, `brevane:${ADDRESS}?asset=BVTC&label=Tom+%26+Jerry`],
      [{ label: "Café" }, `brevane:${ADDRESS}?asset=BVTC&label=Caf%C3%A9`],
      [{ asset: "GOLD", amount: "2", label: "a*b-c.d_e/f" }, `brevane:${ADDRESS}?asset=GOLD&amount=2&label=a*b-c.d_e%2Ff`],
    ];
    for (const [form, uri] of cases) {
      assert.equal((await setForm(form)).uri, uri, JSON.stringify(form));
    }
    assert.equal((await setForm({ label: "  Shop  " })).qrLabel, "Shop");
    assert.equal((await setForm({})).qrLabel, "Payment Request");
  });

  test("without an active address there is no URI and the canvas says so", async () => {
    const seen = await page.evaluate(() => {
      activeWalletAddressShort = "";
      activeWalletAddressHex = "";
      updatePaymentRequest();
      return paymentUriInput.value;
    });
    assert.equal(seen, "");
    const hex = await page.evaluate(() => {
      activeWalletAddressHex = "00ff";
      return paymentRequestUri();
    });
    assert.equal(hex, "brevane:00ff?asset=BVTC");
  });

  test("the label band cuts a label longer than 30 characters to 27 and an ellipsis", async () => {
    const long = "abcdefghijklmnopqrstuvwxyz01234"; // 31 characters
    assert.equal(await page.evaluate((text) => qrBandLabel(text), long), `${long.slice(0, 27)}...`);
    assert.equal(await page.evaluate((text) => qrBandLabel(text), long.slice(0, 30)), long.slice(0, 30));
  });
});

describe("QR code", () => {
  const uriOfLength = (bytes) => {
    const head = `brevane:${ADDRESS}?asset=BVTC&label=`;
    return head + "x".repeat(bytes - head.length);
  };

  test("the symbol matches an independent encoder module for module", async () => {
    const texts = [
      `brevane:${ADDRESS}?asset=BVTC`,
      `brevane:${ADDRESS}?asset=BVTC&amount=12.5&label=Caf%C3%A9`,
      "é", // a multi-byte character counts as its bytes
      "",
      uriOfLength(134),
    ];
    for (const text of texts) {
      const matrix = await page.evaluate((t) => qrBuildMatrix(t), text);
      assert.deepEqual(matrix, referenceMatrix(text), `${text.length} characters`);
    }
  });

  test("the drawn code reads back as exactly the URI, with and without the label band", async () => {
    for (const [text, label] of [
      [`brevane:${ADDRESS}?asset=BVTC&amount=3&label=Tom+%26+Jerry`, "Tom & Jerry"],
      [uriOfLength(134), "Payment Request"],
      [`brevane:${ADDRESS}?asset=BVTC`, ""],
    ]) {
      const { width, height, data } = await drawnCanvas(text, label);
      const read = jsQR(data, width, height);
      assert.ok(read, `unreadable: ${text}`);
      assert.equal(read.data, text);
      assert.equal(read.version, 6);
    }
  });

  test("135 bytes are refused: the error picture and the message, while the URI stays", async () => {
    const text = uriOfLength(135);
    await assert.rejects(
      page.evaluate((t) => qrEncodeBytes(t), text),
      /Payment URI is too long for the QR code\. Shorten the label or amount\./,
    );
    const seen = await setForm({ label: "x".repeat(135 - `brevane:${ADDRESS}?asset=BVTC&label=`.length) });
    assert.equal(seen.uri, text);
    assert.equal(seen.message, "Error: Payment URI is too long for the QR code. Shorten the label or amount.");
    const { width, height, data } = await drawnCanvas(text, "");
    assert.equal(jsQR(data, width, height), null);
    assert.equal((await setForm({})).message, "", "a code that fits clears the message");
  });
});

describe("token list and copies", () => {
  test("the base coin is listed once whatever its case; the chosen token stays selected", async () => {
    let answer = [{ ticker: "bvtc" }, { ticker: " GOLD " }, { ticker: "" }, { ticker: "Silver" }];
    const calls = await scriptCommands(page, { token_list: () => answer });
    await setForm({ asset: "BVTC" });
    const options = () =>
      page.evaluate(async () => {
        await refreshReceiveTokenList();
        return { values: [...paymentAssetSelect.options].map((o) => o.value), chosen: paymentAssetSelect.value };
      });
    assert.deepEqual(await options(), { values: ["BVTC", "GOLD", "Silver"], chosen: "BVTC" });
    assert.deepEqual(calls.at(-1), { name: "token_list", args: { broadcastNode: NODE } });
    await page.evaluate(() => {
      paymentAssetSelect.value = "Silver";
    });
    answer = [{ ticker: "Silver" }];
    assert.deepEqual(await options(), { values: ["BVTC", "Silver"], chosen: "Silver" });
    answer = [{ ticker: "GOLD" }];
    assert.deepEqual(await options(), { values: ["BVTC", "GOLD"], chosen: "BVTC" });
  });

  test("a failed token list shows its text after the retries and keeps the base coin", async () => {
    await scriptCommands(page, { token_list: { error: "Token list lookup failed: connection refused" } });
    const seen = await page.evaluate(async () => {
      const realSleep = globalThis.setTimeout;
      globalThis.setTimeout = (fn) => realSleep(fn, 0);
      try {
        await refreshReceiveTokenList();
      } finally {
        globalThis.setTimeout = realSleep;
      }
      return {
        values: [...paymentAssetSelect.options].map((o) => o.value),
        message: paymentMessage.textContent,
        error: paymentMessage.classList.contains("error"),
      };
    });
    assert.deepEqual(seen, {
      values: ["BVTC"],
      message: "Token list lookup failed: connection refused",
      error: true,
    });
  });

  test("copying the QR hands the picture to the clipboard within the click itself", async () => {
    await setForm({ label: "Shop" });
    const seen = await page.evaluate(async () => {
      const written = [];
      let syncCall = false;
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: {
          write: async (items) => {
            written.push(...items);
            return undefined;
          },
          writeText: async () => undefined,
        },
      });
      const pending = copyPaymentQr();
      syncCall = written.length === 1;
      await pending;
      const blob = await written[0].getType("image/png");
      const head = Array.from(new Uint8Array(await blob.slice(0, 4).arrayBuffer()));
      return { syncCall, types: written[0].types, head, message: paymentMessage.textContent };
    });
    assert.deepEqual(seen, {
      syncCall: true,
      types: ["image/png"],
      head: [0x89, 0x50, 0x4e, 0x47],
      message: "Payment request QR copied.",
    });
  });

  test("a refused picture falls back to the URI; no clipboard at all reports it", async () => {
    const seen = await page.evaluate(async () => {
      const texts = [];
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: {
          write: async () => {
            throw new DOMException("denied", "NotAllowedError");
          },
          writeText: async (text) => {
            texts.push(text);
          },
        },
      });
      await copyPaymentQr();
      const fallback = { texts, message: paymentMessage.textContent };
      Object.defineProperty(navigator, "clipboard", { configurable: true, value: undefined });
      await copyPaymentQr();
      return { fallback, none: paymentMessage.textContent };
    });
    assert.deepEqual(seen.fallback, { texts: [`brevane:${ADDRESS}?asset=BVTC&label=Shop`], message: "Payment URI copied." });
    assert.equal(seen.none, "Payment URI is not available to copy.");
  });
});
