// Answers given while the window thread is kept busy at the toolkit's drawing priority (a window
// that always has a frame to draw, as a page with an animation has on a machine that cannot keep
// up): each call, answered on a thread of its own (or let go there unanswered), on the command
// pool or on the window thread, must reach the page while the busy spell lasts. The spell ends once the call's answer has
// arrived, or after its 20 s: an answer that waits for the window thread to be idle comes after it.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });

const CALLS = {
  "its own thread": () => invoke("test_answer_later", { ms: 0, n: 7 }),
  // The page learns it as "Command bridge got no answer."
  "a responder let go on its own thread": () => invoke("test_drop_later", { ms: 0 }),
  // Refused on the pool's thread: no wallet is loaded.
  "the command pool": () => invoke("read_local_transaction_index_stamp"),
  "the window thread": () => invoke("lock_wallet"),
};

async function run() {
  const first = {};
  for (const [where, call] of Object.entries(CALLS)) {
    const spell = invoke("test_keep_busy", { ms: 20000 }).then(() => "the busy spell's end");
    const answer = call().then(
      () => "the answer",
      () => "the answer",
    );
    first[where] = await Promise.race([answer, spell]);
    await invoke("test_end_busy");
    await Promise.all([answer, spell]);
  }
  await report("first", first);
}

run()
  .catch((error) => report("failed", String(error)))
  .then(() => report("done", true));
