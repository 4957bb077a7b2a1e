#pragma once
// Reading an envelope of the wallet-image text cipher (see encryption/text.h).
#include <optional>
#include <string_view>

#include "common/secret.h"

namespace brevane::palette_lock {

// The plaintext of an envelope text (invalid UTF-8 replaced by U+FFFD), or nothing when the text
// is not strict base64, is shorter than 48 bytes, its tag does not match (then "Decryption
// Failed" is printed on standard output) or its padding is malformed.
std::optional<core::SecretString> decrypt_text(std::string_view envelope,
                                               std::string_view password);

}  // namespace brevane::palette_lock
