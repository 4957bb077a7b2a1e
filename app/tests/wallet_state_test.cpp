/*
 * Drives the wallet slot of a WalletState through its set, clear and snapshot functions and checks
 * the slot and the session generation after them. A set or a clear that succeeds adds one to that
 * counter and a snapshot adds nothing, so an expected number is 1 plus the changes made so far.
 * The last test makes a lock holder throw and checks that the slot is refused from then on.
 */
#include "wallet_app/wallet_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brevane::app {
namespace {

// Builds the texts from `name`, so a test can tell which wallet it reads back: "second" gives
// "short-second" and "private-second". The public key is "09ab" for every wallet and cannot tell
// two apart.
ActiveWallet make_wallet(const std::string& name, std::optional<std::string> vanity = {}) {
  return ActiveWallet{name,
                      "/home/ann/gui-wallets/testnet/" + name + ".wallet",
                      "short-" + name,
                      "09ab",
                      core::SecretString(std::string("private-" + name)),
                      std::move(vanity),
                      core::SecretString(std::string("key-" + name))};
}

// Throws while the lock is held; with_lock turns the exception into an error instead of letting it
// out, and the session stays poisoned afterwards. A failed ASSERT here leaves only this helper,
// not the test that called it.
void poison(WalletState& state) {
  auto r = state.session.with_lock(
      [](std::optional<ActiveWallet>&) -> int { throw std::runtime_error("holder failed"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kSessionPoisoned);
}

TEST(WalletSession, StartsEmptyWithGenerationOne) {
  WalletState state;
  EXPECT_EQ(state.session_generation.load(), 1u);
  EXPECT_EQ(state.rpc_sequence.load(), 1u);
  auto snap = active_wallet_snapshot(state);
  ASSERT_FALSE(snap);
  EXPECT_EQ(snap.error(), kNoWalletLoaded);
}

TEST(WalletSession, ClearRaisesGenerationEvenWhenEmpty) {
  WalletState state;
  ASSERT_TRUE(clear_active_wallet(state));
  ASSERT_TRUE(clear_active_wallet(state));
  // 1 at the start plus two clears, though neither found a wallet to remove.
  EXPECT_EQ(state.session_generation.load(), 3u);
}

TEST(WalletSession, SetReplacesAndRaisesByOne) {
  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, make_wallet("first", "           annabelle.bvtc")));
  EXPECT_EQ(state.session_generation.load(), 2u);
  ASSERT_TRUE(set_active_wallet(state, make_wallet("second")));
  EXPECT_EQ(state.session_generation.load(), 3u);

  auto snap = active_wallet_snapshot(state);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->wallet_name, "second");
  EXPECT_EQ(snap->wallet_path, "/home/ann/gui-wallets/testnet/second.wallet");
  EXPECT_EQ(snap->keys.short_address, "short-second");
  EXPECT_EQ(snap->keys.public_key, "09ab");
  EXPECT_EQ(snap->keys.private_key.str(), "private-second");
  EXPECT_FALSE(snap->vanity_address.has_value());
  EXPECT_EQ(state.session_generation.load(), 3u);  // a snapshot does not touch it

  // The snapshot is a deep copy: clearing the slot does not reach it.
  ASSERT_TRUE(clear_active_wallet(state));
  EXPECT_EQ(snap->keys.private_key.str(), "private-second");
  EXPECT_EQ(active_wallet_snapshot(state).error(), kNoWalletLoaded);
}

TEST(WalletSession, SnapshotKeepsVanityAddress) {
  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, make_wallet("v", "           annabelle.bvtc")));
  auto snap = active_wallet_snapshot(state);
  ASSERT_TRUE(snap);
  // Fails both when the value is lost and when its leading spaces are trimmed.
  EXPECT_EQ(snap->vanity_address, "           annabelle.bvtc");
}

TEST(WalletSession, BrokenLockRefusesEverything) {
  WalletState state;
  ASSERT_TRUE(set_active_wallet(state, make_wallet("held")));
  poison(state);
  EXPECT_TRUE(state.session.poisoned());

  EXPECT_EQ(active_wallet_snapshot(state).error(), kSessionPoisoned);
  EXPECT_EQ(set_active_wallet(state, make_wallet("offered")).error(), kSessionPoisoned);
  EXPECT_EQ(clear_active_wallet(state).error(), kSessionPoisoned);
  // Only the set before the failure counted (1 + 1 = 2); the refused set and clear add nothing.
  EXPECT_EQ(state.session_generation.load(), 2u);
  bool called = false;
  auto r = state.session.with_lock([&](std::optional<ActiveWallet>&) { called = true; });
  EXPECT_FALSE(r);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace brevane::app
