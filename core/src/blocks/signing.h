#pragma once
// Signing helpers shared by the two-party kinds (swap, loan contract).
#include <expected>
#include <string>
#include <string_view>

#include "blocks/swap.h"

namespace brevane::core {

// sign_message over a transaction hash: the hash text is hex, so its 32 digest bytes are signed.
// The signature is lower-case hex; a failure is `failure_prefix` followed by the signer's text.
std::expected<std::string, std::string> sign_transaction_hash(std::string_view hash,
                                                              std::string_view private_key_hex,
                                                              std::string_view failure_prefix = {});

// The slot rule of both two-party kinds; `both_signed` is the kind's refusal text.
std::expected<SignatureSlot, std::string> next_signature_slot(std::string_view signature1,
                                                              std::string_view signature2,
                                                              std::string_view both_signed);

}  // namespace brevane::core
