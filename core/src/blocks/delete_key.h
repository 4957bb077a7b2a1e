/*
 * Defines the record that deletes one field key, with its field tables and writers. The unsigned
 * struct pairs a storage key hash with the field key to remove, and the signed struct adds the
 * signature. No builder is declared for the unsigned part, so callers fill the struct themselves
 * before signing.
 */
#pragma once
// Kind 113: the deletion of one field key of a storage key.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedDeleteKey {
  // Callers who fill the struct member by member keep this default code, 113.
  std::uint8_t txtype = kind_code(TransactionKind::kDeleteKey);
  std::uint32_t time = 0;
  std::string storagekey;
  std::string key;
  std::string address;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedDeleteKey&) const = default;
};

struct DeleteKey {
  UnsignedDeleteKey unsigned_deletekey;
  std::string signature;
  bool operator==(const DeleteKey&) const = default;
};

template <>
struct RecordFields<UnsignedDeleteKey> {
  using R = UnsignedDeleteKey;
  static constexpr TransactionKind kind = TransactionKind::kDeleteKey;
  // The two keys differ in form: storagekey is hex for 32 bytes, while key is text with a width of
  // 50 and its own length and byte errors. In the hashed JSON, storagekey comes before key.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      HexField<R>{&R::storagekey, "storagekey", 32, "Missing storage key hash.",
                  "Invalid storage key hash: ", "Invalid storage key byte length"},
      TextField<R>{&R::key, "key", 50, "Missing storage field key.", WidthCheck::kExactFirst,
                   "Invalid delete key length", "Invalid delete key bytes"},
      AddressField<R>{&R::address, "address", "Missing storage owner wallet address.",
                      "Invalid delete-key short address", "Invalid delete-key short address bytes"},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<DeleteKey> {
  using R = DeleteKey;
  static constexpr TransactionKind kind = TransactionKind::kDeleteKey;
  static constexpr std::tuple list{
      NestedField<R, UnsignedDeleteKey>{&R::unsigned_deletekey},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid delete-key signature: "},
  };
};

static_assert(body_matches_kind<DeleteKey>());

// Takes the unsigned record by value, so a caller that is done with it can move it in and avoid a
// copy.
DeleteKey new_signed_delete_key(UnsignedDeleteKey unsigned_deletekey, std::string_view signature);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_delete_key(const UnsignedDeleteKey& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_delete_key_to_value(const UnsignedDeleteKey& record);
nlohmann::ordered_json delete_key_transaction_to_value(const DeleteKey& record);

}  // namespace brevane::core
