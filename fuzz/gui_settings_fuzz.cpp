// The GUI settings over a fuzzed settings file: the reader, the two section editors and the
// save. The input is the file's text, a 0xFF byte (never in UTF-8 text), then the JSON of the
// settings to save. Every load writes out as valid JSON; a saved record whose texts are plain
// (already trimmed, no quotes or backslashes, which the file format writes with quoting that the
// reader does not undo) loads back with the values saved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_contract/command_args.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "fuzz_check.h"
#include "temp_folder.h"
#include "views/view_writer.h"
#include "wallet_app/gui_ini.h"
#include "wallet_app/gui_settings.h"
#include "wallet_app/public_ip.h"
#include "wallet_app/runtime_settings.h"

namespace {

using namespace brevane;

std::filesystem::path settings_file() {
  return fuzz::temp_folder() / "settings.ini";
}

void write_file(std::string_view text) {
  std::ofstream out(settings_file(), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool plain(std::string_view s) {
  return core::is_valid_utf8(s) && core::trim_unicode(s) == s &&
         s.find_first_of("\"'\\") == std::string_view::npos;
}

bool all_plain(const app::GuiSettingsView& v) {
  for (const auto& n : v.saved_nodes) {
    if (!plain(n)) return false;
  }
  return plain(v.wallet_path) && plain(v.unbroadcast_transactions_path) &&
         plain(v.address_book_path) && plain(v.default_node) && plain(v.ipfs_gateway) &&
         plain(v.auto_lock_timeout) && plain(v.clipboard_clear_timeout);
}

// The nodes as save writes them: the default first, then the saved ones, blanks and repeats
// (ASCII case ignored) left out.
std::vector<std::string> saved_nodes(const app::GuiSettingsView& v) {
  std::vector<std::string> nodes;
  auto add = [&](const std::string& n) {
    if (n.empty()) return;
    for (const auto& kept : nodes) {
      if (core::ascii_iequals(kept, n)) return;
    }
    nodes.push_back(n);
  };
  add(v.default_node);
  for (const auto& n : v.saved_nodes) add(n);
  return nodes;
}

void check_round_trip(const app::GuiSettingsView& saved, const app::GuiSettingsView& loaded) {
  const auto nodes = saved_nodes(saved);
  FUZZ_CHECK(loaded.saved_nodes == nodes);
  FUZZ_CHECK(loaded.default_node ==
             (nodes.empty() ? std::string(app::kDefaultNodeEndpoint) : nodes.front()));
  FUZZ_CHECK(loaded.wallet_path == saved.wallet_path);
  const auto beside = [&](const std::string& value, std::string_view name) {
    return value.empty() ? app::path_beside(saved.wallet_path, name) : value;
  };
  FUZZ_CHECK(loaded.unbroadcast_transactions_path ==
             beside(saved.unbroadcast_transactions_path, "unbroadcast"));
  FUZZ_CHECK(loaded.address_book_path == beside(saved.address_book_path, "address_book"));
  FUZZ_CHECK(loaded.ipfs_gateway == saved.ipfs_gateway);
  FUZZ_CHECK(loaded.auto_load_trusted_nft_images == saved.auto_load_trusted_nft_images);
  FUZZ_CHECK(loaded.auto_lock_timeout == saved.auto_lock_timeout);
  FUZZ_CHECK(loaded.clipboard_clear_timeout == saved.clipboard_clear_timeout);
  FUZZ_CHECK(loaded.require_key_before_signing == saved.require_key_before_signing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The file always exists before a load, so no first run asks a public-IP service; with no
  // services configured none could be asked anyway.
  app::set_public_ip_services({});
  ::setenv("HOME", brevane::fuzz::temp_folder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::string_view text = in.text_until('\xff');
  const std::string_view json = in.rest_text();

  // The line scanner alone, on any text.
  for (const auto& node : app::parse_piggyback_nodes(text)) FUZZ_CHECK(!node.address.empty());

  write_file(text);
  ::setenv("SETTINGS_PATH", settings_file().c_str(), 1);
  const auto loaded = app::load_gui_settings();
  if (loaded) {
    std::string out;
    core::write_view_value(out, *loaded);
    FUZZ_CHECK(nlohmann::ordered_json::accept(out));
  }

  const auto document = core::parse_json_refusing_duplicates(json);
  if (!document) return 0;
  const auto view = app::deserialize_gui_settings_view(*document);
  if (!view) return 0;
  const auto saved = app::save_gui_settings(*view);
  if (!saved) return 0;
  const auto reloaded = app::load_gui_settings();
  FUZZ_CHECK(reloaded.has_value());
  if (all_plain(*view)) check_round_trip(*view, *reloaded);
  return 0;
}
