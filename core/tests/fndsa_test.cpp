/*
 * Checks FN-DSA signing, verification, key generation and public-key derivation against stored
 * vectors and freshly made keys. The tests that load vectors first assert that the list is not
 * empty, because a loop over an empty list would pass without checking anything. The negative
 * tests start from a vector entry and change one thing at a time, so a refusal can be put down to
 * that change.
 */
#include "crypto/fndsa.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/random.h"
#include "fndsa_vectors.h"

namespace brevane::core {
namespace {

TEST(Fndsa, EveryPublishedSignatureVerifies) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const auto& v = vectors[i];
    EXPECT_TRUE(fndsa_verify(v.public_key, v.message, v.signature)) << "vector " << i;
  }
}

TEST(Fndsa, DerivesThePublishedPublicKeys) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    // Derivation rebuilds the public key from the private key alone, so a match ties the two
    // stored halves of a vector together.
    const auto derived = fndsa_public_key_of(vectors[i].private_key);
    ASSERT_TRUE(derived.has_value()) << "vector " << i << ": " << derived.error();
    EXPECT_EQ(*derived, vectors[i].public_key) << "vector " << i;
  }
}

TEST(Fndsa, RefusesAlteredSignaturesAndMessages) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const auto& v = vectors[i];
    // The trace adds the vector number to each failure below, which otherwise names only the
    // altered position or header.
    SCOPED_TRACE("vector " + std::to_string(i));

    // Byte 0 is the header and the 40-byte nonce follows, so 1 is the first nonce byte, 41 the
    // first byte of the compressed s2, and 100 lies well inside s2.
    for (std::size_t pos : {std::size_t{1}, std::size_t{41}, std::size_t{100}}) {
      Bytes flipped = v.signature;
      flipped[pos] ^= 0x01;
      EXPECT_FALSE(fndsa_verify(v.public_key, v.message, flipped)) << "bit flipped at " << pos;
    }

    Bytes other_message = v.message;
    // An empty message has no last byte to flip, and calling back() on it would be undefined, so
    // it grows by one byte instead.
    if (other_message.empty()) {
      other_message.push_back(0x00);
    } else {
      other_message.back() ^= 0x80;
    }
    EXPECT_FALSE(fndsa_verify(v.public_key, other_message, v.signature));

    const ByteView short_sig = ByteView(v.signature).first(kFndsaSignatureSize - 1);
    EXPECT_FALSE(fndsa_verify(v.public_key, v.message, short_sig));
    Bytes long_sig = v.signature;
    long_sig.push_back(0x00);
    EXPECT_FALSE(fndsa_verify(v.public_key, v.message, long_sig));

    // The vectors' compressed s2 never reaches the last byte, so it is padding.
    ASSERT_EQ(v.signature.back(), 0x00);
    Bytes padded = v.signature;
    // Nonzero padding must be refused; otherwise one signature would have several accepted
    // encodings.
    padded.back() = 0x01;
    EXPECT_FALSE(fndsa_verify(v.public_key, v.message, padded));

    // The accepted header is 0x39. The first three values keep its upper half and change the lower
    // one; 0x29 and 0xb9 keep the 9 and change the upper half, so both halves must be compared.
    for (std::uint8_t header : {0x30, 0x38, 0x3a, 0x29, 0xb9}) {
      Bytes other_header = v.signature;
      other_header[0] = header;
      EXPECT_FALSE(fndsa_verify(v.public_key, v.message, other_header)) << int(header);
    }

    Bytes other_key_header = v.public_key;
    other_key_header[0] = 0x0a;
    EXPECT_FALSE(fndsa_verify(other_key_header, v.message, v.signature));
    EXPECT_FALSE(fndsa_verify(ByteView(v.public_key).first(kFndsaPublicKeySize - 1), v.message,
                              v.signature));

    // A signature under another vector's key does not verify under this key.
    const auto& other = vectors[(i + 1) % vectors.size()];
    // With a single vector the index wraps round to the same entry, and vectors may share a key;
    // in both cases the signature would rightly verify.
    if (other.public_key != v.public_key) {
      EXPECT_FALSE(fndsa_verify(other.public_key, v.message, v.signature));
    }
  }
}

