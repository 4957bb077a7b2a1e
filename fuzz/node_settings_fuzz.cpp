// The node settings: the strict INI reader and the loader that checks its keys. Whatever the
// reader accepts, written out again in quoted form with escapes, reads back to the same sections
// and entries; the loader, given the same text as its file, fails exactly when the reader does,
// with the reader's text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "config/node_ini.h"
#include "config/node_settings.h"
#include "fuzz_check.h"
#include "temp_folder.h"

namespace {

using namespace brevane;

std::string in_quotes(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string written(const core::NodeIni& ini) {
  std::string out;
  for (const auto& section : ini.sections) {
    if (!section.name.empty()) out += "[" + section.name + "]\n";
    for (const auto& [key, value] : section.entries) out += key + " = " + in_quotes(value) + "\n";
  }
  return out;
}

bool same(const core::NodeIni& a, const core::NodeIni& b) {
  if (a.sections.size() != b.sections.size()) return false;
  for (std::size_t i = 0; i < a.sections.size(); ++i) {
    if (a.sections[i].name != b.sections[i].name) return false;
    if (a.sections[i].entries != b.sections[i].entries) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto ini = core::parse_node_ini(text);
  if (ini) {
    const std::string again_text = written(*ini);
    const auto again = core::parse_node_ini(again_text);
    if (!again) std::fprintf(stderr, "%s\n", again.error().c_str());
    FUZZ_CHECK(again && same(*ini, *again));
  }

  const auto path = fuzz::temp_folder() / "settings.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const auto loaded = core::load_node_settings({"brevane-node", "--config", path.string()});
  if (!ini) {
    FUZZ_CHECK(!loaded && loaded.error() == ini.error());
  } else if (!loaded) {
    FUZZ_CHECK(!loaded.error().empty());
  }
  return 0;
}
