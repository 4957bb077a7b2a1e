/*
 * Turns a request code and a text input into the bytes of one request frame: the code byte, a
 * three-byte little-endian request id, then the payload. A sorted table pairs each accepted code
 * with the function that writes its payload, or with none. A writer splits its input at '|',
 * checks and converts the fields, and appends them to the frame; the first bad field ends the
 * build with a text for the user. The functions at the end join fields in the order the writers
 * split them, so a change to one side needs the same change to the other.
 */
#include <algorithm>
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
using Appended = std::expected<void, std::string>;

// The text is copied into the failure, so a temporary string may be passed.
Failure fail(std::string_view text) {
  return Failure(std::string(text));
}

void append(Bytes& out, ByteView bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

constexpr std::string_view kInvalidWalletAddress = "Invalid wallet address";
constexpr std::string_view kWrongSignatureLength = "Signature has the wrong byte length";

// The field as a hex byte string; a failure is the code's prefix and the hex decoder's text.
std::expected<Bytes, std::string> hex_field(std::string_view field, std::string_view prefix) {
  auto decoded = hex_decode(field);
  if (!decoded) return Failure(std::string(prefix) + decoded.error());
  return std::move(*decoded);
}

// Appends only when the decoded field has exactly the wanted length, so a refused field leaves the
// output unchanged. A 32-byte hash needs 64 hex digits and a 666-byte signature needs 1332.
Appended append_hex(Bytes& out, std::string_view field, std::string_view prefix, std::size_t length,
                    std::string_view wrong_length) {
  auto decoded = hex_field(field, prefix);
  if (!decoded) return Failure(std::move(decoded.error()));
  if (decoded->size() != length) return fail(wrong_length);
  append(out, *decoded);
  return {};
}

Appended append_hash32(Bytes& out, std::string_view field, std::string_view prefix,
                       std::string_view wrong_length) {
  return append_hex(out, field, prefix, 32, wrong_length);
}

Appended append_signature(Bytes& out, std::string_view field) {
  return append_hex(out, field, "Invalid signature: ", 666, kWrongSignatureLength);
}

// An address field takes only a short address: a vanity address (or anything else) is refused.
Appended append_short_address(Bytes& out, std::string_view field, std::string_view failure) {
  auto address = short_address_from_text(field);
  if (!address) return fail(failure);
  append(out, *address);
  return {};
}

// T fixes both the type parsed and the number of bytes written. As a 32-bit value, "300" or "+300"
// is appended as 2c 01 00 00.
template <class T>
Appended append_number(Bytes& out, std::string_view field, std::string_view failure) {
  auto value = parse_decimal<T>(field, Sign::kPlusAllowed);
  if (!value) return fail(failure);
  append_le(out, *value);
  return {};
}

// T appears in no parameter and cannot be deduced, so each width gets a name of its own.
constexpr auto append_u32 = append_number<std::uint32_t>;
constexpr auto append_u64 = append_number<std::uint64_t>;

// Fills a field of exactly 15 bytes. "abc" gets twelve spaces, and a longer name is cut without a
// failure; the count is in bytes, not characters.
void append_name15(Bytes& out, std::string_view text) {
  const std::size_t kept = std::min<std::size_t>(text.size(), 15);
  append(out, as_bytes(text.substr(0, kept)));
  out.insert(out.end(), 15 - kept, ' ');
}

// The trimmed data key ("all" in any case stands for every key), space-padded to 50 bytes.
Appended append_data_key(Bytes& out, std::string_view key, std::string_view blank_text) {
  std::string trimmed(trim_unicode(key));
  if (trimmed.empty()) return fail(blank_text);
  // "ALL" and "all" give the same bytes in the frame; other keys keep their case.
  if (ascii_iequals(trimmed, "all")) trimmed = "all";
  // A long key is refused and not cut, unlike a name. The test must also come before the padding,
  // where 50 minus a larger size would wrap to a huge count.
  if (trimmed.size() > 50) return fail("Data key must be 50 bytes or less");
  append(out, as_bytes(trimmed));
  out.insert(out.end(), 50 - trimmed.size(), ' ');
  return {};
}

// Splits at the first '|'; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_first_bar(std::string_view s) {
  // "a|b|c" gives "a" and "b|c", and "a|" gives "a" and an empty field. The parts are views into
  // the input, which must stay alive while they are used.
  const std::size_t bar = s.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return std::pair{s.substr(0, bar), s.substr(bar + 1)};
}

