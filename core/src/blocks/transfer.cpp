/*
 * Builds transfer records and passes them to the shared JSON and hashing templates. Text arrives
 * as views and is copied into the record, so the caller's buffers may go once a builder returns.
 * Hashing and compact writing take only the unsigned record, so a signature is never part of the
 * hash it goes with.
 */
#include "blocks/transfer.h"

#include "blocks/compact_json.h"
#include "blocks/record_json.h"

namespace brevane::core {

UnsignedTransferTransaction new_unsigned_transfer(std::uint8_t txtype, std::uint32_t time,
                                                  std::uint64_t value, std::string_view coin,
                                                  std::uint32_t nft_series, std::string_view sender,
                                                  std::string_view receiver, std::uint64_t txfee) {
  // The braces fill the members by position, so this order must match the struct; swapping sender
  // and receiver would still compile.
  return {txtype,
          time,
          value,
          std::string(coin),
          nft_series,
          std::string(sender),
          std::string(receiver),
          txfee};
}

TransferTransaction new_signed_transfer(UnsignedTransferTransaction unsigned_transfer,
                                        std::string_view signature) {
  // Moving the by-value record avoids a second copy of its three strings.
  return {std::move(unsigned_transfer), std::string(signature)};
}

std::string hash_unsigned_transfer(const UnsignedTransferTransaction& record) {
  return transaction_hash(record);
}

std::string write_compact_unsigned_transfer(const UnsignedTransferTransaction& record) {
  return compact_json_bytes(record);
}

nlohmann::ordered_json unsigned_transfer_to_value(const UnsignedTransferTransaction& record) {
  return record_to_value_infallible(record);
}

nlohmann::ordered_json transfer_transaction_to_value(const TransferTransaction& record) {
  return record_to_value_infallible(record);
}

}  // namespace brevane::core
