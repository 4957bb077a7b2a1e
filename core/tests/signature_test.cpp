/*
 * Signs messages with fixture keys and verifies the results, both through verify_message and
 * directly through fndsa_verify. The direct calls show which bytes were really signed, because
 * message_bytes turns text that is wholly hex into the decoded bytes first. The remaining tests
 * cover private keys that cannot be decoded and malformed signatures or public keys.
 */
#include "wallets/signature.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/hex.h"
#include "crypto/fndsa.h"
#include "crypto/skein256.h"
#include "fixture_keys.h"

namespace brevane::core {
namespace {

using testing::load_fixture_keys;

struct Signer {
  std::string private_key;
  Bytes public_key;
};

// Without fixture keys this returns an empty Signer. The tests therefore assert that the private
// key is not empty before they use it.
Signer fixture_signer() {
  const auto keys = load_fixture_keys();
  if (keys.empty()) return {};
  return {keys[0].private_key, hex_decode(keys[0].public_key).value()};
}

// Checks that the signature is 1332 lower-case hex digits and returns its 666 bytes. A signing
// failure is recorded and gives empty bytes.
Bytes sign_bytes(std::string_view message, const Signer& s) {
  const auto sig = sign_message(message, s.private_key);
  EXPECT_TRUE(sig.has_value()) << sig.error();
  if (!sig) return {};
  EXPECT_EQ(sig->size(), 1332u);
  EXPECT_TRUE(std::ranges::all_of(
      *sig, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  return hex_decode(*sig).value();
}

// Text is decoded when it has an even number of digits and nothing but hex; otherwise its
// characters are used as they are. "abc" stays three bytes, and a blank inside "ab cd" keeps all
// five.
TEST(MessageBytes, DecodesWholeHexTextOnly) {
  const struct {
    std::string_view text;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"ABCD", {0xab, 0xcd}},
      {"abcd", {0xab, 0xcd}},
      {"aBcD", {0xab, 0xcd}},
      {"abc", {'a', 'b', 'c'}},
      {"zz", {'z', 'z'}},
      {"0g", {'0', 'g'}},
      {"ab cd", {'a', 'b', ' ', 'c', 'd'}},
  };
  for (const auto& c : cases) EXPECT_EQ(message_bytes(c.text), c.bytes) << c.text;
}

TEST(SignMessage, SignaturesVerifyAndDiffer) {
  const auto s = fixture_signer();
  ASSERT_FALSE(s.private_key.empty());
  const Bytes a = sign_bytes("hello", s);
  const Bytes b = sign_bytes("hello", s);
  // Signing is randomised, so two signatures of one message differ and both verify. Tests cannot
  // compare against a stored signature.
  EXPECT_NE(a, b);
  EXPECT_TRUE(verify_message("hello", a, s.public_key));
  EXPECT_TRUE(verify_message("hello", b, s.public_key));
  EXPECT_FALSE(verify_message("hellO", a, s.public_key));

  const auto other = load_fixture_keys().at(1);
  EXPECT_FALSE(verify_message("hello", a, hex_decode(other.public_key).value()));
}

TEST(SignMessage, SignsTheMessageBytes) {
  const auto s = fixture_signer();
  ASSERT_FALSE(s.private_key.empty());

  // ABCD and abcd are both the two bytes 0xAB 0xCD.
  const Bytes upper = sign_bytes("ABCD", s);
  EXPECT_TRUE(fndsa_verify(s.public_key, Bytes{0xab, 0xcd}, upper));
  EXPECT_TRUE(verify_message("abcd", upper, s.public_key));
  EXPECT_FALSE(fndsa_verify(s.public_key, as_bytes("ABCD"), upper));

  for (std::string_view text : {"abc", "zz"}) {
    EXPECT_TRUE(fndsa_verify(s.public_key, as_bytes(text), sign_bytes(text, s))) << text;
  }

  EXPECT_TRUE(fndsa_verify(s.public_key, {}, sign_bytes("", s)));

  // A transaction hash is signed as its 32 digest bytes, not as its 64 characters.
  const std::string hash = skein256_hex(as_bytes("transaction"));
  const Bytes sig = sign_bytes(hash, s);
  EXPECT_TRUE(fndsa_verify(s.public_key, skein256(as_bytes("transaction")), sig));
  EXPECT_FALSE(fndsa_verify(s.public_key, as_bytes(hash), sig));
}

TEST(SignMessage, RefusesPrivateKeysThatDoNotDecode) {
  const auto s = fixture_signer();
  ASSERT_FALSE(s.private_key.empty());
  std::string wrong_header = s.private_key;
  // Changes the first byte and keeps the length, so the header alone causes the refusal.
  wrong_header.replace(0, 2, "5a");

  // Bad hex and a badly formed key give different messages. An empty key is valid hex for zero
  // bytes, so it fails in the second step, as does the key cut to 1280 bytes.
  const struct {
    const char* name;
    std::string key;
    std::string message;
  } cases[] = {
      {"odd length", s.private_key.substr(1), "Failed to decode private key hex"},
      {"not hex", "zz" + s.private_key.substr(2), "Failed to decode private key hex"},
      {"1280 bytes", s.private_key.substr(0, 2560), "Failed to decode FN-DSA private key"},
      {"empty", "", "Failed to decode FN-DSA private key"},
      {"header", wrong_header, "Failed to decode FN-DSA private key"},
  };
  for (const auto& c : cases) {
    const auto result = sign_message("abcd", c.key);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
}

TEST(VerifyMessage, RefusesMalformedInput) {
  const auto s = fixture_signer();
  ASSERT_FALSE(s.private_key.empty());
  const Bytes sig = sign_bytes("abcd", s);
  // One byte short of the full 666.
  EXPECT_FALSE(verify_message("abcd", ByteView(sig).first(665), s.public_key));
  EXPECT_FALSE(verify_message("abcd", {}, s.public_key));
  EXPECT_FALSE(verify_message("abcd", sig, {}));
}

}  // namespace
}  // namespace brevane::core