// Splits at the first two '|'; the last field keeps any further '|'.
std::optional<std::array<std::string_view, 3>> split_two_bars(std::string_view s) {
  // "a|b|c|d" gives "a", "b" and "c|d"; "a|b" has too few bars and gives nothing.
  auto first = split_first_bar(s);
  if (!first) return std::nullopt;
  auto second = split_first_bar(first->second);
  if (!second) return std::nullopt;
  return std::array{first->first, second->first, second->second};
}

// Keeps empty fields, so "a||b" gives three and an empty input gives one. Callers can therefore
// compare the field count exactly.
std::vector<std::string_view> split_all_bars(std::string_view s) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t bar = s.find('|');
    // Without a further bar the count is npos, which takes the rest of the text as the last field.
    fields.push_back(s.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    s.remove_prefix(bar + 1);
  }
}

using PayloadWriter = Appended (*)(Bytes& out, std::string_view input);

Appended broadcast_payload(Bytes& out, std::string_view input) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which is tested
  // next. The ordered type keeps the keys in the order they were written.
  nlohmann::ordered_json transaction = nlohmann::ordered_json::parse(input, nullptr, false);
  if (transaction.is_discarded()) {
    return fail("Failed to build broadcast request: Invalid JSON format");
  }
  auto bytes = transaction_to_bytes(transaction);
  if (!bytes) return Failure("Failed to build broadcast request: " + bytes.error());
  append(out, *bytes);
  return {};
}

Appended block_number_payload(Bytes& out, std::string_view input) {
  return append_u32(out, input, "Invalid block number");
}

Appended block_hash_payload(Bytes& out, std::string_view input) {
  return append_hash32(out, input, "Invalid block hash: ", "Block hash must decode to 32 bytes");
}

// The same four bytes as a block number; only the failure text differs.
Appended torrent_block_payload(Bytes& out, std::string_view input) {
  return append_u32(out, input, "Invalid torrent block number");
}

Appended signature_payload(Bytes& out, std::string_view input) {
  return append_signature(out, input);
}

// Shared by every code whose whole payload is one short address.
Appended address_payload(Bytes& out, std::string_view input) {
  return append_short_address(out, input, kInvalidWalletAddress);
}

Appended transaction_id_payload(Bytes& out, std::string_view input) {
  return append_hash32(out, input,
                       "Invalid transaction id: ", "Transaction id must decode to 32 bytes");
}

// At most three fields; missing ones are empty and the signature keeps any further '|'.
Appended signed_message_payload(Bytes& out, std::string_view input) {
  // With no bar at all the whole input is the message, and the empty signer is then left to the
  // address check. The message ends at the first '|', so it cannot contain one itself.
  std::string_view message = input, signer, signature;
  if (auto first = split_first_bar(input)) {
    message = first->first;
    signer = first->second;
    if (auto second = split_first_bar(first->second)) {
      signer = second->first;
      signature = second->second;
    }
  }
  // The length travels in two bytes: 65,535 still fits, while 65,536 would be written as 0.
  if (message.size() > 0xFFFF) return fail("Signed message is too long");
  // The address and signature follow the message in the frame but are checked first, so they wait
  // here and nothing reaches the output until both are accepted. For the message "hi" the payload
  // is 02 00, the two characters, the address, then the signature.
  Bytes tail;
  if (auto r = append_short_address(tail, signer, "Invalid signer address"); !r) return r;
  if (auto r = append_signature(tail, signature); !r) return r;
  append_le(out, static_cast<std::uint16_t>(message.size()));
  append(out, as_bytes(message));
  append(out, tail);
  return {};
}

Appended server_owner_ip_payload(Bytes& out, std::string_view input) {
  auto fields = split_first_bar(input);
  if (!fields) return fail("Server owner IP command input must be ip|signature");
  const Bytes ip = ip_text_to_bytes(fields->first);
  // The field has a fixed width of 16 bytes, so any other length counts as an unreadable address.
  if (ip.size() != 16) return fail("Invalid IP address");
  append(out, ip);
  return append_signature(out, fields->second);
}

