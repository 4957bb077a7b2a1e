/*
 * Holds a transfer in two layers, an unsigned body and a signed record that wraps it with a
 * signature. Each layer has a RecordFields table that ties its members to JSON names and error
 * messages. A transfer is built unsigned first, then wrapped by new_signed_transfer; the body
 * stays a separate member, so it can be hashed again without the signature.
 */
#pragma once
// Kind 2: a transfer of coins, tokens or an NFT from one wallet to another.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedTransferTransaction {
  // Only a default: new_unsigned_transfer overwrites it with whatever the caller passes, so it can
  // differ from the kind in the table below.
  std::uint8_t txtype = kind_code(TransactionKind::kTransfer);
  std::uint32_t time = 0;
  std::uint64_t value = 0;
  std::string coin;
  // Stays 0 unless set; its table entry is the only one here marked optional.
  std::uint32_t nft_series = 0;
  std::string sender;
  std::string receiver;
  std::uint64_t txfee = 0;
  // Compares member by member, txtype included, with text compared byte for byte.
  bool operator==(const UnsignedTransferTransaction&) const = default;
};

struct TransferTransaction {
  UnsignedTransferTransaction unsigned_transfer;
  std::string signature;
  bool operator==(const TransferTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedTransferTransaction> {
  using R = UnsignedTransferTransaction;
  static constexpr TransactionKind kind = TransactionKind::kTransfer;
  // txtype has no entry, as the table gives the kind through the constant above. Each entry pairs
  // a member with its name by hand, so a wrong member of the same type would still compile. The
  // nft_series entry names its initializers so that it can set optional without giving a message.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      UintField<R, std::uint64_t>{&R::value, "value", "Missing transaction value."},
      TextField<R>{&R::coin, "coin", 15, "Missing or invalid coin."},
      UintField<R, std::uint32_t>{.member = &R::nft_series, .name = "nft_series", .optional = true},
      AddressField<R>{&R::sender, "sender", "Missing sender wallet address.",
                      "Invalid sender short address", "Invalid sender short address bytes"},
      AddressField<R>{&R::receiver, "receiver", "Missing receiver wallet address.",
                      "Invalid receiver short address", "Invalid receiver short address bytes"},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<TransferTransaction> {
  using R = TransferTransaction;
  static constexpr TransactionKind kind = TransactionKind::kTransfer;
  // The body is listed without a name of its own, unlike the signature beside it.
  static constexpr std::tuple list{
      NestedField<R, UnsignedTransferTransaction>{&R::unsigned_transfer},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

// Checked while compiling, so a mismatch stops the build instead of showing up in a running
// program.
static_assert(body_matches_kind<TransferTransaction>());

// The record with every field as given; checks nothing.
UnsignedTransferTransaction new_unsigned_transfer(std::uint8_t txtype, std::uint32_t time,
                                                  std::uint64_t value, std::string_view coin,
                                                  std::uint32_t nft_series, std::string_view sender,
                                                  std::string_view receiver, std::uint64_t txfee);
// Pass the body with std::move when it is no longer needed, or its strings are copied. The
// signature is stored as given, without being checked against the body.
TransferTransaction new_signed_transfer(UnsignedTransferTransaction unsigned_transfer,
                                        std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_transfer(const UnsignedTransferTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_transfer(const UnsignedTransferTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_transfer_to_value(const UnsignedTransferTransaction& record);
nlohmann::ordered_json transfer_transaction_to_value(const TransferTransaction& record);

}  // namespace brevane::core
