/*
 * Decides whether a text is a well-formed CID by decoding it to bytes and then parsing those bytes
 * to their end. A 46-character text beginning "Qm" goes straight to the base58 decoder; any other
 * goes through decode_multibase, where the first character picks the alphabet and one of two
 * decoders, by bit groups or by big-number arithmetic. The version, codec and multihash are then
 * read in that order, because read_varint moves the view it is given past what it has read.
 */
#include "wallet_app/ipfs_cid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace brevane::app {
namespace {

using core::Bytes;
using core::ByteView;

constexpr std::string_view kBase58Btc =
    "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::string_view kBase58Flickr =
    "123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";

// The position in the alphabet is the digit's value, so the order of characters in each table must
// not change; -1 marks a character outside it.
int index_in(std::string_view alphabet, char c) {
  const auto pos = alphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Power-of-two alphabets as RFC 4648 reads them: `bits` per character, most significant first.
// A text whose last character carries no whole byte, or whose unused bits are not zero, is not
// the canonical form of any bytes and is refused.
std::optional<Bytes> decode_bits(std::string_view text, std::string_view alphabet, int bits,
                                 std::size_t group, bool padded) {
  if (padded) {
    if (text.size() % group != 0) return std::nullopt;
    const auto end = text.find_last_not_of('=');
    const std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
    // Padding may fill out the last group but never make up a whole one: in base64, "====" keeps
    // no characters, and 4 - 0 >= 4 refuses it.
    if (text.size() - kept >= group) return std::nullopt;
    text = text.substr(0, kept);
  }
  Bytes out;
  std::uint32_t acc = 0;
  int have = 0;
  for (char c : text) {
    const int v = index_in(alphabet, c);
    if (v < 0) return std::nullopt;
    acc = (acc << bits) | static_cast<std::uint32_t>(v);
    have += bits;
    if (have >= 8) {
      have -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> have));
      // Only the bits not yet written stay in acc, which keeps it from overflowing and leaves just
      // the trailing bits for the final test.
      acc &= (1u << have) - 1;
    }
  }
  // In base32 "ae" is 00000 00100: one byte 0x01 with 00 left over, accepted. "af" leaves 01 and
  // is refused, and a lone character leaves 5 unused bits, which is also refused.
  if (have >= bits || acc != 0) return std::nullopt;
  return out;
}

// Base-N big-number alphabets: each leading zero digit stands for one zero byte.
std::optional<Bytes> decode_big(std::string_view text, std::string_view alphabet) {
  const auto base = static_cast<std::uint32_t>(alphabet.size());
  std::size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == alphabet[0]) ++zeros;
  Bytes number;  // little-endian base-256 digits of the value
  for (std::size_t i = zeros; i < text.size(); ++i) {
    const int v = index_in(alphabet, text[i]);
    if (v < 0) return std::nullopt;
    std::uint32_t carry = static_cast<std::uint32_t>(v);
    // Each new digit multiplies the whole number by the base and adds itself as the first carry.
    // In base 10, "256" goes from [2] to [25], then 25 * 10 + 6 = 256 leaves byte 0 and carry 1,
    // giving [0, 1].
    for (auto& byte : number) {
      carry += static_cast<std::uint32_t>(byte) * base;
      byte = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    for (; carry != 0; carry >>= 8) number.push_back(static_cast<std::uint8_t>(carry & 0xff));
  }
  Bytes out(zeros, 0);
  // The number was built lowest byte first, so it is appended in reverse, after the zero bytes:
  // "0256" in base 10 becomes 00 01 00.
  out.insert(out.end(), number.rbegin(), number.rend());
  return out;
}

