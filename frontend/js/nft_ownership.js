"use strict";
// What the chosen node's NFT catalogue says, for the forms and the views that share it: the
// ownership registry (how each NFT the address may hold is owned) and the keys of the NFTs it
// lists, which tell an NFT balance from a token one.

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

// The NFTs the chosen node's catalogue lists, by key, so that the dashboard and the assets view
// tell an NFT balance from a token one; kept for a while for one node.
const DASHBOARD_NFT_BALANCE_CACHE_MS = 300000;

let knownNftBalanceKeys = new Set();
let knownNftBalanceNode = "";
let knownNftBalanceLoadedAt = 0;
let knownNftBalanceLoad = null;

// A view that tells NFT balances apart with the keys (the assets view's cards of held coins and
// tokens) says how it is drawn again when a refresh changes them; each runs in the order given,
// before the refresh answers.
const nftBalanceKeysFollowers = [];

function followNftBalanceKeys(fn) {
  nftBalanceKeysFollowers.push(fn);
}

function announceNftBalanceKeysChange() {
  for (const fn of nftBalanceKeysFollowers) {
    try {
      fn();
    } catch (error) {
      console.error("A view could not follow the NFT keys:", error);
    }
  }
}

function isDashboardNftBalance(row) {
  return Number(row?.nft_series ?? 0) > 0 || knownNftBalanceKeys.has(nftRegistryKey(row?.asset, row?.nft_series));
}

function dashboardNftBalanceKeysReady() {
  const node = activeBroadcastNode();
  return node !== "" && knownNftBalanceNode === node;
}

function dashboardNftBalanceKeysFresh() {
  return dashboardNftBalanceKeysReady() && Date.now() - knownNftBalanceLoadedAt < DASHBOARD_NFT_BALANCE_CACHE_MS;
}

function invalidateDashboardNftBalanceKeys() {
  knownNftBalanceNode = "";
  knownNftBalanceLoadedAt = 0;
}

function refreshDashboardNftBalanceKeys() {
  const invoke = walletBridgeInvoke();
  const node = activeBroadcastNode();
  if (!invoke || !node) return Promise.resolve(false);
  if (dashboardNftBalanceKeysFresh()) return Promise.resolve(false);
  if (knownNftBalanceLoad) return knownNftBalanceLoad;
  const wasReady = dashboardNftBalanceKeysReady();
  knownNftBalanceLoad = (async () => {
    try {
      const rows = await invoke("nft_list", { broadcastNode: node });
      const keys = new Set();
      for (const row of Array.isArray(rows) ? rows : []) {
        const name = String(row?.nft_name ?? "").trim();
        if (name === "") continue;
        keys.add(nftRegistryKey(name, row?.series));
      }
      const before = [...knownNftBalanceKeys].sort().join(",");
      const after = [...keys].sort().join(",");
      knownNftBalanceKeys = keys;
      knownNftBalanceNode = node;
      knownNftBalanceLoadedAt = Date.now();
      const changed = !wasReady || before !== after;
      if (changed) announceNftBalanceKeysChange();
      return changed;
    } catch (error) {
      if (!nodeLeftFailure(error)) console.error("NFT list for the dashboard failed:", error);
      return false;
    } finally {
      knownNftBalanceLoad = null;
    }
  })();
  return knownNftBalanceLoad;
}
