/*
 * Defines the unsigned reward record, the one-member wrapper that gives it the shape of a signed
 * record, and the field lists that the shared codecs and the size assertion work from.
 */
#pragma once
// Kind 1: a block reward. Decoded only; carries no signature.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedRewardsTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kRewards);
  std::uint32_t timestamp = 0;
  std::uint64_t value = 0;
  bool operator==(const UnsignedRewardsTransaction&) const = default;
};

struct RewardsTransaction {
  UnsignedRewardsTransaction unsigned_record;
  bool operator==(const RewardsTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedRewardsTransaction> {
  using R = UnsignedRewardsTransaction;
  static constexpr TransactionKind kind = TransactionKind::kRewards;
  // List order sets the order of the JSON keys and of the bytes, so swapping the entries changes
  // both forms.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      UintField<R, std::uint64_t>{&R::value, "value", ""},
  };
};

template <>
struct RecordFields<RewardsTransaction> {
  using R = RewardsTransaction;
  static constexpr TransactionKind kind = TransactionKind::kRewards;
  // The nested record must come first, since SignedRecord looks at the first entry.
  static constexpr std::tuple list{
      NestedField<R, UnsignedRewardsTransaction>{&R::unsigned_record},
  };
};

// 4 bytes of timestamp and 8 of value make 12 after the kind byte.
static_assert(body_matches_kind<RewardsTransaction>());

// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_rewards_to_value(const UnsignedRewardsTransaction& record);
nlohmann::ordered_json rewards_transaction_to_value(const RewardsTransaction& record);

}  // namespace brevane::core
