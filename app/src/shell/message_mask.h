#pragma once
// Messages cross the web engine masked. The engine keeps its own copies of every message in this
// process (script values, serialised messages, transfer buffers) and frees them unwiped; masked,
// those copies hold no wallet key or private key as plain text that a search of freed memory, a
// swap file or a crash report would find. Each message carries its own mask or key beside the
// masked bytes, so this is no secrecy against anyone who can read the process's memory while it
// runs: such a reader unmasks it as the shim does (page/invoke_shim.js). Only the shim and this
// file's buffers, which are wiped, hold the plain text.
// - The page's messages: the text's UTF-8 bytes masked with a fresh random pad of their own
//   length, sent as "<base64 pad>.<base64 masked bytes>" (made at once, so that they go out in
//   the order of the calls).
// - The answers: the text's UTF-8 bytes masked with AES-128 in counter mode from a zero counter
//   under a fresh random key, sent as "<base64 key>.<base64 masked bytes>": half the size of a
//   pad's, which matters for answers of megabytes, and unmasked by the engine's own cipher.
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace brevane::app::shell {

// The text of a page's message "<base64 pad>.<base64 masked bytes>", or nothing when it is not
// in that form (no dot, bad base64, pad and bytes of different lengths).
std::optional<core::SecretString> unseal(std::string_view sealed);

// "<base64 key>.<base64 masked bytes>" of the text made of `pieces`, under a fresh key; fails
// with "the random source failed" or "the cipher failed".
std::expected<std::string, std::string> seal(std::initializer_list<std::string_view> pieces);

}  // namespace brevane::app::shell
