/*
 * Wraps PQClean's Falcon routines in byte encodings: keys and signatures are checked for length
 * and header, unpacked into coefficient arrays, computed on and packed again. Signing and
 * verification meet in hash_to_point, which must absorb the same nonce, key hash and message on
 * both sides for a signature to verify. A private key holds neither G nor the public key, so
 * signing rebuilds both before it can hash. Key generation and the signing step go through the
 * layer argument, while the other arithmetic is called directly. Decoded secrets live in types
 * that wipe themselves on scope exit, so early returns need no cleanup.
 */
#include "crypto/fndsa.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/random.h"
#include "crypto/fndsa_detail.h"

extern "C" {
#include "inner.h"
}

namespace brevane::core {
namespace {

constexpr unsigned kLogn = 9;
constexpr std::size_t kN = std::size_t{1} << kLogn;
constexpr std::size_t kNonceSize = 40;
constexpr std::size_t kPublicKeyHashSize = 64;
// The low four bits of each header carry kLogn and the high bits tell the kind of object, so 0x50
// + 9 gives 0x59 for a private key.
constexpr std::uint8_t kPublicKeyHeader = 0x00 + kLogn;
constexpr std::uint8_t kPrivateKeyHeader = 0x50 + kLogn;
constexpr std::uint8_t kSignatureHeader = 0x30 + kLogn;
// Room for s2 after the header byte and the nonce.
constexpr std::size_t kCompressedSize = kFndsaSignatureSize - 1 - kNonceSize;

// PQClean's SHAKE256 state lives on the heap. It is wiped before it is freed: the generators
// seeded from it (key generation, signing) would otherwise leave their state in freed memory.
class Shake256 {
 public:
  Shake256() { inner_shake256_init(&ctx_); }
  ~Shake256() {
    wipe(ctx_.ctx, PQC_SHAKEINCCTX_BYTES);
    inner_shake256_ctx_release(&ctx_);
  }
  // The context holds a pointer to the heap state, so a copy would release the same state twice.
  Shake256(const Shake256&) = delete;
  Shake256& operator=(const Shake256&) = delete;

  void inject(ByteView data) { inner_shake256_inject(&ctx_, data.data(), data.size()); }
  // Ends absorbing and starts output: inject everything first, then flip once, then extract or
  // hand get() to a PQClean routine.
  void flip() { inner_shake256_flip(&ctx_); }
  void extract(std::span<std::uint8_t> out) {
    inner_shake256_extract(&ctx_, out.data(), out.size());
  }
  inner_shake256_context* get() { return &ctx_; }

