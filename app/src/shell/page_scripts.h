#pragma once
// The scripts the shells put into the page, built into the program from src/shell/page/ (see
// app/embed): the test bridge's `invoke` over fetch, the window's `invoke` shim and its
// typed-input guard.
#include <span>
#include <string>
#include <string_view>

#include "main/embedded_files.h"

namespace brevane::app {

// Sorted by path ("/bridge.js", ...).
std::span<const EmbeddedFile> shell_page_files();

// The text of the script at `path` ("/bridge.js"); empty when there is none.
inline std::string_view shell_page_script(std::string_view path) {
  for (const EmbeddedFile& file : shell_page_files()) {
    if (file.path == path) {
      return {reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()};
    }
  }
  return {};
}

}  // namespace brevane::app
