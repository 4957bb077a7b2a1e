/*
 * Checks how wallet keys are made, imported and decoded, using fixture keys that satisfy the
 * wallet key rule and published vectors that supply one it refuses. Importing a private key
 * returns the public key derived from it, which lets the tests confirm that both halves of a pair
 * belong together. The refusal cases compare whole messages, while public key decoding reports
 * only whether it succeeded.
 */
#include "wallets/create_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>

#include "common/hex.h"
#include "crypto/fndsa.h"
#include "fixture_keys.h"
#include "fndsa_vectors.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

using testing::load_fixture_keys;

// Empty text passes too, so the callers check the length as well.
bool is_lower_hex(std::string_view text) {
  return std::ranges::all_of(
      text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A published FN-DSA key pair whose public key the wallet key rule refuses.
std::pair<std::string, std::string> key_refused_by_rule() {
  // Takes the first refused vector. If the rule accepts them all, both strings come back empty.
  for (const auto& v : testing::load_fndsa_vectors()) {
    if (!wallet_key_rule(v.public_key))
      return {hex_encode(v.public_key), hex_encode(v.private_key)};
  }
  return {};
}

TEST(FixtureKeys, PassTheRuleAndDeriveTheirPublicKeys) {
  const auto keys = load_fixture_keys();
  ASSERT_EQ(keys.size(), 3u);
  for (const auto& k : keys) {
    // 1281 bytes at two hex digits each.
    EXPECT_EQ(k.private_key.size(), 2562u);
    EXPECT_TRUE(is_lower_hex(k.private_key));
    EXPECT_TRUE(wallet_key_rule(hex_decode(k.public_key).value()));
    const auto derived = import_private_key_hex(k.private_key);
    ASSERT_TRUE(derived.has_value()) << derived.error();
    EXPECT_EQ(hex_encode(*derived), k.public_key);
  }
}

TEST(GenerateWalletKeys, ReturnsAKeyThatPassesTheRule) {
  const auto keys = generate_wallet_keys();
  ASSERT_TRUE(keys.has_value()) << keys.error();
  EXPECT_TRUE(wallet_key_rule(keys->public_key));
  EXPECT_EQ(keys->private_key.size(), 2562u);
  EXPECT_TRUE(is_lower_hex(keys->private_key.view()));
  // The generated private key is hex text, ready for import, whereas its public key is raw bytes
  // and is compared without encoding.
  const auto derived = import_private_key_hex(keys->private_key.view());
  ASSERT_TRUE(derived.has_value()) << derived.error();
  EXPECT_EQ(*derived, keys->public_key);
}

// Every searching thread runs out of memory: the search fails with its text, and the process
// goes on.
TEST(GenerateWalletKeys, AllocationFailureInTheSearchIsAFailure) {
  // Atomic because the search calls the lambda from several threads.
  std::atomic<int> draws{0};
  // The return type must be spelled out: the body only throws, so it would otherwise be deduced as
  // void.
  const auto keys = generate_wallet_keys_with([&]() -> std::optional<FndsaKeyPair> {
    ++draws;
    throw std::bad_alloc();
  });
  ASSERT_FALSE(keys.has_value());
  EXPECT_EQ(keys.error(), "Failed to generate FN-DSA key pair");
  // Shows that the failure came from a draw that threw. The exact count depends on how many
  // threads got to draw.
  EXPECT_GE(draws.load(), 1);
}

TEST(ImportPrivateKeyHex, RefusesWithTheExactTexts) {
  const auto fixture = load_fixture_keys();
  ASSERT_FALSE(fixture.empty());
  const std::string& good = fixture[0].private_key;
  const auto refused = key_refused_by_rule();
  ASSERT_FALSE(refused.second.empty());

  std::string wrong_header = good;
  wrong_header.replace(0, 2, "5a");
  // Two digits of header come first, then f in 384 bytes, which is 768 digits. The length and
  // header stay valid, so decoding gets as far as f.
  std::string zero_f = good;  // f = 0 is not invertible
  zero_f.replace(2, 768, std::string(768, '0'));

  // The cases follow the order of the checks: hex, then length in bytes, then decoding, then the
  // key rule. Empty text is valid hex of 0 bytes and so fails on length, and 2561 digits fail as
  // hex before any length is counted.
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"odd length", good.substr(0, 2561), "Invalid hex string for private key"},
      {"not hex", "zz" + good.substr(2), "Invalid hex string for private key"},
      {"blank around", " " + good + " ", "Invalid hex string for private key"},
      {"1280 bytes", good.substr(0, 2560),
       "Invalid FN-DSA signing key length. Expected 1281 bytes, got 1280 bytes."},
      {"1282 bytes", good + "00",
       "Invalid FN-DSA signing key length. Expected 1281 bytes, got 1282 bytes."},
      {"empty", "", "Invalid FN-DSA signing key length. Expected 1281 bytes, got 0 bytes."},
      {"header", wrong_header,
       "Failed to decode the provided FN-DSA private key: wrong header byte"},
      {"f not invertible", zero_f,
       "Failed to decode the provided FN-DSA private key: f is not invertible or G is out of "
       "range"},
      {"rule", refused.second,
       "FN-DSA public key does not satisfy this network's wallet key rule."},
  };
  for (const auto& c : cases) {
    const auto result = import_private_key_hex(c.text);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.message) << c.name;
  }
}

TEST(ImportPrivateKeyHex, AcceptsUpperCase) {
  for (const auto& k : load_fixture_keys()) {
    // Case affects only the reading of the hex, so the derived key must equal the one from the
    // lower-case text.
    const auto derived = import_private_key_hex(upper(k.private_key));
    ASSERT_TRUE(derived.has_value()) << derived.error();
    EXPECT_EQ(hex_encode(*derived), k.public_key);
  }
}

TEST(DecodePublicKeyHex, AcceptsTheKeyAloneOrAfterThe02Prefix) {
  const auto fixture = load_fixture_keys();
  ASSERT_FALSE(fixture.empty());
  const std::string& pk = fixture[0].public_key;
  const Bytes key = hex_decode(pk).value();
  const auto refused = key_refused_by_rule();

  // Only 02 is taken as a prefix, and the rule still applies to the key behind it.
  const struct {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"alone", pk, true},
      {"upper case", upper(pk), true},
      {"02 prefix", "02" + pk, true},
      {"03 prefix", "03" + pk, false},
      {"02 before a refused key", "02" + refused.first, false},
      {"refused key", refused.first, false},
      {"odd length", pk.substr(1), false},
      {"not hex", "zz" + pk.substr(2), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto result = decode_public_key_hex(c.text);
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (result && c.accepted) {
      // The result is the bare key in each accepted case, so the 02 byte must have been removed.
      EXPECT_EQ(*result, key) << c.name;
    }
  }
}

}  // namespace
}  // namespace brevane::core
