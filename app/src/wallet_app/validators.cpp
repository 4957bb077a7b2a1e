/*
 * Turns text typed into transaction fields into normalized values, or into an error sentence ready
 * to show. Text is trimmed and then handed to small local helpers: the integer checks for storage
 * values pass through or_message, fixed-width fields through check_ascii_width, and tickers
 * through the core ticker check. Results travel as std::expected, so the first test that fails
 * picks the message and the order of tests matters. Vanity addresses are built here with blanks in
 * front of the name, and vanity_display_text removes those blanks again for display.
 */
#include "wallet_app/validators.h"

#include "blocks/tickers.h"
#include "common/decimal.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "config/network_settings.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

using core::ascii_lower;
using core::trim_unicode;

// Fits functions whose value type is std::string. Those returning a number or a bool build
// std::unexpected themselves, because this result does not convert to theirs.
std::expected<std::string, std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

template <typename T>
std::optional<T> read_unsigned(std::string_view text) {
  return core::decimal_or_nothing<T>(trim_unicode(text), core::Sign::kPlusAllowed);
}

template <typename T>
std::optional<T> read_signed(std::string_view text) {
  return core::decimal_or_nothing<T>(trim_unicode(text), core::Sign::kPlusOrMinus);
}

// Replaces an empty optional by the caller's sentence. The optional carries no cause, so a text
// that is no number and a number out of range end in the same message.
template <typename T>
std::expected<T, std::string> or_message(std::optional<T> value, const char* message) {
  if (!value) return std::unexpected(std::string(message));
  return *value;
}

bool is_ascii(std::string_view text) {
  // The bytes are read as unsigned char because a plain char may be signed; a byte such as 0xC3
  // would then be negative and pass the test against 127.
  for (unsigned char c : text) {
    if (c > 127) return false;
  }
  return true;
}

// Never shortens: a text longer than the width comes back unchanged, so callers test the length
// first. "abc" with width 5 becomes "abc" and two spaces.
std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  // The comparison also keeps the unsigned subtraction from wrapping round to a huge count.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// The ASCII test comes before the length test, so size(), which counts bytes, equals the number of
// characters the second message speaks of. An empty text passes both tests and becomes all spaces;
// a caller that needs content must refuse it beforehand.
std::expected<std::string, std::string> check_ascii_width(std::string_view trimmed,
                                                          std::size_t width,
                                                          std::string_view label) {
  if (!is_ascii(trimmed)) return fail(std::string(label) + " must contain ASCII characters only.");
  if (trimmed.size() > width) {
    return fail(std::string(label) + " cannot exceed " + std::to_string(width) + " characters.");
  }
  return pad_right(trimmed, width);
}

}  // namespace

std::expected<std::uint64_t, std::string> parse_u64_text(std::string_view text,
                                                         std::string_view label) {
  auto value = read_unsigned<std::uint64_t>(text);
  if (!value) return std::unexpected(std::string(label) + " must be an unsigned atomic value.");
  return *value;
}

bool is_base_coin_asset(std::string_view asset, std::string_view base_ticker) {
  return core::ascii_iequals(trim_unicode(asset), trim_unicode(base_ticker));
}

std::expected<std::string, std::string> normalize_transfer_asset(std::string_view text,
                                                                 std::string_view base_ticker) {
  const auto trimmed = trim_unicode(text);
  if (trimmed.empty()) return fail("Transfer asset cannot be empty.");
  // Tested before the ticker rules, so the base coin is returned in the caller's spelling and is
  // not held to the 3-15 character form.
  if (is_base_coin_asset(trimmed, base_ticker)) return std::string(base_ticker);
  auto ticker = core::check_and_normalize_ticker(trimmed);
  if (!ticker) return fail("Transfer asset must normalize to 3-15 alphanumeric characters.");
  return *ticker;
}

std::expected<std::string, std::string> normalize_transfer_asset(std::string_view text) {
  auto base = core::base_coin_ticker();
  if (!base) return fail(base.error());
  return normalize_transfer_asset(text, *base);
}

