// The NFTs page, the assets page, the token forms and the create-NFT form, with scripted node
// and cache answers, and NFT images served by a loopback HTTP server of this file.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { saveScreenshot } from "./harness.mjs";
import { NODES, activate, callsOf, useWalletPage, walletSummary } from "./wallet-page.mjs";

// A 1x1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);
const DATA_URL = `data:image/png;base64,${PNG.toString("base64")}`;
const TXID = "ab".repeat(32);

let images;
let imageRequests = [];

before(async () => {
  images = createServer((request, response) => {
    imageRequests.push(request.url);
    response.writeHead(200, { "Content-Type": "image/png" });
    response.end(PNG);
  });
  await new Promise((resolve) => images.listen(0, "127.0.0.1", resolve));
});
after(() => new Promise((resolve) => images.close(resolve)));

const imageUrl = (name) => `http://127.0.0.1:${images.address().port}/${name}`;

// What the scripted node and cache answer; each test sets what it needs.
let scene = defaultScene();

function defaultScene() {
  return {
    balances: [{ asset: "BVTC", nft_series: 0, balance: "100000000000" }],
    registry: [],
    settings: { ipfs_gateway: "", auto_load_trusted_nft_images: false },
    cache: () => null,
    details: ({ nftName, series }) => ({ nft_name: nftName, series, asset_name: `${nftName}_${series}`, history: [] }),
    metadata: () => ({}),
    catalog: [],
    tokens: [],
    tokenDetails: () => ({ creator: "me", hard_limit: false, eligible: true }),
  };
}

// A promise the test releases later: an answer that arrives when the test says so.
function deferred() {
  let release;
  const promise = new Promise((resolve) => {
    release = resolve;
  });
  return { promise, release };
}

let page;
let calls;
let problems;

// Registered before the wallet page's own hook, so that the page opens with a fresh scene.
beforeEach(() => {
  scene = defaultScene();
  imageRequests = [];
});

useWalletPage(
  {
    answers: {
      get_active_wallet_balances: () => scene.balances,
      nft_list: () => scene.registry,
      read_gui_settings: () => ({ require_key_before_signing: false, ...scene.settings }),
      read_nft_cache: (args) => scene.cache(args),
      nft_details: (args) => scene.details(args),
      fetch_ipfs_metadata: (args) => scene.metadata(args),
      write_nft_cache: (args) => ({
        detail: JSON.parse(args.detailJson),
        metadata: JSON.parse(args.metadataJson),
        image_data_url: null,
      }),
      prune_nft_cache: null,
      token_catalog: (args) => (typeof scene.catalog === "function" ? scene.catalog(args) : scene.catalog),
      token_list: () => scene.tokens,
      issue_token_details: (args) => scene.tokenDetails(args),
      save_create_token_transaction: { file_name: "token-1.json" },
      save_create_nft_transaction: { file_name: "nft-1.json" },
      save_burn_transaction: { file_name: "burn-1.json" },
    },
  },
  async (opened) => {
    ({ page, calls, problems } = opened);
    await activate(page, walletSummary("ann"));
    await page.evaluate(() => {
      registrationRegistered = true;
      guiRuntimeSettings.require_key_before_signing = false;
    });
  },
);

// Waits until the page has received the answer to `command` and made one more bridge round trip,
// so that whatever the page does with that answer has run.
async function answerTaken(responded) {
  await responded;
  await page.evaluate(() => invoke("read_gui_settings"));
}

const answered = (command) =>
  page.waitForResponse((response) => response.url().endsWith("/__invoke") && response.request().postData()?.includes(`"${command}"`));

async function screenshotsAtBothSizes(name) {
  await saveScreenshot(page, `${name}-1180x760.png`);
  await page.setViewportSize({ width: 390, height: 844 });
  await saveScreenshot(page, `${name}-390x844.png`);
  await page.setViewportSize({ width: 1180, height: 760 });
}

const nftsState = () => page.textContent("[data-nfts-state]");

