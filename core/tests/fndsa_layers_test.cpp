// The native Falcon build against the emulated reference: the same bits from every real-number
// operation, the same keys from the same seeds, the same signatures from the same randomness.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "crypto/fndsa_detail.h"
#include "fndsa_vectors.h"

namespace brevane::core {
namespace {

using fndsa_detail::HashToPoint;

// Two tables of the same operations, one on hardware doubles and one in integer arithmetic. Both
// take and return reals as 64-bit patterns, so results can be compared exactly.
const brevane_fpr_ops& native_ops = brevane_fpr_ops_native;
const brevane_fpr_ops& emulated_ops = brevane_fpr_ops_emulated;

std::uint64_t bits(double d) {
  // Comparing patterns tells -0.0 from 0.0, which == on doubles treats as equal.
  return std::bit_cast<std::uint64_t>(d);
}

// Operands the Falcon code meets: signed zeros, small integers, halves (rounding ties), values
// at the int32 bounds and around 2^52, where the fraction bits run out.
std::vector<double> edge_operands() {
  // 0x1.fffffffffffffp-2 is the largest double below one half: adding 0.5 and taking the floor
  // would give 1, while the right rounding is 0. The literal 0x1p52 + 0.5 is itself a tie and
  // already rounds to 2^52, whereas 0x1p52 - 0.5 is exact.
  return {0.0,
          -0.0,
          1.0,
          -1.0,
          0.5,
          -0.5,
          1.5,
          -1.5,
          2.5,
          -2.5,
          3.5,
          -3.5,
          12289.0,
          0x1p-60,
          -0x1p-60,
          0x1.8p+60,
          0.6931471805599453,
          0x1.fffffffffffffp-2,
          -0x1.fffffffffffffp-2,
          2147483647.0,
          -2147483647.0,
          0x1p31,
          0x1p52 + 0.5,
          -(0x1p52 - 0.5),
          0x1p53 + 2.0};
}

// Random doubles of both signs with exponents in [-80, 80].
std::vector<double> random_operands(std::mt19937_64& rng, std::size_t n) {
  std::uniform_int_distribution<int> exponent(-80, 80);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) {
    // A mantissa from 1 to 2 scaled by a power of two gives normal numbers only, with no zeros,
    // subnormals or infinities among them.
    const double v = std::ldexp(mantissa(rng), exponent(rng));
    out.push_back(rng() & 1 ? -v : v);
  }
  return out;
}

TEST(FalconRealNumbers, NativeOperationsGiveTheEmulatedBits) {
  // The seed is fixed so that a failing operand comes up again on the next run.
  std::mt19937_64 rng(20261215);
  auto operands = edge_operands();
  const auto random = random_operands(rng, 400);
  operands.insert(operands.end(), random.begin(), random.end());

  for (const double x : operands) {
    const std::uint64_t a = bits(x);
    // Hexfloat prints the operand exactly, so a failure can be reproduced from the message.
    SCOPED_TRACE(::testing::Message() << "x = " << std::hexfloat << x);
    EXPECT_EQ(native_ops.neg(a), emulated_ops.neg(a));
    EXPECT_EQ(native_ops.half(a), emulated_ops.half(a));
    EXPECT_EQ(native_ops.twice(a), emulated_ops.twice(a));
    EXPECT_EQ(native_ops.sqrt(a), emulated_ops.sqrt(a));
    // Division by zero is left out. The test is false for -0.0 as well.
    if (x != 0.0) {
      EXPECT_EQ(native_ops.div(bits(1.0), a), emulated_ops.div(bits(1.0), a));
    }
    // These operations go through a 64-bit integer, and the random operands reach beyond 2^80, so
    // larger values are skipped.
    if (std::fabs(x) < 0x1p62) {
      EXPECT_EQ(native_ops.rint(a), emulated_ops.rint(a));
      EXPECT_EQ(native_ops.floor(a), emulated_ops.floor(a));
      EXPECT_EQ(native_ops.trunc(a), emulated_ops.trunc(a));
    }
  }
  // Pairs of neighbours: sums that cancel, products and quotients of every sign, comparisons
  // of equal values and of the two zeros.
  for (std::size_t i = 0; i < operands.size(); ++i) {
    // Each operand meets itself, the next one and the seventh after it, wrapping at the end.
    // Pairing with itself gives the equal comparison and the difference of zero.
    for (const std::size_t j : {i, (i + 1) % operands.size(), (i + 7) % operands.size()}) {
      const std::uint64_t a = bits(operands[i]);
      const std::uint64_t b = bits(operands[j]);
      SCOPED_TRACE(::testing::Message() << std::hexfloat << operands[i] << ", " << operands[j]);
      EXPECT_EQ(native_ops.add(a, b), emulated_ops.add(a, b));
      EXPECT_EQ(native_ops.sub(a, b), emulated_ops.sub(a, b));
      EXPECT_EQ(native_ops.mul(a, b), emulated_ops.mul(a, b));
      // The emulated comparison subtracts bit patterns as signed integers, which overflows for
      // -0 against a positive value; Falcon compares only with non-zero bounds.
      if (a != bits(-0.0) && b != bits(-0.0)) {
        EXPECT_EQ(native_ops.lt(a, b), emulated_ops.lt(a, b));
        EXPECT_EQ(native_ops.lt(b, a), emulated_ops.lt(b, a));
      }
      if (operands[j] != 0.0) {
        EXPECT_EQ(native_ops.div(a, b), emulated_ops.div(a, b));
      }
      // The sum cancels completely, so this checks the sign of the resulting zero as well as its
      // value.
      const std::uint64_t negated = native_ops.neg(a);
      EXPECT_EQ(native_ops.add(a, negated), emulated_ops.add(a, negated));
    }
  }
}

TEST(FalconRealNumbers, NativeConversionsAndExponentialGiveTheEmulatedBits) {
  std::mt19937_64 rng(7);
  // Above 2^53 not every integer has a double. 2^53 + 1 lies halfway and goes down to 2^53, 2^53 +
  // 3 goes up to 2^53 + 4, and the int64 maximum becomes 2^63.
  std::vector<std::int64_t> integers = {0,
                                        1,
                                        -1,
                                        12289,
                                        (std::int64_t{1} << 53) + 1,  // a tie, rounds to even
                                        (std::int64_t{1} << 53) + 3,
                                        -(std::int64_t{1} << 62) - 1,
                                        std::numeric_limits<std::int64_t>::max()};
  // The right shift keeps the sign and drops 0 to 59 low bits, so the values range from full width
  // down to a few bits.
  for (int i = 0; i < 200; ++i) integers.push_back(static_cast<std::int64_t>(rng()) >> (i % 60));
  for (const std::int64_t i : integers) {
    EXPECT_EQ(native_ops.of(i), emulated_ops.of(i)) << i;
  }

  // The sampler's exp(-x) scaled by ccs, for 0 <= x <= ln 2 and 0 <= ccs <= 1, both ends
  // included.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::pair<double, double>> cases = {
      {0.0, 1.0}, {0.6931471805599453, 1.0}, {0.0, 0.0}, {0.3, 0.5}};
  // Scaling a unit value by ln 2 keeps x inside the range the exponential accepts.
  for (int i = 0; i < 300; ++i) cases.emplace_back(unit(rng) * 0.6931471805599453, unit(rng));
  for (const auto& [x, ccs] : cases) {
    EXPECT_EQ(native_ops.expm_p63(bits(x), bits(ccs)), emulated_ops.expm_p63(bits(x), bits(ccs)))
        << std::hexfloat << x << ", " << ccs;
  }
}

