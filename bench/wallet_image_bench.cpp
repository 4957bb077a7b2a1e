// The cost of sealing and opening a wallet's private key: the text cipher and the wallet image.
#include <benchmark/benchmark.h>

#include <string>

#include "decryption/text.h"
#include "encryption/images.h"
#include "encryption/text.h"

namespace {

using namespace brevane::palette_lock;

// All four benchmarks start from this text, so their figures are for one plaintext length and a
// new length shifts them together.
const std::string kKeyText(2562, 'c');

void BM_EncryptText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(encrypt_text(kKeyText, "wallet key"));
}
BENCHMARK(BM_EncryptText);

void BM_DecryptText(benchmark::State& state) {
  // Sealed once ahead of the loop, so the figure holds decryption alone.
  const std::string envelope = *encrypt_text(kKeyText, "wallet key");
  for (auto _ : state) benchmark::DoNotOptimize(decrypt_text(envelope, "wallet key"));
}
BENCHMARK(BM_DecryptText);

void BM_EncryptImage(benchmark::State& state) {
  // The image is made from the sealed envelope, not from the plain key. That first step is
  // untimed: sealing a key completely costs this figure plus BM_EncryptText's.
  const std::string envelope = *encrypt_text(kKeyText, "wallet key");
  for (auto _ : state) benchmark::DoNotOptimize(encrypt_image(envelope, "h", "empty"));
}
BENCHMARK(BM_EncryptImage)->Unit(benchmark::kMillisecond);

void BM_DecryptImage(benchmark::State& state) {
  // Both layers are built untimed, and the loop opens only the outer one.
  const std::string image = *encrypt_image(*encrypt_text(kKeyText, "wallet key"), "h", "empty");
  for (auto _ : state) benchmark::DoNotOptimize(decrypt_image(image));
}
BENCHMARK(BM_DecryptImage)->Unit(benchmark::kMillisecond);

}  // namespace