constexpr std::string_view kBase32 = "abcdefghijklmnopqrstuvwxyz234567";
constexpr std::string_view kBase32Upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase32Hex = "0123456789abcdefghijklmnopqrstuv";
constexpr std::string_view kBase32HexUpper = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr std::string_view kBase32Z = "ybndrfg8ejkmcpqxot1uwisza345h769";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::optional<Bytes> decode_multibase(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto body = text.substr(1);
  switch (text[0]) {
    case '\0':
      // Under the identity prefix the remaining characters are already the bytes.
      return Bytes(body.begin(), body.end());
    case '0':
      // The group size (8 here) is only looked at when padded is true.
      return decode_bits(body, "01", 1, 8, false);
    case '7':
      return decode_bits(body, "01234567", 3, 8, false);
    case '9':
      return decode_big(body, "0123456789");
    case 'f':
      return decode_bits(body, "0123456789abcdef", 4, 2, false);
    case 'F':
      return decode_bits(body, "0123456789ABCDEF", 4, 2, false);
    case 'b':
      return decode_bits(body, kBase32, 5, 8, false);
    case 'B':
      return decode_bits(body, kBase32Upper, 5, 8, false);
    case 'c':
      return decode_bits(body, kBase32, 5, 8, true);
    case 'C':
      return decode_bits(body, kBase32Upper, 5, 8, true);
    case 'v':
      return decode_bits(body, kBase32Hex, 5, 8, false);
    case 'V':
      return decode_bits(body, kBase32HexUpper, 5, 8, false);
    case 't':
      return decode_bits(body, kBase32Hex, 5, 8, true);
    case 'T':
      return decode_bits(body, kBase32HexUpper, 5, 8, true);
    case 'h':
      return decode_bits(body, kBase32Z, 5, 8, false);
    case 'k':
      return decode_big(body, "0123456789abcdefghijklmnopqrstuvwxyz");
    case 'K':
      return decode_big(body, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case 'z':
      return decode_big(body, kBase58Btc);
    case 'Z':
      return decode_big(body, kBase58Flickr);
    case 'm':
      return decode_bits(body, kBase64, 6, 4, false);
    case 'M':
      return decode_bits(body, kBase64, 6, 4, true);
    case 'u':
      return decode_bits(body, kBase64Url, 6, 4, false);
    case 'U':
      return decode_bits(body, kBase64Url, 6, 4, true);
    default:
      return std::nullopt;
  }
}

// An unsigned varint as multiformats writes it: at most 9 bytes (63 bits), minimally encoded.
std::optional<std::uint64_t> read_varint(ByteView& in) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 9 && i < in.size(); ++i) {
    const std::uint8_t b = in[i];
    // Seven bits come from each byte, lowest group first: AC 02 gives 44 + (2 << 7) = 300. The
    // ninth byte shifts by 56, so the value stays within 63 bits.
    value |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) {
      if (b == 0 && i != 0) return std::nullopt;  // a redundant zero group
      in = in.subspan(i + 1);
      return value;
    }
  }
  // Reached when the input ends, or nine bytes pass, with the continuation bit still set. The
  // caller's view has not moved in that case.
  return std::nullopt;
}

// Works on its own copy of the view. The hash function code may be any varint, but the declared
// digest length must equal the bytes left, which refuses both a short digest and trailing data.
bool is_multihash(ByteView in) {
  if (!read_varint(in)) return false;
  auto size = read_varint(in);
  return size && *size == in.size();
}

}  // namespace

bool is_valid_ipfs_cid(std::string_view text) {
  if (text.size() > kMaxIpfsCidLength) return false;
  if (text.size() == 46 && text.starts_with("Qm")) {
    auto bytes = decode_big(text, kBase58Btc);
    // 0x12 is the sha2-256 code and 0x20 the digest length of 32, so the whole must be 2 + 32 = 34
    // bytes.
    return bytes && bytes->size() == 34 && (*bytes)[0] == 0x12 && (*bytes)[1] == 0x20;
  }
  auto bytes = decode_multibase(text);
  // 0x12 first would read as a version-0 identifier in disguise, which may not be multibase text.
  if (!bytes || bytes->empty() || (*bytes)[0] == 0x12) return false;
  // The view borrows the decoded buffer, so bytes must outlive every read below.
  ByteView in(*bytes);
  auto version = read_varint(in);
  if (!version || *version != 1) return false;
  if (!read_varint(in)) return false;  // content codec: any
  return is_multihash(in);
}

}  // namespace brevane::app
