// A loopback proxy in front of a node, for page tests of a node that goes away and comes back.
//
//   import { startNodeProxy } from "./node-proxy.mjs";
//   const proxy = await startNodeProxy(node.address);   // "127.0.0.1:<port>" of the real node
//   proxy.address                 // "127.0.0.1:<port>", for the settings' node list
//   await proxy.setMode("silent") // "open" | "silent" | "closed"
//   proxy.accepted()              // connections accepted so far
//   proxy.lastNodeBytesAt()       // when bytes of the node last went on to the wallet (ms; 0: none)
//   await proxy.waitForConnection({ after })   // the first connection accepted after `after`
//   await proxy.close()
//
// "open" passes every connection through to the node; "silent" accepts connections, reads what
// comes and never answers (as a node that hangs); "closed" stops listening, so a connection is
// refused at once (as a node whose port is closed). A connection keeps the mode it was accepted
// under until the proxy closes, except that closing the port ends every connection, as a node
// that stops does. The port stays the same across modes.
import { readFileSync } from "node:fs";
import net from "node:net";

export async function startNodeProxy(target, { mode = "open" } = {}) {
  const [targetHost, targetPort] = splitAddress(target);
  const sockets = new Set();
  let current = "closed";
  let accepted = 0;
  let lastNodeBytesAt = 0;
  const waiters = new Set();

  const server = net.createServer((socket) => {
    accepted += 1;
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => {});
    for (const waiter of waiters) waiter(accepted);
    if (current !== "open") {
      socket.on("data", () => {});
      return;
    }
    const upstream = net.connect(targetPort, targetHost);
    sockets.add(upstream);
    upstream.on("close", () => sockets.delete(upstream));
    upstream.on("error", () => socket.destroy());
    socket.on("close", () => upstream.destroy());
    upstream.on("close", () => socket.destroy());
    socket.pipe(upstream);
    upstream.pipe(socket);
    upstream.on("data", () => {
      lastNodeBytesAt = Date.now();
    });
  });

  const listen = (port) =>
    new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(port, "127.0.0.1", () => {
        server.off("error", reject);
        resolve(server.address().port);
      });
    });
  const stopListening = () =>
    new Promise((resolve) => {
      server.close(() => resolve());
      for (const socket of sockets) socket.destroy();
    });

  const port = await listenOutsideEphemeralPorts(listen);
  current = "open";
  const proxy = {
    address: `127.0.0.1:${port}`,
    mode: () => current,
    accepted: () => accepted,
    lastNodeBytesAt: () => lastNodeBytesAt,
    async setMode(next) {
      if (!["open", "silent", "closed"].includes(next)) throw new Error(`unknown proxy mode ${next}`);
      if (next === current) return;
      if (next === "closed") {
        current = "closed";
        await stopListening();
        return;
      }
      if (current === "closed") await listen(port);
      current = next;
    },
    // Resolves once more than `after` connections were accepted (default: one more than now).
    waitForConnection({ after = accepted, timeout = 30000 } = {}) {
      if (accepted > after) return Promise.resolve(accepted);
      return new Promise((resolve, reject) => {
        const waiter = (count) => {
          if (count <= after) return;
          clearTimeout(timer);
          waiters.delete(waiter);
          resolve(count);
        };
        const timer = setTimeout(() => {
          waiters.delete(waiter);
          reject(new Error(`no connection reached the proxy at ${proxy.address}`));
        }, timeout);
        waiters.add(waiter);
      });
    },
    async close() {
      if (current !== "closed") await stopListening();
      current = "closed";
    },
  };
  await proxy.setMode(mode);
  return proxy;
}

// A port of its own below the kernel's range for ports it hands out by itself (to listeners on
// port 0 and to outgoing connections): while "closed" leaves it unbound, no other test's server
// can be given it, and no connection to it can be given it as its own port and so reach itself.
async function listenOutsideEphemeralPorts(listen) {
  let low = 32768;
  try {
    low = Number(readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/)[0]) || low;
  } catch {
    // Not Linux, or no /proc: the usual range.
  }
  const first = Math.max(1024, low - 12000);
  for (let tries = 0; ; tries += 1) {
    const port = first + Math.floor(Math.random() * (low - first));
    try {
      return await listen(port);
    } catch (error) {
      if (error.code !== "EADDRINUSE" || tries >= 100) throw error;
    }
  }
}

function splitAddress(address) {
  const colon = address.lastIndexOf(":");
  return [address.slice(0, colon), Number(address.slice(colon + 1))];
}