std::expected<std::string, std::string> normalize_token_ticker_text(std::string_view text) {
  // Unlike normalize_transfer_asset, this gives the base coin's ticker no special treatment.
  auto ticker = core::check_and_normalize_ticker(trim_unicode(text));
  if (!ticker) return fail("Token ticker must normalize to 3-15 alphanumeric characters.");
  return *ticker;
}

std::expected<std::string, std::string> check_ascii_text_field(std::string_view text,
                                                               std::size_t width,
                                                               std::string_view label) {
  const auto trimmed = trim_unicode(text);
  if (trimmed.empty()) return fail(std::string(label) + " cannot be empty.");
  return check_ascii_width(trimmed, width, label);
}

std::expected<std::string, std::string> check_optional_ascii_text_field(std::string_view text,
                                                                        std::size_t width,
                                                                        std::string_view label) {
  return check_ascii_width(trim_unicode(text), width, label);
}

std::expected<std::string, std::string> check_marketing_ad_type(std::string_view text) {
  const auto word = ascii_lower(trim_unicode(text));
  if (word == "banner" || word == "social") return word;
  // Padded to six characters, the length of "banner" and "social", so the three results are
  // equally long. Since the input is trimmed, an already padded "text" is accepted again.
  if (word == "text") return std::string("text  ");
  return fail("Marketing ad type must be banner, social, or text.");
}

std::expected<std::string, std::string> vanity_address_for_active_wallet(
    std::string_view vanity_name, std::string_view short_address) {
  const auto name = trim_unicode(vanity_name);
  // The length is counted in bytes before the letters are looked at, so eleven two-byte letters
  // (22 bytes) get this message and not the next one. The upper limit also keeps 20 - name.size()
  // below from wrapping.
  if (name.empty() || name.size() > 20) return fail("Vanity name must be 1-20 letters.");
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      return fail("Vanity name can only contain letters.");
    }
  }
  auto address = core::short_address_from_text(short_address);
  if (!address) return fail("Active wallet short address is invalid.");
  // The network is read from the address's last byte. back() on an empty address would be
  // undefined, so that case yields an empty suffix and shares the failure below.
  const auto suffix = address->empty() ? std::string() : core::network_suffix(address->back());
  if (suffix.empty()) return fail("Could not determine wallet network.");
  // A five-letter name gets 15 blanks in front, so the dot stands at index 20 whatever the name's
  // length.
  std::string text(20 - name.size(), ' ');
  text += ascii_lower(name);
  text += '.';
  text += ascii_lower(suffix);
  // Only the success of the conversion counts here; the bytes are dropped and the text is
  // returned.
  if (!core::vanity_address_to_bytes(text)) return fail("Failed to build vanity address.");
  return text;
}

std::optional<std::string> vanity_display_text(std::string_view vanity_address) {
  // The last dot separates name and suffix, so an earlier dot stays part of the name: "a.b.c"
  // splits into "a.b" and "c".
  const auto dot = vanity_address.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto before = vanity_address.substr(0, dot);
  // Only the blanks in front go; trim_unicode shows where the name starts.
  const auto trimmed = trim_unicode(before);
  // Must precede the pointer subtraction below, which needs a view that points into `before`.
  if (trimmed.empty()) return std::nullopt;
  // Both pointers lie in the same text, so their difference is the number of bytes trimmed in
  // front, 15 for a five-letter name padded to 20. Blanks between the name and the dot are kept.
  std::string out(before.substr(static_cast<std::size_t>(trimmed.data() - before.data())));
  out += '.';
  out += vanity_address.substr(dot + 1);
  return out;
}

