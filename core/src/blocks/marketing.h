/*
 * Describes a marketing campaign as an unsigned record plus a wrapper that carries one signature,
 * each with a compile-time field list. Binary conversion walks the wrapper's list, enters the
 * nested record, then handles the signature. The lists hold member pointers, widths and error
 * texts, so the same description serves both reading and writing. Adding a member to a struct does
 * not put it in the binary form until its list has an entry too.
 */
#pragma once
// Kind 5: a marketing campaign.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "blocks/record_fields.h"

namespace brevane::core {

struct UnsignedMarketingTransaction {
  // Left out of the list: the kind byte is written from the list's kind, and reading a signed
  // record sets this member from the same source.
  std::uint8_t txtype = kind_code(TransactionKind::kMarketing);
  std::uint32_t time = 0;
  std::uint64_t campaign = 0;
  std::string ad_type;
  std::string keyword;
  std::string displayed;
  std::uint8_t impression = 0;
  std::uint8_t click = 0;
  // Two bytes wide, so at most 65535. A value of 1000 is written low byte first as E8 03.
  std::uint16_t impression_value = 0;
  std::uint16_t click_value = 0;
  std::string advertiser;
  std::uint64_t txfee = 0;
  bool operator==(const UnsignedMarketingTransaction&) const = default;
};

// The signature sits outside the hashed part, so replacing it does not alter the record's hash.
struct MarketingTransaction {
  UnsignedMarketingTransaction unsigned_marketing;
  std::string signature;
  bool operator==(const MarketingTransaction&) const = default;
};

template <>
struct RecordFields<UnsignedMarketingTransaction> {
  using R = UnsignedMarketingTransaction;
  static constexpr TransactionKind kind = TransactionKind::kMarketing;
  // The reader takes exactly 6, 40 and 100 bytes for the three texts, so they must be held at
  // those widths for a record to read back. That puts ad_type at offset 12, keyword at 18,
  // displayed at 58 and impression at 158, with the unsigned part ending after 194 bytes. An
  // address takes 22 bytes whatever the length of its text.
  static constexpr std::tuple list{
      TimeField<R>{&R::time, "time"},
      UintField<R, std::uint64_t>{&R::campaign, "campaign", "Missing campaign."},
      TextField<R>{&R::ad_type, "ad_type", 6, "Missing ad type."},
      TextField<R>{&R::keyword, "keyword", 40, "Missing keyword."},
      TextField<R>{&R::displayed, "displayed", 100, "Missing display location."},
      UintField<R, std::uint8_t>{&R::impression, "impression", "Missing impression."},
      UintField<R, std::uint8_t>{&R::click, "click", "Missing click."},
      UintField<R, std::uint16_t>{&R::impression_value, "impression_value",
                                  "Missing impression value."},
      UintField<R, std::uint16_t>{&R::click_value, "click_value", "Missing click value."},
      AddressField<R>{&R::advertiser, "advertiser", "Missing advertiser wallet address.",
                      "Invalid advertiser short address", "Invalid advertiser short address bytes"},
      UintField<R, std::uint64_t>{&R::txfee, "txfee", "Missing or invalid txfee."},
  };
};

template <>
struct RecordFields<MarketingTransaction> {
  using R = MarketingTransaction;
  static constexpr TransactionKind kind = TransactionKind::kMarketing;
  // The nested entry must stay first to keep the signature at offset 194. Its 666 bytes, 1332 hex
  // digits as text, bring the body to 860.
  static constexpr std::tuple list{
      NestedField<R, UnsignedMarketingTransaction>{&R::unsigned_marketing},
      HexField<R>{&R::signature, "signature", 666, "Missing transaction signature.",
                  "Invalid signature hex: "},
  };
};

// Ties the list to its kind at compile time; from_bytes then rejects a body of another length
// before reading a field.
static_assert(body_matches_kind<MarketingTransaction>());

// The record with every field as given; checks nothing.
UnsignedMarketingTransaction new_unsigned_marketing(
    std::uint8_t txtype, std::uint32_t time, std::uint64_t campaign, std::string_view ad_type,
    std::string_view keyword, std::string_view displayed, std::uint8_t impression,
    std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value,
    std::string_view advertiser, std::uint64_t txfee);
MarketingTransaction new_signed_marketing(UnsignedMarketingTransaction unsigned_marketing,
                                          std::string_view signature);
// Skein-256 hex of the record's canonical compact JSON.
std::string hash_unsigned_marketing(const UnsignedMarketingTransaction& record);
// The canonical compact JSON, the hash input.
std::string write_compact_unsigned_marketing(const UnsignedMarketingTransaction& record);
// JSON values, keys in declaration order.
nlohmann::ordered_json unsigned_marketing_to_value(const UnsignedMarketingTransaction& record);
nlohmann::ordered_json marketing_transaction_to_value(const MarketingTransaction& record);

}  // namespace brevane::core
