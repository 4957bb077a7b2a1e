/*
 * Defines a payment towards a loan contract, its field tables and its build, hash and write
 * functions. The usual path is to fill the unsigned record, take its hash, and pass record, hash
 * and signature together to the signed builder. The stored hash is separate data: it does not
 * follow later changes to the unsigned part.
 */
#pragma once
// Kind 8: a payment towards a loan contract.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedContractPaymentTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kContractPayment);
  std::uint32_t timestamp = 0;
  std::uint64_t payback_amount = 0;
  std::string contract_hash;
  std::string address;
  // Optional in the table, yet always present in the compact JSON: a payment without a tip is
  // hashed with "tip":0.
  std::uint64_t tip = 0;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedContractPaymentTransaction&) const = default;
};

struct ContractPaymentTransaction {
  UnsignedContractPaymentTransaction unsigned_contract_payment;
  std::string hash;
  std::string signature;
  // Compares the stored hash and signature too, so equal payments with different signatures are
  // unequal.
  bool operator==(const ContractPaymentTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedContractPaymentTransaction> {
  using R = UnsignedContractPaymentTransaction;
  static constexpr TransactionKind kind = TransactionKind::kContractPayment;
  // The time key is "timestamp" here, not "time" as in burns, and key names are hashed. A payment
  // of 7 at time 5 starts {"txtype":8,"timestamp":5,"payback_amount":7,"contract_hash": and goes
  // on in this order.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      UintField<R, std::uint64_t>{&R::payback_amount, "payback_amount", "Missing payback amount."},
      HexField<R>{&R::contract_hash, "contract_hash", 32, "Missing contract hash.",
                  "Invalid contract_hash hex: "},
      AddressField<R>{&R::address, "address", "Missing sender wallet address.",
                      "Invalid payer short address", "Invalid payer short address bytes"},
      UintField<R, std::uint64_t>{.member = &R::tip, .name = "tip", .optional = true},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<ContractPaymentTransaction> {
  using R = ContractPaymentTransaction;
  static constexpr TransactionKind kind = TransactionKind::kContractPayment;
  // hash sits between the payment and the signature; its 32 bytes are 64 hex digits.
  static constexpr std::tuple list{
      NestedField<R, UnsignedContractPaymentTransaction>{&R::unsigned_contract_payment},
      HexField<R>{&R::hash, "hash", 32, "Missing transaction hash.", "Invalid hash hex: "},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

static_assert(body_matches_kind<ContractPaymentTransaction>());

// The record with every field as given; checks nothing.
UnsignedContractPaymentTransaction new_unsigned_contract_payment(
    std::uint8_t txtype, std::uint32_t timestamp, std::uint64_t payback_amount,
    std::string_view contract_hash, std::string_view address, std::uint64_t tip,
    std::uint64_t txfee);
// Pass the result of hash_unsigned_contract_payment for the same record as hash, or the two will
// disagree.
ContractPaymentTransaction new_signed_contract_payment(
    UnsignedContractPaymentTransaction unsigned_contract_payment, std::string_view hash,
    std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_contract_payment(const UnsignedContractPaymentTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_contract_payment(
    const UnsignedContractPaymentTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_contract_payment_to_value(
    const UnsignedContractPaymentTransaction& record);
// Takes the signed record, which also holds the hash and signature that the unsigned form lacks.
nlohmann::ordered_json contract_payment_transaction_to_value(
    const ContractPaymentTransaction& record);

}  // namespace brevane::core
