// The loopback IPFS gateway of the test chains: the metadata documents and images of their NFTs
// (chain_scenario.h), so that nothing the wallet fetches for an NFT card leaves 127.0.0.1.
//
//   import { startIpfsGateway } from "../../test_support/ipfs-gateway.mjs";
//   const gateway = await startIpfsGateway();
//   gateway.url          // "http://127.0.0.1:<port>/ipfs/", for IPFS_GATEWAY in the [GUI] section
//   gateway.requests     // the paths asked so far, in order
//   await gateway.close()
//
//   node test_support/ipfs-gateway.mjs    // prints the gateway's url, serves until stdin closes
//
// /ipfs/bafyKitty/… answers the KITTY document ("Kitty Three", image /kitty.png), /ipfs/bafyBadge/…
// the BADGE one ("Busy Badge", image /badge.png); the images are two small PNGs of different
// colours. Any other path is a 404. Listens on 127.0.0.1 only.
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";

const IMAGES = {
  "/kitty.png": "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGN40aOBFTEMLQkAbyBnAYlYdIQAAAAASUVORK5CYII=",
  "/badge.png": "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGPQyLuDFTEMLQkA99VcgY8NZxEAAAAASUVORK5CYII=",
};

const DOCUMENTS = [
  { root: "/ipfs/bafyKitty/", name: "Kitty Three", description: "A cat of the test chain.", image: "/kitty.png" },
  { root: "/ipfs/bafyBadge/", name: "Busy Badge", description: "A badge of the busy chain.", image: "/badge.png" },
];

export function startIpfsGateway() {
  const requests = [];
  const server = createServer((request, response) => {
    const url = request.url ?? "";
    requests.push(url);
    const { port } = server.address();
    const document = DOCUMENTS.find((entry) => url.startsWith(entry.root));
    if (document) {
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(
        JSON.stringify({ name: document.name, description: document.description, image: `http://127.0.0.1:${port}${document.image}` }),
      );
      return;
    }
    if (Object.hasOwn(IMAGES, url)) {
      response.writeHead(200, { "Content-Type": "image/png" });
      response.end(Buffer.from(IMAGES[url], "base64"));
      return;
    }
    response.writeHead(404, { "Content-Type": "text/plain" });
    response.end("not found");
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/ipfs/`,
        requests,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const gateway = await startIpfsGateway();
  process.stdout.write(`${gateway.url}\n`);
  process.stdin.resume();
  process.stdin.on("end", () => gateway.close().then(() => process.exit(0)));
}
