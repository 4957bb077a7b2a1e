/*
 * Defines the genesis record, which holds a message and no time, address or fee. The signed-style
 * wrapper adds no member, but it gives genesis the same outer shape as the other kinds, so
 * all_kinds.h can list it beside them.
 */
#pragma once
// Kind 0: the chain's first transaction. Decoded only; carries no signature.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedGenesisTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kGenesis);
  std::string message;
  bool operator==(const UnsignedGenesisTransaction&) const = default;
};

struct GenesisTransaction {
  UnsignedGenesisTransaction unsigned_record;
  bool operator==(const GenesisTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedGenesisTransaction> {
  using R = UnsignedGenesisTransaction;
  static constexpr TransactionKind kind = TransactionKind::kGenesis;
  // The message has a width of 48. txtype is left out of the list, as in the other tables.
  static constexpr std::tuple list{
      TextField<R>{&R::message, "message", 48, ""},
  };
};

template <>
struct RecordFields<GenesisTransaction> {
  using R = GenesisTransaction;
  static constexpr TransactionKind kind = TransactionKind::kGenesis;
  // The nested record is the sole entry, since there is no signature to add.
  static constexpr std::tuple list{
      NestedField<R, UnsignedGenesisTransaction>{&R::unsigned_record},
  };
};

static_assert(body_matches_kind<GenesisTransaction>());

// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_genesis_to_value(const UnsignedGenesisTransaction& record);
nlohmann::ordered_json genesis_transaction_to_value(const GenesisTransaction& record);

}  // namespace brevane::core
