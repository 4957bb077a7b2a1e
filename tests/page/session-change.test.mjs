// What a change of wallet or a lock does to the fields and forms of the page, with scripted
// command answers: the fields of the wallet that was left are cleared, the transfer form opens on
// the base coin, and the start screen after an auto-lock says why and selects the wallet that was
// open. The page runs on Playwright's clock, so that the auto-lock time passes at once.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { settled } from "./harness.mjs";
import { activate, useWalletPage, walletSummary } from "./wallet-page.mjs";

const alpha = walletSummary("alpha");
const bravo = walletSummary("bravo");
const BVTC = { asset: "BVTC", nft_series: 0, balance: "1000000000" };
const BADGE = { asset: "BADGE", nft_series: 1, balance: "500000000" };
const GOLD = { asset: "GOLD", nft_series: 0, balance: "700000000" };

const scene = { balances: [BVTC, BADGE, GOLD], check: { registered: true } };
let page;

useWalletPage(
  {
    clock: true,
    answers: {
      list_wallets: [alpha, bravo].map(({ wallet_name, wallet_path }) => ({ wallet_name, wallet_path })),
      check_wallet_registration: () => scene.check,
      get_active_wallet_balances: () => scene.balances,
      nft_list: [{ nft_name: "BADGE", series: 1, ownership_type: 0, remaining_supply: "500000000" }],
      lock_wallet: null,
    },
  },
  (opened) => {
    ({ page } = opened);
    scene.balances = [BVTC, BADGE, GOLD];
    scene.check = { registered: true };
  },
);

describe("a change of wallet", () => {
  // The fields that belong to the wallet that was left, filled as a person would.
  const fillWalletFields = () =>
    page.evaluate(() => {
      paymentAmountInput.value = "1.5";
      paymentLabelInput.value = "note from alpha";
      updatePaymentRequest();
      historySearchInput.value = "swap";
      assetsSearchInput.value = "gold";
      addressBookSearchInput.value = "shop";
      document.querySelector("[data-topbar-payment-uri]").value = "brevane:someone.bvtc?amount=2";
    });
  const walletFields = () =>
    page.evaluate(() => ({
      amount: paymentAmountInput.value,
      label: paymentLabelInput.value,
      uri: paymentUriInput.value,
      historySearch: historySearchInput.value,
      assetsSearch: assetsSearchInput.value,
      addressBookSearch: addressBookSearchInput.value,
      topbarUri: document.querySelector("[data-topbar-payment-uri]").value,
    }));

  const changes = [
    ["a switch to another wallet", () => activate(page, bravo)],
    [
      "a lock, then another wallet",
      async () => {
        await page.evaluate(() => lockWalletSession());
        await activate(page, bravo);
      },
    ],
  ];
  for (const [name, change] of changes) {
    test(`${name} clears the payment request, the search fields and the payment URI text`, async () => {
      await activate(page, alpha);
      await fillWalletFields();
      assert.match((await walletFields()).uri, /amount=1\.5&label=note\+from\+alpha$/);
      await change();
      assert.deepEqual(await walletFields(), {
        amount: "",
        label: "",
        uri: `brevane:${bravo.short_address}?asset=BVTC`,
        historySearch: "",
        assetsSearch: "",
        addressBookSearch: "",
        topbarUri: "",
      });
    });
  }
});

