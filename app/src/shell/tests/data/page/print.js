// Each F2 opens the print dialog of a framed sheet, as the printable backup does. Each round first
// sends a burst of calls answered from threads of their own, as a change of node does, a few of
// them still pending when the dialog opens or the window closes. Without a form, each round then
// locks the wallet and loads the page again, as a person does between backups; with one, typing
// into it is reported and the page stays.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });
const later = (ms, n) => invoke("test_answer_later", { ms, n });

const burst = () => {
  for (let n = 0; n < 20; n++) {
    later(n % 5 === 0 ? 1500 + 100 * n : Math.floor(Math.random() * 200), n).catch(() => {});
  }
};

const loadSheet = () =>
  new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.addEventListener("load", () => resolve(frame), { once: true });
    frame.src = "sheet.html";
    document.body.append(frame);
  });

let round = Number(new URLSearchParams(location.search).get("round") ?? 0);
let printing = false;

async function printRound() {
  printing = true;
  round += 1;
  burst();
  const frame = await loadSheet();
  await report("printing", round);
  // Holds the page until the dialog closes.
  frame.contentWindow.print();
  frame.remove();
  printing = false;
  await report("printed", round);
  if (document.getElementById("amount")) return;
  await invoke("lock_wallet").catch(() => {});
  location.href = `index.html?round=${round}`;
}

addEventListener("keydown", (event) => {
  if (event.key !== "F2" || printing) return;
  event.preventDefault();
  printRound().catch((error) => report("failed", String(error)));
});

addEventListener("load", () => {
  const amount = document.getElementById("amount");
  if (amount) {
    amount.addEventListener("input", () => report("typed", amount.value));
    amount.focus();
  }
  report("done", true);
});
