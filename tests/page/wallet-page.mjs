// A page with scripted wallet and node answers, shared by the session, dashboard and timer tests.
import { after, before, beforeEach } from "node:test";
import { launchBrowser, openPage, startBridge, waitUntil } from "./harness.mjs";

export const NODES = ["127.0.0.1:39301", "127.0.0.1:39302"];
export const NODE_LIST = NODES.map((address, i) => ({ label: `NODE_${i + 1}`, address }));

export function walletSummary(name, { network = "testnet", vanity = null, hex } = {}) {
  const addressHex = hex ?? Buffer.from(name.padEnd(20, "#")).toString("hex").slice(0, 40);
  const suffix = network === "mainnet" ? "bvc" : "bvtc";
  return {
    wallet_name: name,
    short_address: `${addressHex}.${suffix}`,
    short_address_hex: `${addressHex}2e${network === "mainnet" ? "01" : "02"}`,
    vanity_address: vanity,
    wallet_path: `/home/ann/gui-wallets/${network}/${name}.wallet`,
    private_key_image: "iVBORw0KGgo=",
  };
}

export const NETWORK_INFO = {
  version: 1,
  network: "testnet",
  time: 1765800000,
  wallet_prefix: "BVTC",
  height: 1234,
  next_block_difficulty: 77,
  total_block_transactions: 5000,
  total_mempool_transactions: 3,
  largest_tx_fee: "150000000",
};

// Answers for the calls the page makes by itself once a wallet is open; tests override them.
export function backgroundAnswers(overrides = {}) {
  return {
    list_broadcast_nodes: NODE_LIST,
    read_gui_settings: { auto_lock_timeout: "15 minutes", clipboard_clear_timeout: "60 seconds", require_key_before_signing: true },
    list_wallets: [],
    check_wallet_registration: { registered: false },
    network_info: NETWORK_INFO,
    token_list: [],
    nft_list: [],
    get_active_wallet_balances: [],
    ...overrides,
  };
}

export async function openWalletPage(browser, bridge, { answers = {}, ...options } = {}) {
  // The page's start fills the node picker from the scripted list: once started, it has a node.
  return openPage(browser, bridge.url, { answers: backgroundAnswers(answers), ...options });
}

// One bridge and one browser for the file, and a fresh wallet page before every test: `onOpen`
// takes the opened page (with `bridge` and `browser`) before the test runs.
export function useWalletPage(options, onOpen) {
  let bridge;
  let browser;
  let opened;
  before(async () => {
    bridge = await startBridge({ settingsText: "[Paths]\nWALLET_PATH = \n[GUI]\n" });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await bridge?.close();
  });
  beforeEach(async () => {
    await opened?.page.close();
    opened = await openWalletPage(browser, bridge, options);
    await onOpen({ ...opened, bridge, browser });
  });
}

// Makes `wallet` the active wallet as a successful load does and waits for its registration
// check to settle.
export async function activate(page, wallet) {
  await page.evaluate((w) => {
    updateActiveWallet(w);
    document.body.classList.add("wallet-open");
  }, wallet);
  await page.waitForFunction(() => !registrationCheckCall.inFlight);
}

// A scripted answer held until `release()`, which is set once a call has reached the script:
// the page's call being on its way is not enough, as a script set meanwhile would answer it.
export function heldAnswer(value) {
  const held = { release: null };
  held.answer = () => new Promise((resolve) => (held.release = () => resolve(value)));
  return held;
}

export const reachedScript = (held) => waitUntil(() => held.release !== null);

// A row of the send view's list of saved transactions, found once the list's refresh (which
// the view starts on entry) is over: a row replaced by that refresh between a click's press and
// its release would lose the click.
export async function settledSavedRow(page, row, { timeout = 20000 } = {}) {
  await page.waitForFunction(() => !unbroadcastRefreshInFlight, null, { timeout });
  await row.waitFor({ timeout });
  return row;
}

export function callsOf(calls, name) {
  return calls.filter((call) => call.name === name);
}

// Opens a fixture wallet (test_support/data/wallets) through the start screen's load form and
// waits until the node reports its address registered (with `registered: false`, only until the
// wallet is open: the selected node may be one that never answers).
export async function loadFixtureWallet(page, wallet, { registered = true } = {}) {
  await page.click("[data-start-mode=load]");
  await page.waitForFunction((file) => [...walletListSelect.options].some((o) => o.text === file), wallet.file);
  await page.selectOption("[data-wallet-list]", { label: wallet.file });
  await page.fill("[data-load-wallet-key]", wallet.wallet_key);
  await page.click("[data-load-wallet-submit]");
  if (registered) await page.waitForFunction(() => registrationRegistered, null, { timeout: 30000 });
  else await page.waitForFunction(() => walletLoaded, null, { timeout: 30000 });
}

// Opens the page on a test-node bridge (`useTestNodeBridge`) and loads a fixture wallet, then
// waits until the node has answered its registration and its balances.
export async function openWithFixtureWallet(chain, wallet) {
  const { page } = await openPage(chain.browser, chain.bridge.url);
  await loadFixtureWallet(page, wallet);
  await page.waitForFunction(() => registrationRegistered && activeWalletBalances.length > 0, null, { timeout: 30000 });
  return page;
}
