#pragma once
// A fixture for the builder tests: a settings file of a temporary folder, an active wallet with
// the committed test wallet key pair (so the loopback test node accepts its handshake), the
// builders' clock held at a time the test chooses, and the checks every signed result must pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/network_paths_and_settings.h"
#include "common/secret.h"
#include "settings_env_fixture.h"
#include "standalone_tools/transaction_creator.h"
#include "test_node.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/wallet_state.h"
#include "wallets/signature.h"

namespace brevane::app::testing {

using Json = nlohmann::ordered_json;

inline constexpr const char* kOwnAddress = "0123456789abcdef0123456789abcdef01234567.bvtc";
inline constexpr const char* kOtherAddress = "89abcdef0123456789abcdef0123456789abcdef.bvtc";
// Tue 2026-12-15 00:00:00 UTC.
inline constexpr std::uint64_t kFixedNow = 1797292800;

inline std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// The page's optional walletKey as the builders take it.
inline std::optional<core::SecretString> secret_key(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return core::SecretString(*key);
}

inline core::Bytes bytes_of(std::string_view text) {
  return core::Bytes(text.begin(), text.end());
}

class BuilderFixture : public brevane::testing::SettingsEnvTest {
 protected:
  void SetUp() override {
    SettingsEnvTest::SetUp();
    use_settings(false);
    set_now(kFixedNow);
    previous_clock_ = set_builder_clock(&fixed_clock);
    activate(kOwnAddress);
  }

  void TearDown() override {
    set_builder_clock(previous_clock_);
    SettingsEnvTest::TearDown();
  }

  // Makes a wallet with the test key pair active under `address`; it has no file, so a required
  // wallet key never opens it.
  void activate(const std::string& address) {
    const auto& keys = test_wallet_keys();
    ASSERT_TRUE(set_active_wallet(
        state_, ActiveWallet{"own.wallet", (dir() / "own.wallet").string(), address,
                             keys.public_key_hex, keys.private_key_hex, std::nullopt,
                             core::SecretString(std::string("wallet key"))}));
  }

  void use_settings(bool require_key) {
    const auto path = dir() / "settings.ini";
    write(path, settings_text(require_key));
    core::env_set(core::kSettingsPathVariable, path.string());
  }

  static void set_now(std::uint64_t seconds) { now_.store(seconds); }

  // The flat JSON's hash is the one rebuilt from its own fields and the signature in
  // `signature_key` verifies it under the wallet's public key.
  static void expect_signed(const Json& flat, const std::string& rebuilt_hash,
                            const char* signature_key = "signature") {
    EXPECT_EQ(flat.at("hash").get<std::string>(), rebuilt_hash);
    auto signature = core::hex_decode(flat.at(signature_key).get<std::string>());
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 666u);
    EXPECT_TRUE(core::verify_message(rebuilt_hash, *signature, test_wallet_keys().public_key));
  }

  // As above, and the binary writer takes the object as a transaction of `kind`.
  static void expect_signed(const Json& flat, const std::string& rebuilt_hash, std::uint8_t kind,
                            const char* signature_key = "signature") {
    expect_signed(flat, rebuilt_hash, signature_key);
    auto wire = core::transaction_to_bytes(flat);
    ASSERT_TRUE(wire) << wire.error();
    EXPECT_EQ(wire->at(0), kind);
  }

  WalletState state_;

 private:
  static std::uint64_t fixed_clock() { return now_.load(); }

  // Node sections that the node-settings loader accepts (the base-coin ticker is made from
  // them), then the GUI section.
  static std::string settings_text(bool require_key) {
    return std::string(
               "[Paths]\nBLOCK_PATH = \"/n/blocks\"\nTORRENT_PATH = torrents\nDB_PATH = "
               "\"/n/state\"\nWALLET_PATH = \"/n/wallets\"\nWALLET_NAME = \"node.wallet\"\n"
               "BALANCE_SHEET = \"/n/balance_sheet\"\n[Settings]\nPUBLIC_IP = \"203.0.113.7\"\n"
               "RPC_PORT = \"50050\"\nTESTNET_RPC_PORT = \"50053\"\nINCOMING_CONNECTIONS = \"1\"\n"
               "OUTGOING_CONNECTIONS = \"2\"\n[Piggyback]\nPIGGYBACK_1 = 127.0.0.1:1\n"
               "[Postgres-Testnet]\nuser = brevane_gui\ndbname = brevane_gui\n[GUI]\n"
               "REQUIRE_KEY_BEFORE_SIGNING = ") +
           (require_key ? "true" : "false") + "\n";
  }

  static inline std::atomic<std::uint64_t> now_{kFixedNow};
  UnixClock previous_clock_ = nullptr;
};

}  // namespace brevane::app::testing
