/*
 * Reads addresses, ports and coin amounts from text with strict hand-written parsers, and turns
 * bytes into checked text. An address is tried as IPv4 first and then as IPv6, and both end up in
 * one 16-byte field. The socket form splits off the port, sends the host through that same address
 * conversion and appends two port bytes. Coin amounts are counted digit by digit in integers, so
 * no floating-point rounding enters.
 */
#include "common/binary_conversions.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "common/hex.h"
#include "common/utf8.h"

namespace brevane::core {
namespace {

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  std::size_t part = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::size_t digits = end - pos;
    // A leading zero is refused ("0" passes, "01" does not), and the three-digit cap keeps the
    // value below 1000 before the range check.
    if (digits == 0 || digits > 3 || (digits > 1 && text[pos] == '0')) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos; i < end; ++i)
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 255) return std::nullopt;
    out[part++] = static_cast<std::uint8_t>(value);
    // The fourth part must end the text, so "1.2.3.4." gives nothing.
    if (part == 4) return end == text.size() ? std::optional(out) : std::nullopt;
    if (end >= text.size() || text[end] != '.') return std::nullopt;
    pos = end + 1;
  }
}

// Reads ':'-separated groups (the last may be an IPv4 part) from text into at most `limit`
// 16-bit groups; nothing when a group is malformed.
std::optional<std::vector<std::uint16_t>> parse_groups(std::string_view text, std::size_t limit,
                                                       bool allow_ipv4) {
  std::vector<std::uint16_t> groups;
  // No text means no groups, which lets either side of "::" be empty; without a gap, the count of
  // eight refuses it.
  if (text.empty()) return groups;
  std::size_t pos = 0;
  while (true) {
    const auto colon = text.find(':', pos);
    const auto piece = text.substr(pos, colon == std::string_view::npos ? text.npos : colon - pos);
    if (colon == std::string_view::npos && allow_ipv4 && piece.find('.') != piece.npos) {
      const auto v4 = parse_ipv4(piece);
      if (!v4 || groups.size() + 2 > limit) return std::nullopt;
      groups.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      groups.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      return groups;
    }
    // The empty-piece test refuses a stray ':' at the start, at the end or next to the gap.
    if (piece.empty() || piece.size() > 4 || groups.size() + 1 > limit) return std::nullopt;
    unsigned value = 0;
    for (const char c : piece) {
      const int d = hex_digit_value(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    groups.push_back(static_cast<std::uint16_t>(value));
    if (colon == std::string_view::npos) return groups;
    pos = colon + 1;
  }
}

std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) {
  std::vector<std::uint16_t> groups;
  const auto gap = text.find("::");
  if (gap == std::string_view::npos) {
    auto all = parse_groups(text, 8, true);
    if (!all || all->size() != 8) return std::nullopt;
    groups = std::move(*all);
  } else {
    // "::" stands for at least one zero group, and there is only one of it.
    const auto head = parse_groups(text.substr(0, gap), 7, false);
    if (!head) return std::nullopt;
    const auto tail_text = text.substr(gap + 2);
    if (tail_text.find("::") != tail_text.npos) return std::nullopt;
    // The head holds at most 7 groups, so the subtraction cannot wrap. After a full head the limit
    // is 0 and only an empty tail passes.
    const auto tail = parse_groups(tail_text, 7 - head->size(), true);
    if (!tail) return std::nullopt;
    groups = *head;
    // Zeros fill the gap before the tail is added: "fe80::1" grows from one group to seven, and
    // the tail makes eight.
    groups.resize(8 - tail->size(), 0);
    groups.insert(groups.end(), tail->begin(), tail->end());
  }
  std::array<std::uint8_t, 16> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return out;
}

}  // namespace

std::string bytes_to_utf8_string(ByteView bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (!is_valid_utf8(text)) return "Invalid UTF-8 Data";
  return text;
}

Bytes ip_text_to_bytes(std::string_view text) {
  Bytes out(16, 0);
  if (const auto v4 = parse_ipv4(text)) {
    std::copy(v4->begin(), v4->end(), out.begin() + 12);
    return out;
  }
  const auto v6 = parse_ipv6(text);
  // An empty result is the failure signal; socket_text_to_bytes recognises it by the size.
  if (!v6) return {};
  std::copy(v6->begin(), v6->end(), out.begin());
  const bool mapped = std::all_of(out.begin(), out.begin() + 10, [](auto b) { return b == 0; }) &&
                      out[10] == 0xFF && out[11] == 0xFF;
  if (mapped) out[10] = out[11] = 0;
  return out;
}

std::expected<Bytes, std::string> socket_text_to_bytes(std::string_view text) {
  // An IPv6 host has colons of its own, so the last one marks the port: "::1:80" is host "::1" and
  // port 80.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected("Invalid format");
  auto host = text.substr(0, colon);
  auto port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  Bytes out = ip_text_to_bytes(host);
  if (out.size() != 16) return std::unexpected("Invalid IP address");
  // The sign goes before the emptiness test, so a lone "+" is an invalid port.
  if (!port.empty() && port.front() == '+') port.remove_prefix(1);
  unsigned value = 0;
  if (port.empty()) return std::unexpected("Invalid port");
  for (const char c : port) {
    if (c < '0' || c > '9') return std::unexpected("Invalid port");
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the value small enough that a long run of digits cannot
    // overflow it.
    if (value > 65535) return std::unexpected("Invalid port");
  }
  // Port 8080 is 0x1F90 and is stored as 0x90, 0x1F, making 18 bytes in all.
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  return out;
}

std::expected<std::uint64_t, std::string> parse_decimal_coin_value(std::string_view text) {
  text = trim_unicode(text);
  if (text.empty()) return std::unexpected("cannot parse float from empty string");
  // An optional sign, then digits with an optional decimal point, at least one digit in all.
  std::string_view body = text;
  // The sign is only noted here and refused after the syntax checks, so "-abc" is reported as an
  // invalid literal, not as negative.
  const bool negative = body.front() == '-';
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  const std::size_t point = body.find('.');
  const std::string_view whole = body.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  const auto all_digits = [](std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
  };
  // "5." and ".5" pass, while "." or a lone sign stops here. A second point lands in the fraction
  // and fails the digit test.
  if (whole.empty() && fraction.empty()) return std::unexpected("invalid float literal");
  if (!all_digits(whole) || !all_digits(fraction)) return std::unexpected("invalid float literal");
  if (negative) return std::unexpected("decimal coin value cannot be negative");

  // The units are the whole digits and the first eight decimals; the ninth decimal rounds them,
  // halves away from zero. Counted exactly, refusing anything beyond 2^64 - 1 units.
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const auto too_large = [] { return std::unexpected("decimal coin value is too large"); };
  std::uint64_t units = 0;
  const auto add_digit = [&](char c) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because the product could wrap. With 1844674407370955161 units a
    // further 5 still fits and gives exactly 2^64 - 1, but a 6 is refused.
    if (units > (kMost - digit) / 10) return false;
    units = units * 10 + digit;
    return true;
  };
  for (const char c : whole) {
    if (!add_digit(c)) return too_large();
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // Missing decimals count as '0', so the scale is the same for any length: "1.5" becomes
    // 150000000.
    if (!add_digit(i < fraction.size() ? fraction[i] : '0')) return too_large();
  }
  // "0.000000015" has 1 unit after eight decimals and the 5 makes it 2; decimals after the ninth
  // have no effect on the value.
  if (fraction.size() > 8 && fraction[8] >= '5') {
    // One more unit would wrap to zero here.
    if (units == kMost) return too_large();
    ++units;
  }
  return units;
}

}  // namespace brevane::core
