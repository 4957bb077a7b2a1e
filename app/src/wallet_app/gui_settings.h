#pragma once
// The GUI settings as the page sees them: read from the shared settings file on every call
// (nothing is cached), and written back into the GUI's own parts of it.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "wallet_app/gui_ini.h"

namespace brevane::app {

inline constexpr std::string_view kDefaultIpfsGateway = "https://ipfs.io/ipfs/";

struct GuiSettingsView {
  std::string wallet_path;
  std::string unbroadcast_transactions_path;
  std::string address_book_path;
  std::string default_node;
  std::vector<std::string> saved_nodes;
  std::string ipfs_gateway;
  bool auto_load_trusted_nft_images = false;
  std::string auto_lock_timeout;
  std::string clipboard_clear_timeout;
  bool require_key_before_signing = true;
  std::string settings_path;
  friend bool operator==(const GuiSettingsView&, const GuiSettingsView&) = default;
};

// Ensures the file (first run included), reads it and fills every default. Fails with the
// texts of ensure_runtime_settings and settings_file_path, or "Unable to read GUI settings.ini:
// <error>".
std::expected<GuiSettingsView, std::string> load_gui_settings();

// The broadcast nodes of section Piggyback (see parse_piggyback_nodes); the same failures.
std::expected<std::vector<BroadcastNodeEntry>, std::string> read_piggyback_nodes();

// Writes the view's paths, nodes and GUI options into the settings file under the settings
// lock, keeping every other line. `settings_path` is ignored. Values holding a line break or
// another control character are refused with "Settings values cannot contain line breaks or
// control characters." and nothing is written.
std::expected<void, std::string> save_gui_settings(const GuiSettingsView& settings);

// A JSON object with the eleven fields (other keys skipped) or an array of the eleven values in
// field order; failures read like "missing field `settings_path`" or "invalid type: ...".
std::expected<GuiSettingsView, std::string> deserialize_gui_settings_view(
    const nlohmann::json& value);

// The `settings` argument of save_gui_settings; a failure carries the bridge's wording:
// "invalid args `settings` for command `save_gui_settings`: <reason>".
std::expected<GuiSettingsView, std::string> convert_gui_settings_argument(
    const nlohmann::json& value);

}  // namespace brevane::app
