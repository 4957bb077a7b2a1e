/*
 * Signs a transaction hash and picks which of two signature fields is to be filled next.
 */
#include "blocks/signing.h"

#include "common/utf8.h"
#include "wallets/signature.h"

namespace brevane::core {

std::expected<std::string, std::string> sign_transaction_hash(std::string_view hash,
                                                              std::string_view private_key_hex,
                                                              std::string_view failure_prefix) {
  auto signature = sign_message(hash, private_key_hex);
  // The prefix goes on failures only; a good signature is returned unchanged.
  if (!signature) return std::unexpected(std::string(failure_prefix) + signature.error());
  return signature;
}

std::expected<SignatureSlot, std::string> next_signature_slot(std::string_view signature1,
                                                              std::string_view signature2,
                                                              std::string_view both_signed) {
  // Blank text counts as unsigned, and the first slot wins: with "  " and "ab" the answer is
  // kSignature1.
  if (trim_unicode(signature1).empty()) return SignatureSlot::kSignature1;
  if (trim_unicode(signature2).empty()) return SignatureSlot::kSignature2;
  return std::unexpected(std::string(both_signed));
}

}  // namespace brevane::core
