// The layout table of every view and every transaction form at a laptop window (1180 x 760) and
// a phone (390 x 844), on the busy test chain (252 transactions over three History pages, a loan
// with payments, NFTs with long metadata, contacts with 40-hex addresses and long vanity names)
// and on the storage chain for Address Data. The cases are shared out between layout-views.test.mjs
// and its neighbours, which run side by side, each on a chain of its own. For each case the page
// is measured as drawn:
// - no element reaches past its panel, past an ancestor that clips it, or past the window;
// - nothing scrolls sideways, neither the page nor a box inside the view;
// - no word (an amount, an address, a hash, a ticker, a name) is drawn over more than one line
//   unless it is wider than the box it sits in;
// - a short value in a field shows whole;
// - every button lies inside the window.
// Screenshots of every case go to build/page-test-output (views-<case>-<size>.png).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { openPage, saveScreenshot, startBridge } from "./harness.mjs";
import { fixtureWallets, installFixtureWallets, signingSettingsText, startTestNode, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { waitForSyncedSession } from "./synced-store.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const SIZES = [
  [1180, 760],
  [390, 844],
];
// The busy chain's counterparty, also the agency wallet of its marketing campaign 7.
export const AGENCY = "89abcdef0123456789abcdef0123456789abcdef.bvtc";
export const LONG_VANITY = "abcdefghijklmnopqrst";
// NFTs that the wallet holds besides the chain's two series, with long metadata, so that the
// NFTs view has three pages.
export const EXTRA_NFTS = 65;
const LONG_METADATA_URI = "ipfs://bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi/metadata/collection/item.json";

// ---- measuring, in the page ----------------------------------------------------------------

// Runs in the page: the layout faults of the elements under `selectors`, as texts.
function layoutFaults(selectors) {
  const faults = [];
  const width = document.documentElement.clientWidth;
  const name = (element) => {
    const hook = [...element.attributes].find((attribute) => attribute.name.startsWith("data-"))?.name;
    const classes = [...element.classList].slice(0, 2).join(".");
    const text = (element.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 24);
    return `${element.tagName.toLowerCase()}${classes ? `.${classes}` : ""}${hook ? `[${hook}]` : ""}${text ? ` "${text}"` : ""}`;
  };
  const px = (value) => Math.round(value);
  const isPanel = (element) => element.matches(".panel, .node-modal");
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) return null;
    const style = getComputedStyle(element);
    if (style.visibility === "hidden" || style.display === "contents") return null;
    if (style.position === "absolute" && box.width <= 1 && box.height <= 1) return null;
    return box;
  };
  if (document.documentElement.scrollWidth > width + 1) {
    faults.push(`the page scrolls sideways (${document.documentElement.scrollWidth} px in ${width})`);
  }
  const canvas = document.createElement("canvas").getContext("2d");
  const wordBox = (node) =>
    node.parentElement.closest(".panel, .node-modal, [class*='card'], .status-list dd, .summary-grid dd, .copy-row") ?? document.body;
  const innerWidth = (element) => {
    const style = getComputedStyle(element);
    return element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  };

  for (const selector of selectors) {
    const roots = [...document.querySelectorAll(selector)].filter((root) => shown(root));
    if (roots.length === 0) faults.push(`nothing of ${selector} is shown`);
    for (const root of roots) {
      for (const element of [root, ...root.querySelectorAll("*")]) {
        const box = shown(element);
        if (!box) continue;
        const style = getComputedStyle(element);
        if (/auto|scroll/.test(style.overflowX) && element.scrollWidth > element.clientWidth + 1) {
          faults.push(`${name(element)} scrolls sideways by ${element.scrollWidth - element.clientWidth} px`);
        }
        if (box.left < -0.5 || box.right > width + 0.5) {
          faults.push(`${name(element)} reaches past the window (${px(box.left)} to ${px(box.right)} of ${width})`);
        }
        // Up to its panel: every ancestor that clips it, and the panel itself, holds it, unless an
        // ancestor on the way scrolls in that direction (reported above when it does).
        let checkX = true;
        let checkY = true;
        for (let up = element.parentElement; up && up !== document.body && (checkX || checkY); up = up.parentElement) {
          const upStyle = getComputedStyle(up);
          const panel = isPanel(up);
          const outer = up.getBoundingClientRect();
          if (/auto|scroll/.test(upStyle.overflowX)) checkX = false;
          if (/auto|scroll/.test(upStyle.overflowY)) checkY = false;
          if (checkX && (panel || /hidden|clip/.test(upStyle.overflowX)) && (box.left < outer.left - 0.5 || box.right > outer.right + 0.5)) {
            faults.push(`${name(element)} reaches past ${name(up)} sideways (${px(box.left)} to ${px(box.right)}, box ${px(outer.left)} to ${px(outer.right)})`);
            checkX = false;
          }
          if (checkY && (panel || /hidden|clip/.test(upStyle.overflowY)) && (box.top < outer.top - 0.5 || box.bottom > outer.bottom + 0.5)) {
            faults.push(`${name(element)} is cut off by ${name(up)} (${px(box.top)} to ${px(box.bottom)}, box ${px(outer.top)} to ${px(outer.bottom)})`);
            checkY = false;
          }
          if (panel) break;
        }
        if (element.matches("input:not([type=checkbox]):not([type=radio]):not([type=file])")) {
          const value = element.value;
          if (value !== "" && value.length <= 24 && element.scrollWidth > element.clientWidth + 1) {
            faults.push(`${name(element)} shows only part of "${value}"`);
          }
        }
      }
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!shown(node.parentElement)) continue;
        // A word may break after a hyphen or a bar that joins letters ("chunk-one|chunk-two").
        for (const match of node.data.matchAll(/(?:[^\s\-|]|[-|](?!\p{L})|(?<!\p{L})[-|])+[-|]?/gu)) {
          if (match[0].length < 2) continue;
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const lines = new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top)));
          if (lines.size <= 1) continue;
          canvas.font = getComputedStyle(node.parentElement).font;
          const whole = canvas.measureText(match[0]).width;
          const room = innerWidth(wordBox(node));
          if (whole <= room) faults.push(`"${match[0]}" is drawn over ${lines.size} lines in ${name(node.parentElement)} (${px(whole)} px wide, room ${px(room)})`);
        }
      }
    }
  }
  for (const button of document.querySelectorAll("button")) {
    const box = shown(button);
    if (!box || button.closest(".hidden")) continue;
    if (box.left < -0.5 || box.right > width + 0.5) faults.push(`the button ${name(button)} lies outside the window`);
  }
  return [...new Set(faults)];
}