describe("the NFTs view", () => {
  const nftsShown = () =>
    page.evaluate(() => ({
      state: document.querySelector("[data-nfts-state]").childNodes[0]?.textContent ?? "",
      cards: [...document.querySelectorAll(".nft-record .nft-name")].map((name) => name.textContent),
      retry: document.querySelector("[data-nfts-state] [data-state-retry]")?.textContent ?? null,
    }));
  const showsBadge = () =>
    page.waitForFunction(() => document.querySelectorAll(".nft-record").length === 1 && !nftsLoading, null, { timeout: 30000 });

  test("a wallet change empties it: the NFTs of the wallet that was left are no longer shown", async () => {
    await activate(page, alpha);
    await page.evaluate(() => setActiveView("nfts"));
    await showsBadge();
    assert.equal((await nftsShown()).cards.length, 1);
    // Bravo holds no NFT.
    scene.balances = [BVTC];
    await activate(page, bravo);
    await settled(page);
    const seen = await nftsShown();
    assert.deepEqual(seen.cards, [], "no card of alpha's NFTs");
    assert.doesNotMatch(seen.state, /^Showing/);
  });

  test("opened after a failed registration check it gives up, and loads once a new check finds the address registered", async () => {
    scene.check = { error: "Wallet RPC request failed: Connection refused" };
    await activate(page, alpha);
    await page.evaluate(() => setActiveView("nfts"));
    await page.waitForFunction(() => document.querySelector("[data-nfts-state] [data-state-retry]") !== null, null, { timeout: 30000 });
    assert.match((await nftsShown()).state, /^Gave up at .+: Registration could not be checked on node 127\.0\.0\.1:\d+: .*Connection refused/);
    // The node answers again and the page checks the registration once more by itself (as the
    // dashboard does when the node's network information arrives), not through Try Again.
    scene.check = { registered: true };
    // A check the page sent by itself before may still be on its way with the old answer; once
    // it is over, the recheck asks again.
    await page.waitForFunction(() => !registrationCheckCall.inFlight);
    await page.evaluate(() => recheckAfterNodeAnswered());
    await showsBadge();
    const seen = await nftsShown();
    assert.deepEqual({ state: seen.state, cards: seen.cards.length, retry: seen.retry }, { state: "Showing 1-1 of 1 NFTs", cards: 1, retry: null });
  });
});

describe("the transfer form", () => {
  const openTransfer = async () => {
    await page.evaluate(() => openTransactionType("Transfer"));
    await page.waitForFunction(() => transferAssetSelect.options.length > 1 && transferBalancesRefreshPromise === null);
    return page.evaluate(() => transferAssetSelect.value);
  };
  const balancesShown = () => page.waitForFunction(() => activeWalletBalances.length > 0);

  const cases = [
    ["the first fill", async () => {}, "BVTC|0"],
    [
      "a reset after another asset was chosen",
      async () => {
        await openTransfer();
        await page.selectOption("[data-transfer-asset]", "GOLD|0");
        await page.evaluate(() => setActiveView("dashboard"));
      },
      "BVTC|0",
    ],
    [
      "a wallet change after another asset was chosen",
      async () => {
        await openTransfer();
        await page.selectOption("[data-transfer-asset]", "GOLD|0");
        await page.evaluate(() => setActiveView("dashboard"));
        await activate(page, bravo);
        await balancesShown();
      },
      "BVTC|0",
    ],
    [
      "a wallet without the base coin",
      async () => {
        scene.balances = [BADGE, GOLD];
        await activate(page, bravo);
        await balancesShown();
      },
      "",
    ],
  ];
  for (const [name, before, expected] of cases) {
    test(`opens on the base coin after ${name}, never on the first asset of the list`, async () => {
      await activate(page, alpha);
      await balancesShown();
      await before();
      assert.equal(await openTransfer(), expected);
    });
  }
});

describe("the start screen after a lock", () => {
  const startScreen = () =>
    page.evaluate(() => ({
      open: document.body.classList.contains("wallet-open"),
      loadFormShown: !loadWalletForm.classList.contains("hidden"),
      selected: walletListSelect.value,
      message: document.querySelector("[data-load-message]").textContent,
    }));

  test("an auto-lock says why and selects the wallet that was open; a lock by hand opens no form", async () => {
    await activate(page, bravo);
    await page.evaluate(() => applyRuntimeGuiSettings({ auto_lock_timeout: "5 minutes" }));
    await page.clock.runFor(301000);
    await page.waitForFunction(() => !document.body.classList.contains("wallet-open") && walletListSelect.options.length > 1);
    assert.deepEqual(await startScreen(), {
      open: false,
      loadFormShown: true,
      selected: bravo.wallet_path,
      message: "Wallet locked after 5 minutes without activity. Enter its key to open it again.",
    });

    await activate(page, bravo);
    await page.evaluate(() => lockWallet());
    await page.waitForFunction(() => !document.body.classList.contains("wallet-open"));
    assert.equal((await startScreen()).loadFormShown, false, "a lock by hand opens no form");
    await page.click("[data-start-mode=load]");
    await page.waitForFunction(() => !["", "Checking saved wallets..."].includes(document.querySelector("[data-load-message]").textContent));
    assert.deepEqual(await startScreen(), {
      open: false,
      loadFormShown: true,
      selected: bravo.wallet_path,
      message: "Choose a saved wallet or browse for a wallet file.",
    });
  });
});