Appended contract_hash_payload(Bytes& out, std::string_view input) {
  return append_hash32(out, input,
                       "Invalid contract hash: ", "Contract hash must decode to 32 bytes");
}

Appended token_details_payload(Bytes& out, std::string_view input) {
  // Trimming serves only the blank test; the name is sent as typed, with any outer spaces.
  if (trim_unicode(input).empty()) return fail("Token name cannot be empty");
  append_name15(out, input);
  return {};
}

Appended nft_details_payload(Bytes& out, std::string_view input) {
  auto fields = split_first_bar(input);
  if (!fields) return fail("NFT lookup input must be name|series");
  if (trim_unicode(fields->first).empty()) return fail("NFT name cannot be empty");
  // Everything after the first '|' is read as the series, so a further bar lands in the number and
  // not in the name. The number is parsed before the name is appended, and the payload is 15 + 4 =
  // 19 bytes.
  auto series = parse_decimal<std::uint32_t>(fields->second, Sign::kPlusAllowed);
  if (!series) return fail("Invalid NFT series");
  append_name15(out, fields->first);
  append_le(out, *series);
  return {};
}

Appended register_wallet_payload(Bytes& out, std::string_view input) {
  auto fields = split_two_bars(input);
  if (!fields) return fail("Wallet registration input must be short|public_key|signature");
  const auto& [address, key_hex, signature_hex] = *fields;
  if (auto r = append_short_address(out, address, "Invalid short wallet address"); !r) return r;
  // Key and signature are both decoded before either is appended. The signature has no fixed
  // length here, so it goes last, where the end of the frame marks its end.
  auto key = hex_field(key_hex, "Invalid wallet registration public key: ");
  if (!key) return Failure(std::move(key.error()));
  if (!wallet_key_rule(*key)) return fail("Invalid wallet registration public key");
  // The signature's length is the node's to check.
  auto signature = hex_field(signature_hex, "Invalid wallet registration signature: ");
  if (!signature) return Failure(std::move(signature.error()));
  append(out, *key);
  append(out, *signature);
  return {};
}

// The limit must stay the last number: it lands at frame offset 4 + 22 + 4 = 30, where the reply
// bound for this code reads the count asked.
Appended address_history_payload(Bytes& out, std::string_view input) {
  auto fields = split_two_bars(input);
  if (!fields) return fail("Address history input must be address|skip|limit");
  const auto& [address, skip, limit] = *fields;
  if (auto r = append_short_address(out, address, kInvalidWalletAddress); !r) return r;
  if (auto r = append_u32(out, skip, "Invalid history skip"); !r) return r;
  return append_u32(out, limit, "Invalid history limit");
}

// The stored vanity text of what the caller wrote, then its 22 bytes.
Appended vanity_owner_payload(Bytes& out, std::string_view input) {
  const auto text = parse_vanity_address(input);
  // A text that does not parse and one that has no byte form end in the same failure.
  const auto bytes = text ? vanity_address_to_bytes(*text) : std::nullopt;
  if (!bytes) return fail("Invalid vanity address");
  append(out, *bytes);
  return {};
}

// With no skip field the limit lands at frame offset 26, which the reply bound for this code
// relies on.
Appended latest_transactions_payload(Bytes& out, std::string_view input) {
  auto fields = split_first_bar(input);
  if (!fields) return fail("Latest address transactions input must be address|limit");
  if (auto r = append_short_address(out, fields->first, kInvalidWalletAddress); !r) return r;
  return append_u32(out, fields->second, "Invalid history limit");
}

Appended campaign_history_payload(Bytes& out, std::string_view input) {
  const auto fields = split_all_bars(input);
  // Exactly four fields are accepted, so an extra '|' is refused and not folded into the last
  // field.
  if (fields.size() != 4) {
    return fail("Marketing campaign history input must be advertiser|campaign|skip|limit");
  }
  if (auto r = append_short_address(out, fields[0], "Invalid advertiser address"); !r) return r;
  // The campaign number takes eight bytes, which puts the limit at frame offset 4 + 22 + 8 + 4 =
  // 38, where the reply bound reads it.
  if (auto r = append_u64(out, fields[1], "Invalid campaign id"); !r) return r;
  if (auto r = append_u32(out, fields[2], "Invalid campaign history skip"); !r) return r;
  return append_u32(out, fields[3], "Invalid campaign history limit");
}

