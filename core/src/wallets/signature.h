#pragma once
// The system's one signing operation, and its verification.
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::core {

// The bytes a message text stands for: its hex-decoded bytes when the whole text is valid hex
// (either case), else its own bytes.
Bytes message_bytes(std::string_view message);

// FN-DSA signature (1332 lower-case hex characters) of the message's bytes with a private key
// given as hex. Fails with "Failed to decode private key hex" or
// "Failed to decode FN-DSA private key".
std::expected<std::string, std::string> sign_message(std::string_view message,
                                                     std::string_view private_key_hex);

// True when the signature bytes are a valid FN-DSA signature of the message's bytes
// (message_bytes) under the public key.
bool verify_message(std::string_view message, ByteView signature, ByteView public_key);

}  // namespace brevane::core
