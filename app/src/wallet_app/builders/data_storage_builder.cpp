/*
 * Routes a data storage form to one of two builders by its mode word, and contains the builder for
 * a new storage key. The router unlocks nothing itself; each path receives the whole form and
 * handles the wallet on its own. The storage key path uses only the wallet key and fee, then signs
 * a record and returns it both flat and nested.
 */
#include "wallet_app/builders/data_storage_builder.h"

#include <array>

#include "blocks/storage_key.h"
#include "common/utf8.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/builders/storage_value_builder.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {
namespace {

enum class StorageMode { kCreateKey, kWriteValue };

// Gives nothing for an unknown or empty word, which the router turns into its mode error instead
// of falling back to a default.
std::optional<StorageMode> storage_mode(std::string_view text) {
  struct Word {
    std::string_view word;
    StorageMode mode;
  };
  static constexpr std::array<Word, 6> kWords{{
      {"key", StorageMode::kCreateKey},
      {"create_key", StorageMode::kCreateKey},
      {"create_storage", StorageMode::kCreateKey},
      {"write", StorageMode::kWriteValue},
      {"value", StorageMode::kWriteValue},
      {"write_value", StorageMode::kWriteValue},
  }};
  // The table is in lower case, so the input is brought to that form first: " Create_Key " becomes
  // "create_key" and matches.
  const std::string word = core::ascii_lower(core::trim_unicode(text));
  for (const auto& entry : kWords) {
    // The whole word must be equal. "write" is found, but "writes" or "create-key" is not.
    if (entry.word == word) return entry.mode;
  }
  return std::nullopt;
}

}  // namespace

// The mode is not looked at here, so a direct caller gets a storage key whatever the form's mode
// says. The value fields are ignored too.
std::expected<nlohmann::ordered_json, std::string> build_storage_key_transaction(
    WalletState& state, const DataStorageForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());

  auto fee = parse_u64_text(form.txfee, "Storage key fee");
  if (!fee) return std::unexpected(fee.error());
  // The parse error and this one use different labels, "Storage key fee" and "Storage key
  // transaction fee", and both are part of the texts callers receive.
  if (auto low = fee_at_least(*fee, kStorageKeyMinimumFee, "Storage key transaction fee")) {
    return std::unexpected(*low);
  }

  const auto record =
      core::new_unsigned_storage_key(core::kind_code(core::TransactionKind::kStorageKey),
                                     transaction_time_now(), signer->short_address, *fee);
  const auto hash = core::hash_unsigned_storage_key(record);
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign storage key transaction: ");
  if (!signature) return std::unexpected(signature.error());

  // No value argument is passed, so the flat object has no "value" member. The wrapper name is
  // specific to this kind of record.
  return flat_signed_storage_json(core::unsigned_storage_key_to_value(record),
                                  "unsigned_storagekey", hash, std::move(*signature));
}

std::expected<nlohmann::ordered_json, std::string> build_data_storage_transaction(
    WalletState& state, const DataStorageForm& form) {
  // The mode decides the kind, so it is judged before the wallet key or any field.
  const auto chosen = storage_mode(form.mode);
  if (!chosen) {
    return std::unexpected(std::string("Data storage mode must be create_key or write_value."));
  }
  if (*chosen == StorageMode::kWriteValue) {
    // The result is returned as it is, so errors of the value builder reach the caller without a
    // prefix.
    return build_storage_value_transaction(state, form);
  }
  return build_storage_key_transaction(state, form);
}

}  // namespace brevane::app
