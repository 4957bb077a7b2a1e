#pragma once
// A dispatcher with every command registered, a temporary folder for wallet files, and a way to
// make a wallet in it the active one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "dispatch_call.h"
#include "shell/headless_platform.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app::testing {

inline constexpr const char* kAddressA = "00112233445566778899aabbccddeeff00112233.bvtc";
inline constexpr const char* kPrefixA = "00112233445566778899aabbccddeeff001122332e02";
inline constexpr const char* kAddressB = "ffeeddccbbaa99887766554433221100ffeeddcc.bvc";
inline constexpr const char* kPrefixB = "ffeeddccbbaa99887766554433221100ffeeddcc2e01";

class StoreTest : public ::testing::Test {
 protected:
  using Json = nlohmann::ordered_json;

  StoreTest() {
    register_all_commands(registry_);
    // A folder of its own per fixture, never one an earlier fixture of this process used: the
    // stores remember folders they swept by path (and inode, which a file system may reuse).
    static std::atomic<unsigned> made{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("brevane-stores-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "wallets");
  }
  ~StoreTest() override { std::filesystem::remove_all(dir_); }

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path wallets() const { return dir_ / "wallets"; }

  void activate(const std::string& wallet_path, const std::string& short_address) {
    ActiveWallet wallet;
    wallet.wallet_name = "w";
    wallet.wallet_path = wallet_path;
    wallet.keys.short_address = short_address;
    ASSERT_TRUE(set_active_wallet(state_, std::move(wallet)).has_value());
  }
  void activate_a() { activate((wallets() / "a.wallet").string(), kAddressA); }

  Answer call(std::string name, Json args = Json::object()) {
    return dispatch_and_wait(dispatcher_, std::move(name), std::move(args));
  }
  // The text a store read answers (a JSON string), or "error: <text>".
  std::string read(std::string name, Json args = Json::object()) {
    const Answer a = call(std::move(name), std::move(args));
    if (!a) return "error: " + a.error();
    return Json::parse(*a).get<std::string>();
  }

  static std::string file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};

 private:
  std::filesystem::path dir_;
};

}  // namespace brevane::app::testing
