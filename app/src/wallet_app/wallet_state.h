#pragma once
// The one shared application state handed to every command, and the wallet session it holds:
// the slot for the active wallet, guarded by a mutex that stays broken once a holder failed
// inside it.
#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "common/secret.h"
#include "wallet_app/rpc_scheduler.h"
#include "wallets/wallet_keys.h"

namespace brevane::app {

struct HistoryIndexMemo;

inline constexpr const char* kSessionPoisoned = "Wallet session lock was poisoned.";
inline constexpr const char* kNoWalletLoaded = "No wallet is loaded.";

// The opened wallet kept in memory. Its secrets wipe themselves when the wallet is destroyed,
// which happens as soon as it is replaced or cleared.
struct ActiveWallet {
  std::string wallet_name;
  std::string wallet_path;
  core::WalletKeys keys;  // the decrypted key pair
  std::optional<std::string> vanity_address;
  core::SecretString wallet_key;  // the key the wallet was opened with
};

// The copy of the active wallet handed to callers; it never carries the wallet key.
struct ActiveWalletSnapshot {
  std::string wallet_name;
  std::string wallet_path;
  core::WalletKeys keys;
  std::optional<std::string> vanity_address;
};

// A blocking mutex over an optional ActiveWallet. An exception that leaves a critical section
// marks the slot broken for the life of the process; every later access then fails with
// kSessionPoisoned.
class SessionSlot {
 public:
  // Runs fn(std::optional<ActiveWallet>&) under the lock and returns what it returns, or
  // kSessionPoisoned when the slot is broken (fn is then not called). fn must not block, suspend
  // or do I/O. An exception from fn breaks the slot and is answered with kSessionPoisoned.
  template <typename Fn>
  auto with_lock(Fn&& fn)
      -> std::expected<std::invoke_result_t<Fn, std::optional<ActiveWallet>&>, std::string> {
    using R = std::invoke_result_t<Fn, std::optional<ActiveWallet>&>;
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(std::string(kSessionPoisoned));
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<Fn>(fn)(wallet_);
        return {};
      } else {
        return std::forward<Fn>(fn)(wallet_);
      }
    } catch (...) {
      poisoned_ = true;
      return std::unexpected(std::string(kSessionPoisoned));
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<ActiveWallet> wallet_;
};

// Test seams of the commands on saved transactions; each left empty does nothing.
struct SavedTransactionHooks {
  // Called by the import between its check that the destination is absent and its writing of
  // the copy, so a test can make a file appear there.
  std::function<void()> before_import_move;
};

struct WalletState {
  WalletState() = default;
  WalletState(const WalletState&) = delete;
  WalletState& operator=(const WalletState&) = delete;

  SessionSlot session;
  std::atomic<std::uint64_t> rpc_sequence{1};
  // Raised by one on every set and every clear of the active wallet; readers only compare it.
  std::atomic<std::uint64_t> session_generation{1};
  // The commands making a new wallet file (created or imported), from the name's check to the
  // command's end: one still running when the window closes writes its file before the program
  // ends, and the close question says so.
  std::atomic<int> wallets_in_making{0};
  // Declared after the counters it reads, so its worker stops before they go.
  RpcScheduler rpc_scheduler;
  // Each guards one local store across its read-change-write; a command takes at most one of
  // them, and the session lock only briefly inside it. History reads share theirs: its files are
  // replaced whole by rename, so readers only have to keep out of a write, not of each other.
  std::shared_mutex history_cache_lock;
  // Raised by one on every write or removal of the history index, under the history lock (held
  // exclusively); part of the index stamp.
  std::uint64_t history_index_writes = 0;
  // The History view's parsed index of the last store it paged, kept by that store's folder and
  // index stamp, so that only a moved stamp parses the index again (local_stores.cpp).
  std::mutex history_index_memo_lock;
  std::shared_ptr<const HistoryIndexMemo> history_index_memo;
  std::mutex nft_cache_lock;
  std::mutex address_book_lock;
  // Set by tests before any command runs.
  SavedTransactionHooks saved_transaction_hooks;
};

// Stores the wallet as the active one, destroying any earlier one, and raises the generation.
// Fails with kSessionPoisoned (the offered wallet is then destroyed, the generation unchanged).
std::expected<void, std::string> set_active_wallet(WalletState& state, ActiveWallet wallet);

// Empties the slot (also when it is already empty) and raises the generation.
// Fails with kSessionPoisoned.
std::expected<void, std::string> clear_active_wallet(WalletState& state);

// A deep copy of the active wallet without its wallet key.
// Fails with kSessionPoisoned, then kNoWalletLoaded.
std::expected<ActiveWalletSnapshot, std::string> active_wallet_snapshot(WalletState& state);

}  // namespace brevane::app
