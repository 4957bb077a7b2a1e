/*
 * Defines the claim on a loan contract's collateral, its field tables and its build, hash and
 * write functions. The unsigned struct names the contract by hash and the claimant by address;
 * signing wraps it without changing it. The tables drive the generic writers, so the key names and
 * their order are part of the hashed text.
 */
#pragma once
// Kind 9: a lender's claim on the collateral of a loan contract.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedCollateralClaimTransaction {
  // This member, not the kind constant in the table, is what compact_json_bytes writes, so a
  // different txtype passed by the caller ends up in the hash.
  std::uint8_t txtype = kind_code(TransactionKind::kCollateralClaim);
  std::uint32_t time = 0;
  std::string contract_hash;
  std::string address;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedCollateralClaimTransaction&) const = default;
};

struct CollateralClaimTransaction {
  UnsignedCollateralClaimTransaction unsigned_collateral_claim;
  std::string signature;
  bool operator==(const CollateralClaimTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedCollateralClaimTransaction> {
  using R = UnsignedCollateralClaimTransaction;
  // compact_json_bytes tests this constant with is_hashed_kind; the one in the signed table serves
  // the search by kind in all_kinds.h.
  static constexpr TransactionKind kind = TransactionKind::kCollateralClaim;
  // With time 5 the hashed text starts {"txtype":9,"time":5,"contract_hash": and goes on with
  // address and txfee. A new entry would change the hash of claims.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      HexField<R>{&R::contract_hash, "contract_hash", 32, "Missing contract hash.",
                  "Invalid contract_hash hex: "},
      AddressField<R>{&R::address, "address", "Missing sender wallet address.",
                      "Invalid collateral claimant short address",
                      "Invalid collateral claimant short address bytes"},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<CollateralClaimTransaction> {
  using R = CollateralClaimTransaction;
  static constexpr TransactionKind kind = TransactionKind::kCollateralClaim;
  static constexpr std::tuple list{
      NestedField<R, UnsignedCollateralClaimTransaction>{&R::unsigned_collateral_claim},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

// A compile-time check of the signed table through body_matches_kind, so a mismatch never reaches
// a running program.
static_assert(body_matches_kind<CollateralClaimTransaction>());

// The record with every field as given; checks nothing.
UnsignedCollateralClaimTransaction new_unsigned_collateral_claim(std::uint8_t txtype,
                                                                 std::uint32_t time,
                                                                 std::string_view contract_hash,
                                                                 std::string_view address,
                                                                 std::uint64_t txfee);
CollateralClaimTransaction new_signed_collateral_claim(
    UnsignedCollateralClaimTransaction unsigned_collateral_claim, std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_collateral_claim(const UnsignedCollateralClaimTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_collateral_claim(
    const UnsignedCollateralClaimTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_collateral_claim_to_value(
    const UnsignedCollateralClaimTransaction& record);
// ordered_json is only forward declared here, so code that uses the returned value must include
// the full nlohmann header.
nlohmann::ordered_json collateral_claim_transaction_to_value(
    const CollateralClaimTransaction& record);

}  // namespace brevane::core
