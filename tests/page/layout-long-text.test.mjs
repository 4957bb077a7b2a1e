// Long texts that may not break where a person types or a node answers them: a payment label
// without spaces, 20-digit figures of an asset, a loan's addresses. At a laptop window
// (1180 x 760) and a phone (390 x 844), the page is measured as drawn:
// - no element reaches past its panel or scrolls sideways;
// - the QR code and its box overlap none of the payment fields;
// - a short address is not broken inside its ".bvtc" suffix.
// Screenshots of every case go to build/page-test-output (long-text-<case>-<size>.png).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot } from "./harness.mjs";
import { activate, useWalletPage, walletSummary } from "./wallet-page.mjs";

const SIZES = [
  [1180, 760],
  [390, 844],
];
const MAX_U64 = "18446744073709551615";
const LENDER = "89abcdef0123456789abcdef0123456789abcdef.bvtc";
const BORROWER = "0123456789abcdef0123456789abcdef01234567.bvtc";
const ASSET = {
  ticker: "MMMMMMMMMMMMMMM",
  hard_limit: false,
  current_supply: MAX_U64,
  total_burned: MAX_U64,
  initial_supply: MAX_U64,
  holder_count: 4294967295,
  created_timestamp: 1765800000,
  creator: LENDER,
  origin_txid: "ab".repeat(32),
};

let page;

useWalletPage(
  {
    answers: {
      check_wallet_registration: { registered: true },
      token_catalog: [ASSET],
      get_active_wallet_balances: [
        { asset: "BVTC", nft_series: 0, balance: MAX_U64 },
        { asset: ASSET.ticker, nft_series: 0, balance: MAX_U64 },
      ],
    },
  },
  async (opened) => {
    ({ page } = opened);
    await activate(page, walletSummary("wide"));
    await page.waitForFunction(() => registrationRegistered);
  },
);

// Runs in the page: the faults of the shown elements under `root`, as texts.
function longTextFaults({ root, apart = [] }) {
  const faults = [];
  const name = (element) => {
    const hook = [...element.attributes].find((attribute) => attribute.name.startsWith("data-"))?.name;
    return `${element.tagName.toLowerCase()}${element.className ? `.${String(element.className).split(" ")[0]}` : ""}${hook ? `[${hook}]` : ""}`;
  };
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 || box.height > 0 ? box : null;
  };
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width + 1) faults.push(`the page scrolls sideways (${document.documentElement.scrollWidth} px in ${width})`);
  for (const top of document.querySelectorAll(root)) {
    if (!shown(top)) continue;
    for (const element of [top, ...top.querySelectorAll("*")]) {
      const box = shown(element);
      if (!box) continue;
      if (/auto|scroll/.test(getComputedStyle(element).overflowX) && element.scrollWidth > element.clientWidth + 1) {
        faults.push(`${name(element)} scrolls sideways by ${element.scrollWidth - element.clientWidth} px`);
      }
      const panel = element.parentElement?.closest(".panel");
      const outer = panel && shown(panel);
      if (outer && (box.left < outer.left - 0.5 || box.right > outer.right + 0.5)) {
        faults.push(`${name(element)} reaches past its panel (${Math.round(box.left)} to ${Math.round(box.right)}, panel ${Math.round(outer.left)} to ${Math.round(outer.right)})`);
      }
    }
    // A short address keeps its suffix on the line of its hex digits; a figure and a ticker are
    // drawn on one line.
    const lineCount = (node, start, end) => {
      const range = document.createRange();
      range.setStart(node, start);
      range.setEnd(node, end);
      return new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top))).size;
    };
    // Unless it is wider than the box it sits in.
    const canvas = document.createElement("canvas").getContext("2d");
    const wordWidth = (node, word) => {
      canvas.font = getComputedStyle(node.parentElement).font;
      return canvas.measureText(word).width;
    };
    const roomOf = (element) => {
      const box = element.closest("[class*='card'], .panel") ?? element;
      const style = getComputedStyle(box);
      return box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    };
    const walker = document.createTreeWalker(top, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!shown(node.parentElement)) continue;
      for (const match of node.data.matchAll(/[0-9a-f]{40}\.bvtc/g)) {
        if (lineCount(node, match.index + 36, match.index + match[0].length) > 1) {
          faults.push(`"${match[0]}" breaks inside its suffix in ${name(node.parentElement)}`);
        }
      }
      for (const match of node.data.matchAll(/\b(?:\d[\d,]*\.\d{2,}|\d{1,3}(?:,\d{3}){2,}|[A-Z]{15})\b/g)) {
        if (lineCount(node, match.index, match.index + match[0].length) > 1 && wordWidth(node, match[0]) <= roomOf(node.parentElement)) {
          faults.push(`"${match[0]}" is drawn over more than one line in ${name(node.parentElement)}`);
        }
      }
    }
  }
  // Boxes that must not overlap each other.
  for (const [first, second] of apart) {
    const a = shown(document.querySelector(first));
    const b = shown(document.querySelector(second));
    if (a && b && a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
      faults.push(`${first} overlaps ${second}`);
    }
  }
  return faults;
}

