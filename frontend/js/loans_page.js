"use strict";
// Loans page: the wallet's loan contracts rebuilt from its local history. This part holds the
// schedule maths the page and the loan forms share: periods, due dates, payments due by now,
// delinquency and whether (and why) the collateral may be claimed. Times are Unix seconds.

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
