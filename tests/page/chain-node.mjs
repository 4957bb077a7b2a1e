// The loopback test node (build/test_support/brevane-test-node) serving the chain scenario for
// one wallet, for the page tests that run against the real commands.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { repoRoot } from "./paths.mjs";

export const nodeBinary = [process.env.BREVANE_TEST_NODE, path.join(repoRoot, "build", "test_support", "brevane-test-node")]
  .filter(Boolean)
  .find((candidate) => existsSync(candidate));

// Starts the node for `wallet` (a short address); answers its address, the request codes it
// has reported so far (in the order the connections finished) and a close function.
export async function startTestNode(wallet) {
  const child = spawn(nodeBinary, [wallet], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const codes = [];
  const address = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`test node exited with ${code}`)));
    lines.once("line", resolve);
  });
  lines.on("line", (line) => codes.push(JSON.parse(line).code));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    address: address.trim(),
    codes,
    async close() {
      child.stdin.end();
      await exited;
    },
  };
}
