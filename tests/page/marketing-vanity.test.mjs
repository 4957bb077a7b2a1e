// The vanity address and marketing forms and the marketing campaign page, with scripted command
// answers: what the forms send and refuse, the availability check, and the campaign page's
// paging, figures and late answers.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot, settled } from "./harness.mjs";
import { activate, callsOf, NODES, useWalletPage, walletSummary } from "./wallet-page.mjs";

let page;
let problems;
let calls;

// The campaign the scripted node reports: `total` records, of which it lists the first `listed`
// (all when null) in order; `gate`, when set, holds the answer back until the test opens it.
const campaign = { total: 0, listed: null, totals: {}, gate: null };

function campaignRecord(index) {
  return {
    status: index % 2 === 0 ? "Pending" : "Mined",
    txid: index.toString(16).padStart(64, "0"),
    block_height: 100 + index,
    time: 1765800000 + index,
    campaign: "7",
    ad_type: "banner",
    keyword: index === 0 ? "<b>shoes</b>" : `keyword ${index}`,
    displayed: "https://example.test/a/very/long/placement/path/that/the/table/cuts/short",
    impression: 120,
    click: 7,
    impression_value: 123456,
    click_value: 50,
  };
}

async function campaignHistory(args) {
  if (campaign.gate) await campaign.gate;
  const count = Math.max(0, Math.min(args.limit, (campaign.listed ?? campaign.total) - args.skip));
  return {
    total_records: String(campaign.total),
    total_impressions: "3",
    total_clicks: "0",
    total_impression_value: "1000",
    total_click_value: "234567",
    ...campaign.totals,
    rows: Array.from({ length: count }, (_, i) => campaignRecord(args.skip + i)),
  };
}

// The wallet's balances as the scripted node answers them.
const FUNDED = [{ asset: "BVTC", nft_series: 0, balance: "100000000000" }];
let heldBalances = FUNDED;

function availability(args) {
  if (args.vanityName === "Taken") return { vanity_address: "taken.bvtc", available: false, owner: "someone" };
  if (args.vanityName === "Broken") return { error: "Vanity availability lookup failed: connection refused" };
  return { vanity_address: `${args.vanityName.toLowerCase()}.bvtc`, available: true, owner: null };
}

useWalletPage(
  {
    answers: {
      save_vanity_address_transaction: { file_name: "vanity-1.json" },
      broadcast_vanity_address_transaction: { response: "" },
      check_vanity_address_availability: availability,
      save_marketing_transaction: { file_name: "marketing-1.json" },
      marketing_campaign_history: campaignHistory,
      get_active_wallet_balances: () => heldBalances,
    },
  },
  async (opened) => {
    ({ page, problems, calls } = opened);
    campaign.total = 0;
    campaign.listed = null;
    campaign.totals = {};
    campaign.gate = null;
    heldBalances = FUNDED;
    await activate(page, walletSummary("ann"));
    await page.evaluate((rows) => {
      registrationRegistered = true;
      guiRuntimeSettings.require_key_before_signing = false;
      applySessionChange({ kind: "balances", rows });
    }, FUNDED);
  },
);

const textOf = (hook) => page.textContent(`[data-${hook}]`);

async function messageOf(hook) {
  return page.$eval(`[data-${hook}]`, (element) => ({
    text: element.textContent,
    kind: element.classList.contains("error") ? "error" : element.classList.contains("success") ? "success" : "",
  }));
}

// Screenshots at the window's size and a phone's, where `shown` (a selector) is scrolled into view.
async function bothSizes(name, shown) {
  await saveScreenshot(page, `${name}-1180x760.png`);
  await page.setViewportSize({ width: 390, height: 844 });
  if (shown) await page.locator(shown).scrollIntoViewIfNeeded();
  await saveScreenshot(page, `${name}-390x844.png`);
  await page.setViewportSize({ width: 1180, height: 760 });
}

