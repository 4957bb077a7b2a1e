// Screens measured at a laptop window (1180 x 760) and a phone (390 x 844): wide tables fit
// their panels, amounts and names never break inside, the phone drops every table's third
// column and fields keep a usable width. Screenshots of each go to build/page-test-output.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot } from "./harness.mjs";
import { activate, useWalletPage, walletSummary } from "./wallet-page.mjs";

const ann = walletSummary("ann");
const OTHER_RAW = "f84db4d6a1c2e3f405162738495a6b7c8d9e974a2e02";
const SIZES = [
  [1180, 760],
  [390, 844],
];

let page;
let settle;
useWalletPage({}, async (opened) => {
  page = opened.page;
  await activate(page, ann);
  settle = async () => {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  };
});

// Texts of the shown view that must stay on one line: amounts with their digits, and names such
// as "busywallet.bvtc". Answers those drawn over more than one line.
async function brokenTexts(viewSelector) {
  return page.evaluate((selector) => {
    const view = document.querySelector(selector);
    const pattern = /[+-]?\d+\.\d+|\b[a-z]{3,20}\.bvtc\b/g;
    const broken = [];
    const walker = document.createTreeWalker(view, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest(".hidden, pre, [hidden]")) continue;
      for (const match of node.data.matchAll(pattern)) {
        const range = document.createRange();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        if (tops.size > 1) broken.push(match[0]);
      }
    }
    return broken;
  }, viewSelector);
}

// How far an element's content reaches past its box sideways.
const overflowOf = (selector) =>
  page.$eval(selector, (element) => ({ scroll: element.scrollWidth, client: element.clientWidth }));

async function showView(name) {
  await page.evaluate((view) => setActiveView(view), name);
  await settle();
}

