"use strict";
// The wallet's loan contracts rebuilt from its local history (kinds 7, 8 and 9 of the history
// store), for the Loans view and the loan forms' contract lists, with the schedule maths: periods,
// due dates, payments due by now, delinquency and whether (and why) the collateral may be
// claimed. Only whether a contract's collateral was claimed is asked from the node. Times are
// Unix seconds.

const SECONDS_PER_DAY = 86400;
const SECONDS_PER_WEEK = 604800;

function loanPeriodLabel(period) {
  const text = String(period ?? "").trim().toLowerCase();
  const known = { d: "daily", daily: "daily", w: "weekly", weekly: "weekly", m: "monthly", monthly: "monthly" };
  return Object.hasOwn(known, text) ? known[text] : text || "unknown";
}

// The same UTC time of day `months` calendar months later, the day clamped to the target month.
function addUtcMonths(timestampSeconds, months) {
  const start = new Date(timestampSeconds * 1000);
  const monthIndex = start.getUTCMonth() + months;
  const year = start.getUTCFullYear() + Math.floor(monthIndex / 12);
  const month = ((monthIndex % 12) + 12) % 12;
  const lastDay = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  const day = Math.min(start.getUTCDate(), lastDay);
  const time = Date.UTC(year, month, day, start.getUTCHours(), start.getUTCMinutes(), start.getUTCSeconds());
  return Math.floor(time / 1000);
}

// The due time of scheduled payment `index` (from 1), or null.
function loanDueDateForPayment(contract, index) {
  const start = Number(contract?.start_timestamp ?? 0);
  if (!start || !index) return null;
  const period = loanPeriodLabel(contract.payment_period);
  if (period === "daily") return start + index * SECONDS_PER_DAY;
  if (period === "weekly") return start + index * SECONDS_PER_WEEK;
  if (period === "monthly") return addUtcMonths(start, index);
  return null;
}

function loanPaymentsDueCount(contract, nowSeconds) {
  const start = Number(contract?.start_timestamp ?? 0);
  const total = Number(contract?.payment_number ?? 0);
  if (!start || !total || nowSeconds <= start) return 0;
  const period = loanPeriodLabel(contract.payment_period);
  const elapsed = nowSeconds - start;
  let due = 0;
  if (period === "daily") due = Math.floor(elapsed / SECONDS_PER_DAY);
  else if (period === "weekly") due = Math.floor(elapsed / SECONDS_PER_WEEK);
  else if (period === "monthly") {
    const now = new Date(nowSeconds * 1000);
    const begin = new Date(start * 1000);
    due = (now.getUTCFullYear() - begin.getUTCFullYear()) * 12 + (now.getUTCMonth() - begin.getUTCMonth());
    if (nowSeconds < addUtcMonths(start, due)) due -= 1;
  }
  return Math.min(Math.max(due, 0), total);
}

function loanFinalGracePeriodPassed(contract, nowSeconds) {
  const total = Number(contract?.payment_number ?? 0);
  if (!total) return false;
  const due = loanDueDateForPayment(contract, total + Number(contract.grace_period ?? 0));
  return due !== null && nowSeconds >= due + SECONDS_PER_DAY;
}

function loanAtomic(value) {
  return parseAtomicAmount(value) ?? 0n;
}

// "delinquent" when less was paid than the payments due by now, else "active"; a claimed
// contract is "inactive". A fully repaid contract stays active until its collateral is claimed.
function loanContractStatus(contract, nowSeconds) {
  if (String(contract?.collateral_claimed_by ?? "") !== "") return "inactive";
  const due = BigInt(loanPaymentsDueCount(contract, nowSeconds)) * loanAtomic(contract.payment_amount);
  return due > loanAtomic(contract.confirmed_paid) ? "delinquent" : "active";
}

// Why the wallet in `role` may claim the collateral now; "" when it may not.
function localCollateralClaimReason(contract, role, nowSeconds) {
  if (!contract || contract.status === "inactive") return "";
  const remaining = loanAtomic(contract.remaining_balance);
  if (role === "borrower") return remaining === 0n ? "Loan is fully repaid, so the borrower can reclaim collateral." : "";
  if (role !== "lender") return "";
  if (remaining > 0n && loanFinalGracePeriodPassed(contract, nowSeconds)) {
    return "The full loan term plus allowed grace has passed and an unpaid balance remains.";
  }
  const due = loanPaymentsDueCount(contract, nowSeconds);
  if (due <= Number(contract.grace_period ?? 0)) return "";
  let overdue = BigInt(due) * loanAtomic(contract.payment_amount) - loanAtomic(contract.confirmed_paid);
  if (overdue < 0n) overdue = 0n;
  const allowed = loanAtomic(contract.max_late_value);
  return overdue > allowed ? `Borrower is late by ${overdue - allowed} atomic units beyond the allowed threshold.` : "";
}

