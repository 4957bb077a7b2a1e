// Sends a wallet key and a private key through the bridge both ways (a wallet made, its printable
// backup, the private key imported as a second wallet, its backup), then locks the wallet. The
// keys are made here, never read from a file the probe serves, and reported reversed, so that
// the probe's own report lines hold no copy the test could mistake for one the bridge kept.
"use strict";

const report = (key, value) => invoke("test_report", { key, value });
const reversed = (text) => [...text].reverse().join("");

async function run() {
  const random = [...crypto.getRandomValues(new Uint8Array(14))];
  const walletKey = `k-${random.map((b) => b.toString(16).padStart(2, "0")).join("")}`;
  const network = "testnet";
  await invoke("create_wallet", { network, walletName: "made", walletKey });
  const made = await invoke("printable_wallet_backup", { walletKey });
  const privateKey = made.private_key;
  await invoke("import_private_key_wallet", { network, walletName: "imported", walletKey, privateKey });
  const imported = await invoke("printable_wallet_backup", { walletKey });
  await invoke("lock_wallet");
  await report("secrets", {
    wallet_key: reversed(walletKey),
    private_key: reversed(privateKey),
    same_key: imported.private_key === privateKey,
  });
  await report("done", true);
}

run().catch((error) => report("failed", String(error)));
