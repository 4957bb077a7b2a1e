/*
 * Defines the burn record, its field tables and the functions that build, hash and write it. A
 * burn starts as the unsigned struct, whose compact JSON gives the hash, and becomes a signed
 * record once a signature is added. Struct order steers the brace initialisation in burn.cpp,
 * while list order steers the JSON.
 */
#pragma once
// Kind 10: tokens or an NFT destroyed by their holder.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedBurnTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kBurn);
  std::uint32_t time = 0;
  std::string address;
  std::string coin;
  // The table marks this member optional and gives it no missing-field text. The compact writer
  // does not look at that flag, so a series of 0 is still written as "nft_series":0 and counts
  // towards the hash.
  std::uint32_t nft_series = 0;
  std::uint64_t value = 0;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedBurnTransaction&) const = default;
};

struct BurnTransaction {
  UnsignedBurnTransaction unsigned_burn;
  std::string signature;
  bool operator==(const BurnTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedBurnTransaction> {
  using R = UnsignedBurnTransaction;
  static constexpr TransactionKind kind = TransactionKind::kBurn;
  // Moving or renaming an entry changes the hash of burns. txtype has no entry because
  // compact_json_bytes writes it first: with time 5 the text starts
  // {"txtype":10,"time":5,"address": and then follows this list.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      AddressField<R>{&R::address, "address", "Missing burner wallet address.",
                      "Invalid burn short address", "Invalid burn short address bytes"},
      TextField<R>{&R::coin, "coin", 15, "Missing or invalid coin."},
      UintField<R, std::uint32_t>{.member = &R::nft_series, .name = "nft_series", .optional = true},
      UintField<R, std::uint64_t>{&R::value, "value", "Missing burn value."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<BurnTransaction> {
  using R = BurnTransaction;
  static constexpr TransactionKind kind = TransactionKind::kBurn;
  static constexpr std::tuple list{
      NestedField<R, UnsignedBurnTransaction>{&R::unsigned_burn},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

static_assert(body_matches_kind<BurnTransaction>());

// The record with every field as given; checks nothing.
UnsignedBurnTransaction new_unsigned_burn(std::uint8_t txtype, std::uint32_t time,
                                          std::string_view address, std::string_view coin,
                                          std::uint32_t nft_series, std::uint64_t value,
                                          std::uint64_t txfee);
// The signature is stored as given; nothing here compares it with the record.
BurnTransaction new_signed_burn(UnsignedBurnTransaction unsigned_burn, std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_burn(const UnsignedBurnTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_burn(const UnsignedBurnTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_burn_to_value(const UnsignedBurnTransaction& record);
nlohmann::ordered_json burn_transaction_to_value(const BurnTransaction& record);

}  // namespace brevane::core
