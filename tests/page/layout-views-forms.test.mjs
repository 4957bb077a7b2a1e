// The layout table (see layout-views.mjs) of every transaction form.
import assert from "node:assert/strict";
import { settled } from "./harness.mjs";
import { AGENCY, LONG_VANITY, layoutTable, waitFor } from "./layout-views.mjs";

// Opens the form and waits until what it reads (balances, tokens, contracts, keys) has been
// answered and drawn: the form is shown, with its fields, and none of its lists still loading.
async function openForm(page, type, fill) {
  await page.evaluate((name) => openTransactionType(name), type);
  await waitFor(page, (name) => currentTransactionType === name, type);
  await settled(page);
  if (fill) await fill(page);
  const seen = await page.evaluate((name) => {
    const { key } = TRANSACTION_TYPES.find((entry) => entry.type === name);
    const form = document.querySelector(`[data-${key}-form]`);
    const box = form?.getBoundingClientRect();
    const fields = form ? [...form.querySelectorAll("input, select, textarea")].filter((field) => field.offsetParent !== null) : [];
    return {
      shown: Boolean(box && box.width > 0 && box.height > 0 && !form.closest(".hidden")),
      fields: fields.length,
      loading: fields.filter((field) => field.tagName === "SELECT" && /^Loading/.test(field.selectedOptions[0]?.text ?? "")).map((field) => field.name || field.className),
    };
  }, type);
  assert.ok(seen.shown && seen.fields > 0, `the ${type} form is shown with its fields`);
  assert.deepEqual(seen.loading, [], `the ${type} form's lists have loaded`);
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
