/*
 * Checks skein256_hex against the message and digest pairs in a JSON data file, then checks that
 * inputs of several lengths give distinct, repeatable digests of 64 hex digits.
 */
#include "crypto/skein256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "build_paths.h"
#include "common/hex.h"

namespace brevane::core {
namespace {

TEST(Skein256, MatchesEveryPublishedVector) {
  std::ifstream in(std::string(brevane::testing::test_data_dir()) + "/skein256.json");
  ASSERT_TRUE(in) << "missing test data";
  const auto vectors = nlohmann::json::parse(in);
  // An empty list would let the loop below pass without checking a single vector.
  ASSERT_FALSE(vectors.empty());
  for (const auto& v : vectors) {
    const auto message = hex_decode(v.at("message").get<std::string>()).value();
    EXPECT_EQ(skein256_hex(message), v.at("digest").get<std::string>())
        << "message " << v.at("message");
  }
}

TEST(Skein256, DistinctStableDigestsAroundBlockEdges) {
  // 31, 32, 33, 64 and 65 bytes cross the 32-byte block edge; each digest must be distinct
  // and stable across calls.
  std::string a(65, 'x');
  std::set<std::string> seen;
  for (std::size_t n : {0u, 31u, 32u, 33u, 64u, 65u}) {
    const auto d = skein256_hex(std::string_view(a).substr(0, n));
    EXPECT_EQ(d.size(), 64u);
    EXPECT_EQ(d, skein256_hex(std::string_view(a).substr(0, n)));
    seen.insert(d);
  }
  // Six lengths went in, the empty input among them; a set drops duplicates, so a smaller size
  // means two inputs shared a digest.
  EXPECT_EQ(seen.size(), 6u);
}

}  // namespace
}  // namespace brevane::core