describe("layout at a laptop window and a phone", () => {
  test("the History table fits its panel at 1180 x 760, the Block column included", async () => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await showView("history");
    await page.evaluate(
      ({ raw }) => {
        const party = addressLabel(raw);
        const rows = Array.from({ length: 6 }, (_, i) => ({
          txid: `${i}`.repeat(64),
          block_height: 1234567 + i,
          status: i % 2 ? "Pending" : "Confirmed",
          type: i % 2 ? "Loan Payment Received" : "Collateral Locked",
          asset: "BUSYTOKEN #12",
          counterparty: party.label,
          counterparty_full: party.full,
          amount: "+1000.00000001",
          fee: "-0.00000005",
          timestamp: 1765800000,
        }));
        renderHistoryTransactions(rows);
        document.querySelector("[data-history-state]")?.replaceChildren();
      },
      { raw: OTHER_RAW },
    );
    await settle();
    const wrap = await overflowOf(".history-table-wrap");
    await saveScreenshot(page, "layout-history-1180x760.png");
    assert.ok(wrap.scroll <= wrap.client, `the History table is ${wrap.scroll - wrap.client} px wider than its panel`);
    assert.deepEqual(await brokenTexts("#history-view"), []);
  });

  test("the campaign table shows Click Value and Status at 1180 x 760", async () => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await showView("marketing");
    await page.evaluate(() => {
      const rows = Array.from({ length: 5 }, (_, i) => ({
        time: 1765800000 + i,
        campaign: 12,
        ad_type: "Banner",
        keyword: "hardware wallet",
        displayed: "https://example.test/a/very/long/landing/page/for/the/campaign",
        impression: 1234567,
        click: 89012,
        impression_value: 123456,
        click_value: 987654,
        status: i % 2 ? "Pending" : "Confirmed",
      }));
      renderMarketingCampaignRows(rows);
      marketingCampaignState?.classList.add("hidden");
    });
    await settle();
    const wrap = await overflowOf(".marketing-table-wrap");
    await saveScreenshot(page, "layout-campaign-1180x760.png");
    assert.ok(wrap.scroll <= wrap.client, `the campaign table is ${wrap.scroll - wrap.client} px wider than its panel`);
    const [panel, status] = await page.evaluate(() => [
      document.querySelector(".marketing-table-wrap").getBoundingClientRect().right,
      document.querySelector(".marketing-table tbody tr td:last-child").getBoundingClientRect().right,
    ]);
    assert.ok(status <= panel + 0.5, "the Status column is inside the panel");
  });

  test("the NFT details panel keeps a long metadata address inside it at both sizes", async () => {
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await showView("nfts");
      await page.evaluate(() =>
        renderNftDetail({
          nft_name: "BADGE",
          series: 1,
          creator: `${"ab".repeat(20)}.bvtc`,
          genesis_txid: "2935d7".repeat(10) + "f947",
          metadata_uri: "ipfs://bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi/metadata/1.json",
        }),
      );
      await settle();
      await saveScreenshot(page, `layout-nft-detail-${width}x${height}.png`);
      const [panel, rows] = await page.evaluate(() => {
        const box = document.querySelector("[data-nft-detail-panel]").getBoundingClientRect();
        const rights = [...document.querySelectorAll("[data-nft-detail-panel] .status-list > div")].map(
          (row) => row.getBoundingClientRect().right,
        );
        return [box.right, rights];
      });
      assert.deepEqual(
        rows.filter((right) => right > panel + 0.5),
        [],
        `detail rows reach past the panel's edge (${Math.round(panel)} px) at ${width}`,
      );
      const view = await overflowOf("#nfts-view");
      assert.ok(view.scroll <= view.client, `the NFTs view scrolls sideways at ${width}`);
    }
  });

  test("amounts and names never break inside, at both sizes", async () => {
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await showView("loans");
      await page.waitForFunction(() => !loansPageCall.inFlight);
      await page.evaluate(
        ({ own, raw }) => {
          loansContracts = [
            {
              contract: "ab".repeat(32),
              status: "active",
              start_timestamp: 1765800000,
              lender: own,
              borrower: raw,
              loan_asset: "BVTC",
              loan_amount: "100000000000",
              collateral: "BUSYTOKEN",
              collateral_amount: "10500000000",
              payment_period: "monthly",
              payment_number: 12,
              payment_amount: "10500000000",
              grace_period: 1,
              max_late_value: "0",
              confirmed_paid: "0",
              pending_paid: "0",
              remaining_balance: "100000000000",
              remaining_after_pending: "100000000000",
              payments: [],
            },
          ];
          loansStateMessage = "";
          renderLoansPage();
        },
        { own: ann.short_address, raw: OTHER_RAW },
      );
      await settle();
      await saveScreenshot(page, `layout-loans-${width}x${height}.png`);
      assert.equal(await page.locator(".loan-card").count(), 1);
      assert.deepEqual(await brokenTexts("#loans-view"), [], `loans at ${width}`);

      await showView("addressbook");
      await page.waitForFunction(() => !addressBookReadCall.inFlight);
      await page.evaluate((raw) => {
        addressBookReadFailure = "";
        addressBookCache = {
          entries: {
            [shortAddressText(raw)]: { label: "Busy", label_source: "manual", vanity: "busywallet.bvtc", latest_txid: "f".repeat(64), updated_at: 2 },
            [`${"1".repeat(40)}.bvtc`]: { label: "Another contact", label_source: "manual", vanity: "zed.bvtc", latest_txid: "", updated_at: 1 },
          },
        };
        addressBookLoaded = true;
        renderAddressBookPage();
      }, OTHER_RAW);
      await settle();
      await saveScreenshot(page, `layout-address-book-${width}x${height}.png`);
      assert.equal(await page.locator("[data-address-book-rows] tr").count(), 2);
      assert.deepEqual(await brokenTexts("#addressbook-view"), [], `address book at ${width}`);
    }
  });

  test("on a phone every table drops its third column and the Vanity Name field is usable", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll(".data-table")].map((table) => {
        const third = table.querySelector("tr > :nth-child(3)");
        return [table.className, third ? getComputedStyle(third).display : "none"];
      }),
    );
    assert.deepEqual(
      shown.filter(([, display]) => display !== "none"),
      [],
      "tables that keep their third column",
    );
    await showView("send");
    await page.evaluate(() => document.querySelector(`[data-transaction-type="Vanity Address"]`).click());
    await settle();
    await page.$eval("[data-vanity-name]", (input) => input.scrollIntoView({ block: "center" }));
    await saveScreenshot(page, "layout-vanity-390x844.png");
    const width = await page.$eval("[data-vanity-name]", (input) => input.getBoundingClientRect().width);
    assert.ok(width >= 200, `the Vanity Name field is ${Math.round(width)} px wide`);
    const owner = await overflowOf("[data-vanity-owner]");
    assert.ok(owner.scroll <= owner.client, "the owner's address wraps inside its box");
  });
});
