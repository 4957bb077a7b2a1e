#include "common/base64.h"

#include <array>
#include <string>
#include <utility>

namespace brevane::core {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

}  // namespace

std::string base64_encode(ByteView bytes) {
  // Written into a string sized once: answers of megabytes go through here.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    to[0] = kAlphabet[(v >> 18) & 63];
    to[1] = kAlphabet[(v >> 12) & 63];
    to[2] = kAlphabet[(v >> 6) & 63];
    to[3] = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    to[0] = kAlphabet[(v >> 18) & 63];
    to[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) to[2] = kAlphabet[(v >> 6) & 63];
  }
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
