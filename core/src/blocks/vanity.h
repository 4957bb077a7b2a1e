/*
 * Describes the record that ties a wallet address to a vanity address, first as an unsigned body
 * and then as a signed record around it. The RecordFields tables give the shared templates the
 * JSON name, the member and the error messages for each listed field. A new field therefore needs
 * a struct member, a table entry and a place in the positional builder.
 */
#pragma once
// Kind 12: a vanity name taken by a wallet.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedVanityAddressTransaction {
  // The default matches the table's kind, but new_unsigned_vanity_address stores the caller's
  // value instead.
  std::uint8_t txtype = kind_code(TransactionKind::kVanityAddress);
  std::uint32_t timestamp = 0;
  std::string address;
  std::string vanity_address;
  std::uint64_t txfee = 0;
  // Two records are equal only if every member is, so the same names with another timestamp or fee
  // compare unequal.
  bool operator==(const UnsignedVanityAddressTransaction&) const = default;
};

struct VanityAddressTransaction {
  UnsignedVanityAddressTransaction unsigned_vanity_address;
  std::string signature;
  bool operator==(const VanityAddressTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedVanityAddressTransaction> {
  using R = UnsignedVanityAddressTransaction;
  static constexpr TransactionKind kind = TransactionKind::kVanityAddress;
  // The time field is named "timestamp" both as a member and in JSON, where a transfer uses
  // "time". Both addresses use AddressField, but only vanity_address sets its last argument to
  // true; dropping that would treat it like the wallet address. The messages for address call it
  // the sender.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      AddressField<R>{&R::address, "address", "Missing sender wallet address.",
                      "Invalid sender short address", "Invalid sender short address bytes"},
      AddressField<R>{&R::vanity_address, "vanity_address", "Missing vanity address.",
                      "Invalid vanity short address", "Invalid vanity short address bytes", true},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<VanityAddressTransaction> {
  using R = VanityAddressTransaction;
  static constexpr TransactionKind kind = TransactionKind::kVanityAddress;
  // Takes in the whole body as a nested field, so the body's own entries are not repeated here and
  // cannot drift apart from it.
  static constexpr std::tuple list{
      NestedField<R, UnsignedVanityAddressTransaction>{&R::unsigned_vanity_address},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid vanity signature hex: "},
  };
};

// Ties the two tables together at compile time, since each states its kind separately.
static_assert(body_matches_kind<VanityAddressTransaction>());

// The record with every field as given; checks nothing.
UnsignedVanityAddressTransaction new_unsigned_vanity_address(std::uint8_t txtype,
                                                             std::uint32_t timestamp,
                                                             std::string_view address,
                                                             std::string_view vanity_address,
                                                             std::uint64_t txfee);
// Takes ownership of the body passed in; neither the body nor the signature text is checked here.
VanityAddressTransaction new_signed_vanity_address(
    UnsignedVanityAddressTransaction unsigned_vanity_address, std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_vanity_address(const UnsignedVanityAddressTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_vanity_address(const UnsignedVanityAddressTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_vanity_address_to_value(
    const UnsignedVanityAddressTransaction& record);
// This header includes only the JSON library's forward declarations, so code that uses the
// returned value should include the full nlohmann header.
nlohmann::ordered_json vanity_address_transaction_to_value(const VanityAddressTransaction& record);

}  // namespace brevane::core
