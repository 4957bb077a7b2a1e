#pragma once
// Kind 100: a storage key, the root that storage values are written under.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedStorageKey {
  std::uint8_t txtype = kind_code(TransactionKind::kStorageKey);
  std::uint32_t time = 0;
  std::string address;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedStorageKey&) const = default;
};

struct StorageKey {
  UnsignedStorageKey unsigned_storagekey;
  std::string signature;
  bool operator==(const StorageKey&) const = default;
};

template <>
struct RecordFields<UnsignedStorageKey> {
  using R = UnsignedStorageKey;
  static constexpr TransactionKind kind = TransactionKind::kStorageKey;
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      AddressField<R>{&R::address, "address", "Missing storage key creator wallet address.",
                      "Invalid storage key short address",
                      "Invalid storage key short address bytes"},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<StorageKey> {
  using R = StorageKey;
  static constexpr TransactionKind kind = TransactionKind::kStorageKey;
  static constexpr std::tuple list{
      NestedField<R, UnsignedStorageKey>{&R::unsigned_storagekey},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid storage key signature hex: "},
  };
};

static_assert(body_matches_kind<StorageKey>());

// The record with every field as given; checks nothing.
UnsignedStorageKey new_unsigned_storage_key(std::uint8_t txtype, std::uint32_t time,
                                            std::string_view address, std::uint64_t txfee);
StorageKey new_signed_storage_key(UnsignedStorageKey unsigned_storagekey,
                                  std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_storage_key(const UnsignedStorageKey& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_storage_key(const UnsignedStorageKey& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_storage_key_to_value(const UnsignedStorageKey& record);
nlohmann::ordered_json storage_key_transaction_to_value(const StorageKey& record);

}  // namespace brevane::core
