#pragma once
// Kind 6: an exchange of two assets between two wallets, signed by both.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedSwapTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kSwap);
  std::uint32_t timestamp = 0;
  std::uint32_t offer_expiration = 0;
  std::string ticker1;
  std::uint32_t nft_series1 = 0;
  std::uint64_t value1 = 0;
  std::string ticker2;
  std::uint32_t nft_series2 = 0;
  std::uint64_t value2 = 0;
  std::string sender1;
  std::string sender2;
  std::uint64_t tip1 = 0;
  std::uint64_t tip2 = 0;
  std::uint64_t txfee1 = 0;
  std::uint64_t txfee2 = 0;
  bool operator==(const UnsignedSwapTransaction&) const = default;
};

struct SwapTransaction {
  UnsignedSwapTransaction unsigned_swap;
  std::string signature1;
  std::string signature2;
  bool operator==(const SwapTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedSwapTransaction> {
  using R = UnsignedSwapTransaction;
  static constexpr TransactionKind kind = TransactionKind::kSwap;
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      UintField<R, std::uint32_t>{&R::offer_expiration, "offer_expiration",
                                  "Missing offer expiration."},
      TextField<R>{&R::ticker1, "ticker1", 15, "Missing or invalid ticker1."},
      UintField<R, std::uint32_t>{
          .member = &R::nft_series1, .name = "nft_series1", .optional = true},
      UintField<R, std::uint64_t>{&R::value1, "value1", "Missing transaction value1."},
      TextField<R>{&R::ticker2, "ticker2", 15, "Missing or invalid ticker2."},
      UintField<R, std::uint32_t>{
          .member = &R::nft_series2, .name = "nft_series2", .optional = true},
      UintField<R, std::uint64_t>{&R::value2, "value2", "Missing transaction value2."},
      AddressField<R>{&R::sender1, "sender1", "Missing sender1 wallet address.",
                      "Invalid sender1 short address", "Invalid sender1 short address bytes"},
      AddressField<R>{&R::sender2, "sender2", "Missing sender2 wallet address.",
                      "Invalid sender2 short address", "Invalid sender2 short address bytes"},
      UintField<R, std::uint64_t>{&R::tip1, "tip1", "Missing tip1."},
      UintField<R, std::uint64_t>{&R::tip2, "tip2", "Missing tip2."},
      UintField<R, std::uint64_t>{&R::txfee1, "txfee1", "Missing txfee1."},
      UintField<R, std::uint64_t>{&R::txfee2, "txfee2", "Missing txfee2."},
  };
};

template <>
struct RecordFields<SwapTransaction> {
  using R = SwapTransaction;
  static constexpr TransactionKind kind = TransactionKind::kSwap;
  static constexpr std::tuple list{
      NestedField<R, UnsignedSwapTransaction>{&R::unsigned_swap},
      HexField<R>{&R::signature1, "signature1", 666, "Missing signature1.",
                  "Invalid signature1 hex: "},
      HexField<R>{&R::signature2, "signature2", 666, "Missing signature2.",
                  "Invalid signature2 hex: "},
  };
};

static_assert(body_matches_kind<SwapTransaction>());

// The record with every field as given; checks nothing.
UnsignedSwapTransaction new_unsigned_swap(std::uint8_t txtype, std::uint32_t timestamp,
                                          std::uint32_t offer_expiration, std::string_view ticker1,
                                          std::uint32_t nft_series1, std::uint64_t value1,
                                          std::string_view ticker2, std::uint32_t nft_series2,
                                          std::uint64_t value2, std::string_view sender1,
                                          std::string_view sender2, std::uint64_t tip1,
                                          std::uint64_t tip2, std::uint64_t txfee1,
                                          std::uint64_t txfee2);
SwapTransaction new_signed_swap(UnsignedSwapTransaction unsigned_swap, std::string_view signature1,
                                std::string_view signature2);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_swap(const UnsignedSwapTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_swap(const UnsignedSwapTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_swap_to_value(const UnsignedSwapTransaction& record);
nlohmann::ordered_json swap_transaction_to_value(const SwapTransaction& record);

// The signature (hex) of the private key over the swap's transaction hash; the failure is
// sign_message's.
std::expected<std::string, std::string> sign_unsigned_swap(const UnsignedSwapTransaction& record,
                                                           std::string_view private_key_hex);

// Which slot a new signature of a two-party record fills: the first while `signature1` is
// empty (the offer's maker signs), else the second while `signature2` is empty (the
// counterparty signs). A text of white space only counts as empty.
enum class SignatureSlot : std::uint8_t { kSignature1, kSignature2 };
// Fails with "Swap already has both signatures." when both are present.
std::expected<SignatureSlot, std::string> swap_signature_slot(std::string_view signature1,
                                                              std::string_view signature2);

}  // namespace brevane::core