async function openNfts(expected) {
  await page.evaluate(() => setActiveView("nfts"));
  await page.waitForFunction((text) => nftsState.textContent === text, expected);
}

// Owned NFTs: registry rows and matching balances.
function ownNfts(rows) {
  scene.registry = rows.map((row) => ({ origin_txid: TXID, ownership_type: 0, remaining_supply: "1", ...row }));
  scene.balances = [
    ...scene.balances,
    ...rows.map((row) => ({ asset: row.nft_name, nft_series: row.series, balance: row.balance ?? "1" })),
  ];
}

const cards = () =>
  page.$$eval("[data-nfts-list] .nft-record", (list) =>
    list.map((card) => ({
      name: card.querySelector(".nft-name").textContent,
      type: card.querySelector(".nft-type").textContent,
      ownership: card.querySelector(".nft-ownership").textContent,
      image: card.querySelector("img")?.src ?? null,
    })),
  );

describe("the NFTs page", () => {
  test("31 owned NFTs give two pages", async () => {
    ownNfts(Array.from({ length: 31 }, (_, i) => ({ nft_name: "ART", series: i + 1 })));
    scene.cache = () => ({ detail: {}, metadata: {}, image_data_url: null });
    await openNfts("Showing 1-30 of 31 NFTs");
    assert.equal(await page.isVisible("[data-nfts-pagination]"), true);
    assert.equal(await page.textContent("[data-nfts-page-total]"), "2");
    await page.click("[data-nfts-page=next]");
    await page.waitForFunction(() => nftsState.textContent === "Showing 31-31 of 31 NFTs");
    assert.deepEqual((await cards()).map((card) => card.name), ["ART #31"]);
    assert.equal(await page.isDisabled("[data-nfts-page=next]"), true);
    assert.equal(await page.inputValue("[data-nfts-page-input]"), "2");
    // The page field is read as the other lists read theirs: digits only, within the pages.
    for (const [typed, shown, pageNumber] of [
      ["2.5", "Showing 1-30 of 31 NFTs", "1"],
      ["9", "Showing 31-31 of 31 NFTs", "2"],
      ["0", "Showing 1-30 of 31 NFTs", "1"],
    ]) {
      await page.fill("[data-nfts-page-input]", typed);
      await page.dispatchEvent("[data-nfts-page-input]", "change");
      await page.waitForFunction((text) => nftsState.textContent === text, shown, { timeout: 30000 });
      assert.deepEqual([await page.textContent("[data-nfts-state]"), await page.inputValue("[data-nfts-page-input]")], [shown, pageNumber], typed);
    }
    assert.deepEqual(problems, []);
  });

  test("shares, names, type labels and cached images as the cards show them", async () => {
    ownNfts([
      { nft_name: "ONE", series: 1, balance: "1", ownership_type: 1, remaining_supply: "3" },
      { nft_name: "TWO", series: 2, balance: "2", ownership_type: 1, remaining_supply: "3" },
      { nft_name: "ALL", series: 3, balance: "3", ownership_type: 1, remaining_supply: "3" },
      { nft_name: "NONE", series: 4, balance: "5", ownership_type: 1, remaining_supply: "0" },
      { nft_name: "DEED", series: 0, balance: "1" },
    ]);
    const metadata = {
      ONE: { name: "Sunrise", image: "ipfs://cid/1.png" },
      DEED: { brevane: { metadata_type: "RWA", issuer: "Agency" }, image: "ipfs://cid/deed.png" },
    };
    scene.cache = ({ nftName }) =>
      nftName === "ONE" ? { detail: {}, metadata: metadata.ONE, image_data_url: DATA_URL } : null;
    scene.details = ({ nftName, series }) => ({ nft_name: nftName, series, metadata_uri: `ipfs://meta/${nftName}` });
    scene.metadata = ({ ipfsPath }) => metadata[ipfsPath.split("/").pop()] ?? {};
    await openNfts("Showing 1-5 of 5 NFTs");
    assert.deepEqual(await cards(), [
      { name: "Sunrise", type: "Image NFT - ONE_1", ownership: "33.333333% ownership", image: DATA_URL },
      { name: "TWO #2", type: "NFT - TWO_2", ownership: "66.666666% ownership", image: null },
      { name: "ALL #3", type: "NFT - ALL_3", ownership: "100% ownership", image: null },
      { name: "NONE #4", type: "NFT - NONE_4", ownership: "0% ownership", image: null },
      { name: "DEED", type: "RWA - DEED_0", ownership: "Complete ownership", image: null },
    ]);
    // The metadata address of the details is fetched once each, and every fetched NFT cached.
    assert.equal(callsOf(calls, "fetch_ipfs_metadata").length, 4);
    const written = callsOf(calls, "write_nft_cache").find((call) => call.args.nftName === "DEED");
    assert.equal(written.args.imageUrl, "https://ipfs.io/ipfs/cid/deed.png");
    assert.deepEqual(JSON.parse(written.args.metadataJson), metadata.DEED);
    assert.equal(await page.textContent("[data-nft-detail-title]"), "Sunrise");
    await page.click('[data-nft-select="deed|0"]');
    assert.equal(await page.textContent("[data-nft-detail-subtitle]"), "RWA");
    assert.deepEqual(problems, []);
  });

  test("a cleared NFT cache is built again while the view is on screen", async () => {
    ownNfts([{ nft_name: "ONE", series: 1 }]);
    let cleared = false;
    scene.cache = () => (cleared ? null : { detail: {}, metadata: { name: "Sunrise" }, image_data_url: DATA_URL });
    for (const store of ["nft", "nft_details"]) {
      cleared = false;
      await openNfts("Showing 1-1 of 1 NFTs");
      await page.waitForFunction(() => !nftsLoading && document.querySelectorAll("[data-nfts-list] .nft-record").length === 1);
      assert.deepEqual((await cards()).map((card) => card.image), [DATA_URL], store);
      const asked = callsOf(calls, "nft_details").length;
      // As the cache dialog announces it once the store's files are gone.
      cleared = true;
      await page.evaluate((kind) => applySessionChange({ kind: "store", store: kind, cleared: true }), store);
      await page.waitForFunction(() => !nftsLoading && nftsState.textContent === "Showing 1-1 of 1 NFTs");
      assert.ok(callsOf(calls, "nft_details").length > asked, `${store}: the NFT is asked of the node again`);
      assert.deepEqual((await cards()).map((card) => card.image), [null], store);
    }
    assert.deepEqual(problems, []);
  });

  test("a remote image loads only when the settings allow it, and then only over http or https", async () => {
    ownNfts([
      { nft_name: "PIC", series: 1 },
      { nft_name: "ODD", series: 2 },
    ]);
    const entries = {
      PIC: { detail: {}, metadata: { image: imageUrl("p.png") }, image_data_url: null },
      ODD: { detail: {}, metadata: {}, image_data_url: `${imageUrl("odd.png")}#not-a-data-url` },
    };
    scene.cache = ({ nftName }) => entries[nftName];
    const browserRequests = [];
    page.on("request", (request) => browserRequests.push(request.url()));
    for (const { autoLoad, images: expected } of [
      { autoLoad: false, images: [] },
      { autoLoad: true, images: [imageUrl("p.png")] },
    ]) {
      scene.settings.auto_load_trusted_nft_images = autoLoad;
      imageRequests = [];
      browserRequests.length = 0;
      await page.evaluate(() => setActiveView("dashboard"));
      await openNfts("Showing 1-2 of 2 NFTs");
      if (autoLoad) {
        await page.waitForFunction(() => document.querySelector("[data-nfts-list] img")?.complete);
      }
      const shown = await page.$$eval("[data-nfts-list] .nft-record", (list) =>
        list.map((card) => card.querySelector("img")?.src ?? card.querySelector(".asset-mark").textContent),
      );
      assert.deepEqual(shown, [autoLoad ? imageUrl("p.png") : "P", "O"], `auto-load ${autoLoad}`);
      assert.deepEqual(imageRequests, autoLoad ? ["/p.png"] : []);
      assert.deepEqual(browserRequests.filter((url) => !url.includes("/__invoke")), expected);
    }
  });

  test("markup and non-text values in a creator's metadata show as text", async () => {
    ownNfts([{ nft_name: "EVIL", series: 1 }]);
    scene.cache = () => ({
      detail: { creator: "<i>creator</i>", history: [{ action: "<b>mint</b>", block: 5, txid: TXID }] },
      metadata: {
        name: "<img src=x onerror=alert(1)>",
        description: "<script>alert(2)</script>",
        attributes: [
          { trait_type: "<u>trait</u>", value: "<em>v</em>" },
          { trait_type: "Shape", value: { sides: 3 } },
        ],
        brevane: { issuer: "<a href=x>me</a>", extra: [1, 2] },
      },
      image_data_url: null,
    });
    await openNfts("Showing 1-1 of 1 NFTs");
    const shown = await page.evaluate(() => ({
      title: nftDetailTitle.textContent,
      card: document.querySelector(".nft-name").textContent,
      summary: [...nftMetadataSummary.children].map((child) => child.textContent),
      history: nftHistory.textContent,
      injected: document.querySelectorAll(
        "#nfts-view script, #nfts-view i, #nfts-view b, #nfts-view u, #nfts-view em, #nfts-view a, #nfts-view img",
      ).length,
    }));
    assert.equal(shown.title, "<img src=x onerror=alert(1)>");
    assert.equal(shown.card, "<img src=x onerror=alert(1)>");
    assert.deepEqual(shown.summary, [
      "<script>alert(2)</script>",
      "<u>trait</u><em>v</em>",
      'Shape{"sides":3}',
      "issuer<a href=x>me</a>",
      "extra[1,2]",
    ]);
    assert.match(shown.history, /^<b>mint<\/b>Block 5/);
    assert.equal(shown.injected, 0);
    assert.deepEqual(problems, []);
  });

  test("a load outrun by a wallet switch writes no cache entry and shows nothing", async () => {
    ownNfts([{ nft_name: "SLOW", series: 1 }]);
    const held = deferred();
    const asked = deferred();
    scene.details = async ({ nftName, series }) => {
      asked.release();
      await held.promise;
      return { nft_name: nftName, series, item_ipfs: "cid" };
    };
    await page.evaluate(() => setActiveView("nfts"));
    await asked.promise;
    // Bob owns nothing: the open view asks for his NFTs at once.
    scene.registry = [];
    await activate(page, walletSummary("bob"));
    const responded = answered("nft_details");
    held.release();
    await answerTaken(responded);
    await page.evaluate(() => prepareNftsPage({ force: true }));
    await page.waitForFunction(() => nftsState.textContent === "No owned NFTs found for this address.");
    assert.equal(callsOf(calls, "write_nft_cache").length, 0);
    assert.equal(callsOf(calls, "fetch_ipfs_metadata").length, 0);
    assert.equal(await page.$$eval("[data-nfts-list] .nft-record", (list) => list.length), 0);
  });

  test("screenshots of the NFTs page with a detail open", async () => {
    ownNfts([
      { nft_name: "KITTY", series: 3, ownership_type: 1, remaining_supply: "4" },
      { nft_name: "DEED", series: 0 },
    ]);
    scene.cache = ({ nftName }) => ({
      detail: {
        creator: "89abcdef0123456789abcdef0123456789abcdef.bvtc",
        genesis_txid: TXID,
        metadata_uri: "ipfs://bafyKitty/",
        history: [{ action: "Created", block: 1190, txid: TXID, to: "89abcdef0123456789abcdef0123456789abcdef.bvtc" }],
      },
      metadata: {
        name: nftName === "KITTY" ? "Kitty #3" : "",
        description: "A short description of the NFT.",
        attributes: [{ trait_type: "Background", value: "Blue" }],
      },
      image_data_url: nftName === "KITTY" ? DATA_URL : null,
    });
    await openNfts("Showing 1-2 of 2 NFTs");
    await screenshotsAtBothSizes("nfts");
  });
});

