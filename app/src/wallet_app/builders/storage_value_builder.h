#pragma once
// Kinds 101 to 112: one signed typed value under a field key of a storage key, as flat signed
// JSON that also carries the unsigned record nested under its kind's key.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "blocks/transaction_kind.h"
#include "wallet_app/builders/data_storage_builder.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

inline constexpr std::uint64_t kStorageValueMinimumFee = 100000000;

// The kind a value type names after trimming and ASCII lower-casing ("bool", "u8"/"8bit", ...,
// "i128"/"signed128", "string"), or nothing.
std::optional<core::TransactionKind> storage_value_kind(std::string_view value_type);

// Unlocks the wallet, then checks the storage key hash, the field key (50), the fee and minimum
// fee, stamps the time, then checks the value type, the value and (string values only) the
// previous hash. Failures: the unlock's, the storage key hash texts, the "Storage field key"
// texts, "Storage value fee must be an unsigned atomic value.", "Storage value transaction fee is
// below the minimum required fee of 100000000.", "Storage value type must be bool, u8, u16, u32,
// u64, u128, i8, i16, i32, i64, i128, or string.", the value check's text, the previous hash's
// texts, "Failed to sign storage <type> transaction: <cause>".
std::expected<nlohmann::ordered_json, std::string> build_storage_value_transaction(
    WalletState& state, const DataStorageForm& form);

}  // namespace brevane::app
