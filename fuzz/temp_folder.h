#pragma once
// A folder of the fuzz process's own below the system's temporary folder, for targets whose
// parser reads a file; removed when the process exits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brevane::fuzz {

inline const std::filesystem::path& temp_folder() {
  static const std::filesystem::path folder = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("brevane-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(temp_folder(), ec);
    });
    return p;
  }();
  return folder;
}

}  // namespace brevane::fuzz
