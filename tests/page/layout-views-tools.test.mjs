// The layout table (see layout-views.mjs) of the Marketing, Address Book, Settings, Saved
// Transactions and Address Data views.
import { AGENCY, layoutTable, showView, waitFor } from "./layout-views.mjs";

layoutTable(
  "the tool views fit a laptop window and a phone",
  [
    {
      name: "marketing",
      open: async ({ page }) => {
        await showView(page, "marketing");
        await page.fill("[data-marketing-campaign-advertiser]", AGENCY);
        await page.fill("[data-marketing-campaign-id]", "7");
        await page.click("[data-marketing-campaign-load]");
        await waitFor(page, () => !marketingCampaignLoading && marketingCampaignRows.children.length > 0);
      },
    },
    {
      name: "address-book",
      open: async ({ page }) => {
        await showView(page, "addressbook");
        await waitFor(page, () => addressBookLoaded && addressBookRows.children.length >= 4);
      },
      show: ["[data-address-book-rows]", "[data-address-book-cards]"],
    },
    {
      name: "settings",
      open: async ({ page }) => {
        await showView(page, "settings");
        // The settings file as read: the IPFS gateway is the test's own.
        await waitFor(page, () => settingsLoaded && settingsIpfsGatewayInput.value.startsWith("http://127.0.0.1:"));
      },
    },
    {
      name: "saved-transactions",
      open: async ({ page }) => {
        await page.evaluate(() => openImportTransaction());
        // The saved-transactions folder as listed (none are saved on this chain).
        await waitFor(page, () => !unbroadcastRefreshInFlight && unbroadcastListMessage.textContent === "No unbroadcast transactions found.");
      },
    },
    {
      name: "address-data",
      at: "storage",
      open: async ({ storagePage }) => {
        await showView(storagePage, "addressdata");
        await waitFor(storagePage, () => !addressDataSelect.disabled && !addressDataLoading && addressDataSelect.options.length > 2);
        const key = await storagePage.evaluate(() => addressDataSelect.options[2].value);
        await storagePage.selectOption("[data-address-data-select]", key);
        await waitFor(storagePage, () => document.querySelectorAll("[data-address-data-groups] tbody tr").length > 0);
      },
      show: ["[data-address-data-groups]"],
    },
  ],
  { storage: true },
);
