#pragma once
// The page's files, built into the program from the frontend folder (see app/embed), and the
// content hashes of its scripts.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace brevane::app {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/js/app_state.js"
  std::string_view mime_type;
  std::span<const std::uint8_t> bytes;
};

// Sorted by path.
std::span<const EmbeddedFile> embedded_files();

// "'sha256-<base64>'" for every script file, CR LF read as LF.
std::span<const std::string_view> embedded_script_hashes();

// The Content-Security-Policy header of every answer that serves these files, in the window and
// in the test bridge alike.
inline constexpr std::string_view kContentSecurityPolicy =
    "script-src 'self'; object-src 'none'; base-uri 'none'";

// The file at an exact path, or null.
inline const EmbeddedFile* find_embedded_file(std::string_view path) {
  const auto files = embedded_files();
  auto it = std::ranges::lower_bound(files, path, {}, &EmbeddedFile::path);
  return it != files.end() && it->path == path ? &*it : nullptr;
}

}  // namespace brevane::app
