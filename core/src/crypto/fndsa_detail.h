#pragma once
// FN-DSA over a chosen build of the Falcon arithmetic, with the randomness and the hash-to-point
// passed in. The functions of fndsa.h are these over the native build, the OS random source and,
// in verification, the variable-time hash-to-point; tests and benchmarks use them to compare the
// native build with the emulated reference (crypto/falcon_layers/layer.h).
#include <functional>
#include <optional>
#include <span>

#include "crypto/falcon_layers/layer.h"
#include "crypto/fndsa.h"

namespace brevane::core::fndsa_detail {

// Fills the span with random bytes; false when the source fails.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// Signing hashes with the constant-time hash-to-point (the nonce-bound point is computed next to
// the secret key); verification handles public data only and may take the faster variable-time
// one. Both give the same point.
enum class HashToPoint { kConstantTime, kVariableTime };

std::optional<FndsaKeyPair> keygen(const brevane_falcon_layer& layer, ByteView seed);

// Each attempt draws a 40-byte nonce and then a 48-byte sampler seed from `random`.
std::optional<Bytes> sign(const brevane_falcon_layer& layer, ByteView private_key, ByteView message,
                          const RandomSource& random);

bool verify(ByteView public_key, ByteView message, ByteView signature, HashToPoint hashing);

}  // namespace brevane::core::fndsa_detail
