#include "crypto/skein256.h"

#include <cstring>

#include "common/hex.h"

namespace brevane::core {
namespace {

constexpr std::uint64_t kC240 = 0x1BD11BDAA9FC1A22ULL;
constexpr int kRot[8][2] = {{14, 16}, {52, 57}, {23, 40}, {5, 37},
                            {25, 33}, {46, 12}, {58, 22}, {32, 32}};

constexpr std::uint64_t kTypeConfig = 4;
constexpr std::uint64_t kTypeMessage = 48;
constexpr std::uint64_t kTypeOutput = 63;
constexpr std::uint64_t kFirst = 1ULL << 62;
constexpr std::uint64_t kFinal = 1ULL << 63;

inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t load_le(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// One UBI step: chain = Threefish-256(key = chain, tweak, block) xor block.
void ubi_block(std::uint64_t chain[4], const std::uint8_t block[32], std::uint64_t t0,
               std::uint64_t t1) {
  std::uint64_t m[4];
  for (int i = 0; i < 4; ++i) m[i] = load_le(block + 8 * i);
  std::uint64_t k[5] = {chain[0], chain[1], chain[2], chain[3], 0};
  k[4] = kC240 ^ k[0] ^ k[1] ^ k[2] ^ k[3];
  const std::uint64_t t[3] = {t0, t1, t0 ^ t1};

  std::uint64_t v[4] = {m[0], m[1], m[2], m[3]};
  const auto inject = [&](int s) {
    v[0] += k[s % 5];
    v[1] += k[(s + 1) % 5] + t[s % 3];
    v[2] += k[(s + 2) % 5] + t[(s + 1) % 3];
    v[3] += k[(s + 3) % 5] + static_cast<std::uint64_t>(s);
  };
  for (int d = 0; d < 72; ++d) {
    if (d % 4 == 0) inject(d / 4);
    const int* r = kRot[d % 8];
    v[0] += v[1];
    v[1] = rotl(v[1], r[0]) ^ v[0];
    v[2] += v[3];
    v[3] = rotl(v[3], r[1]) ^ v[2];
    // Word permutation (0, 3, 2, 1).
    const std::uint64_t tmp = v[1];
    v[1] = v[3];
    v[3] = tmp;
  }
  inject(18);
  for (int i = 0; i < 4; ++i) chain[i] = v[i] ^ m[i];
}

// UBI over a whole input: zero-padded 32-byte blocks, the empty input being one empty block.
void ubi(std::uint64_t chain[4], const std::uint8_t* data, std::size_t size, std::uint64_t type) {
  const std::uint64_t type_bits = type << 56;
  std::size_t pos = 0;
  bool first = true;
  do {
    const std::size_t take = size - pos > 32 ? 32 : size - pos;
    std::uint8_t block[32] = {};
    if (take != 0) std::memcpy(block, data + pos, take);
    pos += take;
    const bool final = pos == size;
    std::uint64_t t1 = type_bits;
    if (first) t1 |= kFirst;
    if (final) t1 |= kFinal;
    ubi_block(chain, block, pos, t1);
    first = false;
  } while (pos < size);
}

// The chaining value after the configuration block, the same for every message.
struct InitialChain {
  std::uint64_t words[4] = {0, 0, 0, 0};
  InitialChain() {
    std::uint8_t config[32] = {'S', 'H', 'A', '3', 1, 0, 0, 0, 0, 1};  // 256-bit output
    ubi(words, config, sizeof config, kTypeConfig);
  }
};

}  // namespace

Digest256 skein256(ByteView bytes) {
  static const InitialChain kInitial;
  std::uint64_t chain[4];
  std::memcpy(chain, kInitial.words, sizeof chain);
  ubi(chain, bytes.data(), bytes.size(), kTypeMessage);
  const std::uint8_t counter[8] = {};
  ubi(chain, counter, sizeof counter, kTypeOutput);
  Digest256 out;
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 8; ++b) out[8 * i + b] = static_cast<std::uint8_t>(chain[i] >> (8 * b));
  }
  return out;
}

std::string skein256_hex(ByteView bytes) { return hex_encode(skein256(bytes)); }

}  // namespace brevane::core