// The due time of the next payment, "No remaining payments" or "--".
function nextLoanPaymentDueLabel(contract, formatDate) {
  if (contract?.status === "inactive") return "No remaining payments";
  const payment = loanAtomic(contract?.payment_amount);
  const total = Number(contract?.payment_number ?? 0);
  if (!total || payment === 0n) return "--";
  const completed = Number(loanAtomic(contract.confirmed_paid) / payment);
  if (completed >= total) return "No remaining payments";
  const due = loanDueDateForPayment(contract, completed + 1);
  return due === null ? "--" : formatDate(due);
}

// ---- contracts rebuilt from the history store ---------------------------------------------------

const LOAN_HISTORY_KINDS = ["7", "8", "9"];

function loansNowSeconds() {
  return Math.floor(Date.now() / 1000);
}

// The wallet's role in a contract, either address form matching.
function activeLoanRole(contract) {
  if (isActiveWalletAddress(contract?.lender)) return "lender";
  if (isActiveWalletAddress(contract?.borrower)) return "borrower";
  return "unknown";
}

// An amount of a stored record as a big integer; null unless it is an exact whole number (a JSON
// number past the safe integers was rounded on its way into the store and is never counted).
function storedLoanAmount(value) {
  try {
    const amount = exactJsonAmount(value ?? 0);
    return amount < 0n ? null : amount;
  } catch {
    return null;
  }
}

function storedLoanCount(value) {
  const number = Number(value ?? 0);
  return Number.isSafeInteger(number) && number >= 0 ? number : 0;
}

function storedLoanTime(inner) {
  for (const value of [inner?.time, inner?.timestamp]) {
    const seconds = Number(value);
    if (Number.isSafeInteger(seconds) && seconds > 0) return seconds;
  }
  return 0;
}

function storedLoanText(value) {
  return value == null ? "" : String(value);
}

// The ids of the store's loan records: those listed under kinds 7, 8 and 9, else every id.
function loanHistoryTxids(index) {
  const byType = index?.type_to_txids ?? {};
  const listed = LOAN_HISTORY_KINDS.flatMap((kind) => (Array.isArray(byType[kind]) ? byType[kind] : []));
  const ids = listed.length > 0 ? listed : (index?.ordered_txids ?? []);
  return [...new Set(ids.map((id) => storedLoanText(id)).filter((id) => id !== ""))];
}

// A local loan contract from its stored loan record, before its payments are counted; null when
// an amount of the record is not exact.
function localLoanContractFromRecord(txid, loan) {
  const amounts = ["loan_amount", "collateral_amount", "payment_amount", "max_late_value"].map((key) => storedLoanAmount(loan[key]));
  if (amounts.includes(null)) return null;
  const [loanAmount, collateralAmount, paymentAmount, maxLateValue] = amounts;
  const paymentNumber = storedLoanCount(loan.payment_number);
  const totalDue = (paymentAmount * BigInt(paymentNumber)).toString();
  return {
    contract: txid,
    status: "active",
    start_timestamp: storedLoanTime(loan),
    lender: storedLoanText(loan.lender),
    borrower: storedLoanText(loan.borrower),
    loan_asset: storedLoanText(loan.loan_coin).trim() || activeBaseCoin(),
    loan_amount: loanAmount.toString(),
    collateral: storedLoanText(loan.collateral).trim() || activeBaseCoin(),
    collateral_amount: collateralAmount.toString(),
    payment_period: loanPeriodLabel(loan.payment_period),
    payment_number: paymentNumber,
    payment_amount: paymentAmount.toString(),
    grace_period: storedLoanCount(loan.grace_period),
    max_late_value: maxLateValue.toString(),
    confirmed_paid: "0",
    pending_paid: "0",
    remaining_balance: totalDue,
    remaining_after_pending: totalDue,
    payments: [],
    collateral_claimed_by: "",
  };
}

function localLoanPayment(txid, payment) {
  const amount = storedLoanAmount(payment.payback_amount);
  if (amount === null) return null;
  const timestamp = storedLoanTime(payment);
  return {
    txid,
    amount: atomicToDecimal(amount),
    amount_atomic: amount.toString(),
    payer: storedLoanText(payment.address),
    timestamp,
    date: formatHistoryDate(timestamp),
  };
}

