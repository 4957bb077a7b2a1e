#pragma once
// The builder fixture with the unbroadcast folder moved into the test's temporary folder, and
// small readers of what landed there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "builder_fixture.h"

namespace brevane::app::testing {

class UnbroadcastFixture : public BuilderFixture {
 protected:
  void SetUp() override {
    BuilderFixture::SetUp();
    base_settings_ = read(dir() / "settings.ini");
    set_paths("/n/wallets", folder().string());
  }

  // The test's unbroadcast folder (not created until something resolves it).
  std::filesystem::path folder() const { return dir() / "saved" / "unbroadcast"; }

  // Rewrites the settings file's WALLET_PATH and UNBROADCAST_TRANSACTIONS values.
  void set_paths(const std::string& wallet_path, const std::string& unbroadcast) {
    std::string text = base_settings_;
    const std::string wallet_line = "WALLET_PATH = \"/n/wallets\"\n";
    const auto at = text.find(wallet_line);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, wallet_line.size(),
                 "WALLET_PATH = \"" + wallet_path + "\"\nUNBROADCAST_TRANSACTIONS = \"" +
                     unbroadcast + "\"\n");
    write(dir() / "settings.ini", text);
  }

  // The names in the folder, sorted; empty when it does not exist.
  std::vector<std::string> saved_names() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder(), ec)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string base_settings_;
};

}  // namespace brevane::app::testing
