/*
 * Turns bytes into padded base64 and back, using two look-up tables built at compile time. The
 * string encoder sizes its result first and lets the raw writer fill it. Decoding has one strict
 * loop, which reports the first fault with its offset; the optional-returning form runs the same
 * loop and drops the description.
 */
#include "common/base64.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace brevane::core {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  // -1 marks every byte outside the alphabet, '=' included, which is how the decoder notices
  // misplaced padding.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

// Two characters for each 12 bits: the encoder does one look-up per two characters.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  // The upper six bits of the index pick the first character, the lower six the second: 77 is 1
  // and 13, so "BN".
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}
constexpr auto kPairs = make_pairs();

}  // namespace

void base64_encode_to(ByteView bytes, char* out) {
  const std::uint8_t* from = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, out += 4) {
    // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give "Fu".
    const std::uint32_t v = (from[i] << 16) | (from[i + 1] << 8) | from[i + 2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 4095].data(), 2);
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    // Absent bytes count as zero, so the spare bits of the last symbol are zero, as the decoder
    // demands: a lone 'M' becomes "TQ==".
    const std::uint32_t v = (from[whole] << 16) | (rest == 2 ? from[whole + 1] << 8 : 0);
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

std::string base64_encode(ByteView bytes) {
  // Written into a string sized once: answers of megabytes go through here.
  std::string out(base64_size(bytes.size()), '\0');
  base64_encode_to(bytes, out.data());
  return out;
}

std::expected<Bytes, std::string> base64_decode_described(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::unexpected("Invalid input length " + std::to_string(text.size()) + ".");
  }
  const auto invalid = [&](std::string_view what, std::size_t offset) {
    return std::unexpected(std::string(what) + " " +
                           std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
                           std::to_string(offset) + ".");
  };
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    if (last) {
      // Only the end of the last group may hold padding; any other '=' is looked up as a symbol
      // and refused.
      if (text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    }
    int v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = kTable[static_cast<unsigned char>(text[i + k])];
      if (v[k] < 0) return invalid("Invalid symbol", i + k);
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // The bits after the last encoded byte must be zero: only one text encodes given bytes.
    const std::size_t last_symbol = i + 3 - pad;
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad == 2) {
      // "TR==" stops here: it gives 0x4D1000, whose low 16 bits are not zero, and offset 1 is
      // reported.
      if ((n & 0xffff) != 0) return invalid("Invalid last symbol", last_symbol);
    } else {
      out.push_back(static_cast<std::uint8_t>(n >> 8));
      if (pad == 1) {
        if ((n & 0xff) != 0) return invalid("Invalid last symbol", last_symbol);
      } else {
        out.push_back(static_cast<std::uint8_t>(n));
      }
    }
  }
  return out;
}

std::optional<Bytes> base64_decode(std::string_view text) {
  auto decoded = base64_decode_described(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace brevane::core