// Totals, payment order and status of a contract whose payments and claim are in place.
function finalizeLocalLoanContract(contract, nowSeconds) {
  const paid = contract.payments.reduce((sum, payment) => sum + BigInt(payment.amount_atomic), 0n);
  const totalDue = BigInt(contract.payment_amount) * BigInt(contract.payment_number);
  const remaining = (paid > totalDue ? 0n : totalDue - paid).toString();
  contract.payments.sort((a, b) => a.timestamp - b.timestamp);
  Object.assign(contract, {
    confirmed_paid: paid.toString(),
    pending_paid: "0",
    remaining_balance: remaining,
    remaining_after_pending: remaining,
  });
  contract.status = loanContractStatus(contract, nowSeconds);
  return contract;
}

// The contracts of the active wallet (lender or borrower) among history records ({txid,
// transaction}), with their payments and claims, in the records' order.
function localLoanContractsFromRecords(records, nowSeconds) {
  const contracts = new Map();
  for (const record of records) {
    const loan = record?.transaction?.unsigned_loan_contract;
    if (!isPlainObject(loan)) continue;
    const contract = localLoanContractFromRecord(storedLoanText(record.txid), loan);
    if (contract && activeLoanRole(contract) !== "unknown" && !contracts.has(contract.contract)) {
      contracts.set(contract.contract, contract);
    }
  }
  for (const record of records) {
    const payment = record?.transaction?.unsigned_contract_payment;
    const claim = record?.transaction?.unsigned_collateral_claim;
    const paid = isPlainObject(payment) ? contracts.get(storedLoanText(payment.contract_hash)) : undefined;
    if (paid) {
      const entry = localLoanPayment(storedLoanText(record.txid), payment);
      if (entry) paid.payments.push(entry);
    }
    const claimed = isPlainObject(claim) ? contracts.get(storedLoanText(claim.contract_hash)) : undefined;
    const claimer = storedLoanText(claim?.address);
    if (claimed && claimer !== "") claimed.collateral_claimed_by = claimer;
  }
  return [...contracts.values()].map((contract) => finalizeLocalLoanContract(contract, nowSeconds));
}

async function loadLocalLoanContractsFromCache(walletToken) {
  const index = await readTransactionIndexObject(walletToken);
  const txids = loanHistoryTxids(index);
  if (txids.length === 0) return [];
  const cache = await readTransactionCacheRecordBatches(index, txids, walletToken);
  return localLoanContractsFromRecords(transactionRecordsForTxids(cache, cache.ordered_txids), loansNowSeconds());
}

// Marks the contracts whose collateral the node reports claimed; a failed lookup changes nothing.
async function applyRemoteCollateralStatuses(contracts) {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "" || contracts.length === 0) return contracts;
  const open = contracts.filter((contract) => contract.contract !== "" && contract.collateral_claimed_by === "");
  await Promise.all(
    open.map(async (contract) => {
      try {
        const answer = await waitForViewNode(
          invoke("collateral_status", { broadcastNode: node, contractHash: contract.contract }),
          node,
        );
        if (answer?.claimed === true) Object.assign(contract, { collateral_claimed_by: "remote", status: "inactive" });
      } catch {
        // The locally derived state stays in force.
      }
    }),
  );
  return contracts;
}

// The wallet's contracts with the node's collateral state; nothing once another wallet is active.
async function loadLocalLoanContracts(walletToken) {
  const contracts = await applyRemoteCollateralStatuses(await loadLocalLoanContractsFromCache(walletToken));
  return isActiveWalletCacheToken(walletToken) ? contracts : [];
}

// The loans the wallet still has to pay, for the loan payment form.
async function loadLocalActiveBorrowerLoanContracts(walletToken) {
  const contracts = await loadLocalLoanContracts(walletToken);
  return contracts.filter(
    (contract) =>
      isActiveWalletAddress(contract.borrower) && contract.status !== "inactive" && BigInt(contract.remaining_after_pending) > 0n,
  );
}

// The collateral the wallet may claim now, with the reason, for the collateral claim form.
async function loadLocalClaimableCollateralContracts(walletToken) {
  const contracts = await loadLocalLoanContracts(walletToken);
  const now = loansNowSeconds();
  const rows = [];
  for (const contract of contracts) {
    const role = activeLoanRole(contract);
    const reason = localCollateralClaimReason(contract, role, now);
    if (reason === "") continue;
    rows.push({
      contract: contract.contract,
      role,
      reason,
      lender: contract.lender,
      borrower: contract.borrower,
      loan_asset: contract.loan_asset,
      loan_amount: contract.loan_amount,
      collateral: contract.collateral,
      collateral_amount: contract.collateral_amount,
      confirmed_paid: contract.confirmed_paid,
      pending_paid: contract.pending_paid,
      remaining_balance: contract.remaining_balance,
      remaining_after_pending: contract.remaining_after_pending,
      fee: COLLATERAL_CLAIM_FEE_ATOMIC.toString(),
    });
  }
  return rows.sort((a, b) => (a.contract < b.contract ? -1 : a.contract > b.contract ? 1 : 0));
}
