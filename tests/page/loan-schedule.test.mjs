// The loan schedule maths of the loans page, run without a page.
import assert from "node:assert/strict";
import vm from "node:vm";
import { test } from "node:test";
import { loadAppState, readPageScript } from "./page-scripts.mjs";

const state = loadAppState();
vm.runInContext(readPageScript("loans_page"), state.context, { filename: "loans_page.js" });
const call = state.call;
const utc = (text) => Date.parse(`${text}Z`) / 1000;
const DAY = 86400;

const monthly = (fields = {}) => ({
  start_timestamp: utc("2026-01-31T10:00:00"),
  payment_period: "m",
  payment_number: 12,
  payment_amount: "100",
  grace_period: 1,
  max_late_value: "50",
  confirmed_paid: "0",
  remaining_balance: "1200",
  collateral_claimed_by: "",
  ...fields,
});

test("a monthly loan started on 31 January is first due on the last day of February", () => {
  const loan = monthly();
  assert.equal(call("loanDueDateForPayment", loan, 1), utc("2026-02-28T10:00:00"));
  assert.equal(call("loanDueDateForPayment", monthly({ start_timestamp: utc("2028-01-31T10:00:00") }), 1), utc("2028-02-29T10:00:00"));
  assert.equal(call("loanDueDateForPayment", loan, 13), utc("2027-02-28T10:00:00"));
  const cases = [
    ["2026-02-28T09:00:00", 0],
    ["2026-02-28T10:00:00", 1],
    ["2026-03-30T23:59:59", 1],
    ["2026-03-31T10:00:00", 2],
    ["2030-01-01T00:00:00", 12],
  ];
  for (const [now, due] of cases) assert.equal(call("loanPaymentsDueCount", loan, utc(now)), due, now);
  assert.equal(call("loanPaymentsDueCount", monthly({ payment_period: "d" }), utc("2026-02-03T09:59:59")), 2);
  assert.equal(call("loanPaymentsDueCount", monthly({ payment_period: "weekly" }), utc("2026-02-14T10:00:00")), 2);
});

test("delinquent or active by what was paid against what is due", () => {
  const start = utc("2026-01-01T00:00:00");
  const now = call("addUtcMonths", start, 3) + DAY;
  const cases = [
    [{ confirmed_paid: "200" }, "delinquent"],
    [{ confirmed_paid: "300" }, "active"],
    [{ confirmed_paid: "1200", remaining_balance: "0" }, "active"],
    [{ confirmed_paid: "0", collateral_claimed_by: "remote" }, "inactive"],
  ];
  for (const [fields, status] of cases) {
    assert.equal(call("loanContractStatus", monthly({ start_timestamp: start, ...fields }), now), status, JSON.stringify(fields));
  }
});

test("the claim reason: late by beyond the allowed value, the final grace, the borrower's reclaim", () => {
  const start = utc("2026-01-01T00:00:00");
  const twoDue = call("addUtcMonths", start, 2) + 60;
  const cases = [
    ["lender", { confirmed_paid: "100" }, twoDue, "Borrower is late by 50 atomic units beyond the allowed threshold."],
    ["lender", { confirmed_paid: "150" }, twoDue, ""],
    ["lender", { confirmed_paid: "0" }, call("addUtcMonths", start, 1) + 60, ""],
    ["lender", { confirmed_paid: "1100", remaining_balance: "100" }, call("addUtcMonths", start, 13) + DAY, "The full loan term plus allowed grace has passed and an unpaid balance remains."],
    ["borrower", { confirmed_paid: "1200", remaining_balance: "0" }, twoDue, "Loan is fully repaid, so the borrower can reclaim collateral."],
    ["borrower", { confirmed_paid: "100" }, twoDue, ""],
    ["unknown", { confirmed_paid: "0" }, twoDue, ""],
    ["borrower", { remaining_balance: "0", status: "inactive" }, twoDue, ""],
  ];
  for (const [role, fields, now, reason] of cases) {
    const loan = monthly({ start_timestamp: start, ...fields });
    assert.equal(call("localCollateralClaimReason", loan, role, now), reason, `${role} ${JSON.stringify(fields)}`);
  }
});

test("the next payment text, and an unknown period that is never due", () => {
  const format = (seconds) => `at ${seconds}`;
  const loan = monthly({ confirmed_paid: "250" });
  assert.equal(call("nextLoanPaymentDueLabel", loan, format), `at ${utc("2026-04-30T10:00:00")}`);
  assert.equal(call("nextLoanPaymentDueLabel", monthly({ confirmed_paid: "1200" }), format), "No remaining payments");
  assert.equal(call("nextLoanPaymentDueLabel", monthly({ status: "inactive" }), format), "No remaining payments");
  const odd = monthly({ payment_period: "q" });
  assert.equal(call("loanPeriodLabel", "q"), "q");
  assert.equal(call("loanPeriodLabel", " "), "unknown");
  assert.equal(call("nextLoanPaymentDueLabel", odd, format), "--");
  assert.equal(call("loanPaymentsDueCount", odd, utc("2030-01-01T00:00:00")), 0);
});
