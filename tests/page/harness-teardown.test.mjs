// A test file whose tests fail before they close what they started still ends, and every
// program it started through the harness ends with it: one that stayed kept the file's process,
// and with it the test command, waiting for good.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { waitUntil } from "./harness.mjs";
import { testNodeBinary } from "./test-node.mjs";

const fixture = fileURLToPath(new URL("./data/fails-before-closing.mjs", import.meta.url));

// Running (not yet ended, or ended and not yet collected) as /proc tells it.
const running = (pid) => {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};

test("a file whose tests fail before closing ends, and the programs it started end with it", { skip: !testNodeBinary && "brevane-test-node not built", timeout: 180000 }, async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "brevane-teardown-"));
  try {
    const started = path.join(dir, "started");
    // A run of its own, not a part of this one (the runner tells its files by NODE_TEST_CONTEXT).
    const env = { ...process.env, STARTED_PROGRAMS_FILE: started };
    delete env.NODE_TEST_CONTEXT;
    const run = spawn(process.execPath, ["--test", "--test-force-exit", fixture], {
      env,
      stdio: "ignore",
    });
    const code = await new Promise((resolve) => run.once("exit", resolve));
    assert.equal(code, 1, "the file's tests failed");
    assert.ok(existsSync(started), "the file's tests started their programs");
    const pids = [...new Set(readFileSync(started, "utf8").split(/\s+/).filter(Boolean).map(Number))];
    // One program a road at least: the bridge and the test node.
    assert.ok(pids.length >= 2, `programs started: ${pids}`);
    assert.ok(await waitUntil(() => pids.every((pid) => !running(pid)), { timeout: 10000 }), `still running: ${pids.filter(running)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// The roads above are the programs the page tests start: every `spawn` under tests/page goes
// through `endsWithTheFile`, so that a program started by a new road ends with its file too. This
// file's own run of the fixture is waited for to its end.
test("every program the page tests start goes through endsWithTheFile", () => {
  const pageDir = path.dirname(fixture);
  const sources = (dir) =>
    readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
      entry.isDirectory() ? sources(path.join(dir, entry.name)) : entry.name.endsWith(".mjs") ? [path.join(dir, entry.name)] : [],
    );
  const self = fileURLToPath(import.meta.url);
  const unowned = sources(path.dirname(pageDir))
    .filter((file) => file !== self)
    .flatMap((file) => [...readFileSync(file, "utf8").matchAll(/(endsWithTheFile\(\s*)?\bspawn\(/g)].filter((found) => !found[1]).map(() => path.basename(file)));
  assert.deepEqual(unowned, []);
});
