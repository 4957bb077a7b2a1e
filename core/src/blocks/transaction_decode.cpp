/*
 * Reads the kind byte of a binary transaction, picks the matching signed record type, decodes the
 * remaining bytes into it and converts the record to JSON, passing on the first failure as text.
 */
#include "blocks/transaction_decode.h"

#include "blocks/all_kinds.h"
#include "blocks/record_binary.h"
#include "blocks/record_json.h"

namespace brevane::core {

std::expected<nlohmann::ordered_json, std::string> decode_transaction(ByteView bytes) {
  using Result = std::expected<nlohmann::ordered_json, std::string>;
  // Must come first, since the next step reads byte 0.
  if (bytes.empty()) return std::unexpected("Transaction payload was empty.");
  const auto code = bytes[0];
  const auto kind = transaction_kind_from_byte(code);
  // Governance votes have a known kind but no reader, so code 200 fails here with the same text as
  // an unassigned code.
  if (!kind || !kind_info(*kind).decodable) {
    return std::unexpected("Unknown transaction type: " + std::to_string(code));
  }
  return with_signed_record_type(*kind, [&]<class S>(std::type_identity<S>) -> Result {
    // The kind byte is skipped because body lengths are counted without it.
    auto record = from_bytes<S>(bytes.subspan(1));
    if (!record) {
      return std::unexpected(std::string(kind_info(*kind).decode_label) + record.error());
    }
    // The two 128-bit kinds carry their value as text; every other value fits a JSON number.
    const bool wide =
        *kind == TransactionKind::kStorageU128 || *kind == TransactionKind::kStorageI128;
    auto value = record_to_value(*record, wide ? WideValue::kText : WideValue::kNumberOrFail);
    if (!value) return std::unexpected("Failed to serialize decoded transaction: " + value.error());
    return value;
  });
}

}  // namespace brevane::core