 private:
  inner_shake256_context ctx_;
};

// Secret polynomials and the scratch space that computations on them use; wiped when released.
struct PrivatePolys {
  std::int8_t f[kN];
  std::int8_t g[kN];
  std::int8_t F[kN];
  std::int8_t G[kN];
  PrivatePolys() = default;
  PrivatePolys(const PrivatePolys&) = delete;
  PrivatePolys& operator=(const PrivatePolys&) = delete;
  // One wipe over the whole object covers the four arrays, which are its only members.
  ~PrivatePolys() { wipe(this, sizeof(*this)); }
};

// Large enough for key generation (28 * n bytes) and signing (72 * n bytes); aligned for fpr.
struct Scratch {
  // 72 * 512 is 36864 bytes. One buffer serves several calls in turn, since nothing is kept in it
  // from one call to the next.
  alignas(8) std::uint8_t b[72 * kN];
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { wipe(b, sizeof(b)); }
};
static_assert(sizeof(Scratch::b) >= FALCON_KEYGEN_TEMP_9);

template <std::size_t N>
struct SecretArray {
  std::array<std::uint8_t, N> bytes{};
  SecretArray() = default;
  SecretArray(const SecretArray&) = delete;
  SecretArray& operator=(const SecretArray&) = delete;
  ~SecretArray() { wipe(bytes.data(), bytes.size()); }
};

// Decodes f, g and F and recomputes G; the reason when the key is not usable.
std::expected<void, std::string> decode_private_key(ByteView key, PrivatePolys& polys,
                                                    Scratch& scratch) {
  // The length is tested before key[0] is read, so an empty key is refused without touching its
  // data.
  if (key.size() != kFndsaPrivateKeySize) return std::unexpected(std::string("wrong length"));
  if (key[0] != kPrivateKeyHeader) return std::unexpected(std::string("wrong header byte"));
  std::size_t u = 1;
  const struct {
    std::int8_t* out;
    unsigned bits;
    const char* failure;
  } parts[] = {
      {polys.f, PQCLEAN_FALCONPADDED512_CLEAN_max_fg_bits[kLogn], "invalid encoding of f"},
      {polys.g, PQCLEAN_FALCONPADDED512_CLEAN_max_fg_bits[kLogn], "invalid encoding of g"},
      {polys.F, PQCLEAN_FALCONPADDED512_CLEAN_max_FG_bits[kLogn], "invalid encoding of F"},
  };
  // Each decoder returns the bytes it consumed, or 0 on failure, and u carries the position
  // forward. With 512 coefficients of 6, 6 and 8 bits, u goes from 1 to 385, 769 and 1281.
  for (const auto& part : parts) {
    const std::size_t v = PQCLEAN_FALCONPADDED512_CLEAN_trim_i8_decode(
        part.out, kLogn, part.bits, key.data() + u, key.size() - u);
    if (v == 0) return std::unexpected(std::string(part.failure));
    u += v;
  }
  if (u != key.size()) return std::unexpected(std::string("wrong length"));
  // A key whose G cannot be recomputed could never sign, so it is refused here already.
  if (!PQCLEAN_FALCONPADDED512_CLEAN_complete_private(polys.G, polys.f, polys.g, polys.F, kLogn,
                                                      scratch.b)) {
    return std::unexpected(std::string("f is not invertible or G is out of range"));
  }
  return {};
}

// The 897-byte encoding of h = g/f; nothing when f is not invertible modulo q.
std::optional<Bytes> public_key_from(const PrivatePolys& polys, Scratch& scratch) {
  std::uint16_t h[kN];
  if (!PQCLEAN_FALCONPADDED512_CLEAN_compute_public(h, polys.f, polys.g, kLogn, scratch.b)) {
    return std::nullopt;
  }
  Bytes out(kFndsaPublicKeySize);
  out[0] = kPublicKeyHeader;
  // 512 coefficients of 14 bits fill 896 bytes, exactly the space after the header; any other
  // count is a failure.
  if (PQCLEAN_FALCONPADDED512_CLEAN_modq_encode(out.data() + 1, out.size() - 1, h, kLogn) !=
      out.size() - 1) {
    return std::nullopt;
  }
  return out;
}

// Hashes the whole encoded key, header byte included. Signer and verifier must pass identical
// bytes, or their points differ.
std::array<std::uint8_t, kPublicKeyHashSize> public_key_hash(ByteView public_key) {
  std::array<std::uint8_t, kPublicKeyHashSize> out{};
  Shake256 sc;
  sc.inject(public_key);
  sc.flip();
  sc.extract(out);
  return out;
}

// Raw-message mode with an empty context: the two zero bytes are the pure-mode domain byte and
// the context length.
void hash_to_point(ByteView nonce, ByteView pk_hash, ByteView message, std::uint16_t* hm,
                   Scratch& scratch, fndsa_detail::HashToPoint hashing) {
  static constexpr std::uint8_t kPureEmptyContext[2] = {0x00, 0x00};
  Shake256 sc;
  // The order is part of the signature scheme. The 40-byte nonce, 64-byte key hash and two zero
  // bytes have fixed lengths, so the message starts at offset 106 and needs no length field or
  // separator.
  sc.inject(nonce);
  sc.inject(pk_hash);
  sc.inject(kPureEmptyContext);
  sc.inject(message);
  sc.flip();
  if (hashing == fndsa_detail::HashToPoint::kVariableTime) {
    PQCLEAN_FALCONPADDED512_CLEAN_hash_to_point_vartime(sc.get(), hm, kLogn);
  } else {
    // Only this variant needs working memory, hence the scratch parameter.
    PQCLEAN_FALCONPADDED512_CLEAN_hash_to_point_ct(sc.get(), hm, kLogn, scratch.b);
  }
}

}  // namespace

namespace fndsa_detail {

std::optional<FndsaKeyPair> keygen(const brevane_falcon_layer& layer, ByteView seed) {
  if (seed.size() != kFndsaSeedSize) return std::nullopt;
  PrivatePolys polys;
  Scratch scratch;
  std::uint16_t h[kN];
  {
    // The inner block ends the generator's life right after key generation, so its state is wiped
    // before encoding begins.
    Shake256 rng;
    rng.inject(seed);
    rng.flip();
    // G is not requested because the private key encoding stores only f, g and F;
    // decode_private_key recomputes it when needed. The public polynomial arrives in h.
    layer.keygen(rng.get(), polys.f, polys.g, polys.F, nullptr, h, kLogn, scratch.b);
  }

  FndsaKeyPair pair;
  pair.private_key = SecretBytes(kFndsaPrivateKeySize);
  std::uint8_t* sk = pair.private_key.data();
  sk[0] = kPrivateKeyHeader;
  std::size_t u = 1;
  const struct {
    const std::int8_t* in;
    unsigned bits;
  } parts[] = {
      {polys.f, PQCLEAN_FALCONPADDED512_CLEAN_max_fg_bits[kLogn]},
      {polys.g, PQCLEAN_FALCONPADDED512_CLEAN_max_fg_bits[kLogn]},
      {polys.F, PQCLEAN_FALCONPADDED512_CLEAN_max_FG_bits[kLogn]},
  };
  // Must write the same parts, in the same order and widths, that decode_private_key reads. A
  // return of 0 means a coefficient did not fit its width.
  for (const auto& part : parts) {
    const std::size_t v = PQCLEAN_FALCONPADDED512_CLEAN_trim_i8_encode(
        sk + u, kFndsaPrivateKeySize - u, part.in, kLogn, part.bits);
    if (v == 0) return std::nullopt;
    u += v;
  }
  if (u != kFndsaPrivateKeySize) return std::nullopt;

  pair.public_key.assign(kFndsaPublicKeySize, 0);
  pair.public_key[0] = kPublicKeyHeader;
  if (PQCLEAN_FALCONPADDED512_CLEAN_modq_encode(pair.public_key.data() + 1, kFndsaPublicKeySize - 1,
                                                h, kLogn) != kFndsaPublicKeySize - 1) {
    return std::nullopt;
  }
  return pair;
}

std::optional<Bytes> sign(const brevane_falcon_layer& layer, ByteView private_key, ByteView message,
                          const RandomSource& random) {
  PrivatePolys polys;
  Scratch scratch;
  // This also fills polys.G, which sign_dyn needs below.
  if (!decode_private_key(private_key, polys, scratch)) return std::nullopt;
  // The private key does not hold the public key, whose hash the signed data binds.
  const auto public_key = public_key_from(polys, scratch);
  if (!public_key) return std::nullopt;
  const auto pk_hash = public_key_hash(*public_key);

  Bytes signature(kFndsaSignatureSize, 0);
  signature[0] = kSignatureHeader;
  const std::span<std::uint8_t> nonce(signature.data() + 1, kNonceSize);
  // Both spans point into signature, so each attempt overwrites it in place; signature must not be
  // resized while they are in use. This part is 666 - 1 - 40 = 625 bytes.
  const std::span<std::uint8_t> compressed(signature.data() + 1 + kNonceSize, kCompressedSize);
  std::uint16_t hm[kN];
  std::int16_t s2[kN];
  // The loop ends only when a signature fits or the random source fails.
  for (;;) {
    // A signature that does not fit starts over with a fresh nonce, hence a fresh point.
    if (!random(nonce)) return std::nullopt;
    hash_to_point(nonce, pk_hash, message, hm, scratch, HashToPoint::kConstantTime);

    // Declared inside the loop so that the seed and the generator made from it are wiped after
    // each attempt. The nonce is drawn before the seed; swapping the draws would change the
    // signature obtained from a fixed random stream.
    SecretArray<48> seed;
    if (!random(seed.bytes)) return std::nullopt;
    Shake256 rng;
    rng.inject(seed.bytes);
    rng.flip();
    layer.sign_dyn(s2, rng.get(), polys.f, polys.g, polys.F, polys.G, hm, kLogn, scratch.b);
    const std::size_t v =
        PQCLEAN_FALCONPADDED512_CLEAN_comp_encode(compressed.data(), compressed.size(), s2, kLogn);
    // 0 means s2 did not fit. Otherwise the tail is cleared, which also removes bytes an earlier
    // attempt may have left: with v = 600, the last 25 bytes become zero, as verify demands.
    if (v != 0) {
      std::memset(compressed.data() + v, 0, compressed.size() - v);
      return signature;
    }
  }
}

bool verify(ByteView public_key, ByteView message, ByteView signature, HashToPoint hashing) {
  // The size tests come first, so the header byte of an empty input is never read.
  if (public_key.size() != kFndsaPublicKeySize || public_key[0] != kPublicKeyHeader) return false;
  if (signature.size() != kFndsaSignatureSize || signature[0] != kSignatureHeader) return false;

  std::uint16_t h[kN];
  // The decoder returns the bytes it read, or 0 for a malformed key such as one with a coefficient
  // not below q; all 896 must be used.
  if (PQCLEAN_FALCONPADDED512_CLEAN_modq_decode(h, kLogn, public_key.data() + 1,
                                                public_key.size() - 1) != public_key.size() - 1) {
    return false;
  }
  const ByteView nonce = signature.subspan(1, kNonceSize);
  const ByteView compressed = signature.subspan(1 + kNonceSize);
  std::int16_t s2[kN];
  const std::size_t v =
      PQCLEAN_FALCONPADDED512_CLEAN_comp_decode(s2, kLogn, compressed.data(), compressed.size());
  if (v == 0) return false;
  // Nonzero padding is refused, otherwise changing those bytes would give further accepted
  // encodings of the same signature.
  for (std::size_t i = v; i < compressed.size(); ++i) {
    if (compressed[i] != 0) return false;
  }

  Scratch scratch;
  std::uint16_t hm[kN];
  hash_to_point(nonce, public_key_hash(public_key), message, hm, scratch, hashing);
  // verify_raw expects h in NTT and Montgomery form, and the conversion happens in place. The key
  // hash above is unaffected because it is taken from the encoded bytes, not from h.
  PQCLEAN_FALCONPADDED512_CLEAN_to_ntt_monty(h, kLogn);
  return PQCLEAN_FALCONPADDED512_CLEAN_verify_raw(hm, s2, h, kLogn, scratch.b) != 0;
}

}  // namespace fndsa_detail

std::optional<FndsaKeyPair> fndsa_keygen(ByteView seed) {
  return fndsa_detail::keygen(brevane_falcon_native, seed);
}

std::expected<Bytes, std::string> fndsa_public_key_of(ByteView private_key) {
  PrivatePolys polys;
  Scratch scratch;
  // Passes on the decoder's own reason, so the caller can tell a wrong length from, say, a bad
  // encoding of F.
  if (auto decoded = decode_private_key(private_key, polys, scratch); !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  auto public_key = public_key_from(polys, scratch);
  if (!public_key) return std::unexpected(std::string("f is not invertible modulo q"));
  return std::move(*public_key);
}

std::optional<Bytes> fndsa_sign(ByteView private_key, ByteView message) {
  // The lambda hands on the OS source's result; a false ends signing with nothing instead of
  // continuing with an unfilled nonce or seed.
  return fndsa_detail::sign(brevane_falcon_native, private_key, message,
                            [](std::span<std::uint8_t> out) { return os_random_bytes(out); });
}

bool fndsa_verify(ByteView public_key, ByteView message, ByteView signature) {
  return fndsa_detail::verify(public_key, message, signature,
                              fndsa_detail::HashToPoint::kVariableTime);
}

}  // namespace brevane::core
