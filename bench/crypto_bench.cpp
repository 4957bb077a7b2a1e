// Speed of the digest, the Falcon-512 primitives and the wallet key search. Key generation and
// signing run on both builds of the Falcon arithmetic (native and emulated) side by side;
// verification has no real-number part and is measured with both hash-to-point variants.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "common/random.h"
#include "crypto/fndsa.h"
#include "crypto/fndsa_detail.h"
#include "crypto/skein256.h"
#include "wallets/create_keys.h"

namespace brevane::core {
namespace {

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  if (!os_random_bytes(out)) std::abort();
  return out;
}

// Fixed seeds, the same for both builds of the arithmetic: Falcon's key generation retries a
// number of times that depends on the seed, so only equal seeds make the ratio the speed-up.
constexpr std::size_t kKeygenSeeds = 16;

const std::vector<Bytes>& keygen_seeds() {
  static const std::vector<Bytes> seeds = [] {
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < kKeygenSeeds; ++i) {
      out.emplace_back(kFndsaSeedSize, static_cast<std::uint8_t>(0xA0 + i));
    }
    return out;
  }();
  return seeds;
}

FndsaKeyPair fixed_key_pair() {
  auto pair = fndsa_keygen(keygen_seeds().front());
  if (!pair) std::abort();
  return std::move(*pair);
}

void BM_Skein256(benchmark::State& state) {
  const Bytes input = random_bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(skein256(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Skein256)->Arg(1024)->Arg(1024 * 1024);

// Each layer goes through the same seeds the same number of times.
void BM_FndsaKeygen(benchmark::State& state, const brevane_falcon_layer* layer) {
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fndsa_detail::keygen(*layer, keygen_seeds()[next++ % kKeygenSeeds]));
  }
}
BENCHMARK_CAPTURE(BM_FndsaKeygen, native, &brevane_falcon_native)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * kKeygenSeeds);
BENCHMARK_CAPTURE(BM_FndsaKeygen, emulated, &brevane_falcon_emulated)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * kKeygenSeeds);

void BM_FndsaSign(benchmark::State& state, const brevane_falcon_layer* layer) {
  const auto pair = fixed_key_pair();
  const Bytes message = random_bytes(32);
  const fndsa_detail::RandomSource random = [](std::span<std::uint8_t> out) {
    return os_random_bytes(out);
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(fndsa_detail::sign(*layer, pair.private_key.view(), message, random));
  }
}
BENCHMARK_CAPTURE(BM_FndsaSign, native, &brevane_falcon_native)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FndsaSign, emulated, &brevane_falcon_emulated)->Unit(benchmark::kMicrosecond);

void BM_FndsaVerify(benchmark::State& state, fndsa_detail::HashToPoint hashing) {
  const auto pair = fixed_key_pair();
  const Bytes message = random_bytes(32);
  const auto signature = fndsa_sign(pair.private_key.view(), message);
  if (!signature) std::abort();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fndsa_detail::verify(pair.public_key, message, *signature, hashing));
  }
}
BENCHMARK_CAPTURE(BM_FndsaVerify, variable_time_hash, fndsa_detail::HashToPoint::kVariableTime)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FndsaVerify, constant_time_hash, fndsa_detail::HashToPoint::kConstantTime)
    ->Unit(benchmark::kMicrosecond);

// The number of key generations is random (1 in 256 passes the rule), so this needs many
// iterations for a stable mean.
void BM_GenerateWalletKeys(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(generate_wallet_keys());
}
BENCHMARK(BM_GenerateWalletKeys)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace
}  // namespace brevane::core
