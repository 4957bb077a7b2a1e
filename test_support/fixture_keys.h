#pragma once
// Committed wallet key pairs that pass the wallet key rule (wallet_keys.json of the fixture
// folder), so that tests need not search for keys.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "build_paths.h"

namespace brevane::core::testing {

struct FixtureKeys {
  std::string public_key;   // 1794 lower-case hex characters
  std::string private_key;  // 2562 lower-case hex characters
};

inline std::vector<FixtureKeys> load_fixture_keys() {
  std::ifstream in(std::string(brevane::testing::fixture_dir()) + "/wallet_keys.json");
  std::vector<FixtureKeys> out;
  if (!in) return out;
  for (const auto& k : nlohmann::json::parse(in)) {
    out.push_back({k.at("public_key").get<std::string>(), k.at("private_key").get<std::string>()});
  }
  return out;
}

}  // namespace brevane::core::testing
