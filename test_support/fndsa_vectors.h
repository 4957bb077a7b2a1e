#pragma once
// Published FN-DSA-512 vectors from an independent implementation (fndsa512.json of the fixture
// folder): key pairs with a message and its signature.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "build_paths.h"
#include "common/bytes.h"
#include "common/hex.h"

namespace brevane::core::testing {

struct FndsaVector {
  Bytes public_key;
  Bytes private_key;
  Bytes message;
  Bytes signature;
};

inline std::vector<FndsaVector> load_fndsa_vectors() {
  std::ifstream in(std::string(brevane::testing::fixture_dir()) + "/fndsa512.json");
  EXPECT_TRUE(in) << "missing test data";
  std::vector<FndsaVector> out;
  if (!in) return out;
  for (const auto& v : nlohmann::json::parse(in)) {
    out.push_back({hex_decode(v.at("public_key").get<std::string>()).value(),
                   hex_decode(v.at("private_key").get<std::string>()).value(),
                   hex_decode(v.at("message").get<std::string>()).value(),
                   hex_decode(v.at("signature").get<std::string>()).value()});
  }
  return out;
}

}  // namespace brevane::core::testing
