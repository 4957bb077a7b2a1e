// Loan contracts rebuilt from the history store for the loans page and the two loan forms, run
// without a page over a scripted store and node.
import assert from "node:assert/strict";
import { test } from "node:test";
import { loadPageScripts, TRANSACTION_HISTORY_SCRIPTS } from "./page-scripts.mjs";

const WALLET = "616e6e2323232323232323232323232323232323";
const OTHER = "89abcdef0123456789abcdef0123456789abcdef";
const THIRD = "5fc8737f1cb7ac3c1ed294a92e92d39d6cb01619";
const DAY = 86400;
const now = Math.floor(Date.now() / 1000);
const id = (letter) => letter.repeat(64);

// A decoded loan record as the history store keeps it: addresses as 44 hex digits.
const loan = (fields) => ({
  unsigned_loan_contract: {
    txtype: 7,
    time: now - 3 * DAY - DAY / 2,
    loan_coin: "GOLD",
    loan_amount: 1000,
    lender: `${OTHER}02`,
    collateral: "ART",
    collateral_amount: 5,
    borrower: `${WALLET}02`,
    payment_period: "d",
    payment_number: 12,
    payment_amount: 100,
    grace_period: 1,
    max_late_value: 0,
    ...fields,
  },
});
const payment = (contract, amount, time, address = `${WALLET}02`) => ({
  unsigned_contract_payment: { txtype: 8, time, payback_amount: amount, contract_hash: contract, address },
});
const claim = (contract, address) => ({ unsigned_collateral_claim: { txtype: 9, contract_hash: contract, address } });

const RECORDS = {
  // Borrowed, paid 200 of the 300 due by now (listed newest payment first).
  [id("a")]: loan({}),
  [id("1")]: payment(id("a"), 100, now - DAY),
  [id("2")]: payment(id("a"), "100", now - 2 * DAY),
  // Lent (the short text form, in capitals), repaid with one payment of 2.5 coins.
  [id("b")]: loan({
    lender: `${WALLET}.BVTC`,
    borrower: `${OTHER}.bvtc`,
    loan_coin: "",
    collateral: "",
    loan_amount: 250000000,
    payment_number: 1,
    payment_amount: 250000000,
    payment_period: "m",
  }),
  [id("3")]: payment(id("b"), 250000000, now - 60, `${OTHER}02`),
  // Between two other wallets: never shown, whatever its payments.
  [id("c")]: loan({ lender: `${OTHER}02`, borrower: `${THIRD}02` }),
  [id("4")]: payment(id("c"), 100, now - DAY),
  // Claimed on the chain; and one whose claim record names nobody.
  [id("d")]: loan({}),
  [id("5")]: claim(id("d"), `${OTHER}02`),
  [id("e")]: loan({ payment_number: 1, payment_amount: 100 }),
  [id("6")]: claim(id("e"), ""),
  [id("7")]: payment(id("e"), 100, now - DAY),
  // Unclaimed here, claimed on the node.
  [id("f")]: loan({}),
  // An amount no JSON number holds exactly: the record is not counted.
  [id("9")]: loan({ loan_amount: 2 ** 60 }),
  [id("8")]: payment(id("a"), 2 ** 60, now),
};

function storeIndex(typed = true) {
  const txids = Object.keys(RECORDS);
  const kind = (txid) => String(Object.values(RECORDS[txid])[0].txtype);
  const index = { next_id: txids.length + 1, ordered_txids: txids, txid_to_file: {}, txid_to_type: {}, type_to_txids: {} };
  txids.forEach((txid, i) => {
    index.txid_to_file[txid] = `${String(i + 1).padStart(8, "0")}.json`;
    if (typed) (index.type_to_txids[kind(txid)] ??= []).push(txid);
  });
  return index;
}

const token = `${WALLET}.bvtc`;

