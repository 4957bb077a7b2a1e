/*
 * Points the process's settings surroundings at an empty temporary folder before a test and undoes
 * it after. SetUp saves the old state first and changes it second; TearDown walks the same
 * variable list to restore it. The environment and current folder belong to the whole process, so
 * tests using this fixture must not run in parallel threads.
 */
#pragma once
// A temporary folder per test with HOME, USERPROFILE, SETTINGS_PATH, the current folder and the
// executable's folder saved and put back afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/network_paths_and_settings.h"

namespace brevane::testing {

class SettingsEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "brevane-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    saved_cwd_ = fs::current_path();
    // Saved in the order of kSaved, because TearDown pairs the two by index. A variable that was
    // unset is kept as an empty optional, so it is unset again rather than set to an empty text.
    for (const char* name : kSaved) saved_env_.push_back(core::env_get(name));
    core::env_unset("USERPROFILE");
    core::env_set("HOME", (dir_ / "home").string());
    core::env_unset(core::kSettingsPathVariable);
    fs::create_directories(dir_ / "exe");
    core::override_executable_dir(dir_ / "exe");
  }

  void TearDown() override {
    namespace fs = std::filesystem;
    core::override_executable_dir(std::nullopt);
    for (std::size_t i = 0; i < std::size(kSaved); ++i) {
      if (saved_env_[i]) {
        core::env_set(kSaved[i], *saved_env_[i]);
      } else {
        core::env_unset(kSaved[i]);
      }
    }
    fs::current_path(saved_cwd_);
    std::error_code ec;
    // Removal fails in a folder its owner cannot write to, so a test that took those rights away
    // gets them put back here. Errors go to ec and do not fail the test.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  const std::filesystem::path& dir() const { return dir_; }

  static void write(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static constexpr const char* kSaved[] = {"HOME", "USERPROFILE", "SETTINGS_PATH",
                                           "BREVANE_DB_PASSWORD"};
  std::filesystem::path dir_;
  std::filesystem::path saved_cwd_;
  std::vector<std::optional<std::string>> saved_env_;
};

}  // namespace brevane::testing