TEST(Fndsa, OwnSignaturesVerifyAndUseFreshNonces) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  const auto& v = vectors[0];
  const Bytes message = {'h', 'e', 'l', 'l', 'o'};
  const auto a = fndsa_sign(v.private_key, message);
  const auto b = fndsa_sign(v.private_key, message);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), kFndsaSignatureSize);
  EXPECT_EQ((*a)[0], 0x39);
  // The message and key are the same, so only a nonce drawn anew for each call can make the two
  // signatures differ.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fndsa_verify(v.public_key, message, *a));
  EXPECT_TRUE(fndsa_verify(v.public_key, message, *b));
  EXPECT_FALSE(fndsa_verify(v.public_key, Bytes{'h', 'e', 'l', 'l'}, *a));

  const auto empty = fndsa_sign(v.private_key, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(fndsa_verify(v.public_key, {}, *empty));
}

TEST(Fndsa, KeygenIsDeterministicInItsSeed) {
  // The seed is random, so the test checks properties that hold for whichever seed is drawn, not
  // fixed key bytes.
  Bytes seed(kFndsaSeedSize);
  ASSERT_TRUE(os_random_bytes(seed));
  const auto a = fndsa_keygen(seed);
  const auto b = fndsa_keygen(seed);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->public_key, b->public_key);
  EXPECT_TRUE(std::ranges::equal(a->private_key.view(), b->private_key.view()));
  ASSERT_EQ(a->public_key.size(), kFndsaPublicKeySize);
  ASSERT_EQ(a->private_key.size(), kFndsaPrivateKeySize);
  EXPECT_EQ(a->public_key[0], 0x09);
  EXPECT_EQ(a->private_key[0], 0x59);

  const auto derived = fndsa_public_key_of(a->private_key.view());
  ASSERT_TRUE(derived);
  EXPECT_EQ(*derived, a->public_key);

  seed[0] ^= 1;
  const auto c = fndsa_keygen(seed);
  ASSERT_TRUE(c);
  EXPECT_NE(c->public_key, a->public_key);

  // Lengths 47 and 49 are both refused: a seed is neither padded nor cut to size.
  EXPECT_FALSE(fndsa_keygen(ByteView(seed).first(47)));
  Bytes long_seed(49);
  EXPECT_FALSE(fndsa_keygen(long_seed));
}

TEST(Fndsa, RefusesMalformedPrivateKeys) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  const Bytes& good = vectors[0].private_key;

  Bytes wrong_header = good;
  wrong_header[0] = 0x5a;
  Bytes forbidden_f = good;  // six bits 100000 encode -32, which f may not hold
  // The mask keeps the low two bits, which belong to the next coefficient, and sets the top six to
  // 100000.
  forbidden_f[1] = static_cast<std::uint8_t>((forbidden_f[1] & 0x03) | 0x80);
  Bytes zero_f = good;  // f = 0 is not invertible
  // 512 coefficients of six bits fill 384 bytes, so this clears f exactly and leaves the header
  // and what follows f as they were.
  std::fill(zero_f.begin() + 1, zero_f.begin() + 1 + 384, 0);

  // The keys are views into the buffers above, which must outlive this table.
  const struct {
    const char* name;
    ByteView key;
    const char* reason;
  } cases[] = {
      {"short", ByteView(good).first(1280), "wrong length"},
      {"header", wrong_header, "wrong header byte"},
      {"forbidden f value", forbidden_f, "invalid encoding of f"},
      {"zero f", zero_f, "f is not invertible or G is out of range"},
  };
  for (const auto& c : cases) {
    const auto result = fndsa_public_key_of(c.key);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.reason) << c.name;
    // Signing must refuse the same keys, not only derivation.
    EXPECT_FALSE(fndsa_sign(c.key, Bytes{1, 2, 3})) << c.name;
  }
}

}  // namespace
}  // namespace brevane::core
