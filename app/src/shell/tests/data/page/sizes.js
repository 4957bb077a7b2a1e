// Answers of many sizes, each sealed natively a buffer at a time: the empty text, texts whose
// characters of two, three and four UTF-8 bytes fall across the seal's 48 KB buffers at every
// offset, and one of 3 MB. Each answer must come back as sent.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });
const BUFFER = 3 * 16384;

function texts() {
  // The answer is {"ok":true,"value":"<text>"}: the text starts 21 bytes in.
  const start = 21;
  const made = ["", "é", "€", "𝄞"];
  for (const wide of ["é", "€", "𝄞"]) {
    const bytes = new TextEncoder().encode(wide).length;
    for (let shift = 0; shift < bytes; shift++) {
      const ascii = BUFFER - start - shift;
      made.push(`${"a".repeat(ascii)}${wide.repeat(3)}`, `${"b".repeat(ascii + BUFFER)}${wide}${"c".repeat(5)}`);
    }
  }
  made.push(`${"€é𝄞x\"\\\n".repeat(240000)}end`);
  return made;
}

async function run() {
  const sent = texts();
  for (const [n, text] of sent.entries()) {
    const answer = await invoke("test_echo", { text });
    if (answer !== text) throw new Error(`answer ${n} (${text.length} characters) came back as ${answer.length} characters`);
  }
  await report("answers", sent.length);
}

run()
  .catch((error) => report("failed", String(error)))
  .then(() => report("done", true));