TEST(FalconRealNumbers, NativeTablesHoldTheEmulatedBitPatterns) {
  // Compares raw 64-bit words. The count is trusted for both tables, so it must not exceed the
  // length of either.
  const auto equal_tables = [](const void* a, const void* b, std::size_t n) {
    return std::equal(static_cast<const std::uint64_t*>(a),
                      static_cast<const std::uint64_t*>(a) + n,
                      static_cast<const std::uint64_t*>(b));
  };
  EXPECT_TRUE(equal_tables(native_ops.gm_tab, emulated_ops.gm_tab, 2048));
  EXPECT_TRUE(equal_tables(native_ops.p2_tab, emulated_ops.p2_tab, 11));
}

// A reproducible stream of "random" bytes, the same for both builds.
fndsa_detail::RandomSource fixed_randomness(std::uint64_t seed) {
  // Copies of the returned source share one generator, so the stream continues across them. A new
  // call with the same seed starts it again from the beginning.
  auto rng = std::make_shared<std::mt19937_64>(seed);
  return [rng](std::span<std::uint8_t> out) {
    // One draw per byte makes the stream independent of how requests are split: asking for 3 bytes
    // and then 5 gives the same bytes as asking for 8.
    for (auto& b : out) b = static_cast<std::uint8_t>((*rng)());
    return true;
  };
}

Bytes fixed_seed(std::uint64_t n) {
  // The offset only selects which generator seeds are used. The same n gives the same key seed in
  // each test.
  std::mt19937_64 rng(1000 + n);
  Bytes seed(kFndsaSeedSize);
  for (auto& b : seed) b = static_cast<std::uint8_t>(rng());
  return seed;
}

