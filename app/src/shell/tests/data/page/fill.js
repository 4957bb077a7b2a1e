// A form field that the page fills by itself, as its own buttons do (the largest amount, a
// chosen address), telling its listeners with input events of its own: no typing.
"use strict";

addEventListener("load", () => {
  const amount = document.getElementById("amount");
  amount.focus();
  amount.value = "12.5";
  amount.dispatchEvent(new Event("input", { bubbles: true }));
  amount.dispatchEvent(new InputEvent("input", { bubbles: true, data: "12.5", inputType: "insertText" }));
  invoke("test_report", { key: "done", value: amount.value });
});
