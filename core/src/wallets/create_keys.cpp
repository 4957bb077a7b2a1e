#include "wallets/create_keys.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/hex.h"
#include "common/random.h"
#include "crypto/fndsa.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

constexpr const char* kGenerateFailed = "Failed to generate FN-DSA key pair";

// What the searching threads share: the first passing key pair, or the first failure.
struct KeySearch {
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::optional<FndsaKeyPair> winner;
  bool failed = false;

  void finish(std::optional<FndsaKeyPair> pair) {
    std::lock_guard lock(mutex);
    if (!winner && !failed) {
      if (pair) {
        winner = std::move(pair);
      } else {
        failed = true;
      }
    }
    done.store(true, std::memory_order_release);
  }

  // Runs until a thread found a pair or failed. An exception (an allocation failure) is this
  // thread's failure: escaping a searching thread would end the process.
  void run(const KeyPairDraw& draw) {
    try {
      while (!done.load(std::memory_order_acquire)) {
        std::optional<FndsaKeyPair> pair = draw();
        if (!pair) return finish(std::nullopt);
        if (wallet_key_rule(pair->public_key)) return finish(std::move(pair));
      }
    } catch (const std::exception&) {
      finish(std::nullopt);
    }
  }
};

// Each round draws its own seed; the seed and every rejected pair are wiped as they go out of
// scope (SecretBytes).
std::optional<FndsaKeyPair> draw_key_pair() {
  SecretBytes seed(kFndsaSeedSize);
  if (!os_random_bytes(seed.span())) return std::nullopt;
  return fndsa_keygen(seed.view());
}

}  // namespace

std::expected<GeneratedKeyPair, std::string> generate_wallet_keys() {
  return generate_wallet_keys_with(draw_key_pair);
}

std::expected<GeneratedKeyPair, std::string> generate_wallet_keys_with(const KeyPairDraw& draw) {
  KeySearch search;
  {
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::jthread> workers;
    try {
      workers.reserve(count);
      for (unsigned i = 1; i < count; ++i) {
        workers.emplace_back([&search, &draw] { search.run(draw); });
      }
    } catch (const std::exception&) {
      // Fewer threads (none started, or no room for more) only make the search slower.
    }
    search.run(draw);
  }  // joins every worker

  if (!search.winner) return std::unexpected(std::string(kGenerateFailed));
  GeneratedKeyPair keys;
  keys.public_key = std::move(search.winner->public_key);
  keys.private_key = SecretString(hex_encode(search.winner->private_key.view()));
  return keys;
}

std::expected<Bytes, std::string> import_private_key_hex(std::string_view private_key_hex) {
  // Checked before decoding so that no partly decoded key is left behind in freed memory.
  if (!is_hex(private_key_hex)) {
    return std::unexpected(std::string("Invalid hex string for private key"));
  }
  const SecretBytes key(hex_decode(private_key_hex).value());
  if (key.size() != kFndsaPrivateKeySize) {
    return std::unexpected("Invalid FN-DSA signing key length. Expected " +
                           std::to_string(kFndsaPrivateKeySize) + " bytes, got " +
                           std::to_string(key.size()) + " bytes.");
  }
  auto public_key = fndsa_public_key_of(key.view());
  if (!public_key) {
    return std::unexpected("Failed to decode the provided FN-DSA private key: " +
                           public_key.error());
  }
  if (!wallet_key_rule(*public_key)) {
    return std::unexpected(
        std::string("FN-DSA public key does not satisfy this network's wallet key rule."));
  }
  return std::move(*public_key);
}

}  // namespace brevane::core
