"use strict";
// The NFT ownership registry that the transfer, the other forms and the views share: what the
// node's NFT catalogue says of each NFT the address may hold.

// "<name lower case>|<series>" to { ownershipType (0 indivisible, 1 fractional), remainingSupply },
// loaded from the NFT catalogue of one node for one address: the key it was loaded for.
let nftOwnershipRegistry = new Map();
let nftOwnershipRegistryKey = "";
let nftOwnershipRegistryLoad = null;

function nftRegistryKey(asset, series) {
  const number = Number(series ?? 0);
  return `${String(asset ?? "").trim().toLowerCase()}|${Number.isFinite(number) ? number : 0}`;
}

function updateNftOwnershipRegistry(nfts, registryKey) {
  const registry = new Map();
  for (const row of Array.isArray(nfts) ? nfts : []) {
    const name = String(row?.nft_name ?? "").trim();
    if (name === "") continue;
    registry.set(nftRegistryKey(name, row?.series), {
      ownershipType: Number(row?.ownership_type ?? 0),
      remainingSupply: parseAtomicAmount(row?.remaining_supply) ?? 0n,
    });
  }
  nftOwnershipRegistry = registry;
  nftOwnershipRegistryKey = String(registryKey ?? "");
}

function nftOwnershipMetadata(asset, series) {
  return nftOwnershipRegistry.get(nftRegistryKey(asset, series)) ?? null;
}

function nftOwnershipRegistryWantedKey(node) {
  return `${activeWalletAddressShort || activeWalletAddressHex}|${node}`;
}

// Loads the registry when the address or the node differs from the key it holds; callers that
// ask while it loads share the one load. A failure reaches the caller and keeps the registry.
function ensureNftOwnershipRegistry() {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || node === "") return Promise.resolve();
  const key = nftOwnershipRegistryWantedKey(node);
  if (nftOwnershipRegistryKey === key) return Promise.resolve();
  if (nftOwnershipRegistryLoad?.key === key) return nftOwnershipRegistryLoad.promise;
  const promise = (async () => {
    try {
      const nfts = await invoke("nft_list", { broadcastNode: node });
      updateNftOwnershipRegistry(nfts, key);
    } finally {
      if (nftOwnershipRegistryLoad?.key === key) nftOwnershipRegistryLoad = null;
    }
  })();
  nftOwnershipRegistryLoad = { key, promise };
  return promise;
}
