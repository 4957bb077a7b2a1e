// The wallet's NFTs end to end against the real commands of the test bridge, the loopback test
// node's busy chain (five BADGE #1 items made by the wallet, one KITTY #3 item received) and the
// test support's loopback IPFS gateway: each NFT's own card; a swap offer giving the KITTY item,
// saved; an NFT transfer and an NFT burn of one item each, broadcast; each past the page's
// balance checks, which count an item as 100000000 atomic units.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { openWithFixtureWallet } from "./wallet-page.mjs";

const [alpha, bravo] = fixtureWallets;
const chain = useTestNodeBridge(alpha, { scenario: "busy", savedTransactions: true });
const hex = (text) => Buffer.from(text).toString("hex");
// The broadcasts of `kind` the node received, as the hex of their binary transactions.
const broadcasts = (kind) =>
  chain.node
    .requests()
    .filter((r) => r.code === 8 && r.payload.startsWith(kind.toString(16).padStart(2, "0")))
    .map((r) => r.payload);

let page;

// What the details panel shows for each NFT of the chain: the node's details answer and the
// gateway's metadata document.
const DETAILS = {
  "Kitty Three": { asset: "KITTY_3", creator: "89ab...cdef.bvtc", metadata: "ipfs://bafyKitty/metadata/3.json", summary: "A cat of the test chain." },
  "Busy Badge": { asset: "BADGE_1", creator: "ab73...6c18.bvtc", metadata: "ipfs://bafyBadge/metadata/1.json", summary: "A badge of the busy chain." },
};

const detailPanel = () =>
  page.evaluate(() => ({
    title: nftDetailTitle.textContent,
    asset: nftDetailAsset.textContent,
    creator: nftDetailCreator.textContent,
    metadata: nftDetailMetadata.textContent,
    summary: nftMetadataSummary.textContent,
  }));

async function answerKeyPrompt() {
  await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
  await page.fill("[data-backup-key-input]", alpha.wallet_key);
  await page.click("[data-backup-key-submit]");
}

// The message of a form once it settled on success or error, as [text, class].
async function outcome(selector) {
  await page.waitForFunction(
    (hook) => {
      const line = document.querySelector(hook);
      return line.classList.contains("error") || (line.classList.contains("success") && !line.textContent.startsWith("Signing"));
    },
    selector,
    { timeout: 30000 },
  );
  return page.$eval(selector, (line) => [line.textContent, line.className]);
}

async function showNfts() {
  await page.evaluate(() => setActiveView("nfts"));
  await page.waitForFunction(() => nftsState.textContent === "Showing 1-2 of 2 NFTs" && !nftsLoading, null, { timeout: 30000 });
  return page.$$eval(".nft-record", (cards) =>
    cards.map((card) => ({ name: card.querySelector(".nft-name").textContent, image: card.querySelector("img")?.src ?? "", active: card.classList.contains("active") })),
  );
}

