/*
 * Sets, clears and copies the active wallet, each inside SessionSlot::with_lock, so slot and
 * generation change together under one lock.
 */
#include "wallet_app/wallet_state.h"

namespace brevane::app {

std::expected<void, std::string> set_active_wallet(WalletState& state, ActiveWallet wallet) {
  // On failure `wallet` is destroyed when this function returns, wiping its secrets.
  return state.session.with_lock([&](std::optional<ActiveWallet>& slot) {
    slot.reset();
    slot.emplace(std::move(wallet));
    // Raised inside the lock, so a broken slot, for which this function is not called, leaves the
    // generation as it was.
    state.session_generation.fetch_add(1);
  });
}

std::expected<void, std::string> clear_active_wallet(WalletState& state) {
  return state.session.with_lock([&](std::optional<ActiveWallet>& slot) {
    slot.reset();
    state.session_generation.fetch_add(1);
  });
}

std::expected<ActiveWalletSnapshot, std::string> active_wallet_snapshot(WalletState& state) {
  auto copied = state.session.with_lock(
      [](std::optional<ActiveWallet>& slot) -> std::optional<ActiveWalletSnapshot> {
        if (!slot) return std::nullopt;
        return ActiveWalletSnapshot{slot->wallet_name, slot->wallet_path, slot->keys,
                                    slot->vanity_address};
      });
  // Two layers are unpacked: the outer one fails when the slot is broken, the inner one is empty
  // when no wallet is loaded.
  if (!copied) return std::unexpected(copied.error());
  if (!*copied) return std::unexpected(std::string(kNoWalletLoaded));
  return std::move(**copied);
}

}  // namespace brevane::app
