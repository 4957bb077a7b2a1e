// A form field that the test types into; every change is reported, so the test knows the page saw
// it before it asks the window to close.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });

addEventListener("load", () => {
  const amount = document.getElementById("amount");
  amount.addEventListener("input", () => report("typed", amount.value));
  amount.focus();
  report("done", true);
});
