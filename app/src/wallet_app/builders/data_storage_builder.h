#pragma once
// The data storage form: kind 100 (a new storage key owned by the active wallet) or, handed on
// to the storage-value builder, a typed value under a field of an existing key.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// What a data storage transaction (a storage key or a stored value) takes: the arguments of its
// commands, in reading order.
struct DataStorageForm {
  std::optional<core::SecretString> wallet_key{};
  std::string mode{};
  std::string value_type{};
  std::string storage_key{};
  std::string field_key{};
  std::string value{};
  std::string previous_hash{};
  std::string txfee{};
  void for_each_field(auto&& f) {
    f("walletKey", wallet_key);
    f("mode", mode);
    f("valueType", value_type);
    f("storageKey", storage_key);
    f("fieldKey", field_key);
    f("value", value);
    f("previousHash", previous_hash);
    f("txfee", txfee);
  }
};

inline constexpr std::uint64_t kStorageKeyMinimumFee = 50000000000;

// Matches the trimmed, ASCII lower-cased mode before anything else: "key", "create_key" or
// "create_storage" build a storage key from `txfee` alone; "write", "value" or "write_value" hand
// the form unchanged to build_storage_value_transaction and return its result. Any other
// mode fails with "Data storage mode must be create_key or write_value.".
std::expected<nlohmann::ordered_json, std::string> build_data_storage_transaction(
    WalletState& state, const DataStorageForm& form);

// Unlocks the wallet, reads the fee, stamps the time, hashes and signs. The flat JSON is txtype,
// timestamp, address, txfee, hash, the unsigned record under "unsigned_storagekey" (its time as
// "time", the hash input), signature. Fails with the unlock's text, "Storage key fee must be an
// unsigned atomic value.", "Storage key transaction fee is below the minimum required fee of
// 50000000000." or "Failed to sign storage key transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_storage_key_transaction(
    WalletState& state, const DataStorageForm& form);

}  // namespace brevane::app