describe("the vanity address form", () => {
  test("the preview is lower case, the name is sent as typed, and the page refuses bad names", async () => {
    await page.evaluate(() => openTransactionType("Vanity Address"));
    await page.fill("[data-vanity-name]", "Alice");
    assert.deepEqual(
      [await textOf("vanity-preview"), await textOf("vanity-owner"), await textOf("vanity-fee-label")],
      ["alice.bvtc", walletSummary("ann").short_address, "5.00000000 BVTC"],
    );
    await bothSizes("vanity-form", "[data-vanity-form]");

    const cases = [
      { name: "Alice", message: { text: "Vanity address transaction saved: vanity-1.json", kind: "success" }, sent: "Alice" },
      { name: "abcdefghijklmnopqrst", message: { text: "Vanity address transaction saved: vanity-1.json", kind: "success" }, sent: "abcdefghijklmnopqrst" },
      // Past the field's 20 characters only by a script; the check holds without the field.
      { name: "abcdefghijklmnopqrstu", message: { text: "Vanity name cannot exceed 20 letters.", kind: "error" }, scripted: true },
      { name: "al1ce", message: { text: "Vanity name can only contain letters.", kind: "error" } },
      { name: "  ", message: { text: "Vanity name is required.", kind: "error" } },
    ];
    for (const { name, message, sent, scripted } of cases) {
      calls.length = 0;
      if (scripted) await page.evaluate((n) => (vanityNameInput.value = n), name);
      else await page.fill("[data-vanity-name]", name);
      await page.click("[data-vanity-save]");
      await page.waitForFunction(() => /error|success/.test(vanityMessage.className) && !vanitySaveButton.disabled);
      assert.deepEqual(await messageOf("vanity-message"), message, name);
      const expected = sent ? [{ vanityName: sent, txfee: "500000000", walletKey: null }] : [];
      assert.deepEqual(callsOf(calls, "save_vanity_address_transaction").map((call) => call.args), expected, name);
      assert.equal(await page.inputValue("[data-vanity-name]"), sent ? "" : name, name);
    }

    heldBalances = [];
    await page.evaluate(() => applySessionChange({ kind: "balances", rows: [] }));
    await page.fill("[data-vanity-name]", "Alice");
    await page.click("[data-vanity-save]");
    assert.equal(
      (await messageOf("vanity-message")).text,
      "Vanity address registration requires 5.00000000 BVTC for the fee.",
    );
    assert.deepEqual(problems, []);
  });

  test("a broadcast shows the new vanity address wherever the wallet's is shown", async () => {
    await page.evaluate(() => openTransactionType("Vanity Address"));
    await page.fill("[data-vanity-name]", "Alice");
    await page.click("[data-vanity-broadcast]");
    await page.waitForFunction(() => vanityMessage.classList.contains("success"));
    assert.equal(await textOf("vanity-message"), "Vanity address Alice broadcast to 127.0.0.1:39301: accepted.");
    const [call] = callsOf(calls, "broadcast_vanity_address_transaction");
    assert.deepEqual(call.args, { vanityName: "Alice", txfee: "500000000", walletKey: null, broadcastNode: NODES[0] });
    const shown = await page.evaluate(() => ({
      texts: [...new Set(pageHooks("active-vanity").map((element) => element.textContent))],
      copyDisabled: pageHooks("copy-vanity").map((button) => button.disabled),
    }));
    assert.deepEqual(shown.texts, ["alice.bvtc"]);
    assert.ok(shown.copyDisabled.length > 0 && shown.copyDisabled.every((disabled) => !disabled));
  });

  test("the availability check: the node's answer, its failure, and the page's own refusals", async () => {
    await page.evaluate(() => openTransactionType("Vanity Address"));
    const cases = [
      { name: "Alice", message: { text: "alice.bvtc is available.", kind: "success" }, asked: true },
      { name: "Taken", message: { text: "taken.bvtc is already registered.", kind: "error" }, asked: true },
      { name: "Broken", message: { text: "Vanity availability lookup failed: connection refused", kind: "error" }, asked: true },
      { name: "al1ce", message: { text: "Vanity name can only contain letters.", kind: "error" }, asked: false },
      { name: "", noNode: true, message: { text: "Select a broadcast node before checking a vanity address.", kind: "error" }, asked: false },
    ];
    for (const { name, noNode, message, asked } of cases) {
      calls.length = 0;
      if (noNode) await page.evaluate(() => setBroadcastNodeOptions([]));
      await page.fill("[data-vanity-name]", name);
      await page.click("[data-vanity-check]");
      await page.waitForFunction(() => /error|success/.test(vanityMessage.className) && !vanityCheckButton.disabled);
      assert.deepEqual(await messageOf("vanity-message"), message, name);
      const sent = callsOf(calls, "check_vanity_address_availability").map((call) => call.args);
      assert.deepEqual(sent, asked ? [{ broadcastNode: NODES[0], vanityName: name }] : [], name);
    }
  });

  test("the display form of a stored vanity address, and one broadcast from the saved list", async () => {
    const shown = await page.evaluate(() =>
      ["   alice.bvtc", "", null, "plain", " . bvtc", "a.b.bvtc"].map((text) => displayVanityAddress(text)),
    );
    assert.deepEqual(shown, ["alice.bvtc", "N/A", "N/A", "plain", ". bvtc", "a.b.bvtc"]);

    // A saved registration broadcast from the saved list: only the active wallet's counts.
    const applied = await page.evaluate(() => {
      const seen = () => pageHooks("active-vanity")[0].textContent;
      const address = activeWalletAddressShort.toUpperCase();
      applyActiveVanityDisplayFromTransaction({ txtype: 12, address: "ab".repeat(20) + ".bvtc", vanity_address: "    eve.bvtc" });
      const foreign = seen();
      applyActiveVanityDisplayFromTransaction({ txtype: 12, address, vanity_address: "    bob.bvtc" });
      return [foreign, seen()];
    });
    assert.deepEqual(applied, ["N/A", "bob.bvtc"]);
  });
});

