/*
 * Pins the exact results of converting between bytes and text for IP addresses, sockets, coin
 * values and wallet addresses. Most tests walk a table of input and expected output, where the
 * failure tables hold the exact error text, so rewording a message breaks them. The network
 * parsers return bytes, which are compared as hex so that byte order shows. Coin values become
 * whole units of 10^-8, and the address checks go from strict canonical text to the more lenient
 * vanity parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/binary_conversions.h"
#include "common/hex.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

TEST(BinaryConversions, Utf8FieldsKeepEveryByte) {
  EXPECT_EQ(bytes_to_utf8_string(as_bytes("BVTC           ")), "BVTC           ");
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte (0x80 to 0xBF), so the fixed
  // text replaces the whole field.
  const Bytes bad{0xC3, 0x28};
  EXPECT_EQ(bytes_to_utf8_string(bad), "Invalid UTF-8 Data");
  // Zero bytes are valid UTF-8 and are kept. The expected value needs the count constructor,
  // because a literal of NULs would end at the first one.
  EXPECT_EQ(bytes_to_utf8_string(Bytes(3, 0)), std::string(3, '\0'));
  EXPECT_EQ(bytes_to_utf8_string({}), "");
}

TEST(BinaryConversions, IpTexts) {
  const std::string v4 = std::string(24, '0') + "7f000001";
  struct Case {
    std::string text, hex;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", v4},
      {"::ffff:127.0.0.1", v4},
      {"::1", std::string(30, '0') + "01"},
      {"2001:db8::1", "20010db8" + std::string(22, '0') + "01"},
      {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
      {"01.2.3.4", ""},
      {"1.2.3", ""},
      {" 1.2.3.4", ""},
      {"[::1]", ""},
      {"localhost", ""},
      {"1:2:3:4::5:6:7:8", ""},
      {"1::2::3", ""},
      {"fe80::1%eth0", ""},
  };
  // Refused text yields empty bytes, whose hex is "", so one comparison covers both outcomes.
  for (const auto& c : cases) EXPECT_EQ(hex_encode(ip_text_to_bytes(c.text)), c.hex) << c.text;
}

TEST(BinaryConversions, SocketTexts) {
  // Eighteen bytes: the 16 of the address, then the port with its low byte first. 8080 is 0x1f90
  // and is written 90 1f.
  EXPECT_EQ(hex_encode(socket_text_to_bytes("127.0.0.1:8080").value()),
            std::string(24, '0') + "7f000001901f");
  const std::string loop6 = std::string(30, '0') + "012823";
  EXPECT_EQ(hex_encode(socket_text_to_bytes("[::1]:9000").value()), loop6);
  // Without brackets the last colon separates the port, although the whole text could also be read
  // as an IPv6 address.
  EXPECT_EQ(hex_encode(socket_text_to_bytes("::1:9000").value()), loop6);
  EXPECT_EQ(hex_encode(socket_text_to_bytes("0.0.0.0:0").value()), std::string(36, '0'));
  EXPECT_EQ(socket_text_to_bytes("1.2.3.4:+80").value()[16], 80);
  EXPECT_TRUE(socket_text_to_bytes("[1.2.3.4]:80").has_value());
  struct Case {
    std::string text, error;
  };
  // A missing colon is a format error, while a colon with nothing after it is a port error. When
  // both halves are wrong, as in bad:bad, the address error is the one reported.
  const std::vector<Case> failures = {
      {"1.2.3.4", "Invalid format"},     {"1.2.3.4:", "Invalid port"},
      {"1.2.3.4:65536", "Invalid port"}, {"1.2.3.4:-1", "Invalid port"},
      {"1.2.3.4:+", "Invalid port"},     {"host:80", "Invalid IP address"},
      {"bad:bad", "Invalid IP address"},
  };
  for (const auto& c : failures) EXPECT_EQ(socket_text_to_bytes(c.text).error(), c.error) << c.text;
}

TEST(BinaryConversions, DecimalCoinValues) {
  struct Case {
    std::string text;
    std::uint64_t units;
  };
  // One coin is 100000000 units. Rounding must work on the decimal digits:
  // 0.0000000049999999999999999999 is just under half a unit and gives 0, but the nearest double
  // is the same as for 0.000000005, which gives 1.
  const std::vector<Case> cases = {
      {"1", 100000000},
      {" 0.5 ", 50000000},
      {"\u00a00.5\t", 50000000},
      {"+2", 200000000},
      {".5", 50000000},
      {"5.", 500000000},
      {"0", 0},
      {"000.00000001000", 1},
      // Decimals past the eighth round, halves away from zero, read exactly.
      {"0.000000005", 1},
      {"0.000000025", 3},
      {"0.000000015", 2},
      {"0.000000004", 0},
      {"0.0000000049999999999999999999", 0},
      {"1.123456785", 112345679},
      {"0.00000001499999999", 1},
      // Up to exactly 2^64 - 1 units, however many digits say it.
      {"184467440737.09551615", 18446744073709551615u},
      {"184467440737.095516154999", 18446744073709551615u},
      {"0000184467440737.0955161500000", 18446744073709551615u},
      {"184467440737.0955", 18446744073709550000u},
      {std::string(10000, '0') + "1", 100000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_decimal_coin_value(c.text).value(), c.units) << c.text;
  struct Failure {
    std::string text, error;
  };
  // The shape is judged before the sign, so -inf is an invalid literal, while -0 is refused as
  // negative although its value is zero. 184467440737.095516155 is 2^64 - 1 units and a half,
  // which rounds up to 2^64 and no longer fits.
  const std::vector<Failure> failures = {
      {"-1", "decimal coin value cannot be negative"},
      {"-0", "decimal coin value cannot be negative"},
      {"-.5", "decimal coin value cannot be negative"},
      {"", "cannot parse float from empty string"},
      {"   ", "cannot parse float from empty string"},
      // Nothing but a decimal number: no exponent, word, hex, second point or inner blank.
      {"nan", "invalid float literal"},
      {"NaN", "invalid float literal"},
      {"inf", "invalid float literal"},
      {"Infinity", "invalid float literal"},
      {"-inf", "invalid float literal"},
      {"1e5", "invalid float literal"},
      {"1e-8", "invalid float literal"},
      {"1E2", "invalid float literal"},
      {"0x10", "invalid float literal"},
      {"1,5", "invalid float literal"},
      {"abc", "invalid float literal"},
      {"nan(1)", "invalid float literal"},
      {"1e", "invalid float literal"},
      {"++1", "invalid float literal"},
      {"+-1", "invalid float literal"},
      {"+", "invalid float literal"},
      {".", "invalid float literal"},
      {"1.2.3", "invalid float literal"},
      {"1 000", "invalid float literal"},
      {"\u0661", "invalid float literal"},
      // Beyond 2^64 - 1 units, also when only the rounding carries it over.
      {"184467440737.09551616", "decimal coin value is too large"},
      {"184467440737.095516155", "decimal coin value is too large"},
      {"184467440737.1", "decimal coin value is too large"},
      {"184467440738", "decimal coin value is too large"},
      {"1" + std::string(400, '0'), "decimal coin value is too large"},
  };
  for (const auto& c : failures)
    EXPECT_EQ(parse_decimal_coin_value(c.text).error(), c.error) << c.text;
}

TEST(Addresses, ShortAndVanityTexts) {
  const std::string hex40 = "00112233445566778899AABBCCDDEEFF00112233";
  EXPECT_EQ(canonical_address_text(hex40 + ".BVTC").value(),
            "00112233445566778899aabbccddeeff00112233.bvtc");
  // The suffix may be all upper or all lower case, but not mixed, and blanks around the text are
  // not trimmed.
  EXPECT_FALSE(short_address_from_text(hex40 + ".Bvtc"));
  EXPECT_FALSE(canonical_address_text(" " + hex40 + ".bvtc"));
  EXPECT_FALSE(canonical_address_text(hex40 + ".bvtc "));
  Bytes bad = short_address_from_text(hex40 + ".bvc").value();
  // network_suffix has no text for 3, so an address carrying it cannot be written.
  bad[21] = 3;
  EXPECT_FALSE(short_address_to_text(bad));

  // A vanity name fills 20 characters, padded with blanks on the left: 15 blanks and the 5 letters
  // of alice.
  const std::string alice = std::string(15, ' ') + "alice.bvtc";
  EXPECT_EQ(parse_vanity_address("Alice.BVTC").value(), alice);
  EXPECT_EQ(parse_vanity_address(" alice.Bvtc ").value(), alice);
  // Only parse_vanity_address trims and pads. The canonical form wants the padding already there
  // and changes nothing but the case.
  EXPECT_FALSE(canonical_address_text("alice.bvtc"));
  EXPECT_EQ(canonical_address_text(std::string(15, ' ') + "ALICE.BVTC").value(), alice);
  // In turn: 21 letters, a digit, no name, no suffix, and a dot inside the name.
  for (const char* refused :
       {"abcdefghijklmnopqrstu.bvc", "al1ce.bvc", ".bvc", "alice", "a.b.bvc"}) {
    EXPECT_FALSE(parse_vanity_address(refused)) << refused;
  }
  const auto bytes = vanity_address_to_bytes(alice).value();
  EXPECT_EQ(vanity_address_to_text(bytes).value(), alice);
  // Blanks may only lead: a name of nothing but blanks, one with a blank between letters and one
  // with a blank at the end are all refused.
  EXPECT_FALSE(check_vanity_name(as_bytes(std::string(20, ' '))));
  EXPECT_TRUE(check_vanity_name(as_bytes(std::string(19, ' ') + "a")));
  EXPECT_FALSE(check_vanity_name(as_bytes(std::string(17, ' ') + "a b")));
  EXPECT_FALSE(check_vanity_name(as_bytes("abcdefghijklmnopqrs ")));
  EXPECT_EQ(network_suffix(1), "BVC");
  EXPECT_EQ(network_suffix(2), "BVTC");
  EXPECT_EQ(network_suffix(3), "");
}

}  // namespace
}  // namespace brevane::core