// ---- helpers of the cases -----------------------------------------------------------------

export const settle = (target) =>
  target.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

export const showView = (target, view) => target.evaluate((name) => setActiveView(name), view);

export const waitFor = (target, predicate, arg) => target.waitForFunction(predicate, arg, { timeout: 30000 });

// ---- the chains ----------------------------------------------------------------------------

// More NFTs than the chain's two, answered from the NFT cache with long metadata; the chain's
// own answers for everything else.
async function addHeldNfts(target) {
  const extra = Array.from({ length: EXTRA_NFTS }, (_, i) => ({ nft_name: "GALLERYPIECE", series: i + 1 }));
  await target.route("**/__invoke", async (route) => {
    const { cmd, args } = JSON.parse(route.request().postData() ?? "{}");
    const reply = (value) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, value }) });
    if (cmd === "nft_list" || cmd === "get_active_wallet_balances") {
      // Asked without the page's channel, so that the bridge answers this request in full.
      const answer = await (await route.fetch({ postData: JSON.stringify({ cmd, args }) })).json();
      if (!answer.ok || !Array.isArray(answer.value)) return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer) });
      const more = extra.map((nft) =>
        cmd === "nft_list"
          ? { ...nft, origin_txid: "c3".repeat(32), ownership_type: 0, remaining_supply: "1" }
          : { asset: nft.nft_name, nft_series: nft.series, balance: "100000000" },
      );
      return reply([...answer.value, ...more]);
    }
    if (cmd === "read_nft_cache" && args?.nftName === "GALLERYPIECE") {
      return reply({
        detail: { creator: AGENCY, genesis_txid: "c3".repeat(32), metadata_uri: LONG_METADATA_URI },
        metadata: {
          name: `Gallery Piece Number ${args.series} of the Winter Collection`,
          description: "A long description of a piece of the collection, written by its creator, with a link https://example.test/collections/winter/pieces/and/more/words",
          attributes: [{ trait_type: "Background", value: "Deep ultramarine with gold leaf" }],
        },
        image_data_url: null,
      });
    }
    return route.fallback();
  });
}

