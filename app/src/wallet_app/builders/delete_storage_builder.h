#pragma once
// Kind 113: one field deleted from a storage key of the active wallet, as flat signed JSON that
// also carries the unsigned record under "unsigned_deletekey".
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a storage delete transaction takes: the arguments of its commands, in reading order.
struct DeleteStorageForm {
  std::optional<core::SecretString> wallet_key{};
  std::string storage_key{};
  std::string field_key{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kStorageDeleteMinimumFee = 100000000;

// Unlocks the wallet, checks the storage key hash (sent trimmed and lower-cased) and the field
// key (50), reads the fee, stamps the time, hashes and signs. The flat JSON is txtype, timestamp,
// storagekey, key, address, txfee, hash, unsigned_deletekey (its time as "time"), signature.
// Failures, in this order: the unlock's, the storage key hash texts, the "Storage field key"
// texts, "Storage delete fee must be an unsigned atomic value.", "Storage delete transaction fee
// is below the minimum required fee of 100000000.", "Failed to sign storage delete transaction:
// <cause>".
std::expected<nlohmann::ordered_json, std::string> build_delete_storage_transaction(
    WalletState& state, const DeleteStorageForm& form);

}  // namespace brevane::app
