// The GUI settings over a fuzzed settings file: the reader, the two section editors and the
// save, both as the page makes it (beside the view it showed) and whole. The input is the file's
// text, a 0xFF byte (never in UTF-8 text), then the JSON of the settings to save. Every load writes
// out as valid JSON; a saved record whose texts are plain (already trimmed, no quotes or
// backslashes, which the file format writes with quoting that the reader does not undo) loads back
// with the values saved.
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

// The file's lines as the reader takes them: a leading byte-order mark is no part of the first,
// and each line is trimmed (the reader looks at nothing else), so line ends do not count.
std::vector<std::string_view> lines_read(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    lines.push_back(core::trim_unicode(text.substr(0, lf)));
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return lines;
}

// A line that a save may replace: a key of the GUI's own, wherever it stands.
bool saved_key_line(std::string_view raw) {
  static constexpr std::string_view kKeys[] = {"WALLET_PATH",
                                               "UNBROADCAST_TRANSACTIONS",
                                               "ADDRESS_BOOK",
                                               "IPFS_GATEWAY",
                                               "AUTO_LOAD_TRUSTED_NFT_IMAGES",
                                               "AUTO_LOCK_TIMEOUT",
                                               "CLIPBOARD_CLEAR_TIMEOUT",
                                               "REQUIRE_KEY_BEFORE_SIGNING"};
  const std::string_view line = core::trim_unicode(raw);
  if (line.empty() || line.front() == '#' || line.front() == ';') return false;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view key = core::trim_unicode(line.substr(0, eq));
  if (core::ascii_upper(key).starts_with("PIGGYBACK_")) return true;
  for (const auto k : kKeys) {
    if (core::ascii_iequals(k, key)) return true;
  }
  return false;
}

// Every line of the file before a save that the save may not replace is still there after it,
// in its order, as the reader takes the lines.
void check_lines_kept(std::string_view before, std::string_view after) {
  const auto old_lines = lines_read(before);
  const auto new_lines = lines_read(after);
  std::size_t at = 0;
  for (const auto line : old_lines) {
    if (saved_key_line(line)) continue;
    while (at < new_lines.size() && new_lines[at] != line) ++at;
    FUZZ_CHECK(at < new_lines.size());
    ++at;
  }
}

std::string file_text() {
  std::ifstream in(settings_file(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  // Saved as the page saves it, beside the view it showed: only the fields that differ are
  // written, and every other line stays.
  if (loaded) {
    const std::string before = file_text();
    if (app::save_gui_settings(*view, *loaded)) check_lines_kept(before, file_text());
  }
  const auto saved = app::save_gui_settings(*view);
  if (!saved) return 0;
  const auto reloaded = app::load_gui_settings();
  FUZZ_CHECK(reloaded.has_value());
  if (all_plain(*view)) check_round_trip(*view, *reloaded);
  return 0;
}
