/*
 * Builds vanity address records and passes them to the same shared JSON and hashing templates for
 * both output and hash. The builders copy the text they are given, and no state is kept between
 * calls. A record is made unsigned, and the signed form then takes it over whole and adds the
 * signature.
 */
#include "blocks/vanity.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedVanityAddressTransaction new_unsigned_vanity_address(std::uint8_t txtype,
                                                             std::uint32_t timestamp,
                                                             std::string_view address,
                                                             std::string_view vanity_address,
                                                             std::uint64_t txfee) {
  // Filled by position: address and vanity_address are neighbours of the same type, so exchanging
  // them would compile and give a wrong record.
  return {txtype, timestamp, std::string(address), std::string(vanity_address), txfee};
}

VanityAddressTransaction new_signed_vanity_address(
    UnsignedVanityAddressTransaction unsigned_vanity_address, std::string_view signature) {
  return {std::move(unsigned_vanity_address), std::string(signature)};
}

std::string hash_unsigned_vanity_address(const UnsignedVanityAddressTransaction& record) {
  // The parameter type keeps the signature out of the hash.
  return transaction_hash(record);
}

std::string write_compact_unsigned_vanity_address(const UnsignedVanityAddressTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_vanity_address_to_value(
    const UnsignedVanityAddressTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json vanity_address_transaction_to_value(const VanityAddressTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
