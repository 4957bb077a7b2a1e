#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/binary_conversions.h"
#include "common/decimal.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/utf8.h"
#include "standalone_tools/connections/sending_request.h"
#include "standalone_tools/transaction_creator.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

using Failure = std::unexpected<std::string>;

Failure fail(std::string text) {
  return Failure(std::move(text));
}

void append(Bytes& out, ByteView bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  return decimal_or_nothing<std::uint32_t>(text, Sign::kPlusAllowed);
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  return decimal_or_nothing<std::uint64_t>(text, Sign::kPlusAllowed);
}

// An address field takes only a short address: a vanity address (or anything else) is refused.
std::optional<Bytes> short_address_bytes(std::string_view text) {
  return short_address_from_text(text);
}

// The vanity address as the node looks it up: the name lower-cased and right-aligned after
// leading spaces in its 20-byte field, '.', the network byte. The text is trimmed, split at its
// first '.', its suffix (trimmed, any case) must be bvc or bvtc, its name 1 to 20 ASCII letters.
std::optional<std::array<std::uint8_t, 22>> vanity_request_bytes(std::string_view text) {
  text = trim_unicode(text);
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string suffix = ascii_lower(trim_unicode(text.substr(dot + 1)));
  std::uint8_t network = 0;
  if (suffix == "bvc") {
    network = 1;
  } else if (suffix == "bvtc") {
    network = 2;
  } else {
    return std::nullopt;
  }
  const std::string name = ascii_lower(trim_unicode(text.substr(0, dot)));
  if (name.empty() || name.size() > 20) return std::nullopt;
  for (char c : name) {
    if (c < 'a' || c > 'z') return std::nullopt;
  }
  std::array<std::uint8_t, 22> out{};
  std::fill(out.begin(), out.begin() + 20, ' ');
  std::copy(name.begin(), name.end(), out.begin() + (20 - name.size()));
  out[20] = '.';
  out[21] = network;
  return out;
}

// The field as a hex byte string; a failure is the code's prefix and the hex decoder's text.
std::expected<Bytes, std::string> hex_field(std::string_view field, std::string_view prefix) {
  auto decoded = hex_decode(field);
  if (!decoded) return fail(std::string(prefix) + decoded.error());
  return std::move(*decoded);
}

std::expected<Bytes, std::string> hex_field_of_length(std::string_view field,
                                                      std::string_view prefix, std::size_t length,
                                                      std::string_view wrong_length) {
  auto decoded = hex_field(field, prefix);
  if (decoded && decoded->size() != length) return fail(std::string(wrong_length));
  return decoded;
}

void append_name15(Bytes& out, std::string_view text) {
  const std::size_t kept = std::min<std::size_t>(text.size(), 15);
  append(out, as_bytes(text.substr(0, kept)));
  out.insert(out.end(), 15 - kept, ' ');
}

// Splits at the first '|'; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_first_bar(std::string_view s) {
  const std::size_t bar = s.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return std::pair{s.substr(0, bar), s.substr(bar + 1)};
}

std::vector<std::string_view> split_all_bars(std::string_view s) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t bar = s.find('|');
    fields.push_back(s.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    s.remove_prefix(bar + 1);
  }
}

// The trimmed data key ("all" in any case stands for every key), space-padded to 50 bytes.
std::expected<void, std::string> append_data_key(Bytes& out, std::string_view key,
                                                 std::string_view blank_text) {
  std::string trimmed(trim_unicode(key));
  if (trimmed.empty()) return fail(std::string(blank_text));
  if (ascii_iequals(trimmed, "all")) trimmed = "all";
  if (trimmed.size() > 50) return fail("Data key must be 50 bytes or less");
  append(out, as_bytes(trimmed));
  out.insert(out.end(), 50 - trimmed.size(), ' ');
  return {};
}

constexpr std::uint64_t kNoPayloadCodes[] = {1, 2, 4, 5, 13, 15, 18, 31, 32, 39, 48};
constexpr std::uint64_t kPayloadCodes[] = {8,  9,  10, 12, 14, 16, 17, 23, 25, 26, 27, 33, 35,
                                           36, 37, 38, 40, 43, 44, 45, 46, 47, 49, 52, 53, 57};

