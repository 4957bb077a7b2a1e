// The layout table (see layout-views.mjs) of the Dashboard, History, Receive, Assets, NFTs and
// Loans views.
import { EXTRA_NFTS, layoutTable, showView, waitFor } from "./layout-views.mjs";

layoutTable("the wallet's views fit a laptop window and a phone", [
  {
    name: "dashboard",
    open: async ({ page }) => {
      await showView(page, "dashboard");
      await waitFor(page, () => recentTransactionsBody.children.length > 0 && activeWalletBalances.length > 0);
    },
    show: [".recent-table"],
  },
  {
    name: "history-page-1",
    open: async ({ page }) => {
      await showView(page, "history");
      await waitFor(page, () => historyCount.textContent === "Showing 1-100 of 252" && historyTransactions.children.length > 0);
    },
    show: ["[data-history-export-open]"],
  },
  {
    name: "history-page-2",
    open: async ({ page }) => {
      // From page 1 whatever the size before left shown: a Next from page 2 would show page 3,
      // and the wait below would pass only while page 2's text was still on screen.
      await showView(page, "history");
      await waitFor(page, () => historyCount.textContent.endsWith(" of 252"));
      await page.evaluate(() => document.querySelector("[data-history-page=first]").click());
      await waitFor(page, () => historyCount.textContent === "Showing 1-100 of 252");
      await page.evaluate(() => document.querySelector("[data-history-page=next]").click());
      await waitFor(page, () => historyCount.textContent === "Showing 101-200 of 252");
    },
    show: ["[data-history-export-open]"],
  },
  {
    name: "history-export",
    open: async ({ page }) => {
      await showView(page, "history");
      await waitFor(page, () => historyCount.textContent.endsWith(" of 252"));
      await page.evaluate(() => toggleHistoryExportModal(true));
    },
    close: ({ page }) => page.evaluate(() => toggleHistoryExportModal(false)),
    roots: ["[data-history-export-modal]"],
  },
  {
    name: "receive",
    open: async ({ page }) => {
      await showView(page, "receive");
      await page.fill("[data-payment-amount]", "1234.56789012");
      await page.fill("[data-payment-label]", "Invoice 2026-12 for the busy wallet");
      // The request as drawn: its URI with the amount and label, its code's caption, and the
      // wallet's tokens to ask for.
      await waitFor(
        page,
        () =>
          /[?&]amount=1234\.56789012&label=./.test(paymentUriInput.value) &&
          paymentQrLabel.textContent === "Invoice 2026-12 for the busy wallet" &&
          paymentAssetSelect.options.length > 1,
      );
    },
  },
  {
    name: "assets",
    open: async ({ page }) => {
      await showView(page, "assets");
      await waitFor(page, () => document.querySelectorAll("[data-assets-cards] > *").length > 0);
    },
  },
  {
    name: "nfts",
    open: async ({ page }) => {
      await showView(page, "nfts");
      await waitFor(page, (count) => nftsState.textContent === `Showing 1-30 of ${count} NFTs` && !nftsLoading && !nftsCachingVisible, EXTRA_NFTS + 2);
    },
    show: ["[data-nfts-pagination]"],
  },
  {
    name: "loans",
    open: async ({ page }) => {
      await showView(page, "loans");
      await waitFor(page, () => !loansPageCall.inFlight && loansContracts.some((contract) => contract.payments.length > 0));
      await page.evaluate(() => {
        const paid = loansContracts.find((contract) => contract.payments.length > 0);
        document.querySelector(`[data-loan-contract="${paid.contract}"]`).click();
      });
      await waitFor(page, () => document.querySelectorAll("[data-loan-payment-history] tbody tr").length > 0);
    },
    show: ["[data-loan-payment-history]"],
  },
]);
