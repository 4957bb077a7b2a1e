// The marketing campaign page and the marketing form against the real commands of the test
// bridge and the loopback test node's small chain, whose counterparty (the agency) ran campaign 7
// (one mined record) and campaign 8 (150 records, "page-001" to "page-150"): the node answers
// the query the page asked for, so the figures, the records and each page show as the node sent
// them; and a marketing report signed and broadcast from the form is mined as typed.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { openPage } from "./harness.mjs";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { loadFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const chain = useTestNodeBridge(alpha);
// The chain's counterparty, the agency wallet of its campaign.
const AGENCY = "89abcdef0123456789abcdef0123456789abcdef.bvtc";

let page;

describe("the marketing campaign page against the test node", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  before(async () => {
    ({ page } = await openPage(chain.browser, chain.bridge.url));
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await loadFixtureWallet(page, alpha);
  });

  test("campaign 7 of the agency: the request, the figures and the one record", async () => {
    const asked = () => chain.node.requests().filter((r) => r.code === 47);
    await page.evaluate(() => setActiveView("marketing"));
    await page.fill("[data-marketing-campaign-advertiser]", AGENCY);
    await page.fill("[data-marketing-campaign-id]", "7");
    await page.click("[data-marketing-campaign-load]");
    await page.waitForFunction(() => !marketingCampaignLoading && marketingCampaignCount.textContent !== "", null, { timeout: 30000 });

    await chain.node.waitForRequest((r) => r.code === 47);
    assert.equal(asked().length, 1, "one query reached the node");
    const [request] = asked();
    assert.ok(request.payload.includes(AGENCY.split(".")[0]), "for the agency's address");
    const shown = await page.evaluate(() => ({
      state: marketingCampaignState.textContent,
      count: marketingCampaignCount.textContent,
      figures: [marketingTotalRecords, marketingTotalImpressions, marketingTotalClicks, marketingAvgImpressionValue, marketingAvgClickValue, marketingTotalValue].map(
        (element) => element.textContent,
      ),
      rows: [...marketingCampaignRows.rows].map((row) => [...row.cells].map((cell) => cell.textContent)),
      badges: [...marketingCampaignRows.querySelectorAll(".table-status")].map((badge) => badge.textContent),
    }));
    assert.equal(shown.count, "Showing 1-1 of 1");
    assert.deepEqual(shown.figures, ["1", "120", "7", "0.02", "0.50", "5.90"]);
    assert.equal(shown.rows.length, 1);
    assert.ok(shown.rows[0].includes("wallet"), `the keyword: ${shown.rows[0]}`);
    assert.ok(shown.rows[0].includes("https://example.test/"), "the displayed address");
    assert.deepEqual(shown.badges, ["Mined"]);
  });

  test("campaign 8 in two pages: each page shows the records the node gives for its skip", async () => {
    const shown = () =>
      page.evaluate(() => ({
        count: marketingCampaignCount.textContent,
        keywords: [...marketingCampaignRows.rows].map((row) => row.cells[3].textContent),
      }));
    const settled = () => page.waitForFunction(() => !marketingCampaignLoading && !marketingCampaignState.classList.contains("loading"), null, { timeout: 30000 });
    // The node reports a request once it has answered it, so a report may come after the page
    // has shown the answer: the last query is waited for.
    const lastQueryEndsWith = async (tail) => {
      await chain.node.waitForRequest((r) => r.code === 47 && r.payload.endsWith(tail), { timeout: 20000 }).catch(() => {});
      return chain.node.requests().filter((r) => r.code === 47).at(-1)?.payload.endsWith(tail) === true;
    };
    // The query's campaign id (u64), skip and limit (u32) after the agency's 22 bytes.
    const query = (campaign, skip) => {
      const tail = Buffer.alloc(16);
      tail.writeBigUInt64LE(BigInt(campaign), 0);
      tail.writeUInt32LE(skip, 8);
      tail.writeUInt32LE(100, 12);
      return tail.toString("hex");
    };
    await page.fill("[data-marketing-campaign-id]", "8");
    await page.click("[data-marketing-campaign-load]");
    await settled();
    await page.waitForFunction(() => marketingCampaignCount.textContent === "Showing 1-100 of 150", null, { timeout: 30000 });
    let page1 = await shown();
    assert.deepEqual([page1.keywords.length, page1.keywords[0], page1.keywords.at(-1)], [100, "page-001", "page-100"]);
    assert.ok(await lastQueryEndsWith(query(8, 0)), "the first page skips nothing");

    await page.click('[data-marketing-campaign-page="next"]');
    await page.waitForFunction(() => marketingCampaignCount.textContent === "Showing 101-150 of 150", null, { timeout: 30000 });
    await settled();
    const page2 = await shown();
    assert.deepEqual([page2.keywords.length, page2.keywords[0], page2.keywords.at(-1)], [50, "page-101", "page-150"]);
    assert.ok(await lastQueryEndsWith(query(8, 100)), "the second page skips the first 100");

    await page.click('[data-marketing-campaign-page="first"]');
    await page.waitForFunction(() => marketingCampaignCount.textContent === "Showing 1-100 of 150", null, { timeout: 30000 });
    await settled();
    page1 = await shown();
    assert.equal(page1.keywords[0], "page-001");

    // A campaign the agency never ran has no records.
    await page.fill("[data-marketing-campaign-id]", "9");
    await page.click("[data-marketing-campaign-load]");
    await page.waitForFunction(() => marketingCampaignState.textContent === "No campaign records found.", null, { timeout: 30000 });
    assert.deepEqual(await shown(), { count: "", keywords: [] });
  });

  test("a marketing report signed and broadcast from the form is mined as typed", async () => {
    await page.evaluate(() => openTransactionType("Marketing"));
    const typed = {
      "marketing-campaign": "42",
      "marketing-keyword": "  shoes  ",
      "marketing-displayed": "https://example.test/shop",
      "marketing-impression": "12",
      "marketing-click": "3",
      "marketing-impression-value": "1.5",
      "marketing-click-value": "0.25",
    };
    for (const [hook, value] of Object.entries(typed)) await page.fill(`[data-${hook}]`, value);
    await page.selectOption("[data-marketing-ad-type]", "social");
    const fee = await page.inputValue("[data-marketing-fee]");
    await page.click("[data-marketing-broadcast]");
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    await page.fill("[data-backup-key-input]", alpha.wallet_key);
    await page.click("[data-backup-key-submit]");
    await page.waitForFunction(() => /success|error/.test(marketingMessage.className) && !marketingMessage.textContent.startsWith("Signing"), null, { timeout: 30000 });
    const [message, className] = await page.evaluate(() => [marketingMessage.textContent, marketingMessage.className]);
    assert.equal(className, "startup-message success", message);
    const mined = {
      campaign: 42,
      ad_type: "social",
      keyword: "shoes",
      displayed: "https://example.test/shop",
      impression: 12,
      click: 3,
      impression_value: 150,
      click_value: 25,
      advertiser: alpha.short_address,
      txfee: atomicUnits(fee),
    };
    assert.deepEqual(await lastMined(chain.node, 5, mined), mined);
  });
});
