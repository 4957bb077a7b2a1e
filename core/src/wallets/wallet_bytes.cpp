/*
 * Decides which public keys count as wallet keys and converts addresses between bytes and text.
 * Short and vanity addresses share one 22-byte layout: 20 bytes of body, a '.' and a network byte.
 * The functions are stateless and report bad input by returning nothing, or an empty string in the
 * case of network_suffix. Text is split at its last dot, and the conversions to text write lower
 * case, so going through bytes and back gives one canonical spelling.
 */
#include "wallets/wallet_bytes.h"

#include <openssl/evp.h>

#include <memory>

#include "common/hex.h"
#include "common/utf8.h"
#include "crypto/fndsa.h"
#include "crypto/skein256.h"

namespace brevane::core {

bool wallet_key_rule(ByteView public_key) {
  // The size test must come first, since it is what makes reading byte 0 valid for an empty view.
  if (public_key.size() != kFndsaPublicKeySize) return false;
  if (public_key[0] != 0x09) return false;
  return skein256(public_key)[0] == 0xEF;
}

std::optional<Bytes> decode_public_key_hex(std::string_view hex) {
  auto bytes = hex_decode(hex);
  if (!bytes) return std::nullopt;
  if (wallet_key_rule(*bytes)) return std::move(*bytes);
  // The rule is applied to the 897 bytes after the prefix, and the copy drops the prefix, so
  // callers get the same form from either input.
  if (bytes->size() == kFndsaPublicKeySize + 1 && (*bytes)[0] == 0x02 &&
      wallet_key_rule(ByteView(*bytes).subspan(1))) {
    return Bytes(bytes->begin() + 1, bytes->end());
  }
  return std::nullopt;
}

namespace {

// Frees the OpenSSL object on each return path of short_address_from_public_key, including the
// early ones; MdDeleter does the same for the digest.
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MdDeleter {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Mixed case such as "Bvc" matches nothing here; parse_vanity_address accepts it because it
// lower-cases the suffix first.
std::optional<int> network_byte_of_suffix(std::string_view suffix) {
  if (suffix == "bvtc" || suffix == "BVTC") return 2;
  if (suffix == "bvc" || suffix == "BVC") return 1;
  return std::nullopt;
}

}  // namespace

std::optional<Bytes> short_address_from_public_key(ByteView public_key) {
  if (!wallet_key_rule(public_key)) return std::nullopt;
  const Digest256 digest = skein256(public_key);
  // The fetch gives null when no loaded OpenSSL provider offers RIPEMD-160, so a key that passes
  // the rule can still yield nothing.
  std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, "RIPEMD160", nullptr));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!md || !ctx) return std::nullopt;
  // Sized for OpenSSL's largest digest, then cut to 20 once the reported length has been
  // confirmed.
  Bytes address(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), digest.data(), digest.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), address.data(), &length) != 1 || length != 20) {
    return std::nullopt;
  }
  address.resize(20);
  address.push_back(0x2E);
  address.push_back(0x02);
  return address;
}

std::optional<std::string> short_address_to_text(ByteView address) {
  if (address.size() != 22 || address[20] != 0x2E) return std::nullopt;
  if (address[21] != 1 && address[21] != 2) return std::nullopt;
  return hex_encode(address.first(20)) + (address[21] == 1 ? ".bvc" : ".bvtc");
}

std::optional<Bytes> short_address_from_text(std::string_view text) {
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto network = network_byte_of_suffix(text.substr(dot + 1));
  if (!network) return std::nullopt;
  const auto body = text.substr(0, dot);
  // Forty digits decode to 20 bytes, so the two bytes appended below land at indexes 20 and 21.
  if (body.size() != 40) return std::nullopt;
  auto bytes = hex_decode(body);
  if (!bytes) return std::nullopt;
  bytes->push_back(0x2E);
  bytes->push_back(static_cast<std::uint8_t>(*network));
  return std::move(*bytes);
}

std::string network_suffix(std::uint8_t network_byte) {
  if (network_byte == 1) return "BVC";
  if (network_byte == 2) return "BVTC";
  return {};
}

std::optional<std::string> check_vanity_name(ByteView field) {
  if (field.size() != 20) return std::nullopt;
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  // A field of spaces alone has no name. After the leading spaces only letters may follow, so a
  // space inside or behind the name is refused as well.
  if (i == field.size()) return std::nullopt;
  std::string out(field.begin(), field.end());
  for (; i < out.size(); ++i) {
    const char c = out[i];
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c < 'a' || c > 'z') {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<Bytes> vanity_address_to_bytes(std::string_view text) {
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto network = network_byte_of_suffix(text.substr(dot + 1));
  if (!network) return std::nullopt;
  const auto field = check_vanity_name(as_bytes(text.substr(0, dot)));
  if (!field) return std::nullopt;
  Bytes out(field->begin(), field->end());
  out.push_back(0x2E);
  out.push_back(static_cast<std::uint8_t>(*network));
  return out;
}

std::optional<std::string> vanity_address_to_text(ByteView address) {
  if (address.size() != 22 || address[20] != 0x2E) return std::nullopt;
  if (address[21] != 1 && address[21] != 2) return std::nullopt;
  const auto field = check_vanity_name(address.first(20));
  if (!field) return std::nullopt;
  return *field + (address[21] == 1 ? ".bvc" : ".bvtc");
}

// No text fits both forms, because a short address needs 40 characters before its last dot and a
// vanity address needs 20.
std::optional<std::string> canonical_address_text(std::string_view text) {
  if (const auto bytes = short_address_from_text(text)) return short_address_to_text(*bytes);
  if (const auto bytes = vanity_address_to_bytes(text)) return vanity_address_to_text(*bytes);
  return std::nullopt;
}

std::optional<std::string> parse_vanity_address(std::string_view text) {
  text = trim_unicode(text);
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string suffix = ascii_lower(trim_unicode(text.substr(dot + 1)));
  if (suffix != "bvtc" && suffix != "bvc") return std::nullopt;
  const std::string name = ascii_lower(trim_unicode(text.substr(0, dot)));
  if (name.empty() || name.size() > 20) return std::nullopt;
  for (const char c : name) {
    if (c < 'a' || c > 'z') return std::nullopt;
  }
  // "Alice" has 5 letters, so 15 spaces go in front and the field has the 20 bytes that
  // vanity_address_to_bytes requires.
  return std::string(20 - name.size(), ' ') + name + "." + suffix;
}

}  // namespace brevane::core
