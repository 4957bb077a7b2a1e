/*
 * Exercises encrypt_text and decrypt_text as a pair and against hand-altered envelopes. An
 * envelope is base64 over a 16-byte IV, a 32-byte HMAC-SHA256 tag and the ciphertext, and several
 * tests decode it, change one of these parts and encode it again. Decryptions go through
 * decrypt_quietly, which captures standard output, while log records are caught by a
 * CapturingLogSink.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "capturing_log_sink.h"
#include "common/base64.h"
#include "decryption/text.h"
#include "encryption/text.h"

namespace brevane::palette_lock {
namespace {

const std::string kPrivateKeyText(2562, 'a');

// Standard output is captured just around the call and handed to printed even when decryption
// fails. The capture must end before the function returns, since gtest allows one stdout capture
// at a time.
std::optional<std::string> decrypt_quietly(std::string_view envelope, std::string_view password,
                                           std::string* printed = nullptr) {
  ::testing::internal::CaptureStdout();
  auto plain = decrypt_text(envelope, password);
  std::string out = ::testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  if (!plain) return std::nullopt;
  return plain->str();
}

TEST(TextCipher, KeyIsFirstSixteenBytesZeroPadded) {
  // The letters from q on lie past the sixteenth byte, so both passwords must give one key.
  EXPECT_EQ(text_cipher_key("abcdefghijklmnopqrstuvwxyz"), text_cipher_key("abcdefghijklmnop"));
  const CipherKey three = text_cipher_key("abc");
  CipherKey expected{};
  expected[0] = 'a';
  expected[1] = 'b';
  expected[2] = 'c';
  EXPECT_EQ(three, expected);
  EXPECT_EQ(text_cipher_key(""), CipherKey{});
}

TEST(TextCipher, PrivateKeyTextGivesTheWalletEnvelopeSize) {
  const auto envelope = encrypt_text(kPrivateKeyText, "correct horse");
  ASSERT_TRUE(envelope);
  // 2562 bytes pad to 161 blocks, or 2576 bytes; with 16 for the IV and 32 for the tag that makes
  // 2624, which take 875 base64 groups of four.
  EXPECT_EQ(envelope->size(), 3500u);
  const auto bytes = core::base64_decode(*envelope);
  ASSERT_TRUE(bytes);
  // The IV is the base64 text of 10 random bytes.
  const std::string iv(bytes->begin(), bytes->begin() + 16);
  EXPECT_TRUE(core::base64_decode(iv));
  EXPECT_EQ(iv.substr(14), "==");
  EXPECT_EQ(decrypt_quietly(*envelope, "correct horse"), kPrivateKeyText);
}

TEST(TextCipher, EachEncryptionDrawsItsOwnIv) {
  const auto a = encrypt_text("0123456789abcdef", "pw");
  const auto b = encrypt_text("0123456789abcdef", "pw");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(decrypt_quietly(*a, "pw"), "0123456789abcdef");
  EXPECT_EQ(decrypt_quietly(*b, "pw"), "0123456789abcdef");
}

TEST(TextCipher, ShortPlaintextYieldsNothing) {
  EXPECT_FALSE(encrypt_text("123456789", "pw"));
  EXPECT_TRUE(encrypt_text("1234567890", "pw"));
}

// Made with the openssl command line: key "password" zero-padded, IV = base64 of 10 zero bytes.
TEST(TextCipher, ReadsAnEnvelopeMadeElsewhere) {
  // A fixed envelope notices a format change made alike in encrypt_text and decrypt_text, which a
  // round trip would miss.
  const std::string envelope =
      "QUFBQUFBQUFBQUFBQUE9PZ7h57/8xaLdpGdd0iPsjB2z+zdzsOHguu1TqQVVqBc0z6JqLV4TH1evZvCBspAn/"
      "n8woCyfo75VFbTT0DP9ryY=";
  EXPECT_EQ(decrypt_quietly(envelope, "password"), "hello wallet image text");
}

TEST(TextCipher, TagMismatchLogsDecryptionFailedAndPrintsNothing) {
  const auto envelope = encrypt_text(kPrivateKeyText, "right");
  ASSERT_TRUE(envelope);
  auto bytes = *core::base64_decode(*envelope);
  // The last byte belongs to the ciphertext, so the stored tag no longer matches it.
  bytes.back() ^= 0x01;
  const core::LogRecord failed{core::LogLevel::kWarn, "brevane::palette_lock::decryption::text",
                               "Decryption Failed"};
  for (const auto& [text, password] :
       {std::pair{*envelope, "wrong"}, std::pair{core::base64_encode(bytes), "right"}}) {
    brevane::testing::CapturingLogSink log;
    std::string printed;
    EXPECT_FALSE(decrypt_quietly(text, password, &printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(log.records(), std::vector<core::LogRecord>{failed});
  }
}

TEST(TextCipher, AnyIvBytesDecryptWhenTheTagMatches) {
  const std::string plain = "0123456789abcdef-second-block";
  auto bytes = *core::base64_decode(*encrypt_text(plain, "pw"));
  // The tag covers the bytes from 48 on, so replacing the IV leaves it valid.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
  const auto out = decrypt_quietly(core::base64_encode(bytes), "pw");
  ASSERT_TRUE(out);
  // Only the first block depends on the IV (its bytes may come back as U+FFFD).
  EXPECT_TRUE(out->ends_with(plain.substr(16))) << *out;
}

TEST(TextCipher, MalformedEnvelopesYieldNothingSilently) {
  const auto good = *encrypt_text("0123456789", "pw");
  // good encodes 64 bytes, so it ends in "==" and stripping the padding really changes it.
  auto unpadded = good;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  auto bytes = *core::base64_decode(good);
  // One byte less than the 48 that IV and tag take.
  bytes.resize(47);
  const std::string short_envelope = core::base64_encode(bytes);
  // Right tag over a ciphertext that is not a whole number of blocks.
  core::Bytes odd(48 + 5, 0x11);
  const auto tag = hmac_sha256_tag(core::ByteView(odd).subspan(48), text_cipher_key("pw"));
  std::copy(tag.begin(), tag.end(), odd.begin() + 16);

  for (const std::string& text : {unpadded, good + "\n", std::string("!!!!"), short_envelope,
                                  std::string(), core::base64_encode(odd)}) {
    std::string printed;
    EXPECT_FALSE(decrypt_quietly(text, "pw", &printed)) << text;
    EXPECT_EQ(printed, "") << text;
  }
}

}  // namespace
}  // namespace brevane::palette_lock
