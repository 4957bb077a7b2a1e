/*
 * Signs the removal of one field from a storage key after checking the key's hash, the field name
 * and the fee. The checks stop at the first failure, before the time is read. The record is then
 * filled field by field, written in compact form, hashed and signed, and that same record supplies
 * the JSON.
 */
#include "wallet_app/builders/delete_storage_builder.h"

#include "blocks/delete_key.h"
#include "blocks/signing.h"
#include "crypto/skein256.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/signing_unlock.h"
#include "wallet_app/validators.h"

namespace brevane::app {

std::expected<nlohmann::ordered_json, std::string> build_delete_storage_transaction(
    WalletState& state, const DeleteStorageForm& form) {
  auto signer = unlock_active_wallet_for_signing(state, form.wallet_key);
  if (!signer) return std::unexpected(signer.error());
  auto storagekey = check_storage_key_hash(form.storage_key);
  if (!storagekey) return std::unexpected(storagekey.error());
  // The limit is the shared width constant for field keys, and the checked text, not the form's
  // own, goes into the record.
  auto key = check_ascii_text_field(form.field_key, kStorageFieldKeyWidth, "Storage field key");
  if (!key) return std::unexpected(key.error());
  auto fee = parse_u64_text(form.txfee, "Storage delete fee");
  if (!fee) return std::unexpected(fee.error());
  if (auto low = fee_at_least(*fee, kStorageDeleteMinimumFee, "Storage delete transaction fee")) {
    return std::unexpected(*low);
  }

  core::UnsignedDeleteKey record;
  record.time = transaction_time_now();
  // The checked texts are moved into the record, so they must not be read from the local results
  // after this point.
  record.storagekey = std::move(*storagekey);
  record.key = std::move(*key);
  record.address = signer->short_address;
  record.txfee = *fee;
  // The hash covers the compact written form of the record, so all fields must be set before this
  // line. A later change would leave the signature covering different content.
  const auto hash = core::skein256_hex(core::write_compact_unsigned_delete_key(record));
  auto signature = core::sign_transaction_hash(hash, signer->private_key.view(),
                                               "Failed to sign storage delete transaction: ");
  if (!signature) return std::unexpected(signature.error());

  // No separate value is given, so the flat form holds just the record's members, the hash, the
  // nested record and the signature.
  return flat_signed_storage_json(core::unsigned_delete_key_to_value(record), "unsigned_deletekey",
                                  hash, std::move(*signature));
}

}  // namespace brevane::app
