#include "crypto/skein256.h"

#include <bit>
#include <cstring>

#include "common/hex.h"

namespace brevane::core {
namespace {

constexpr std::uint64_t kC240 = 0x1BD11BDAA9FC1A22ULL;

constexpr std::uint64_t kTypeConfig = 4;
constexpr std::uint64_t kTypeMessage = 48;
constexpr std::uint64_t kTypeOutput = 63;
constexpr std::uint64_t kFirst = 1ULL << 62;
constexpr std::uint64_t kFinal = 1ULL << 63;
constexpr std::size_t kBlockSize = 32;

constexpr std::uint64_t load_le(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Two Threefish-256 rounds with constant rotations. The word permutation (0, 3, 2, 1) is folded
// into the operand order: the second round mixes (v0, v3) and (v2, v1), after which the words
// are back in place.
#define SKEIN_ROUND_PAIR(ra, rb, rc, rd) \
  v0 += v1;                              \
  v1 = std::rotl(v1, ra) ^ v0;           \
  v2 += v3;                              \
  v3 = std::rotl(v3, rb) ^ v2;           \
  v0 += v3;                              \
  v3 = std::rotl(v3, rc) ^ v0;           \
  v2 += v1;                              \
  v1 = std::rotl(v1, rd) ^ v2

// Subkey s: the key words s..s+3 modulo 5, tweak words s and s+1 modulo 3, and s itself.
#define SKEIN_INJECT(s)                        \
  v0 += ks[(s) % 5];                           \
  v1 += ks[((s) + 1) % 5] + ts[(s) % 3];       \
  v2 += ks[((s) + 2) % 5] + ts[((s) + 1) % 3]; \
  v3 += ks[((s) + 3) % 5] + static_cast<std::uint64_t>(s)

// Eight rounds between subkeys s + 1 and s + 2 (the subkey s is already in).
#define SKEIN_EIGHT_ROUNDS(s)       \
  SKEIN_ROUND_PAIR(14, 16, 52, 57); \
  SKEIN_ROUND_PAIR(23, 40, 5, 37);  \
  SKEIN_INJECT((s) + 1);            \
  SKEIN_ROUND_PAIR(25, 33, 46, 12); \
  SKEIN_ROUND_PAIR(58, 22, 32, 32); \
  SKEIN_INJECT((s) + 2)

// One UBI step: chain = Threefish-256(key = chain, tweak, block) xor block. All 72 rounds are
// written out, so every rotation and subkey index is a constant.
constexpr void ubi_block(std::uint64_t chain[4], const std::uint8_t block[kBlockSize],
                         std::uint64_t t0, std::uint64_t t1) {
  const std::uint64_t m0 = load_le(block);
  const std::uint64_t m1 = load_le(block + 8);
  const std::uint64_t m2 = load_le(block + 16);
  const std::uint64_t m3 = load_le(block + 24);
  const std::uint64_t ks[5] = {chain[0], chain[1], chain[2], chain[3],
                               kC240 ^ chain[0] ^ chain[1] ^ chain[2] ^ chain[3]};
  const std::uint64_t ts[3] = {t0, t1, t0 ^ t1};

  std::uint64_t v0 = m0, v1 = m1, v2 = m2, v3 = m3;
  SKEIN_INJECT(0);
  SKEIN_EIGHT_ROUNDS(0);
  SKEIN_EIGHT_ROUNDS(2);
  SKEIN_EIGHT_ROUNDS(4);
  SKEIN_EIGHT_ROUNDS(6);
  SKEIN_EIGHT_ROUNDS(8);
  SKEIN_EIGHT_ROUNDS(10);
  SKEIN_EIGHT_ROUNDS(12);
  SKEIN_EIGHT_ROUNDS(14);
  SKEIN_EIGHT_ROUNDS(16);
  chain[0] = v0 ^ m0;
  chain[1] = v1 ^ m1;
  chain[2] = v2 ^ m2;
  chain[3] = v3 ^ m3;
}

#undef SKEIN_EIGHT_ROUNDS
#undef SKEIN_INJECT
#undef SKEIN_ROUND_PAIR

// UBI over a whole input: 32-byte blocks, the last one zero-padded, the empty input being one
// empty block. The position tweak counts the bytes processed so far.
constexpr void ubi(std::uint64_t chain[4], const std::uint8_t* data, std::size_t size,
                   std::uint64_t type) {
  std::uint64_t t1 = (type << 56) | kFirst;
  std::size_t pos = 0;
  while (size - pos > kBlockSize) {
    pos += kBlockSize;
    ubi_block(chain, data + pos - kBlockSize, pos, t1);
    t1 &= ~kFirst;
  }
  std::uint8_t last[kBlockSize] = {};
  for (std::size_t i = pos; i < size; ++i) last[i - pos] = data[i];
  ubi_block(chain, last, size, t1 | kFinal);
}

// The chaining value after the configuration block (256-bit output, no tree hashing), the same
// for every message.
struct Chain {
  std::uint64_t words[4];
};
constexpr Chain initial_chain() {
  Chain c{{0, 0, 0, 0}};
  const std::uint8_t config[kBlockSize] = {'S', 'H', 'A', '3', 1, 0, 0, 0, 0, 1};
  ubi(c.words, config, sizeof config, kTypeConfig);
  return c;
}
constexpr Chain kInitialChain = initial_chain();

}  // namespace

Digest256 skein256(ByteView bytes) {
  std::uint64_t chain[4];
  std::memcpy(chain, kInitialChain.words, sizeof chain);
  ubi(chain, bytes.data(), bytes.size(), kTypeMessage);
  const std::uint8_t counter[8] = {};
  ubi(chain, counter, sizeof counter, kTypeOutput);
  Digest256 out;
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 8; ++b) out[8 * i + b] = static_cast<std::uint8_t>(chain[i] >> (8 * b));
  }
  return out;
}

std::string skein256_hex(ByteView bytes) {
  return hex_encode(skein256(bytes));
}

}  // namespace brevane::core