TEST(FalconBuilds, KeyGenerationGivesTheSameKeysFromTheSameSeeds) {
  for (std::uint64_t n = 0; n < 12; ++n) {
    SCOPED_TRACE("seed " + std::to_string(n));
    const Bytes seed = fixed_seed(n);
    const auto native = fndsa_detail::keygen(brevane_falcon_native, seed);
    const auto emulated = fndsa_detail::keygen(brevane_falcon_emulated, seed);
    ASSERT_TRUE(native && emulated);
    EXPECT_EQ(native->public_key, emulated->public_key);
    EXPECT_TRUE(std::ranges::equal(native->private_key.view(), emulated->private_key.view()));
    // A third path to the public key: deriving it from the private key must agree with what key
    // generation returned.
    const auto derived = fndsa_public_key_of(native->private_key.view());
    ASSERT_TRUE(derived);
    EXPECT_EQ(*derived, native->public_key);
  }
}

TEST(FalconBuilds, SigningGivesTheSameSignaturesFromTheSameRandomness) {
  // Owns its bytes, because the generated pairs go out of scope before the keys are used.
  struct Key {
    Bytes public_key;
    Bytes private_key;
  };
  std::vector<Key> keys;
  for (const auto& v : testing::load_fndsa_vectors()) keys.push_back({v.public_key, v.private_key});
  for (std::uint64_t n = 0; n < 3; ++n) {
    const auto pair = fndsa_keygen(fixed_seed(n));
    ASSERT_TRUE(pair);
    keys.push_back({pair->public_key,
                    Bytes(pair->private_key.view().begin(), pair->private_key.view().end())});
  }
  // Three keys are generated here, so having more than three proves that published ones were
  // loaded too.
  ASSERT_GT(keys.size(), 3u);
  const std::vector<Bytes> messages = {
      {}, {'h', 'e', 'l', 'l', 'o'}, Bytes(32, 0xa5), Bytes(1000, 0x01)};

  // Numbers the key and message pairs, giving each its own randomness.
  std::uint64_t stream = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    for (std::size_t m = 0; m < messages.size(); ++m) {
      SCOPED_TRACE(::testing::Message() << "key " << k << ", message " << m);
      ++stream;
      // Each build gets a fresh source with the same seed. Sharing one source would hand the
      // second signer later bytes of the stream, and the signatures would differ.
      const auto native = fndsa_detail::sign(brevane_falcon_native, keys[k].private_key,
                                             messages[m], fixed_randomness(stream));
      const auto emulated = fndsa_detail::sign(brevane_falcon_emulated, keys[k].private_key,
                                               messages[m], fixed_randomness(stream));
      ASSERT_TRUE(native && emulated);
      EXPECT_EQ(*native, *emulated);
      // Both ways of hashing to a point must lead to the same point, so a signature has to verify
      // under either.
      for (const auto hashing : {HashToPoint::kVariableTime, HashToPoint::kConstantTime}) {
        EXPECT_TRUE(fndsa_detail::verify(keys[k].public_key, messages[m], *native, hashing));
      }
      Bytes other = messages[m];
      // A trailing zero byte must count as part of the message. For the empty message this
      // compares no bytes with a single zero byte.
      other.push_back(0x00);
      EXPECT_FALSE(fndsa_verify(keys[k].public_key, other, *native));
    }
  }
}

TEST(FalconBuilds, PublishedSignaturesVerifyWithEitherHashToPoint) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const auto& v = vectors[i];
    // The signatures here come from the vectors and not from this signer, so an error shared by
    // signing and verifying would show.
    for (const auto hashing : {HashToPoint::kVariableTime, HashToPoint::kConstantTime}) {
      EXPECT_TRUE(fndsa_detail::verify(v.public_key, v.message, v.signature, hashing))
          << "vector " << i;
    }
  }
}

TEST(FalconBuilds, SigningFailsWhenTheRandomSourceFails) {
  const auto vectors = testing::load_fndsa_vectors();
  ASSERT_FALSE(vectors.empty());
  int calls = 0;
  // Covers a source that fails at once and one that fails after a successful first draw, which
  // shows that signing draws at least twice.
  for (const int fail_at : {1, 2}) {
    // Restarts the count, which the lambda changes through its reference.
    calls = 0;
    const auto failing = [&](std::span<std::uint8_t> out) {
      // The buffer is filled even on the failing draw, so only the returned false can tell the
      // signer to stop.
      std::fill(out.begin(), out.end(), std::uint8_t{0x11});
      // With fail_at 2 the first draw compares 1 < 2 and succeeds, and the second compares 2 < 2
      // and fails. With fail_at 1 the first draw already fails.
      return ++calls < fail_at;
    };
    EXPECT_FALSE(fndsa_detail::sign(brevane_falcon_native, vectors[0].private_key,
                                    vectors[0].message, failing))
        << "failing at draw " << fail_at;
  }
}

}  // namespace
}  // namespace brevane::core
