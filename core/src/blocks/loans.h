/*
 * Defines the loan contract in two layers, the terms and a wrapper that adds the hash and two
 * signatures, with a compile-time field list for each. The binary reader and writer walk these
 * lists, so the order of list entries sets the byte layout. Converting the wrapper goes through
 * its nested entry first, which places the terms ahead of the hash and signatures. Callers build
 * the terms, hash and sign them, then wrap the results.
 */
#pragma once
// Kind 7: a loan contract between a lender and a borrower, signed by both.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"
#include "blocks/swap.h"

namespace brevane::core {

// The terms covered by the hash. Equality compares each member, txtype included, and text must
// match byte for byte.
struct UnsignedLoanContractTransaction {
  // Has no entry in the field list. The binary writer emits the list's kind code instead of this
  // value, and the reader fills it from that kind, so a record must keep the default to compare
  // equal after a round trip.
  std::uint8_t txtype = kind_code(TransactionKind::kLoanContract);
  std::uint32_t timestamp = 0;
  std::string loan_coin;
  std::uint64_t loan_amount = 0;
  std::string lender;
  std::string collateral;
  std::uint64_t collateral_amount = 0;
  std::string borrower;
  // Must be exactly one byte for the binary form. std::string::size counts bytes, so a single
  // non-ASCII UTF-8 character is already too long.
  std::string payment_period;
  std::uint8_t payment_number = 0;
  std::uint64_t payment_amount = 0;
  std::uint8_t grace_period = 0;
  std::uint64_t max_late_value = 0;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedLoanContractTransaction&) const = default;
};

// Hash and signatures are held as hex text, so two records that differ only in the letter case of
// a digit compare unequal.
struct LoanContractTransaction {
  UnsignedLoanContractTransaction unsigned_loan_contract;
  std::string hash;
  std::string signature1;
  std::string signature2;
  bool operator==(const LoanContractTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedLoanContractTransaction> {
  using R = UnsignedLoanContractTransaction;
  static constexpr TransactionKind kind = TransactionKind::kLoanContract;
  // Offsets follow from entry order: timestamp at 0, loan_coin at 4, loan_amount at 19, lender at
  // 27, and so on to 127 bytes. kExactFirst texts are measured before any field is converted, so a
  // 4-byte loan_coin fails against 15 even when the lender address is bad too. The three such
  // texts share one message, which therefore does not tell which was wrong. A loan_amount of 500
  // is written as F4 01 and six zero bytes.
  static constexpr std::tuple list{
      TimeField<R>{&R::timestamp, "timestamp"},
      TextField<R>{&R::loan_coin, "loan_coin", 15, "Missing or invalid loan coin.",
                   WidthCheck::kExactFirst, "Invalid fixed-width loan transaction field"},
      UintField<R, std::uint64_t>{&R::loan_amount, "loan_amount", "Missing loan amount."},
      AddressField<R>{&R::lender, "lender", "Missing lender wallet address.",
                      "Invalid lender short address", "Invalid lender short address bytes"},
      TextField<R>{&R::collateral, "collateral", 21, "Missing or invalid collateral.",
                   WidthCheck::kExactFirst, "Invalid fixed-width loan transaction field"},
      UintField<R, std::uint64_t>{.member = &R::collateral_amount,
                                  .name = "collateral_amount",
                                  .missing = "Missing collateral amount.",
                                  .alias = "collateral_value",
                                  .read_first = true},
      AddressField<R>{&R::borrower, "borrower", "Missing borrower wallet address.",
                      "Invalid borrower short address", "Invalid borrower short address bytes"},
      TextField<R>{&R::payment_period, "payment_period", 1, "Missing payment period.",
                   WidthCheck::kExactFirst, "Invalid fixed-width loan transaction field"},
      UintField<R, std::uint8_t>{&R::payment_number, "payment_number", "Missing payment number."},
      UintField<R, std::uint64_t>{&R::payment_amount, "payment_amount", "Missing payment amount."},
      UintField<R, std::uint8_t>{&R::grace_period, "grace_period", "Missing grace period."},
      UintField<R, std::uint64_t>{&R::max_late_value, "max_late_value", "Missing max late value."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<LoanContractTransaction> {
  using R = LoanContractTransaction;
  static constexpr TransactionKind kind = TransactionKind::kLoanContract;
  // Widths count decoded bytes: 32 stands for 64 hex digits and 666 for 1332. The terms fill bytes
  // 0 to 126, the hash starts at 127, signature1 at 159 and signature2 at 825, giving a body of
  // 1491 bytes.
  static constexpr std::tuple list{
      NestedField<R, UnsignedLoanContractTransaction>{&R::unsigned_loan_contract},
      HexField<R>{&R::hash, "hash", 32, "Missing transaction hash.", "Invalid hash hex: "},
      HexField<R>{&R::signature1, "signature1", 666, "Missing signature1.",
                  "Invalid signature1 hex: "},
      HexField<R>{&R::signature2, "signature2", 666, "Missing signature2.",
                  "Invalid signature2 hex: "},
  };
};

// Evaluated while compiling, so a list that fails the check against its kind stops the build of
// each source that includes this header.
static_assert(body_matches_kind<LoanContractTransaction>());

// The record with every field as given; checks nothing.
UnsignedLoanContractTransaction new_unsigned_loan_contract(
    std::uint8_t txtype, std::uint32_t timestamp, std::string_view loan_coin,
    std::uint64_t loan_amount, std::string_view lender, std::string_view collateral,
    std::uint64_t collateral_amount, std::string_view borrower, std::string_view payment_period,
    std::uint8_t payment_number, std::uint64_t payment_amount, std::uint8_t grace_period,
    std::uint64_t max_late_value, std::uint64_t txfee);
LoanContractTransaction new_signed_loan_contract(
    UnsignedLoanContractTransaction unsigned_loan_contract, std::string_view hash,
    std::string_view signature1, std::string_view signature2);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_loan_contract(const UnsignedLoanContractTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_loan_contract(const UnsignedLoanContractTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_loan_contract_to_value(
    const UnsignedLoanContractTransaction& record);
nlohmann::ordered_json loan_contract_transaction_to_value(const LoanContractTransaction& record);

// Holds the result for one signer, so a contract signed by both parties takes two calls. Both
// calls yield the same hash as long as the record is unchanged.
struct LoanContractSignature {
  std::string hash;       // the transaction hash that was signed
  std::string signature;  // hex
};
// Hashes the record and signs the hash with the private key; the failure is sign_message's.
std::expected<LoanContractSignature, std::string> sign_unsigned_loan_contract(
    const UnsignedLoanContractTransaction& record, std::string_view private_key_hex);

// As swap_signature_slot (the lender signs first, the borrower second); fails with
// "Loan already has both signatures.".
std::expected<SignatureSlot, std::string> loan_signature_slot(std::string_view signature1,
                                                              std::string_view signature2);

}  // namespace brevane::core