describe("the marketing form", () => {
  async function fillMarketing(fields) {
    for (const [hook, value] of Object.entries(fields)) {
      if (hook === "marketing-ad-type") await page.selectOption(`[data-${hook}]`, value);
      else await page.fill(`[data-${hook}]`, value);
    }
  }

  const valid = {
    "marketing-campaign": "18446744073709551615",
    "marketing-ad-type": "social",
    "marketing-keyword": "  shoes  ",
    "marketing-displayed": "https://example.test/",
    "marketing-impression": "12",
    "marketing-click": "3",
    "marketing-impression-value": "655.35",
    "marketing-click-value": "0.5",
  };

  test("values in cents, counts and the campaign as text, and the refusals", async () => {
    await page.evaluate(() => openTransactionType("Marketing"));
    await bothSizes("marketing-form", "[data-marketing-form]");
    const impressionRefused = "Impression value must be between 0.00 and 655.35.";
    const cases = [
      { change: {}, sent: { impressionValue: 65535, clickValue: 50 } },
      { change: { "marketing-impression-value": "7" }, sent: { impressionValue: 700, clickValue: 50 } },
      { change: { "marketing-impression-value": "655.36" }, refused: impressionRefused },
      { change: { "marketing-impression-value": "1.234" }, refused: impressionRefused },
      { change: { "marketing-impression-value": "" }, refused: impressionRefused },
      { change: { "marketing-impression": "256" }, refused: "Impressions must be between 0 and 255." },
      { change: { "marketing-click": "1.5" }, refused: "Clicks must be between 0 and 255." },
      { change: { "marketing-campaign": "1.5" }, refused: "Campaign ID must be a whole number." },
      { change: { "marketing-keyword": "chaussures é" }, refused: "Keyword must be ASCII and no longer than 40 characters." },
      { change: { "marketing-displayed": "   " }, refused: "Displayed location is required." },
    ];
    for (const { change, sent, refused } of cases) {
      const label = JSON.stringify(change);
      calls.length = 0;
      await fillMarketing({ ...valid, ...change });
      await page.click("[data-marketing-save]");
      await page.waitForFunction(() => /error|success/.test(marketingMessage.className) && !marketingSaveButton.disabled);
      const args = callsOf(calls, "save_marketing_transaction").map((call) => call.args);
      if (refused) {
        assert.deepEqual(await messageOf("marketing-message"), { text: refused, kind: "error" }, label);
        assert.deepEqual(args, [], label);
        continue;
      }
      assert.deepEqual(await messageOf("marketing-message"), { text: "Marketing transaction saved: marketing-1.json", kind: "success" }, label);
      assert.deepEqual(
        args,
        [
          {
            campaign: "18446744073709551615",
            adType: "social",
            keyword: "shoes",
            displayed: "https://example.test/",
            impression: 12,
            click: 3,
            ...sent,
            txfee: "100000000",
            walletKey: null,
          },
        ],
        label,
      );
      const cleared = await page.evaluate(() => [
        marketingCampaignInput.value,
        marketingAdTypeSelect.value,
        marketingImpressionInput.value,
        marketingImpressionValueInput.value,
      ]);
      assert.deepEqual(cleared, ["", "banner", "0", ""], label);
    }
    assert.deepEqual(problems, []);
  });
});