// Contacts with long labels, long vanity names and full 40-hex addresses, written through the
// address book's own code besides the contact the sync discovered.
async function addContacts(target) {
  await target.evaluate(async (vanity) => {
    const contacts = [
      ["f84db4d65b5df144cb0fad51e2c6b39dd940974a.bvtc", "Supplier invoices and recurring payments", `${vanity}.bvtc`],
      ["5fc8737f1cb7ac3c1ed294a92e92d39d6cb01619.bvtc", "Exchange deposit", "qrstuvwxyzabcdefghij.bvtc"],
      ["0123456789abcdef0123456789abcdef01234567.bvtc", "Family", ""],
    ];
    for (const [address, label, name] of contacts) {
      await upsertAddressBookEntry(address, { label, labelSource: "user", vanity: name, latestTxid: "d4".repeat(32) });
    }
    await flushAddressBookWrite();
  }, LONG_VANITY);
}

// Runs `cases` at both sizes on the busy chain (and, with `storage`, on the storage chain too).
// Each case opens its view (or form) on `page` (`storagePage` for `at: "storage"`) and waits
// until it shows its data; `show` says what to scroll into view for the screenshot and `roots`
// what is measured (the shown view, the top bar and the phone's bottom bar when absent): each
// must be shown.
export function layoutTable(title, cases, { storage = false } = {}) {
  const chain = useTestNodeBridge(alpha, { scenario: "busy", syncedStore: true });
  const pages = {};
  let storageChain;

  describe(title, { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
    before(async () => {
      if (!testNodeBinary) return;
      const { page } = await openPage(chain.browser, chain.bridge.url);
      pages.page = page;
      await addHeldNfts(page);
      await page.waitForFunction(() => activeBroadcastNode() !== "");
      await loadFixtureWallet(page, alpha);
      await page.waitForFunction(() => activeWalletBalances.length > 0, null, { timeout: 30000 });
      await waitForSyncedSession(page);
      await addContacts(page);
      if (storage) {
        // The storage chain, for Address Data: its own node and bridge, the same browser.
        const node = await startTestNode(alpha.short_address, { scenario: "storage" });
        const bridge = await startBridge();
        storageChain = { node, bridge };
        writeFileSync(bridge.settingsPath, signingSettingsText(node.address));
        installFixtureWallets(bridge, [alpha]);
        ({ page: pages.storagePage } = await openPage(chain.browser, bridge.url));
        await pages.storagePage.waitForFunction(() => activeBroadcastNode() !== "");
        await loadFixtureWallet(pages.storagePage, alpha);
      }
      // The whole history in the store: History shows three pages.
      await page.evaluate(() => setActiveView("history"));
      await page.waitForFunction(() => historyCount.textContent === "Showing 1-100 of 252", null, { timeout: 120000 });
    });

    after(async () => {
      await pages.storagePage?.close();
      await pages.page?.close();
      await storageChain?.bridge.close();
      await storageChain?.node.close();
    });

    for (const layoutCase of cases) {
      for (const [width, height] of SIZES) {
        test(`${layoutCase.name} at ${width} x ${height}`, async () => {
          const target = layoutCase.at === "storage" ? pages.storagePage : pages.page;
          await target.setViewportSize({ width, height });
          await layoutCase.open(pages);
          await settle(target);
          if (layoutCase.show) {
            await target.evaluate((selectors) => {
              const shown = selectors.map((selector) => document.querySelector(selector)).find((element) => element?.offsetParent);
              shown?.scrollIntoView({ block: "center" });
            }, layoutCase.show);
            await settle(target);
          }
          await saveScreenshot(target, `views-${layoutCase.name}-${width}x${height}.png`);
          // The phone's bottom bar is drawn below 980 px only.
          const roots = layoutCase.roots ?? ["main.content > section:not(.hidden)", ".topbar", ...(width <= 980 ? [".mobile-nav"] : [])];
          const faults = await target.evaluate(layoutFaults, roots);
          await layoutCase.close?.(pages);
          assert.deepEqual(faults, [], `${layoutCase.name} at ${width} x ${height}:\n${faults.slice(0, 20).join("\n")}`);
        });
      }
    }
  });
}
