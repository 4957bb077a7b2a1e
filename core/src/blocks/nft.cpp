/*
 * Builds NFT creation records and passes them to the shared hashing and JSON helpers. The unsigned
 * record comes first, since the hash is taken from it, and the signed form wraps it with a
 * signature.
 */
#include "blocks/nft.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedCreateNftTransaction new_unsigned_create_nft(
    std::uint8_t txtype, std::uint32_t time, std::string_view creator, std::uint8_t series,
    std::uint8_t ownership_type, std::string_view nft_name, std::string_view item_ipfs,
    std::uint32_t count, std::string_view desc, std::uint64_t txfee) {
  // Order must match the struct. series and ownership_type are both bytes, and nft_name and
  // item_ipfs both strings, so the compiler would not catch either pair being swapped.
  return {txtype,
          time,
          std::string(creator),
          series,
          ownership_type,
          std::string(nft_name),
          std::string(item_ipfs),
          count,
          std::string(desc),
          txfee};
}

CreateNftTransaction new_signed_create_nft(UnsignedCreateNftTransaction unsigned_create_nft,
                                           std::string_view signature) {
  // Attaches the signature as given, without verifying it against the record.
  return {std::move(unsigned_create_nft), std::string(signature)};
}

std::string hash_unsigned_create_nft(const UnsignedCreateNftTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_create_nft(const UnsignedCreateNftTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_create_nft_to_value(const UnsignedCreateNftTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json create_nft_transaction_to_value(const CreateNftTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