std::expected<std::string, std::string> check_storage_key_hash(std::string_view text) {
  auto hash = ascii_lower(trim_unicode(text));
  // Decoding serves only as a test of digits and length; the lower-case text is what is returned,
  // so two spellings of one hash that differ in case give equal results. 64 digits decode to 32
  // bytes, while 62 give 31 and are refused.
  auto bytes = core::hex_decode(hash);
  if (!bytes) return fail("Invalid storage key hash: " + bytes.error());
  if (bytes->size() != 32) return fail("Storage key hash must be a 32-byte hexadecimal value.");
  return hash;
}

std::expected<std::string, std::string> previous_hash_or_zero(std::string_view text) {
  const auto trimmed = trim_unicode(text);
  // Just the single digit counts as the short form; "00" goes on to the full check and fails there
  // as one byte.
  if (trimmed.empty() || trimmed == "0") return std::string(64, '0');
  return check_storage_key_hash(trimmed);
}

// Besides the words named in the message, "1", "yes", "0" and "no" are accepted in either case; an
// empty text is refused and does not count as false.
std::expected<bool, std::string> check_storage_bool_value(std::string_view text) {
  const auto word = ascii_lower(trim_unicode(text));
  if (word == "true" || word == "1" || word == "yes") return true;
  if (word == "false" || word == "0" || word == "no") return false;
  return std::unexpected(std::string("Storage bool value must be true or false."));
}

// The text is parsed straight into the target type, so no wider value is ever narrowed: "255"
// passes, while "256" and "-1" both end in the message.
std::expected<std::uint8_t, std::string> check_storage_u8_value(std::string_view text) {
  return or_message(read_unsigned<std::uint8_t>(text),
                    "Storage u8 value must be between 0 and 255.");
}

std::expected<std::uint16_t, std::string> check_storage_u16_value(std::string_view text) {
  return or_message(read_unsigned<std::uint16_t>(text),
                    "Storage u16 value must be between 0 and 65535.");
}

std::expected<std::uint32_t, std::string> check_storage_u32_value(std::string_view text) {
  return or_message(read_unsigned<std::uint32_t>(text),
                    "Storage u32 value must be between 0 and 4294967295.");
}

std::expected<core::u128, std::string> check_storage_u128_value(std::string_view text) {
  return or_message(read_unsigned<core::u128>(text),
                    "Storage u128 value must be an unsigned 128-bit value.");
}

// The signed checks differ from the unsigned ones in also taking a minus sign. The range is
// lopsided: "-128" passes, "128" does not.
std::expected<std::int8_t, std::string> check_storage_i8_value(std::string_view text) {
  return or_message(read_signed<std::int8_t>(text),
                    "Storage i8 value must be between -128 and 127.");
}

std::expected<std::int16_t, std::string> check_storage_i16_value(std::string_view text) {
  return or_message(read_signed<std::int16_t>(text),
                    "Storage i16 value must be between -32768 and 32767.");
}

std::expected<std::int32_t, std::string> check_storage_i32_value(std::string_view text) {
  return or_message(read_signed<std::int32_t>(text),
                    "Storage i32 value must be between -2147483648 and 2147483647.");
}

std::expected<std::int64_t, std::string> check_storage_i64_value(std::string_view text) {
  return or_message(read_signed<std::int64_t>(text),
                    "Storage i64 value must be a signed 64-bit value.");
}

std::expected<core::i128, std::string> check_storage_i128_value(std::string_view text) {
  return or_message(read_signed<core::i128>(text),
                    "Storage i128 value must be a signed 128-bit value.");
}

// An empty text is valid here and becomes 180 spaces, so afterwards it cannot be told from a text
// of blanks.
std::expected<std::string, std::string> check_storage_string_value(std::string_view text) {
  const auto trimmed = trim_unicode(text);
  if (!is_ascii(trimmed)) return fail("Storage string value must contain ASCII characters only.");
  if (trimmed.size() > kStorageStringWidth) {
    // The limit is written out in this sentence, so it has to change together with
    // kStorageStringWidth.
    return fail("Storage string value cannot exceed 180 characters.");
  }
  return pad_right(trimmed, kStorageStringWidth);
}

}  // namespace brevane::app
