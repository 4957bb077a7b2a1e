#include "blocks/transaction_decode.h"

#include "blocks/all_kinds.h"
#include "blocks/record_binary.h"
#include "blocks/record_json.h"

namespace brevane::core {
namespace {

std::string decode_prefix(TransactionKind kind) {
  using K = TransactionKind;
  switch (kind) {
    case K::kGenesis:
      return "Failed to decode genesis transaction: ";
    case K::kRewards:
      return "Failed to decode rewards transaction: ";
    case K::kTransfer:
      return "Failed to decode transfer transaction: ";
    case K::kCreateToken:
      return "Failed to decode token creation transaction: ";
    case K::kCreateNft:
      return "Failed to decode NFT creation transaction: ";
    case K::kMarketing:
      return "Failed to decode marketing transaction: ";
    case K::kSwap:
      return "Failed to decode swap transaction: ";
    case K::kLoanContract:
      return "Failed to decode loan contract transaction: ";
    case K::kContractPayment:
      return "Failed to decode loan payment transaction: ";
    case K::kCollateralClaim:
      return "Failed to decode collateral claim transaction: ";
    case K::kBurn:
      return "Failed to decode burn transaction: ";
    case K::kIssueToken:
      return "Failed to decode token issue transaction: ";
    case K::kVanityAddress:
      return "Failed to decode vanity transaction: ";
    case K::kStorageKey:
      return "Failed to decode storage key transaction: ";
    case K::kDeleteKey:
      return "Failed to decode storage delete transaction: ";
    default:
      return "Failed to decode storage " + std::string(storage_type_word(kind)) + " transaction: ";
  }
}

bool is_decodable(std::uint8_t code) {
  return code <= 12 || (code >= 100 && code <= 113);
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> decode_transaction(ByteView bytes) {
  using Result = std::expected<nlohmann::ordered_json, std::string>;
  if (bytes.empty()) return std::unexpected("Transaction payload was empty.");
  const auto code = bytes[0];
  if (!is_decodable(code)) {
    return std::unexpected("Unknown transaction type: " + std::to_string(code));
  }
  const auto kind = *transaction_kind_from_byte(code);
  return with_signed_record_type(kind, [&]<class S>(std::type_identity<S>) -> Result {
    auto record = from_bytes<S>(bytes.subspan(1));
    if (!record) return std::unexpected(decode_prefix(kind) + record.error());
    // The two 128-bit kinds carry their value as text; every other value fits a JSON number.
    const bool wide =
        kind == TransactionKind::kStorageU128 || kind == TransactionKind::kStorageI128;
    auto value = record_to_value(*record, wide ? WideValue::kText : WideValue::kNumberOrFail);
    if (!value) return std::unexpected("Failed to serialize decoded transaction: " + value.error());
    return value;
  });
}

}  // namespace brevane::core