describe("the marketing campaign page", () => {
  async function openCampaign(total, { advertiser = "agency.bvtc", id = "7", listed = null } = {}) {
    campaign.total = total;
    campaign.listed = listed;
    await page.evaluate(() => setActiveView("marketing"));
    await page.fill("[data-marketing-campaign-advertiser]", advertiser);
    await page.fill("[data-marketing-campaign-id]", id);
    await page.click("[data-marketing-campaign-load]");
    await settledLoad();
  }

  const settledLoad = () => page.waitForFunction(() => !marketingCampaignLoading && !marketingCampaignState.classList.contains("loading"));

  const footer = () =>
    page.evaluate(() => ({
      count: marketingCampaignCount.textContent,
      barHidden: marketingCampaignPagination.classList.contains("hidden"),
      disabled: Object.fromEntries(marketingCampaignPageButtons.map((button) => [button.dataset.marketingCampaignPage, button.disabled])),
      page: marketingCampaignPageInput.value,
      pages: marketingCampaignPageTotal.textContent,
      rows: marketingCampaignRows.childElementCount,
      cards: marketingCampaignCards.childElementCount,
      state: marketingCampaignState.classList.contains("hidden") ? "" : marketingCampaignState.textContent,
    }));

  test("250 records page by the footer; page 3 shows 201-250 and ends the bar", async () => {
    await openCampaign(250);
    assert.deepEqual(await footer(), {
      count: "Showing 1-100 of 250",
      barHidden: false,
      disabled: { first: true, previous: true, next: false, last: false },
      page: "1",
      pages: "3",
      rows: 100,
      cards: 100,
      state: "",
    });
    await bothSizes("marketing-campaign-page");
    await page.click("[data-marketing-campaign-page=last]");
    await page.waitForFunction(() => marketingCampaignCount.textContent.startsWith("Showing 201"));
    await settledLoad();
    assert.deepEqual(await footer(), {
      count: "Showing 201-250 of 250",
      barHidden: false,
      disabled: { first: false, previous: false, next: true, last: true },
      page: "3",
      pages: "3",
      rows: 50,
      cards: 50,
      state: "",
    });
    const sent = callsOf(calls, "marketing_campaign_history").map((call) => call.args);
    assert.deepEqual(sent.at(-1), { broadcastNode: NODES[0], advertiser: "agency.bvtc", campaign: "7", skip: 200, limit: 100 });

    // The page field clamps what is typed to the pages there are.
    for (const [typed, expected] of [["0", "Showing 1-100 of 250"], ["9", "Showing 201-250 of 250"]]) {
      await page.fill("[data-marketing-campaign-page-input]", typed);
      await page.dispatchEvent("[data-marketing-campaign-page-input]", "change");
      await page.waitForFunction((text) => marketingCampaignCount.textContent === text, expected);
      await settledLoad();
    }
    assert.deepEqual(problems, []);
  });

  test("the figures, the badges and the rows as text", async () => {
    await openCampaign(3);
    const figures = await page.evaluate(() =>
      [marketingTotalRecords, marketingTotalImpressions, marketingTotalClicks, marketingAvgImpressionValue, marketingAvgClickValue, marketingTotalValue].map(
        (element) => element.textContent,
      ),
    );
    assert.deepEqual(figures, ["3", "3", "0", "3.33", "--", "2,355.67"]);
    const first = await page.evaluate(() => {
      const cells = [...marketingCampaignRows.rows[0].cells];
      return {
        keyword: cells[3].textContent,
        markup: cells[3].querySelector("b") !== null,
        displayedTitle: cells[4].title,
        impressionValue: cells[7].textContent,
        badges: [...marketingCampaignRows.querySelectorAll(".table-status")].map((badge) => `${badge.textContent} ${badge.className}`),
      };
    });
    assert.deepEqual(first, {
      keyword: "<b>shoes</b>",
      markup: false,
      displayedTitle: campaignRecord(0).displayed,
      impressionValue: "1,234.56",
      badges: ["Pending table-status pending", "Mined table-status confirmed", "Pending table-status pending"],
    });
  });

  test("one page, an empty page past the end, and a query the page refuses", async () => {
    const cases = [
      { total: 100, footer: { count: "Showing 1-100 of 100", barHidden: true, rows: 100, state: "" } },
      { total: 0, footer: { count: "", barHidden: true, rows: 0, state: "No campaign records found." } },
      { total: 150, listed: 100, footer: { count: "", barHidden: false, rows: 0, state: "No campaign records found." } },
      { total: 5, id: "1.5", footer: { count: "", barHidden: true, rows: 0, state: "Campaign ID must be a whole number." } },
    ];
    for (const { total, id, listed, footer: expected } of cases) {
      await openCampaign(total, { id, listed });
      if (listed) {
        // The node now lists fewer records than it counts: page 2 arrives empty.
        await page.click("[data-marketing-campaign-page=next]");
        await page.waitForFunction(() => marketingCampaignRows.childElementCount === 0);
        await settledLoad();
      }
      const { count, barHidden, rows, state } = await footer();
      assert.deepEqual({ count, barHidden, rows, state }, expected, `${total} ${id ?? ""}`);
    }
  });

  test("a lock while a load waits for the node leaves the view empty", async () => {
    let open;
    campaign.gate = new Promise((resolve) => (open = resolve));
    await page.evaluate(() => {
      const real = globalThis.invoke;
      globalThis.invoke = (name, args) => {
        const answer = real(name, args);
        if (name === "marketing_campaign_history") globalThis.campaignAnswered = answer.then(() => {}, () => {});
        return answer;
      };
      setActiveView("marketing");
    });
    campaign.total = 250;
    await page.fill("[data-marketing-campaign-advertiser]", "agency.bvtc");
    await page.fill("[data-marketing-campaign-id]", "7");
    await page.click("[data-marketing-campaign-load]");
    await page.waitForFunction(() => globalThis.campaignAnswered !== undefined);
    await page.evaluate(() => lockWallet());
    open();
    await settled(page);
    const view = await footer();
    assert.deepEqual(
      { rows: view.rows, cards: view.cards, count: view.count, state: view.state },
      { rows: 0, cards: 0, count: "", state: "Enter an agency wallet and campaign ID to load campaign activity." },
    );
    assert.equal(await textOf("marketing-total-records"), "--");
    assert.equal(await page.evaluate(() => marketingCampaignLoadButton.disabled), false);
  });
});
