// The IP and socket parsers against the C library's inet_pton: an IPv4 text or an IPv6 text is
// accepted exactly when inet_pton reads it, into the same 16 bytes (IPv4 and IPv4-mapped IPv6 as
// 12 zero bytes and the octets); a socket text is such an address, optionally in brackets, a ':'
// and a port of at most 65535.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/binary_conversions.h"
#include "fuzz_check.h"

namespace {

using namespace brevane;

// The 16-byte field of the text as inet_pton reads it, or an empty result.
core::Bytes reference_ip(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return {};
  const std::string c_text(text);
  std::array<std::uint8_t, 16> v6{};
  std::array<std::uint8_t, 4> v4{};
  core::Bytes out(16, 0);
  if (inet_pton(AF_INET, c_text.c_str(), v4.data()) == 1) {
    std::copy(v4.begin(), v4.end(), out.begin() + 12);
    return out;
  }
  if (inet_pton(AF_INET6, c_text.c_str(), v6.data()) != 1) return {};
  std::copy(v6.begin(), v6.end(), out.begin());
  if (std::all_of(out.begin(), out.begin() + 10, [](auto b) { return b == 0; }) &&
      out[10] == 0xFF && out[11] == 0xFF) {
    out[10] = out[11] = 0;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  FUZZ_CHECK(core::ip_text_to_bytes(text) == reference_ip(text));

  const auto socket = core::socket_text_to_bytes(text);
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    FUZZ_CHECK(!socket && socket.error() == "Invalid format");
    return 0;
  }
  auto host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const core::Bytes address = reference_ip(host);
  if (address.empty()) {
    FUZZ_CHECK(!socket && socket.error() == "Invalid IP address");
    return 0;
  }
  std::string_view port = text.substr(colon + 1);
  if (port.starts_with('+')) port.remove_prefix(1);
  const auto digits_end = port.find_first_not_of('0');
  const std::string_view significant =
      digits_end == std::string_view::npos ? std::string_view("0") : port.substr(digits_end);
  const bool port_ok = !port.empty() &&
                       port.find_first_not_of("0123456789") == std::string_view::npos &&
                       significant.size() <= 5 && std::stoul(std::string(significant)) <= 65535;
  if (!port_ok) {
    FUZZ_CHECK(!socket && socket.error() == "Invalid port");
    return 0;
  }
  const unsigned value = static_cast<unsigned>(std::stoul(std::string(significant)));
  core::Bytes expected = address;
  expected.push_back(static_cast<std::uint8_t>(value & 0xFF));
  expected.push_back(static_cast<std::uint8_t>(value >> 8));
  FUZZ_CHECK(socket && *socket == expected);
  return 0;
}