const assetsState = () => page.textContent("[data-assets-state]");

async function openAssets(expected) {
  await page.evaluate(() => setActiveView("assets"));
  await page.waitForFunction((text) => assetsState.textContent === text, expected);
}

const TOKEN = {
  ticker: "TOKA",
  origin_txid: TXID.replace(/^abab/, "c0ffee"),
  creator: "89abcdef0123456789abcdef0123456789abcdef.bvtc",
  created_timestamp: 1797200000,
  initial_supply: "100000000000",
  current_supply: "90000000000",
  total_burned: "10000000000",
  holder_count: 1234,
  hard_limit: true,
};

describe("the assets page", () => {
  test("one token: its card, the holding filter and the search", async () => {
    scene.catalog = [TOKEN];
    await openAssets("1 token shown");
    await page.evaluate(() => {
      activeWalletBalances = [{ asset: "toka", nft_series: 0, balance: "0" }];
      renderAssetsPage();
    });
    const steps = [
      { act: () => page.click("[data-assets-filter=holding]"), state: "No assets match the current filter." },
      { act: () => page.click("[data-assets-filter=all]"), state: "1 token shown" },
      { act: () => page.fill("[data-assets-search]", "C0FFEEAB"), state: "1 token shown" },
      { act: () => page.fill("[data-assets-search]", "ffff"), state: "No assets match the current filter." },
      { act: () => page.fill("[data-assets-search]", ""), state: "1 token shown" },
    ];
    for (const { act, state } of steps) {
      await act();
      assert.equal(await assetsState(), state);
    }
    const card = await page.$eval(".asset-card", (element) => ({
      title: element.querySelector(".asset-ticker").textContent,
      tags: [...element.querySelectorAll(".asset-tag")].map((tag) => tag.className),
      figures: [...element.querySelectorAll("dd")].map((dd) => dd.textContent),
      origin: element.querySelector(".asset-origin").textContent,
    }));
    assert.equal(card.title, "TOKA");
    assert.deepEqual(card.tags, ["asset-tag fixed"], "a zero balance is not tagged Holding");
    assert.deepEqual(card.figures.slice(0, 4), ["900", "100", "1000", (1234).toLocaleString("en-US")]);
    assert.equal(card.figures[5], "89ab...cdef.bvtc");
    assert.equal(card.origin, TOKEN.origin_txid);
    await screenshotsAtBothSizes("assets");
  });

  test("a catalog that cannot be loaded still lists the coins and tokens the wallet holds, and says why", async () => {
    const failure = "Token catalog response had an unexpected byte length.";
    scene.catalog = { error: failure };
    const rows = [
      { asset: "BVTC", nft_series: 0, balance: "1250000000" },
      { asset: "GOLD", nft_series: 0, balance: "49000000000" },
    ];
    await page.evaluate((held) => applySessionChange({ kind: "balances", rows: held }), rows);
    await page.evaluate(() => setActiveView("assets"));
    await page.waitForFunction(() => !assetsLoadInFlight && assetsLoadFailed, null, { timeout: 30000 });
    const cards = await page.$$eval(".asset-card", (list) =>
      list.map((card) => [card.querySelector(".asset-ticker").textContent, card.querySelector(".asset-balance").textContent]),
    );
    assert.deepEqual(cards, [["GOLD", "490 GOLD"], ["BVTC", "12.5 BVTC"]]);
    assert.equal(
      await page.evaluate(() => assetsState.childNodes[0]?.textContent),
      `The token catalog could not be loaded: ${failure} Showing the 2 assets this wallet holds.`,
    );
    assert.equal(await page.textContent("[data-assets-state] [data-state-retry]"), "Try Again");
  });

  test("the held cards of a catalog that cannot be loaded are drawn again once the NFT keys tell an NFT among them", async () => {
    scene.catalog = { error: "Token catalog response had an unexpected byte length." };
    const keys = deferred();
    scene.registry = keys.promise.then(() => [{ nft_name: "ART", series: 0 }]);
    const rows = [
      { asset: "BVTC", nft_series: 0, balance: "1250000000" },
      { asset: "GOLD", nft_series: 0, balance: "49000000000" },
      { asset: "ART", nft_series: 0, balance: "100000000" },
    ];
    // The balances ask for the NFT keys again, which the node answers once the view is drawn.
    await page.evaluate((held) => {
      invalidateDashboardNftBalanceKeys();
      applySessionChange({ kind: "balances", rows: held });
    }, rows);
    await page.evaluate(() => setActiveView("assets"));
    await page.waitForFunction(() => !assetsLoadInFlight && assetsLoadFailed, null, { timeout: 30000 });
    const tickers = () => page.$$eval(".asset-card .asset-ticker", (list) => list.map((ticker) => ticker.textContent));
    assert.deepEqual(await tickers(), ["GOLD", "BVTC", "ART"]);
    keys.release();
    await page.waitForFunction(() => !knownNftBalanceLoad && dashboardNftBalanceKeysReady(), null, { timeout: 30000 });
    assert.deepEqual(await tickers(), ["GOLD", "BVTC"]);
    assert.match(await page.evaluate(() => assetsState.childNodes[0]?.textContent), /Showing the 2 assets this wallet holds\.$/);
  });

  test("a node switch during a load drops its answer and the open view asks the new node; an empty catalog says so", async () => {
    const held = deferred();
    const asked = deferred();
    scene.catalog = async () => {
      asked.release();
      await held.promise;
      return [TOKEN];
    };
    await page.evaluate(() => setActiveView("assets"));
    await asked.promise;
    scene.catalog = [];
    await page.selectOption("[data-broadcast-node]", NODES[1]);
    await page.waitForFunction(() => !assetsLoadInFlight && assetsLoadedForNode !== "");
    // The answer of the node that was left arrives last and changes nothing.
    const responded = answered("token_catalog");
    held.release();
    await answerTaken(responded);
    assert.equal(await page.$$eval(".asset-card", (list) => list.length), 0);
    assert.equal(await assetsState(), "Token catalog command 48 returned 0 rows from the selected node.");
    assert.equal(await page.evaluate(() => assetsLoadedForNode), NODES[1]);
  });
});

