/*
 * Gives tests the committed wallets to read and a scratch folder to write in. load_fixture_wallets
 * turns the JSON index into records whose `file` is relative to the folder it was given; the two
 * text helpers move whole files, and a TempFolderTest's path() names places for copies that vanish
 * with the test.
 */
#pragma once
// Committed wallet files (wallets/*.wallet of the fixture folder) with their wallet keys and key
// pairs (wallets/wallets.json), and a temporary folder per test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.h"

namespace brevane::testing {

inline const std::string kFixtureWalletsDir = std::string(fixture_dir()) + "/wallets";

struct FixtureWallet {
  std::string file;  // file name inside the fixture folder
  std::string wallet_key;
  std::string short_address;
  std::string public_key;
  std::string private_key;
};

inline std::vector<FixtureWallet> load_fixture_wallets(const std::string& folder) {
  std::ifstream in(folder + "/wallets.json");
  std::vector<FixtureWallet> out;
  // A missing index yields an empty list, while malformed JSON or an absent key throws.
  if (!in) return out;
  for (const auto& w : nlohmann::json::parse(in)) {
    out.push_back({w.at("file"), w.at("wallet_key"), w.at("short_address"), w.at("public_key"),
                   w.at("private_key")});
  }
  return out;
}

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brevane-wallets-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so `tmpl` is the real folder name only after this
    // call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner access again first, so that a folder a test made read-only can still be
    // emptied; the error code keeps teardown from throwing.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace brevane::testing
