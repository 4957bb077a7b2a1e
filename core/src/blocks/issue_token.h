/*
 * Defines the record by which a creator issues more of a token, with its field tables and its
 * build, hash and write functions. The unsigned struct holds the content, and the signed struct
 * wraps it with a signature that stays outside the hash. Builders store values unchecked; the
 * widths and error texts sit in the tables for generic code to use.
 */
#pragma once
// Kind 11: more of a token issued by its creator.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedIssueTokenTransaction {
  std::uint8_t txtype = kind_code(TransactionKind::kIssueToken);
  std::uint32_t time = 0;
  std::string creator;
  std::string ticker;
  std::uint64_t number = 0;
  std::uint64_t txfee = 0;
  // Defaulted comparison includes txtype, so records of equal content but different codes are
  // unequal.
  bool operator==(const UnsignedIssueTokenTransaction&) const = default;
};

struct IssueTokenTransaction {
  UnsignedIssueTokenTransaction unsigned_issue_token;
  std::string signature;
  bool operator==(const IssueTokenTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedIssueTokenTransaction> {
  using R = UnsignedIssueTokenTransaction;
  static constexpr TransactionKind kind = TransactionKind::kIssueToken;
  // An issue of 500 at time 5 gives {"txtype":11,"time":5,"creator": first, then ticker, then
  // "number":500 and txfee. Numbers are written as bare digits, so 64-bit amounts keep their full
  // value.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      AddressField<R>{&R::creator, "creator", "Missing creator wallet address.",
                      "Invalid issue-token creator short address",
                      "Invalid issue-token creator short address bytes"},
      TextField<R>{&R::ticker, "ticker", 15, "Missing or invalid ticker."},
      UintField<R, std::uint64_t>{&R::number, "number", "Missing number of issued tokens."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<IssueTokenTransaction> {
  using R = IssueTokenTransaction;
  static constexpr TransactionKind kind = TransactionKind::kIssueToken;
  // The nested part comes first and the signature last. 666 counts bytes, so a full signature is
  // 1332 hex digits.
  static constexpr std::tuple list{
      NestedField<R, UnsignedIssueTokenTransaction>{&R::unsigned_issue_token},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

static_assert(body_matches_kind<IssueTokenTransaction>());

// The record with every field as given; checks nothing.
UnsignedIssueTokenTransaction new_unsigned_issue_token(std::uint8_t txtype, std::uint32_t time,
                                                       std::string_view creator,
                                                       std::string_view ticker,
                                                       std::uint64_t number, std::uint64_t txfee);
// Changing the unsigned part after this call leaves the stored signature as it was, so finish the
// record before signing.
IssueTokenTransaction new_signed_issue_token(UnsignedIssueTokenTransaction unsigned_issue_token,
                                             std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_issue_token(const UnsignedIssueTokenTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_issue_token(const UnsignedIssueTokenTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_issue_token_to_value(const UnsignedIssueTokenTransaction& record);
nlohmann::ordered_json issue_token_transaction_to_value(const IssueTokenTransaction& record);

}  // namespace brevane::core