const messageOf = (hook) =>
  page.$eval(`[data-${hook}-message]`, (element) => ({
    text: element.textContent,
    kind: element.classList.contains("error") ? "error" : element.classList.contains("success") ? "success" : "",
  }));

describe("the token forms", () => {
  test("create token: ticker and supply checks, and what is sent", async () => {
    await page.evaluate(() => openTransactionType("Create Token"));
    const cases = [
      { ticker: "  ab c  ", supply: "1.", sent: { ticker: "ab c", number: "100000000", allowMore: false } },
      { ticker: "ab", supply: "1", error: "Token ticker must normalize to 3 to 15 letters or numbers." },
      { ticker: "bvtc", supply: "1", error: "Token ticker is reserved for the base coin." },
      { ticker: "a-b-c", supply: "1", error: "Token ticker can only contain letters, numbers, and spaces." },
      { ticker: "abc", supply: ".5", error: "Enter a valid initial supply with up to 8 decimal places." },
      { ticker: "abc", supply: "0", error: "Initial supply must be greater than zero." },
      { ticker: "abc", supply: "1.000000001", error: "Enter a valid initial supply with up to 8 decimal places." },
    ];
    for (const { ticker, supply, sent, error } of cases) {
      calls.length = 0;
      await page.fill("[data-create-token-ticker]", ticker);
      await page.fill("[data-create-token-number]", supply);
      await page.click("[data-create-token-save]");
      if (error) {
        await page.waitForFunction((text) => createTokenMessage.textContent === text, error);
        assert.deepEqual(callsOf(calls, "save_create_token_transaction"), [], ticker);
        continue;
      }
      await page.waitForFunction(() => createTokenMessage.classList.contains("success"));
      assert.deepEqual(await messageOf("create-token"), { text: "Token transaction saved: token-1.json", kind: "success" });
      assert.deepEqual(callsOf(calls, "save_create_token_transaction")[0].args, {
        ...sent,
        txfee: "50000000000",
        walletKey: null,
      });
      assert.equal(await page.inputValue("[data-create-token-ticker]"), "", "the form is cleared");
    }
    await page.fill("[data-create-token-ticker]", "Brevane Gold");
    await page.check("[data-create-token-allow-more]");
    await screenshotsAtBothSizes("create-token");
  });

  test("issue: no tokens disables both buttons; a newer token's answer wins", async () => {
    scene.tokens = [];
    await page.evaluate(() => openTransactionType("Issue More Tokens"));
    await page.waitForFunction(() => issueTokenTickerSelect.options[0]?.text === "No tokens exist");
    assert.deepEqual(await messageOf("issue-token"), { text: "No tokens are available to issue.", kind: "error" });
    assert.deepEqual(
      await page.evaluate(() => [issueTokenSaveButton.disabled, issueTokenBroadcastButton.disabled]),
      [true, true],
    );

    const held = deferred();
    scene.tokens = [{ ticker: "FIRST" }, { ticker: "SECOND" }];
    scene.tokenDetails = async ({ ticker }) => {
      if (ticker === "FIRST") await held.promise;
      return ticker === "FIRST"
        ? { creator: "first-creator", hard_limit: true, eligible: false, reason: "Only the original token creator can issue more tokens." }
        : { creator: "second-creator", hard_limit: false, eligible: true };
    };
    await page.evaluate(() => {
      refreshIssueTokenList();
    });
    await page.waitForFunction(() => issueTokenMessage.textContent === "Checking token issuance policy...");
    await page.selectOption("[data-issue-token-ticker]", "SECOND");
    await page.waitForFunction(() => issueTokenMessage.classList.contains("success"));
    const responded = answered("issue_token_details");
    held.release();
    await answerTaken(responded);
    const shown = await page.evaluate(() => ({
      creator: issueTokenCreator.textContent,
      policy: issueTokenPolicy.textContent,
      message: issueTokenMessage.textContent,
      disabled: issueTokenSaveButton.disabled,
    }));
    assert.deepEqual(shown, {
      creator: "second-creator",
      policy: "Future issuance allowed",
      message: "The active wallet may issue more of this token.",
      disabled: false,
    });
    await screenshotsAtBothSizes("issue-token");
  });

  test("burn: an indivisible NFT burns exactly one unit", async () => {
    scene.balances = [
      { asset: "BVTC", nft_series: 0, balance: "100000000" },
      { asset: "KITTY", nft_series: 3, balance: "100000000" },
      { asset: "TOKA", nft_series: 0, balance: "4000" },
    ];
    scene.registry = [{ nft_name: "KITTY", series: 3, ownership_type: 0, remaining_supply: "9" }];
    await page.evaluate(() => {
      activeWalletBalances = [];
      openTransactionType("Burn");
    });
    await page.waitForFunction(() => burnAssetSelect.options.length === 3);
    await page.selectOption("[data-burn-asset]", "KITTY|3");
    assert.deepEqual(
      await page.evaluate(() => [burnAmountInput.value, burnAmountInput.disabled, burnType.textContent]),
      ["1.00000000", true, "NFT #3"],
    );
    await page.click("[data-burn-save]");
    await page.waitForFunction(() => burnMessage.classList.contains("success"));
    assert.deepEqual(callsOf(calls, "save_burn_transaction")[0].args, {
      coin: "KITTY",
      nftSeries: 3,
      value: "100000000",
      txfee: "10000",
      walletKey: null,
    });
    await page.selectOption("[data-burn-asset]", "TOKA|0");
    await page.fill("[data-burn-amount]", "0.00005");
    await page.click("[data-burn-save]");
    await page.waitForFunction(() => burnMessage.classList.contains("error"));
    assert.equal(await page.textContent("[data-burn-message]"), "Burn amount cannot exceed the selected asset balance.");
    await screenshotsAtBothSizes("burn");
  });
});

