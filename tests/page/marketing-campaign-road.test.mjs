// The marketing campaign page against the real commands of the test bridge and the loopback
// test node's small chain, which lists one mined record of campaign 7 with its totals: the node
// gets the query the page asked for, and the figures and the record show as the node sent them.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { openPage } from "./harness.mjs";
import { fixtureWallets, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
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
});
