// The NFTs page, the assets page and the token and NFT forms end to end: the real commands of
// the test bridge, a fixture wallet, the loopback test node's storage chain (the small chain
// with enough coins for the 500-coin create-token fee, which the node checks), and an IPFS
// gateway played by a loopback HTTP server of this file.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openPage, startBridge } from "./harness.mjs";
import { atomicUnits, fixtureWallets, installFixtureWallets, lastMined, signingSettingsText, startTestNode, testNodeBinary } from "./test-node.mjs";

const [alpha] = fixtureWallets;

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);

let node;
let bridge;
let browser;
let gateway;
const gatewayRequests = [];

// The gateway: every metadata path answers the KITTY document, whose image is served here too.
function startGateway() {
  const server = createServer((request, response) => {
    gatewayRequests.push(request.url);
    if (request.url.startsWith("/ipfs/")) {
      const { port } = server.address();
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ name: "Kitty Three", image: `http://127.0.0.1:${port}/kitty.png` }));
      return;
    }
    response.writeHead(200, { "Content-Type": "image/png" });
    response.end(PNG);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

before(async () => {
  if (!testNodeBinary) return;
  gateway = await startGateway();
  node = await startTestNode(alpha.short_address, { scenario: "storage" });
  const gatewayUrl = `http://127.0.0.1:${gateway.address().port}/ipfs/`;
  bridge = await startBridge({ settingsText: signingSettingsText(node.address, { gui: [`IPFS_GATEWAY = ${gatewayUrl}`] }) });
  installFixtureWallets(bridge, [alpha]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await bridge?.close();
  await node?.close();
  await new Promise((resolve) => (gateway ? gateway.close(resolve) : resolve()));
});

// A background query still under way when the view changes may fail; the page logs it.
const unexpected = (problems) => problems.filter((p) => !p.startsWith("console: "));

async function signWithKey(page) {
  await page.waitForFunction(() => !backupKeyModal.classList.contains("hidden"));
  await page.fill("[data-backup-key-input]", alpha.wallet_key);
  await page.click("[data-backup-key-submit]");
}

describe("NFTs, assets and the token forms against the test node", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  test("browse the NFT and the token, then create a token and an NFT and broadcast both", async () => {
    const { page, problems } = await openPage(browser, bridge.url);
    const browserRequests = [];
    page.on("request", (request) => browserRequests.push(request.url()));
    await page.waitForFunction(() => activeBroadcastNode() !== "");
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => walletListSelect.options[0]?.text === "alpha.wallet");
    await page.fill("[data-load-wallet-key]", alpha.wallet_key);
    await page.click("[data-load-wallet-submit]");
    await page.waitForFunction(() => registrationRegistered, null, { timeout: 60000 });

    // The owned NFT: details from the node, metadata and image through the gateway, the image
    // written by the NFT cache and shown from its data URL.
    await page.evaluate(() => setActiveView("nfts"));
    await page.waitForFunction(() => nftsState.textContent === "Showing 1-1 of 1 NFTs" && !nftsLoading, null, {
      timeout: 30000,
    });
    const card = await page.$eval(".nft-record", (element) => ({
      name: element.querySelector(".nft-name").textContent,
      image: element.querySelector("img")?.src ?? "",
    }));
    assert.equal(card.name, "Kitty Three");
    assert.match(card.image, /^data:image\/png;base64,/);
    assert.equal(gatewayRequests.filter((url) => url === "/kitty.png").length, 1, "the cache fetched the image once");
    const gatewayOrigin = `http://127.0.0.1:${gateway.address().port}/`;
    assert.deepEqual(browserRequests.filter((url) => url.startsWith(gatewayOrigin)), [], "the browser asked no gateway");

    await page.evaluate(() => setActiveView("assets"));
    await page.waitForFunction(() => assetsState.textContent === "1 token shown", null, { timeout: 60000 });
    assert.equal(await page.textContent(".asset-ticker"), "TOKA");

    const broadcastsBefore = node.requests().filter((request) => request.code === 8).length;
    await page.evaluate(() => openTransactionType("Create Token"));
    await page.fill("[data-create-token-ticker]", "Gold Bar");
    await page.fill("[data-create-token-number]", "10");
    await page.click("[data-create-token-broadcast]");
    await signWithKey(page);
    await page.waitForFunction(() => /error|success/.test(createTokenMessage.className), null, { timeout: 60000 });
    assert.equal(await page.getAttribute("[data-create-token-message]", "class"), "startup-message success");
    assert.match(await page.textContent("[data-create-token-message]"), /^Token creation of 10 GOLDBAR broadcast to 127\.0\.0\.1:\d+: accepted\. Transaction id [0-9a-f]{64}\.$/);
    // Typed: "Gold Bar", 10 tokens, no further issuing; the fee the form shows.
    const token = { creator: alpha.short_address, ticker: "GOLDBAR", number: atomicUnits("10"), hard_limit: 1, txfee: atomicUnits("500.00000000") };
    assert.deepEqual(await lastMined(node, 3, token), token);

    await page.evaluate(() => openTransactionType("Create NFT"));
    await page.fill("[data-create-nft-name]", "Kitty Four");
    await page.fill("[data-create-nft-ipfs]", "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi");
    await page.click("[data-create-nft-broadcast]");
    await signWithKey(page);
    await page.waitForFunction(() => /error|success/.test(createNftMessage.className), null, { timeout: 60000 });
    assert.match(await page.textContent("[data-create-nft-message]"), /^NFT creation Kitty Four broadcast to 127\.0\.0\.1:\d+: accepted\. Transaction id [0-9a-f]{64}\.$/);
    const nft = {
      creator: alpha.short_address,
      series: 0,
      ownership_type: 0,
      nft_name: "KITTYFOUR",
      item_ipfs: "bafybeigdyrzt5sfp7udm7hu76uh7y26nf3efuylqabf3oclgtqy55fbzdi",
      count: 1,
      desc: "",
      txfee: atomicUnits("0.50000000"),
    };
    assert.deepEqual(await lastMined(node, 4, nft), nft);
    await node.waitForRequest((request) => request.code === 8 && node.requests().filter((r) => r.code === 8).length >= broadcastsBefore + 2);
    assert.equal(node.requests().filter((request) => request.code === 8).length - broadcastsBefore, 2, "the node received both");
    assert.deepEqual(unexpected(problems), []);
    await page.close();
  });
});
