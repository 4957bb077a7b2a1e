/*
 * Assembles marketing records and turns them into a hash, compact JSON or a JSON value through
 * helpers shared with other record kinds. The unsigned record is built and hashed first, and the
 * signature is attached afterwards.
 */
#include "blocks/marketing.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedMarketingTransaction new_unsigned_marketing(
    std::uint8_t txtype, std::uint32_t time, std::uint64_t campaign, std::string_view ad_type,
    std::string_view keyword, std::string_view displayed, std::uint8_t impression,
    std::uint8_t click, std::uint16_t impression_value, std::uint16_t click_value,
    std::string_view advertiser, std::uint64_t txfee) {
  // Positional, so it must mirror the struct. Swapping impression and click, or their two values,
  // would compile unnoticed because each pair shares a type.
  return {txtype,
          time,
          campaign,
          std::string(ad_type),
          std::string(keyword),
          std::string(displayed),
          impression,
          click,
          impression_value,
          click_value,
          std::string(advertiser),
          txfee};
}

MarketingTransaction new_signed_marketing(UnsignedMarketingTransaction unsigned_marketing,
                                          std::string_view signature) {
  return {std::move(unsigned_marketing), std::string(signature)};
}

std::string hash_unsigned_marketing(const UnsignedMarketingTransaction& record) {
  // Takes the record without its signature, so the hash can be computed before signing.
  return transaction_hash(record);
}

std::string write_compact_unsigned_marketing(const UnsignedMarketingTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_marketing_to_value(const UnsignedMarketingTransaction& record) {
  // ordered_json keeps insertion order, where plain nlohmann::json would sort the keys by name.
  return record_to_value_infallible(record);
}

nlohmann::ordered_json marketing_transaction_to_value(const MarketingTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