bool contains(std::span<const std::uint64_t> codes, std::uint64_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::string_view kInvalidWalletAddress = "Invalid wallet address";
constexpr std::string_view kWrongSignatureLength = "Signature has the wrong byte length";

std::expected<void, std::string> append_short_address(Bytes& out, std::string_view field,
                                                      std::string_view failure) {
  auto address = short_address_bytes(field);
  if (!address) return fail(std::string(failure));
  append(out, *address);
  return {};
}

std::expected<void, std::string> append_u32(Bytes& out, std::string_view field,
                                            std::string_view failure) {
  auto value = parse_u32(field);
  if (!value) return fail(std::string(failure));
  append_le(out, *value);
  return {};
}

std::expected<void, std::string> append_signature(Bytes& out, std::string_view field) {
  auto signature = hex_field_of_length(field, "Invalid signature: ", 666, kWrongSignatureLength);
  if (!signature) return fail(signature.error());
  append(out, *signature);
  return {};
}

std::expected<void, std::string> append_hash32(Bytes& out, std::string_view field,
                                               std::string_view prefix,
                                               std::string_view wrong_length) {
  auto hash = hex_field_of_length(field, prefix, 32, wrong_length);
  if (!hash) return fail(hash.error());
  append(out, *hash);
  return {};
}

// Binary form of a flat transaction for request code 8.
std::expected<Bytes, std::string> broadcast_transaction_bytes(
    const nlohmann::ordered_json& transaction) {
  return transaction_to_bytes(transaction);
}

// Appends the payload of a code that carries one.
std::expected<void, std::string> append_payload(Bytes& out, std::uint64_t code,
                                                const std::string& input) {
  const std::string_view in = input;
  switch (code) {
    case 8: {
      nlohmann::ordered_json transaction = nlohmann::ordered_json::parse(input, nullptr, false);
      if (transaction.is_discarded()) {
        return fail("Failed to build broadcast request: Invalid JSON format");
      }
      auto bytes = broadcast_transaction_bytes(transaction);
      if (!bytes) return fail("Failed to build broadcast request: " + bytes.error());
      append(out, *bytes);
      return {};
    }
    case 9:
      return append_u32(out, in, "Invalid block number");
    case 10:
      return append_hash32(out, in, "Invalid block hash: ", "Block hash must decode to 32 bytes");
    case 12:
      return append_u32(out, in, "Invalid torrent block number");
    case 14:
      return append_signature(out, in);
    case 16:
    case 23:
    case 37:
    case 40:
    case 43:
      return append_short_address(out, in, kInvalidWalletAddress);
    case 17:
      return append_hash32(out, in,
                           "Invalid transaction id: ", "Transaction id must decode to 32 bytes");
    case 25: {
      // At most three fields; missing ones are empty and the signature keeps any further '|'.
      std::string_view message = in, signer, signature;
      if (auto first = split_first_bar(in)) {
        message = first->first;
        signer = first->second;
        if (auto second = split_first_bar(first->second)) {
          signer = second->first;
          signature = second->second;
        }
      }
      if (message.size() > 0xFFFF) return fail("Signed message is too long");
      auto signer_bytes = short_address_bytes(signer);
      if (!signer_bytes) return fail("Invalid signer address");
      auto signature_bytes =
          hex_field_of_length(signature, "Invalid signature: ", 666, kWrongSignatureLength);
      if (!signature_bytes) return fail(signature_bytes.error());
      append_le(out, static_cast<std::uint16_t>(message.size()));
      append(out, as_bytes(message));
      append(out, *signer_bytes);
      append(out, *signature_bytes);
      return {};
    }
    case 26:
    case 27: {
      auto fields = split_first_bar(in);
      if (!fields) return fail("Server owner IP command input must be ip|signature");
      const Bytes ip = ip_text_to_bytes(fields->first);
      if (ip.size() != 16) return fail("Invalid IP address");
      Bytes tail;
      if (auto signature = append_signature(tail, fields->second); !signature) return signature;
      append(out, ip);
      append(out, tail);
      return {};
    }
    case 33:
    case 49:
      return append_hash32(out, in,
                           "Invalid contract hash: ", "Contract hash must decode to 32 bytes");
    case 35:
      if (trim_unicode(in).empty()) return fail("Token name cannot be empty");
      append_name15(out, in);
      return {};
    case 36: {
      auto fields = split_first_bar(in);
      if (!fields) return fail("NFT lookup input must be name|series");
      if (trim_unicode(fields->first).empty()) return fail("NFT name cannot be empty");
      auto series = parse_u32(fields->second);
      if (!series) return fail("Invalid NFT series");
      append_name15(out, fields->first);
      append_le(out, *series);
      return {};
    }
    case 38: {
      constexpr std::string_view kForm =
          "Wallet registration input must be short|public_key|signature";
      auto first = split_first_bar(in);
      if (!first) return fail(std::string(kForm));
      auto second = split_first_bar(first->second);
      if (!second) return fail(std::string(kForm));
      auto address = short_address_bytes(first->first);
      if (!address) return fail("Invalid short wallet address");
      auto key = hex_field(second->first, "Invalid wallet registration public key: ");
      if (!key) return fail(key.error());
      if (!wallet_key_rule(*key)) return fail("Invalid wallet registration public key");
      auto signature = hex_field(second->second, "Invalid wallet registration signature: ");
      if (!signature) return fail(signature.error());
      append(out, *address);
      append(out, *key);
      append(out, *signature);
      return {};
    }
    case 44: {
      constexpr std::string_view kForm = "Address history input must be address|skip|limit";
      auto first = split_first_bar(in);
      if (!first) return fail(std::string(kForm));
      auto second = split_first_bar(first->second);
      if (!second) return fail(std::string(kForm));
      if (auto r = append_short_address(out, first->first, kInvalidWalletAddress); !r) return r;
      if (auto r = append_u32(out, second->first, "Invalid history skip"); !r) return r;
      return append_u32(out, second->second, "Invalid history limit");
    }
    case 45: {
      auto vanity = vanity_request_bytes(in);
      if (!vanity) return fail("Invalid vanity address");
      append(out, *vanity);
      return {};
    }
    case 46: {
      auto fields = split_first_bar(in);
      if (!fields) return fail("Latest address transactions input must be address|limit");
      if (auto r = append_short_address(out, fields->first, kInvalidWalletAddress); !r) return r;
      return append_u32(out, fields->second, "Invalid history limit");
    }
    case 47: {
      const auto fields = split_all_bars(in);
      if (fields.size() != 4) {
        return fail("Marketing campaign history input must be advertiser|campaign|skip|limit");
      }
      if (auto r = append_short_address(out, fields[0], "Invalid advertiser address"); !r) return r;
      auto campaign = parse_u64(fields[1]);
      if (!campaign) return fail("Invalid campaign id");
      append_le(out, *campaign);
      if (auto r = append_u32(out, fields[2], "Invalid campaign history skip"); !r) return r;
      return append_u32(out, fields[3], "Invalid campaign history limit");
    }
    case 52:
    case 53: {
      const auto fields = split_all_bars(in);
      if (code == 52 && fields.size() != 3) {
        return fail("Storage lookup cost input must be storage_key_hash|data_key_or_all|address");
      }
      if (code == 53 && fields.size() != 4) {
        return fail(
            "Storage lookup input must be "
            "storage_key_hash|data_key_or_all|address|transfer_tx_hex");
      }
      if (auto r = append_hash32(out, fields[0], "Invalid storage key hash: ",
                                 "Storage key hash must decode to 32 bytes");
          !r) {
        return r;
      }
      const std::string_view blank =
          code == 52 ? "Data key cannot be empty. Use all to price every key for this address."
                     : "Data key cannot be empty. Use all to lookup every key for this address.";
      if (auto r = append_data_key(out, fields[1], blank); !r) return r;
      if (auto r = append_short_address(out, fields[2], kInvalidWalletAddress); !r) return r;
      if (code == 53) {
        auto payment = hex_field(fields[3], "Invalid storage lookup transfer transaction hex: ");
        if (!payment) return fail(payment.error());
        if (payment->empty() || payment->front() != 2) {
          return fail("Storage lookup payment must be a type 2 transfer transaction");
        }
        append(out, *payment);
      }
      return {};
    }
    case 57:
      return append_hash32(out, in,
                           "Invalid proposal key: ", "Proposal key must decode to 32 bytes");
    default:
      return {};
  }
}

}  // namespace

bool is_supported_request_code(std::uint64_t code) {
  return contains(kNoPayloadCodes, code) || contains(kPayloadCodes, code);
}

std::expected<Bytes, std::string> build_request_bytes(std::uint64_t code, std::string input,
                                                      std::uint32_t request_id) {
  if (!is_supported_request_code(code)) {
    return fail("Unsupported standalone RPC command: " + std::to_string(code));
  }
  Bytes frame;
  frame.reserve(4 + (contains(kPayloadCodes, code) ? 64 : 0));
  frame.push_back(static_cast<std::uint8_t>(code));
  append_le(frame, request_id & kMaxRequestId, 3);
  if (contains(kPayloadCodes, code)) {
    if (auto payload = append_payload(frame, code, input); !payload) {
      return fail(payload.error());
    }
  }
  return frame;
}

}  // namespace brevane::core
