// Run by harness-teardown.test.mjs under `node --test --test-force-exit`: each test starts a
// program through one of the harness's roads and fails before it closes it. The programs the
// file's process started are written to $STARTED_PROGRAMS_FILE, one process id a line.
import { execFileSync } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { startBridge } from "../harness.mjs";
import { repoRoot } from "../paths.mjs";
import { startTestNode } from "../test-node.mjs";

const [alpha] = JSON.parse(readFileSync(path.join(repoRoot, "test_support", "data", "wallets", "wallets.json"), "utf8"));
const roads = {
  bridge: () => startBridge({ settingsText: "[GUI]\n" }),
  "test node": () => startTestNode(alpha.short_address),
};

for (const [name, start] of Object.entries(roads)) {
  test(name, async () => {
    await start();
    const children = execFileSync("ps", ["-o", "pid=", "--ppid", String(process.pid)], { encoding: "utf8" });
    appendFileSync(process.env.STARTED_PROGRAMS_FILE, children);
    throw new Error(`${name}: failed before its close`);
  });
}