describe("the create NFT form", () => {
  test("a collection takes two or more items with indivisible ownership; the count is read as typed", async () => {
    await page.evaluate(() => openTransactionType("Create NFT"));
    await page.selectOption("[data-create-nft-ownership]", "1");
    await page.selectOption("[data-create-nft-series]", "1");
    const fields = () =>
      page.evaluate(() => ({
        count: createNftCountInput.value,
        min: createNftCountInput.min,
        countDisabled: createNftCountInput.disabled,
        ownership: createNftOwnershipSelect.value,
        ownershipDisabled: createNftOwnershipSelect.disabled,
        label: createNftCountLabel.textContent,
      }));
    assert.deepEqual(await fields(), {
      count: "2",
      min: "2",
      countDisabled: false,
      ownership: "0",
      ownershipDisabled: true,
      label: "2",
    });
    await page.fill("[data-create-nft-name]", "My Art");
    await page.fill("[data-create-nft-ipfs]", "bafycid");
    await page.fill("[data-create-nft-count]", "1");
    assert.equal((await fields()).label, "1", "not corrected while typing");
    // Pressed while the field still has focus: the count still reads 1.
    await page.evaluate(() => createNftSaveButton.click());
    await page.waitForFunction(() => createNftMessage.classList.contains("error"));
    assert.equal(await page.textContent("[data-create-nft-message]"), "An NFT collection must contain at least 2 items.");
    assert.deepEqual(callsOf(calls, "save_create_nft_transaction"), []);

    await page.fill("[data-create-nft-count]", "3");
    await page.fill("[data-create-nft-description]", "   ");
    await page.click("[data-create-nft-save]");
    await page.waitForFunction(() => createNftMessage.classList.contains("success"));
    assert.equal(await page.textContent("[data-create-nft-message]"), "NFT transaction saved: nft-1.json");
    assert.deepEqual(callsOf(calls, "save_create_nft_transaction")[0].args, {
      series: 1,
      ownershipType: 0,
      nftName: "My Art",
      itemIpfs: "bafycid",
      count: 3,
      description: "",
      txfee: "50000000",
      walletKey: null,
    });
    assert.deepEqual(await fields(), {
      count: "1",
      min: "1",
      countDisabled: true,
      ownership: "0",
      ownershipDisabled: false,
      label: "1",
    });
    await page.fill("[data-create-nft-name]", "Kitty");
    await page.fill("[data-create-nft-ipfs]", "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi");
    await screenshotsAtBothSizes("create-nft");
  });

  test("a count that is not a whole number is refused", async () => {
    await page.evaluate(() => openTransactionType("Create NFT"));
    await page.selectOption("[data-create-nft-series]", "1");
    await page.fill("[data-create-nft-name]", "My Art");
    await page.fill("[data-create-nft-ipfs]", "bafycid");
    for (const count of ["2.5", "4294967296", "0"]) {
      await page.evaluate((value) => {
        createNftCountInput.value = value;
        createNftSaveButton.click();
      }, count);
      await page.waitForFunction(() => createNftMessage.classList.contains("error"));
      assert.equal(await page.textContent("[data-create-nft-message]"), "Enter a valid NFT item count.", count);
      await page.evaluate(() => setCreateNftMessage("", ""));
    }
    assert.deepEqual(callsOf(calls, "save_create_nft_transaction"), []);
  });
});
