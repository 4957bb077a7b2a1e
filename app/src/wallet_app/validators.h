#pragma once
// Checks that turn one transaction field, as the page typed it, into the value a record holds or
// into the one message the page shows. Every check trims Unicode white space first; all are pure
// (the only shared value read is the base-coin ticker, fixed once per process).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/u128.h"

namespace brevane::app {

inline constexpr std::size_t kStorageFieldKeyWidth = 50;
inline constexpr std::size_t kStorageStringWidth = 180;

// Optional '+', then decimal digits, within 64 bits. Fails with
// "<label> must be an unsigned atomic value.".
std::expected<std::uint64_t, std::string> parse_u64_text(std::string_view text,
                                                         std::string_view label);

// True when the asset, trimmed, names the base coin (ASCII case ignored).
bool is_base_coin_asset(std::string_view asset, std::string_view base_ticker);

// The base ticker exactly as given when the text names it, else the ticker normal form. Fails with
// "Transfer asset cannot be empty." or
// "Transfer asset must normalize to 3-15 alphanumeric characters.".
std::expected<std::string, std::string> normalize_transfer_asset(std::string_view text,
                                                                 std::string_view base_ticker);
// As above with the process-wide base-coin ticker; a failure to make that ticker is passed on.
std::expected<std::string, std::string> normalize_transfer_asset(std::string_view text);

// The ticker normal form. Fails with
// "Token ticker must normalize to 3-15 alphanumeric characters.".
std::expected<std::string, std::string> normalize_token_ticker_text(std::string_view text);

// The trimmed ASCII text padded with spaces to `width`. Fails, in this order, with
// "<label> cannot be empty.", "<label> must contain ASCII characters only.",
// "<label> cannot exceed <width> characters.".
std::expected<std::string, std::string> check_ascii_text_field(std::string_view text,
                                                               std::size_t width,
                                                               std::string_view label);
// As check_ascii_text_field, but an empty text gives `width` spaces.
std::expected<std::string, std::string> check_optional_ascii_text_field(std::string_view text,
                                                                        std::size_t width,
                                                                        std::string_view label);

// "banner", "social" or "text  " (ASCII case ignored). Fails with
// "Marketing ad type must be banner, social, or text.".
std::expected<std::string, std::string> check_marketing_ad_type(std::string_view text);

// The vanity address text for a name on the wallet's network: the lower-cased name right-aligned
// in 20 characters, '.', the lower-case suffix. Fails with "Vanity name must be 1-20 letters.",
// "Vanity name can only contain letters.", "Active wallet short address is invalid.",
// "Could not determine wallet network." or "Failed to build vanity address.".
std::expected<std::string, std::string> vanity_address_for_active_wallet(
    std::string_view vanity_name, std::string_view short_address);

// The vanity address without the blanks in front of its name; nothing when the text has no '.'
// or no name before its last '.'.
std::optional<std::string> vanity_display_text(std::string_view vanity_address);

// The trimmed hash in lower case, 64 hex digits. Fails with
// "Invalid storage key hash: <hex decoder's text>" or
// "Storage key hash must be a 32-byte hexadecimal value.".
std::expected<std::string, std::string> check_storage_key_hash(std::string_view text);

// 64 zeros for an empty text or "0", else check_storage_key_hash.
std::expected<std::string, std::string> previous_hash_or_zero(std::string_view text);

// Typed storage values. Each fails with its one sentence, whatever the reason.
std::expected<bool, std::string> check_storage_bool_value(std::string_view text);
std::expected<std::uint8_t, std::string> check_storage_u8_value(std::string_view text);
std::expected<std::uint16_t, std::string> check_storage_u16_value(std::string_view text);
std::expected<std::uint32_t, std::string> check_storage_u32_value(std::string_view text);
std::expected<core::u128, std::string> check_storage_u128_value(std::string_view text);
std::expected<std::int8_t, std::string> check_storage_i8_value(std::string_view text);
std::expected<std::int16_t, std::string> check_storage_i16_value(std::string_view text);
std::expected<std::int32_t, std::string> check_storage_i32_value(std::string_view text);
std::expected<std::int64_t, std::string> check_storage_i64_value(std::string_view text);
std::expected<core::i128, std::string> check_storage_i128_value(std::string_view text);
// The trimmed ASCII text padded to 180. Fails with
// "Storage string value must contain ASCII characters only." or
// "Storage string value cannot exceed 180 characters.".
std::expected<std::string, std::string> check_storage_string_value(std::string_view text);

}  // namespace brevane::app
