"use strict";
// The page's own store of the active address's transaction history and its background sync.

// The wallet cache token names the wallet that an asynchronous step started for; a step whose
// token is no longer the active one drops its result.
function activeWalletCacheToken() {
  if (activeWalletAddressShort !== "") return activeWalletAddressShort.toLowerCase();
  if (activeWalletAddressHex !== "") return activeWalletAddressHex;
  return activeWalletPath;
}

function isActiveWalletCacheToken(token) {
  return walletLoaded && token !== "" && token === activeWalletCacheToken();
}
