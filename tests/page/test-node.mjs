// The loopback test node program (build/test_support/brevane-test-node) for page tests.
//
//   import { startTestNode, testNodeBinary } from "./test-node.mjs";
//   const node = await startTestNode(wallet.short_address, { scenario: "busy" });
//   node.address                        // "127.0.0.1:<port>", for the settings' node list
//   node.requests()                     // [{ code, payload }] received so far (payload: hex)
//   await node.waitForRequest((r) => r.code === 8)   // resolves with the first match
//   await node.close()
//
// `testNodeBinary` is the program ($BREVANE_TEST_NODE, else the build folder's), or undefined
// when it is not built (skip the test then). `scenario` is "small" (the default) or "busy".
// waitForRequest rejects when the node exits first or `timeout` ms (default 20000) pass.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { repoRoot } from "./paths.mjs";

export const testNodeBinary = [process.env.BREVANE_TEST_NODE, path.join(repoRoot, "build", "test_support", "brevane-test-node")]
  .filter(Boolean)
  .find((candidate) => existsSync(candidate));

export async function startTestNode(wallet, { scenario = "small" } = {}) {
  const child = spawn(testNodeBinary, ["--scenario", scenario, wallet], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const received = [];
  const waiters = new Set();
  let exited = false;
  const exit = new Promise((resolve) =>
    child.once("exit", (code) => {
      exited = true;
      for (const waiter of waiters) waiter.reject(new Error(`test node exited with ${code}`));
      resolve(code);
    }),
  );
  const address = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`test node exited with ${code}`)));
    lines.once("line", resolve);
  });
  lines.on("line", (line) => {
    const request = JSON.parse(line);
    received.push(request);
    for (const waiter of waiters) if (waiter.predicate(request)) waiter.resolve(request);
  });
  return {
    address: address.trim(),
    requests: () => [...received],
    waitForRequest(predicate, { timeout = 20000 } = {}) {
      const seen = received.find(predicate);
      if (seen) return Promise.resolve(seen);
      if (exited) return Promise.reject(new Error("test node has exited"));
      return new Promise((resolve, reject) => {
        const waiter = { predicate };
        const timer = setTimeout(() => done(reject, new Error("no such request reached the test node")), timeout);
        const done = (settle, value) => {
          clearTimeout(timer);
          waiters.delete(waiter);
          settle(value);
        };
        waiter.resolve = (value) => done(resolve, value);
        waiter.reject = (error) => done(reject, error);
        waiters.add(waiter);
      });
    },
    async close() {
      if (!exited) child.stdin.end();
      await exit;
    },
  };
}