describe("NFT roads against the busy test chain", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  before(async () => {
    page = await openWithFixtureWallet(chain, alpha);
  });

  test("each NFT has its own card, its metadata and image from the loopback gateway", async () => {
    const cards = await showNfts();
    assert.deepEqual(cards.map((card) => card.name).sort(), ["Busy Badge", "Kitty Three"]);
    assert.ok(cards.every((card) => card.image.startsWith("data:image/png;base64,")));
    assert.notEqual(cards[0].image, cards[1].image, "two different images");
    for (const path of ["/badge.png", "/kitty.png"]) assert.ok(chain.gateway.requests.includes(path), path);
    // The first card is chosen at first; choosing the other one highlights it and fills the
    // details panel with its own record, and choosing the first again brings that one back.
    assert.deepEqual(cards.map((card) => card.active), [true, false], "the first card is chosen at first");
    for (const index of [1, 0]) {
      await page.click(`.nft-record >> nth=${index}`);
      const name = cards[index].name;
      await page.waitForFunction((title) => nftDetailTitle.textContent === title, name, { timeout: 20000 });
      const active = await page.$$eval(".nft-record", (shown) => shown.map((card) => card.classList.contains("active")));
      assert.deepEqual(active, [index === 0, index === 1], "choosing one highlights only it");
      assert.deepEqual(await detailPanel(), { title: name, ...DETAILS[name] }, name);
    }
  });

  test("a swap offer giving the KITTY #3 item for coins is signed and saved", async () => {
    await page.click("[data-view=send]");
    await page.click("[data-transaction-type=Swap]");
    await page.waitForFunction(() => [...swapOfferAssetSelect.options].some((option) => option.dataset.asset === "KITTY"), null, { timeout: 20000 });
    const kitty = await page.evaluate(() => [...swapOfferAssetSelect.options].find((option) => option.dataset.asset === "KITTY").value);
    await page.selectOption("[data-swap-offer-asset]", kitty);
    assert.deepEqual(await page.$eval("[data-swap-offer-amount]", (input) => [input.value, input.disabled]), ["1", true]);
    await page.selectOption("[data-swap-request-asset]", "coin|BVTC|0");
    await page.fill("[data-swap-request-amount]", "2");
    await page.fill("[data-swap-request-tip]", "0.02");
    await page.fill("[data-swap-counterparty]", bravo.short_address);
    await page.fill("[data-swap-expiration]", "24");
    await page.click("[data-swap-offer-save]");
    await answerKeyPrompt();
    const [message, className] = await outcome("[data-swap-offer-message]");
    assert.equal(className, "startup-message success", message);
    const [fileName] = readdirSync(chain.unbroadcastFolder).filter((name) => name.endsWith(".json"));
    assert.equal(message, `Swap offer signed and saved as ${fileName}. Send this file to the counterparty.`);
    const record = JSON.parse(readFileSync(path.join(chain.unbroadcastFolder, fileName), "utf8"));
    const offer = record.unsigned_swap ?? record;
    assert.deepEqual(
      [String(offer.ticker1 ?? "").trim(), offer.nft_series1, offer.value1],
      ["KITTY", 3, 100000000],
      "the offer gives one whole item",
    );
  });

  test("an NFT transfer of the one KITTY #3 item passes the balance check and is broadcast", async () => {
    await page.click("[data-view=send]");
    await page.click("[data-transaction-type=Transfer]");
    await page.waitForFunction(() => [...transferAssetSelect.options].some((option) => option.value === "KITTY|3"), null, { timeout: 20000 });
    await page.selectOption("[data-transfer-asset]", "KITTY|3");
    await page.fill("[data-transfer-receiver]", bravo.short_address);
    // An indivisible NFT moves one whole item.
    assert.deepEqual(await page.$eval("[data-transfer-amount]", (input) => [input.value, input.disabled]), ["1", true]);
    const fee = await page.inputValue("[data-transfer-fee]");
    await page.click("[data-transfer-broadcast]");
    await answerKeyPrompt();
    const [message, className] = await outcome("[data-transfer-message]");
    assert.equal(className, "startup-message success", message);
    const transfers = broadcasts(2).filter((payload) => payload.includes(hex("KITTY")));
    assert.equal(transfers.length, 1);
    assert.ok(transfers[0].includes(bravo.short_address.split(".")[0]), "to bravo");
    const typed = { coin: "KITTY", nft_series: 3, value: atomicUnits("1"), receiver: bravo.short_address, txfee: atomicUnits(fee) };
    assert.deepEqual(await lastMined(chain.node, 2, typed), typed, "the node mined the one item of series 3");
  });

  test("an NFT burn of one of the five BADGE #1 items is broadcast, then balances and the NFTs page load anew", async () => {
    await page.click("[data-view=send]");
    await page.click("[data-transaction-type=Burn]");
    await page.waitForFunction(() => [...burnAssetSelect.options].some((option) => option.value === "BADGE|1"), null, { timeout: 20000 });
    await page.selectOption("[data-burn-asset]", "BADGE|1");
    assert.deepEqual(await page.$eval("[data-burn-amount]", (input) => [input.value, input.disabled]), ["1.00000000", true]);
    // The burn's answer is held back until the NFTs page has loaded the held NFTs: the burn must
    // reset the page it finds open.
    await page.evaluate(() => {
      const real = globalThis.invoke;
      globalThis.burnAnswerHeld = new Promise((resolve) => (globalThis.releaseBurnAnswer = resolve));
      globalThis.invoke = async (name, args) => {
        const answer = await real(name, args);
        if (name === "broadcast_burn_transaction") {
          await globalThis.burnAnswerHeld;
          // Set once the form has taken the answer (its continuation runs before a timer).
          setTimeout(() => (globalThis.burnAnswerTaken = true), 0);
        }
        return answer;
      };
    });
    await page.click("[data-burn-broadcast]");
    await answerKeyPrompt();
    await chain.node.waitForRequest((r) => r.code === 8 && r.payload.startsWith("0a") && r.payload.includes(hex("BADGE")), { timeout: 30000 });
    assert.equal((await showNfts()).length, 2, "the NFTs page shows both before the burn's answer");
    const askedBeforeAnswer = await page.evaluate(() => balancesAskCount);
    await page.evaluate(() => globalThis.releaseBurnAnswer());
    await page.waitForFunction(() => globalThis.burnAnswerTaken === true, null, { timeout: 30000 });
    // A transaction's time is in whole seconds: a second burn of the same item in the same second
    // would be the same transaction, which the node already knows.
    const firstBurnSecond = Math.floor(Date.now() / 1000);
    assert.equal(chain.node.requests().findLast((r) => r.code === 8)?.answer, "accepted");
    assert.deepEqual(await page.evaluate(() => [ownedNfts.length, document.querySelectorAll(".nft-record").length]), [0, 0], "the burn reset the open NFTs page");
    assert.equal(broadcasts(10).filter((payload) => payload.includes(hex("BADGE"))).length, 1);
    const typed = { address: alpha.short_address, coin: "BADGE", nft_series: 1, value: atomicUnits("1"), txfee: atomicUnits("0.00010000") };
    assert.deepEqual(await lastMined(chain.node, 10, typed), typed);
    assert.deepEqual(
      await page.evaluate(
        (asked) => ({
          // The balances held are unknown, or asked of the node after the burn was accepted.
          balances: !activeWalletBalancesKnown || balancesAnswersFrom > asked,
          nfts: ownedNfts.length,
          assets: assetsLoadedForNode,
        }),
        askedBeforeAnswer,
      ),
      { balances: true, nfts: 0, assets: "" },
      "the held balances, the NFTs page and the assets catalog are dropped",
    );
    const asked = () => chain.node.requests().filter((r) => r.code === 23 || r.code === 32).length;
    const before = asked();
    assert.equal((await showNfts()).length, 2, "the NFTs page loads again from the node");
    // A request is reported once answered, perhaps after the page showed the answer.
    await chain.node.waitForRequest(() => asked() > before, { timeout: 20000 }).catch(() => {});
    assert.ok(asked() > before, "asking for the held NFTs anew");
    // The form's own message shows only on the form: a second item burnt there says it was.
    await page.click("[data-view=send]");
    await page.click("[data-transaction-type=Burn]");
    await page.waitForFunction(() => [...burnAssetSelect.options].some((option) => option.value === "BADGE|1"), null, { timeout: 20000 });
    await page.selectOption("[data-burn-asset]", "BADGE|1");
    while (Math.floor(Date.now() / 1000) <= firstBurnSecond) await new Promise((resolve) => setTimeout(resolve, 50));
    await page.click("[data-burn-broadcast]");
    await answerKeyPrompt();
    const [message, className] = await outcome("[data-burn-message]");
    assert.equal(className, "startup-message success", message);
    assert.equal(broadcasts(10).filter((payload) => payload.includes(hex("BADGE"))).length, 2);
  });
});