// The hash, data key and address that both storage lookups start with.
Appended append_storage_query(Bytes& out, std::span<const std::string_view> fields,
                              std::string_view blank_key) {
  // The caller must have checked that there are at least three fields, since they are indexed
  // directly. Together they take 32 + 50 + 22 = 104 bytes.
  if (auto r = append_hash32(
          out, fields[0], "Invalid storage key hash: ", "Storage key hash must decode to 32 bytes");
      !r) {
    return r;
  }
  if (auto r = append_data_key(out, fields[1], blank_key); !r) return r;
  return append_short_address(out, fields[2], kInvalidWalletAddress);
}

Appended storage_lookup_cost_payload(Bytes& out, std::string_view input) {
  // A '|' inside the data key would raise the field count, so such a key is refused here.
  const auto fields = split_all_bars(input);
  if (fields.size() != 3) {
    return fail("Storage lookup cost input must be storage_key_hash|data_key_or_all|address");
  }
  return append_storage_query(
      out, fields, "Data key cannot be empty. Use all to price every key for this address.");
}

Appended storage_lookup_payload(Bytes& out, std::string_view input) {
  const auto fields = split_all_bars(input);
  if (fields.size() != 4) {
    return fail(
        "Storage lookup input must be storage_key_hash|data_key_or_all|address|transfer_tx_hex");
  }
  if (auto r = append_storage_query(
          out, fields, "Data key cannot be empty. Use all to lookup every key for this address.");
      !r) {
    return r;
  }
  auto payment = hex_field(fields[3], "Invalid storage lookup transfer transaction hex: ");
  if (!payment) return Failure(std::move(payment.error()));
  // The empty test must come first, because front() needs at least one byte. The first byte is the
  // transaction's type.
  if (payment->empty() || payment->front() != 2) {
    return fail("Storage lookup payment must be a type 2 transfer transaction");
  }
  // The payment has no length field; it starts at frame offset 4 + 104 = 108 and runs to the end
  // of the frame.
  append(out, *payment);
  return {};
}

Appended proposal_key_payload(Bytes& out, std::string_view input) {
  return append_hash32(out, input,
                       "Invalid proposal key: ", "Proposal key must decode to 32 bytes");
}

// Every accepted code and the writer of its payload; codes without one ignore their input.
struct AcceptedCode {
  std::uint8_t code;
  // Null for a request that is only its four-byte head.
  PayloadWriter payload;
};

constexpr std::uint8_t code_of(NodeRequestCode code) {
  return static_cast<std::uint8_t>(code);
}

using enum NodeRequestCode;
// Rows must stay in ascending order of code, because the lookup is a binary search. A code that is
// to be sent also needs its reply bounded in the reply table.
constexpr AcceptedCode kAcceptedCodes[] = {
    {code_of(kNetworkInfo), nullptr},
    {code_of(kBlockHeight), nullptr},
    {code_of(kNodeTime), nullptr},
    {5, nullptr},
    {code_of(kBroadcastTransaction), broadcast_payload},
    {code_of(kBlockByNumber), block_number_payload},
    {code_of(kBlockByHash), block_hash_payload},
    {code_of(kTorrentBlock), torrent_block_payload},
    {13, nullptr},
    {14, signature_payload},
    {15, nullptr},
    {16, address_payload},
    {code_of(kTransactionById), transaction_id_payload},
    {18, nullptr},
    {code_of(kAddressBalances), address_payload},
    {code_of(kVerifySignedMessage), signed_message_payload},
    {26, server_owner_ip_payload},
    {27, server_owner_ip_payload},
    {code_of(kTokenList), nullptr},
    {code_of(kNftList), nullptr},
    {code_of(kLoanContract), contract_hash_payload},
    {code_of(kTokenDetails), token_details_payload},
    {code_of(kNftDetails), nft_details_payload},
    {code_of(kAddressLoanContracts), address_payload},
    {code_of(kRegisterWallet), register_wallet_payload},
    {39, nullptr},
    {code_of(kAddressVanity), address_payload},
    {code_of(kRegistrationStatus), address_payload},
    {code_of(kAddressHistoryPage), address_history_payload},
    {code_of(kVanityOwner), vanity_owner_payload},
    {code_of(kLatestAddressTransactions), latest_transactions_payload},
    {code_of(kMarketingCampaignHistory), campaign_history_payload},
    {code_of(kTokenCatalog), nullptr},
    {code_of(kCollateralStatus), contract_hash_payload},
    {code_of(kStorageLookupCost), storage_lookup_cost_payload},
    {code_of(kStorageLookup), storage_lookup_payload},
    {code_of(kProposalKey), proposal_key_payload},
};
// Equal neighbours would pass this test, and the lookup would then find only the first of them.
static_assert(std::ranges::is_sorted(kAcceptedCodes, {}, &AcceptedCode::code));

