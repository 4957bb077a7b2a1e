#pragma once
// The seed writer's output: numbered files in one folder per fuzz target.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace brevane::fuzz {

class SeedSink {
 public:
  explicit SeedSink(std::filesystem::path root) : root_(std::move(root)) {}

  // Adds one seed to the target's folder (emptied before its first seed).
  void bytes(std::string_view target, core::ByteView content);
  void text(std::string_view target, std::string_view content);

  // Notes a seed that could not be made.
  void fail(std::string_view why);

  bool failed() const { return failed_; }

 private:
  std::filesystem::path root_;
  std::set<std::string> cleared_;
  std::map<std::string, int> counts_;
  bool failed_ = false;
};

}  // namespace brevane::fuzz
