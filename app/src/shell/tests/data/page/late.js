// Calls whose answers come late, from threads of their own: three times a batch answered after the
// engine has let the page's script context of that time go (more than 10 s without a message),
// then a batch still pending when the wallet locks and the page reloads. The reloaded page's
// own calls must still be answered.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });
const later = (ms, n) => invoke("test_answer_later", { ms, n });
const batch = (count, ms) => Array.from({ length: count }, (_, n) => later(ms(n), n));

async function first() {
  for (let round = 0; round < 3; round++) {
    const slow = batch(30, (n) => 11000 + 10 * n);
    await slow[0];
    const quick = batch(30, () => Math.floor(Math.random() * 300));
    await Promise.all([...slow, ...quick]);
  }
  for (const call of batch(30, (n) => 2000 + 50 * n)) call.catch(() => {});
  await invoke("lock_wallet").catch(() => {});
  location.href = "index.html?phase=reloaded";
}

async function reloaded() {
  const answers = await Promise.all(batch(20, () => Math.floor(Math.random() * 300)));
  // The first page's calls answer meanwhile, to a page that is gone.
  await later(4000, 20);
  await report("answers", answers);
  await report("done", true);
}

const phase = new URLSearchParams(location.search).get("phase");
(phase === "reloaded" ? reloaded() : first()).catch((error) => report("failed", String(error)));
