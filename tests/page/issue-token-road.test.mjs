// Issue More Tokens end to end against the real commands of the test bridge and the loopback
// test node's busy chain, whose wallet created TOKA without a cap: Sign and Save, Sign and
// Broadcast (the node receives kind 11 for TOKA, the commands get the page's node), and the
// buttons enabled again after an action only while the token is known to be issuable.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { before, describe, test } from "node:test";
import { atomicUnits, fixtureWallets, lastMined, testNodeBinary, useTestNodeBridge } from "./test-node.mjs";
import { openWithFixtureWallet } from "./wallet-page.mjs";

const [alpha] = fixtureWallets;
const chain = useTestNodeBridge(alpha, { scenario: "busy", savedTransactions: true });
const savedFiles = () => (existsSync(chain.unbroadcastFolder) ? readdirSync(chain.unbroadcastFolder).filter((name) => name.endsWith(".json")) : []);
// The issues (kind 11) the node received, as the hex of their binary transactions.
const broadcastIssues = () =>
  chain.node
    .requests()
    .filter((r) => r.code === 8 && r.payload.startsWith("0b"))
    .map((r) => r.payload);
const TOKA_HEX = Buffer.from("TOKA").toString("hex");

let page;

async function answerKeyPrompt() {
  await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
  await page.fill("[data-backup-key-input]", alpha.wallet_key);
  await page.click("[data-backup-key-submit]");
}

async function issueOutcome() {
  await page.waitForFunction(() => issueTokenMessage.classList.contains("success") && !issueTokenMessage.textContent.startsWith("Signing") || issueTokenMessage.classList.contains("error"), null, {
    timeout: 30000,
  });
  return page.evaluate(() => [issueTokenMessage.textContent, issueTokenMessage.className]);
}

const buttonsEnabled = () => page.evaluate(() => [issueTokenSaveButton.disabled, issueTokenBroadcastButton.disabled].map((disabled) => !disabled));
// The issue commands the page called, with their arguments.
const issueCalls = () => page.evaluate(() => globalThis.issueCommandCalls);

async function openIssueForm() {
  await page.evaluate(() => openTransactionType("Issue More Tokens"));
  await page.waitForFunction(() => issueTokenMessage.textContent === "The active wallet may issue more of this token.", null, { timeout: 20000 });
  await page.selectOption("[data-issue-token-ticker]", "TOKA");
  await page.waitForFunction(() => issueTokenMessage.textContent === "The active wallet may issue more of this token.", null, { timeout: 20000 });
  assert.deepEqual(await buttonsEnabled(), [true, true]);
}

describe("issuing more tokens end to end", { skip: !testNodeBinary && "brevane-test-node not built" }, () => {
  before(async () => {
    page = await openWithFixtureWallet(chain, alpha);
    await page.evaluate(() => {
      const real = globalThis.invoke;
      globalThis.issueCommandCalls = [];
      globalThis.invoke = (name, args) => {
        if (/issue_token_transaction$/.test(name)) globalThis.issueCommandCalls.push({ name, args: Object.fromEntries(Object.entries(args).filter(([key]) => key !== "walletKey")) });
        return real(name, args);
      };
    });
  });

  test("Sign and Save writes the issue to a file and broadcasts nothing", async () => {
    await openIssueForm();
    await page.fill("[data-issue-token-number]", "25");
    await page.click("[data-issue-token-save]");
    await answerKeyPrompt();
    const [message, className] = await issueOutcome();
    assert.equal(className, "startup-message success", message);
    const [fileName] = savedFiles();
    assert.equal(message, `Issue-token transaction saved: ${fileName}`);
    assert.deepEqual(broadcastIssues(), []);
    assert.deepEqual(await buttonsEnabled(), [true, true], "TOKA stays issuable");
    const node = await page.evaluate(() => activeBroadcastNode());
    assert.deepEqual((await issueCalls()).at(-1), {
      name: "save_issue_token_transaction",
      args: { broadcastNode: node, ticker: "TOKA", number: "2500000000", txfee: "10000000000" },
    });
  });

  test("Sign and Broadcast sends kind 11 for TOKA to the page's node", async () => {
    await openIssueForm();
    await page.fill("[data-issue-token-number]", "12.5");
    await page.click("[data-issue-token-broadcast]");
    await answerKeyPrompt();
    const [message, className] = await issueOutcome();
    assert.equal(className, "startup-message success", message);
    const issues = broadcastIssues();
    assert.equal(issues.length, 1);
    assert.ok(issues[0].includes(TOKA_HEX), "the issue names TOKA");
    assert.ok(issues[0].includes(alpha.short_address.split(".")[0]), "and the wallet");
    const typed = { creator: alpha.short_address, ticker: "TOKA", number: atomicUnits("12.5"), txfee: atomicUnits("100") };
    assert.deepEqual(await lastMined(chain.node, 11, typed), typed, "the node mined the typed amount");
    assert.equal(chain.node.address, await page.evaluate(() => activeBroadcastNode()));
    assert.deepEqual((await issueCalls()).at(-1), {
      name: "broadcast_issue_token_transaction",
      args: { broadcastNode: chain.node.address, ticker: "TOKA", number: "1250000000", txfee: "10000000000" },
    });
    assert.deepEqual(await buttonsEnabled(), [true, true], "TOKA stays issuable");
  });

  test("an action ends with the buttons disabled once the token's eligibility is gone", async () => {
    await openIssueForm();
    await page.fill("[data-issue-token-number]", "1");
    await page.click("[data-issue-token-save]");
    await page.waitForSelector("[data-backup-key-modal]:not(.hidden)");
    // A new lookup begins while the key prompt is open: it forgets what the last one said.
    await page.evaluate(() => resetIssueTokenDetails());
    await page.fill("[data-backup-key-input]", alpha.wallet_key);
    await page.click("[data-backup-key-submit]");
    await issueOutcome();
    assert.deepEqual(await buttonsEnabled(), [false, false]);
  });

  test("a token burn broadcast from the Burn form: the node mines the typed amount of TOKA", async () => {
    await page.click("[data-view=send]");
    await page.click("[data-transaction-type=Burn]");
    await page.waitForFunction(() => [...burnAssetSelect.options].some((option) => option.value === "TOKA|0"), null, { timeout: 20000 });
    await page.selectOption("[data-burn-asset]", "TOKA|0");
    await page.fill("[data-burn-amount]", "0.00001");
    const fee = await page.inputValue("[data-burn-fee]");
    await page.click("[data-burn-broadcast]");
    await answerKeyPrompt();
    await page.waitForFunction(() => /success|error/.test(burnMessage.className) && !burnMessage.textContent.startsWith("Signing"), null, { timeout: 30000 });
    const [message, className] = await page.evaluate(() => [burnMessage.textContent, burnMessage.className]);
    assert.equal(className, "startup-message success", message);
    const typed = { address: alpha.short_address, coin: "TOKA", nft_series: 0, value: atomicUnits("0.00001"), txfee: atomicUnits(fee) };
    assert.deepEqual(await lastMined(chain.node, 10, typed), typed);
  });
});
