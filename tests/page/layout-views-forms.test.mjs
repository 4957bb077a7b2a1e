// The layout table (see layout-views.mjs) of every transaction form.
import { AGENCY, LONG_VANITY, layoutTable, waitFor } from "./layout-views.mjs";

async function openForm(page, type, fill) {
  await page.evaluate((name) => openTransactionType(name), type);
  await waitFor(page, (name) => currentTransactionType === name, type);
  if (fill) await fill(page);
}

layoutTable(
  "every transaction form fits a laptop window and a phone",
  [
    ["Transfer", async (page) => {
      await page.fill("[data-transfer-receiver]", AGENCY);
      await waitFor(page, () => [...transferAssetSelect.options].some((option) => option.dataset.asset === "BVTC"));
      const coin = await page.evaluate(() => [...transferAssetSelect.options].find((option) => option.dataset.asset === "BVTC").value);
      await page.selectOption("[data-transfer-asset]", coin);
      await page.fill("[data-transfer-amount]", "12345.67890123");
    }],
    ["Create Token"],
    ["Create NFT"],
    ["Issue More Tokens"],
    ["Burn"],
    ["Swap"],
    ["Create Loan"],
    ["Loan Payment"],
    ["Collateral Claim"],
    ["Marketing"],
    ["Data Storage"],
    ["Vanity Address", async (page) => {
      await page.fill("[data-vanity-name]", LONG_VANITY);
    }, ["[data-vanity-name]"]],
  ].map(([type, fill, show]) => ({
    name: `form-${type.toLowerCase().replace(/ /g, "-")}`,
    open: ({ page }) => openForm(page, type, fill),
    show,
  })),
);
