// Thousands of answers of distinct texts, then a pause long enough for the engine to let its
// script context of that time go (more than 10 s without a message), then a reload; a few rounds.
// Each answer must come back as sent.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });
const ROUNDS = 3;
const ANSWERS = 2000;

async function round(number) {
  // Texts of many lengths, so that the engine's freed strings are soon reused.
  const texts = Array.from(
    { length: ANSWERS },
    (_, n) => `round ${number} answer ${n} ${Math.random()} ${"x".repeat(Math.floor(Math.random() * 4000))}`,
  );
  for (let at = 0; at < texts.length; at += 250) {
    const slice = texts.slice(at, at + 250);
    const answers = await Promise.all(slice.map((text) => invoke("test_echo", { text })));
    const wrong = answers.findIndex((answer, n) => answer !== slice[n]);
    if (wrong >= 0) throw new Error(`answer ${at + wrong} came back as ${JSON.stringify(answers[wrong])}`);
  }
  await invoke("test_answer_later", { ms: 11000, n: number });
}

async function run() {
  const number = Number(new URLSearchParams(location.search).get("round") ?? "0");
  await round(number);
  if (number + 1 < ROUNDS) {
    location.href = `index.html?round=${number + 1}`;
    return;
  }
  await report("rounds", ROUNDS);
  await report("done", true);
}

run().catch((error) => report("failed", String(error)));