// A page context over the scripted store, active for WALLET, asking one broadcast node.
function loansContext({ typed = true, onStatus = () => ({ claimed: false }) } = {}) {
  const index = storeIndex(typed);
  const files = Object.fromEntries(Object.entries(index.txid_to_file).map(([txid, file]) => [file, txid]));
  const statusCalls = [];
  const invoke = async (name, args) => {
    if (name === "read_local_transaction_index") return JSON.stringify(index);
    if (name === "read_local_transaction_record") {
      const txid = files[args.fileName];
      return JSON.stringify({ txid, txtype: 0, block: 10, transaction: RECORDS[txid] });
    }
    if (name === "collateral_status") {
      statusCalls.push(args);
      return onStatus(args, page);
    }
    throw new Error(`unexpected command ${name}`);
  };
  const page = loadPageScripts(["dashboard_network", ...TRANSACTION_HISTORY_SCRIPTS, "history_page", "loans_page"], { invoke });
  page.run(`walletLoaded = true; activeWalletAddressShort = "${WALLET}.bvtc"; activeWalletAddressHex = "${WALLET}02";`);
  page.run(`activeBroadcastNode = () => "127.0.0.1:39301";`);
  // Answers are copied out of the page's realm, so that they compare as plain values.
  const load = async (name) => JSON.parse(JSON.stringify(await page.call(name, token)));
  return { ...page, load, statusCalls };
}

const summary = (contract) => [
  contract.contract[0],
  contract.status,
  contract.loan_asset,
  contract.collateral,
  contract.confirmed_paid,
  contract.remaining_after_pending,
  contract.collateral_claimed_by,
  contract.payments.map((entry) => `${entry.amount}@${entry.txid[0]}`).join(" "),
];

test("contracts are rebuilt with their payments, claims and the node's claimed state", async () => {
  const page = loansContext({ onStatus: ({ contractHash }) => ({ claimed: contractHash === id("f") }) });
  const contracts = await page.load("loadLocalLoanContracts");
  assert.deepEqual(contracts.map(summary), [
    ["a", "delinquent", "GOLD", "ART", "200", "1000", "", "0.00000100@2 0.00000100@1"],
    ["b", "active", "BVTC", "BVTC", "250000000", "0", "", "2.50000000@3"],
    ["d", "inactive", "GOLD", "ART", "0", "1200", `${OTHER}02`, ""],
    ["e", "active", "GOLD", "ART", "100", "0", "", "0.00000100@7"],
    ["f", "inactive", "GOLD", "ART", "0", "1200", "remote", ""],
  ]);
  // Only contracts without a claimer are asked about, all with the chosen node.
  assert.deepEqual(
    page.statusCalls.map((call) => [call.broadcastNode, call.contractHash[0]]),
    ["a", "b", "e", "f"].map((letter) => ["127.0.0.1:39301", letter]),
  );
  const [first] = contracts;
  assert.deepEqual(
    [first.payment_period, first.start_timestamp, first.payments[0].payer, first.payments[0].amount_atomic],
    ["daily", now - 3 * DAY - DAY / 2, `${WALLET}02`, "100"],
  );
});

test("the loan payment form gets the loans still to pay, the claim form what may be claimed now", async () => {
  const page = loansContext();
  const owed = await page.load("loadLocalActiveBorrowerLoanContracts");
  assert.deepEqual(owed.map((row) => [row.contract[0], row.lender, row.payment_period, row.remaining_after_pending]), [
    ["a", `${OTHER}02`, "daily", "1000"],
    ["f", `${OTHER}02`, "daily", "1200"],
  ]);
  const claims = await page.load("loadLocalClaimableCollateralContracts");
  assert.deepEqual(
    claims.map((row) => [row.contract[0], row.role, row.reason, row.fee, row.collateral_amount]),
    [["e", "borrower", "Loan is fully repaid, so the borrower can reclaim collateral.", "300000000", "5"]],
  );
});

test("an index without kind lists is read whole", async () => {
  const page = loansContext({ typed: false });
  const contracts = await page.load("loadLocalLoanContracts");
  assert.deepEqual(contracts.map((contract) => contract.contract[0]), ["a", "b", "d", "e", "f"]);
});

test("a lookup that ends after another wallet became active answers nothing", async () => {
  const page = loansContext({
    onStatus: (_, context) => {
      context.run(`activeWalletAddressShort = "${OTHER}.bvtc"; activeWalletAddressHex = "${OTHER}02";`);
      return { claimed: false };
    },
  });
  assert.deepEqual(await page.load("loadLocalLoanContracts"), []);
});