// The search gives the first row whose code is not below the one asked, so the equality test is
// what rejects a gap. The code is compared at its full width: 260 is not cut down to the byte 4
// but runs past the last row and gives null.
const AcceptedCode* accepted_code(std::uint64_t code) {
  const auto* found = std::ranges::lower_bound(kAcceptedCodes, code, {}, &AcceptedCode::code);
  if (found == std::ranges::end(kAcceptedCodes) || found->code != code) return nullptr;
  return found;
}

}  // namespace

// True means only that the code has a row; its input may still be refused when the frame is built.
bool is_supported_request_code(std::uint64_t code) {
  return accepted_code(code) != nullptr;
}

std::expected<Bytes, std::string> build_request_bytes(std::uint64_t code, std::string input,
                                                      std::uint32_t request_id) {
  const AcceptedCode* accepted = accepted_code(code);
  if (accepted == nullptr)
    return fail("Unsupported standalone RPC command: " + std::to_string(code));
  Bytes frame;
  // Only a starting size; longer payloads, such as those with a signature, make the frame grow.
  frame.reserve(4 + (accepted->payload != nullptr ? 64 : 0));
  frame.push_back(accepted->code);
  // The id takes three bytes, low byte first: code 5 with id 258 gives the frame 05 02 01 00.
  append_le(frame, request_id & kMaxRequestId, 3);
  if (accepted->payload != nullptr) {
    // A writer may have appended some fields before it fails. The partial frame is local and is
    // dropped with the failure.
    if (auto payload = accepted->payload(frame, input); !payload) {
      return Failure(std::move(payload.error()));
    }
  }
  return frame;
}

// Nothing is escaped, so a '|' in the message would shift the signer and signature when the input
// is split again.
std::string signed_message_input(std::string_view message, std::string_view signer,
                                 std::string_view signature_hex) {
  return std::string(message) + '|' + std::string(signer) + '|' + std::string(signature_hex);
}

// "Art" and 7 become "Art|7"; the name must hold no '|', since the split is made at the first one.
std::string nft_details_input(std::string_view name, std::uint32_t series) {
  return std::string(name) + '|' + std::to_string(series);
}

// The key and signature stay hex here and are decoded only when the payload is written.
std::string register_wallet_input(std::string_view short_address, std::string_view public_key_hex,
                                  std::string_view signature_hex) {
  return std::string(short_address) + '|' + std::string(public_key_hex) + '|' +
         std::string(signature_hex);
}

// Skip comes before limit; swapped, both would still parse and the mistake would go unnoticed.
std::string address_history_input(std::string_view short_address, std::uint32_t skip,
                                  std::uint32_t limit) {
  return std::string(short_address) + '|' + std::to_string(skip) + '|' + std::to_string(limit);
}

std::string latest_transactions_input(std::string_view short_address, std::uint32_t limit) {
  return std::string(short_address) + '|' + std::to_string(limit);
}

// The advertiser must hold no '|', or the count of four fields that the writer demands is
// exceeded.
std::string campaign_history_input(std::string_view advertiser, std::uint64_t campaign,
                                   std::uint32_t skip, std::uint32_t limit) {
  return std::string(advertiser) + '|' + std::to_string(campaign) + '|' + std::to_string(skip) +
         '|' + std::to_string(limit);
}

}  // namespace brevane::core