const LABEL_49 = "ThePayerScansThisCodeFromTheScreenOfTheirPhone49".padEnd(49, "x");
const LABEL_60 = "L".repeat(60);
const QR_APART = [
  ["[data-payment-qr-wrap]", "[data-payment-label]"],
  ["[data-payment-qr-wrap]", "[data-payment-uri]"],
  ["[data-payment-qr]", "[data-payment-label]"],
  ["[data-payment-qr]", "[data-payment-uri]"],
];

// Each case opens its view with its long data; `root` is what is measured.
const CASES = [
  // The first one's code is drawn; the second's request is too long for a code.
  ...[
    ["receive-label-49", LABEL_49, ""],
    ["receive-label-60", LABEL_60, "1234.56789012"],
  ].map(([name, label, amount]) => ({
    name,
    root: "#receive-view",
    apart: QR_APART,
    open: async () => {
      await page.evaluate(() => setActiveView("receive"));
      await page.fill("[data-payment-amount]", amount);
      await page.fill("[data-payment-label]", label);
    },
    show: "[data-payment-qr-wrap]",
  })),
  {
    name: "assets-20-digits",
    root: "#assets-view",
    open: async () => {
      await page.evaluate(() => setActiveView("assets"));
      await page.waitForFunction(() => document.querySelectorAll("[data-assets-cards] > *").length > 0);
    },
    show: "[data-assets-cards]",
  },
  {
    name: "loan-detail",
    root: "#loans-view",
    open: async () => {
      // The detail of a contract as the loans view shows it once its records have been read.
      await page.evaluate(() => setActiveView("loans"));
      await page.waitForFunction(() => !loansPageCall.inFlight);
      await page.evaluate(
        ({ lender, borrower, big }) => {
          renderLoanDetail({
            contract: "cd".repeat(32),
            lender,
            borrower,
            status: "active",
            loan_asset: "BVTC",
            collateral: "MMMMMMMMMMMMMMM",
            loan_amount: big,
            payment_amount: big,
            collateral_amount: big,
            payment_number: 12,
            payment_period: "weeks",
            confirmed_paid: big,
            pending_paid: "0",
            remaining_after_pending: big,
            payments: [],
          });
        },
        { lender: LENDER, borrower: BORROWER, big: MAX_U64 },
      );
    },
    show: "[data-loan-detail-grid]",
  },
];

describe("long texts stay inside their boxes", () => {
  test("payment labels, 20-digit figures and loan addresses at both sizes", async () => {
    const found = [];
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      for (const { name, root, apart, open, show } of CASES) {
        await open();
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        await page.locator(show).scrollIntoViewIfNeeded();
        await saveScreenshot(page, `long-text-${name}-${width}x${height}.png`);
        for (const fault of await page.evaluate(longTextFaults, { root, apart })) found.push(`${name} at ${width}: ${fault}`);
      }
    }
    assert.deepEqual(found, []);
  });
});
