/*
 * Defines the unsigned and signed token creation records, together with the compile-time field
 * tables that describe their members to the shared record code.
 */
#pragma once
// Kind 3: the creation of a token.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedCreateTokenTransaction {
  // Preset to code 3, but new_unsigned_create_token overwrites it with whatever the caller passes.
  std::uint8_t txtype = kind_code(TransactionKind::kCreateToken);
  std::uint32_t time = 0;
  std::string creator;
  std::string ticker;
  std::uint64_t number = 0;
  std::uint8_t hard_limit = 0;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedCreateTokenTransaction&) const = default;
};

// Wraps the unsigned record instead of repeating its members, so the part that gets hashed can be
// taken out unchanged.
struct CreateTokenTransaction {
  UnsignedCreateTokenTransaction unsigned_create_token;
  std::string signature;
  bool operator==(const CreateTokenTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedCreateTokenTransaction> {
  using R = UnsignedCreateTokenTransaction;
  static constexpr TransactionKind kind = TransactionKind::kCreateToken;
  // Lists the members in the struct's order, by pointer, JSON name and failure text. txtype is
  // left out because `kind` already stands for it. A member added to the struct needs an entry
  // here too.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      AddressField<R>{&R::creator, "creator", "Missing creator wallet address.",
                      "Invalid creator short address", "Invalid creator short address bytes"},
      TextField<R>{&R::ticker, "ticker", 15, "Missing or invalid ticker."},
      UintField<R, std::uint64_t>{&R::number, "number", "Missing number of tokens."},
      UintField<R, std::uint8_t>{&R::hard_limit, "hard_limit", "Missing hard_limit."},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<CreateTokenTransaction> {
  using R = CreateTokenTransaction;
  static constexpr TransactionKind kind = TransactionKind::kCreateToken;
  // The nested entry brings in the unsigned fields, and the signature follows them.
  static constexpr std::tuple list{
      NestedField<R, UnsignedCreateTokenTransaction>{&R::unsigned_create_token},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

// Ties both tables to the 724 body bytes of kCreateToken: time 4, creator 22, ticker 15, number 8,
// hard_limit 1, txfee 8 and signature 666. Changing a field's width means changing that entry as
// well.
static_assert(body_matches_kind<CreateTokenTransaction>());

// The record with every field as given; checks nothing.
UnsignedCreateTokenTransaction new_unsigned_create_token(
    std::uint8_t txtype, std::uint32_t time, std::string_view creator, std::string_view ticker,
    std::uint64_t number, std::uint8_t hard_limit, std::uint64_t txfee);
CreateTokenTransaction new_signed_create_token(UnsignedCreateTokenTransaction unsigned_create_token,
                                               std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_create_token(const UnsignedCreateTokenTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_create_token(const UnsignedCreateTokenTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_create_token_to_value(const UnsignedCreateTokenTransaction& record);
nlohmann::ordered_json create_token_transaction_to_value(const CreateTokenTransaction& record);

}  // namespace brevane::core
