#include "wallet_app/gui_settings.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "common/json_text.h"
#include "common/network_paths_and_settings.h"
#include "common/utf8.h"
#include "wallet_app/runtime_settings.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr const char* kControlCharacters =
    "Settings values cannot contain line breaks or control characters.";

std::expected<std::pair<fs::path, core::SecretString>, std::string> ensured_settings_text() {
  if (auto ensured = ensure_runtime_settings(); !ensured) return std::unexpected(ensured.error());
  auto path = core::settings_file_path();
  if (!path) return std::unexpected(path.error());
  auto text = read_settings_text(*path);
  if (!text) return std::unexpected(text.error());
  return std::pair{*path, std::move(*text)};
}

std::string non_blank_or(std::optional<std::string> value, std::string fallback) {
  if (value && !core::trim_unicode(*value).empty()) return std::move(*value);
  return fallback;
}

// C0 controls (CR and LF among them), DEL and the C1 controls U+0080 to U+009F.
bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u < 0x20 || u == 0x7F) return true;
    if (u == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The nodes as the save writes them: the default first, then the saved ones, each trimmed,
// blanks and repeats (ASCII case ignored) left out.
std::vector<std::string> node_list(const GuiSettingsView& v) {
  std::vector<std::string> nodes;
  const auto add_node = [&nodes](std::string_view raw) {
    const std::string_view node = core::trim_unicode(raw);
    if (node.empty()) return;
    for (const auto& n : nodes) {
      if (core::ascii_iequals(n, node)) return;
    }
    nodes.emplace_back(node);
  };
  add_node(v.default_node);
  for (const auto& n : v.saved_nodes) add_node(n);
  return nodes;
}

}  // namespace

std::expected<std::vector<BroadcastNodeView>, std::string> read_piggyback_nodes() {
  auto file = ensured_settings_text();
  if (!file) return std::unexpected(file.error());
  return parse_piggyback_nodes(file->second.view());
}

std::expected<GuiSettingsView, std::string> load_gui_settings() {
  auto file = ensured_settings_text();
  if (!file) return std::unexpected(file.error());
  const fs::path& path = file->first;
  // One read serves every value, the node list included.
  const std::string_view text = file->second.view();
  const auto nodes = parse_piggyback_nodes(text);

  GuiSettingsView v;
  v.default_node = nodes.empty() ? std::string(kDefaultNodeEndpoint) : nodes.front().address;
  v.wallet_path = ini_get_value(text, "Paths", "WALLET_PATH").value_or("");
  v.unbroadcast_transactions_path =
      non_blank_or(ini_get_value(text, "Paths", "UNBROADCAST_TRANSACTIONS"),
                   path_beside(v.wallet_path, "unbroadcast"));
  v.address_book_path = non_blank_or(ini_get_value(text, "Paths", "ADDRESS_BOOK"),
                                     path_beside(v.wallet_path, "address_book"));
  for (const auto& n : nodes) v.saved_nodes.push_back(n.address);
  // Only an absent key moves on: a present, empty IPFS_GATEWAY means no gateway.
  std::optional<std::string> gateway = ini_get_value(text, "GUI", "IPFS_GATEWAY");
  if (!gateway) gateway = ini_get_value(text, "GUI", "METADATA_GATEWAY");
  if (!gateway) gateway = ini_get_value(text, "GUI", "IMAGE_GATEWAY");
  v.ipfs_gateway = gateway.value_or(std::string(kDefaultIpfsGateway));
  v.auto_load_trusted_nft_images = ini_get_bool(text, "GUI", "AUTO_LOAD_TRUSTED_NFT_IMAGES", false);
  v.auto_lock_timeout = ini_get_value(text, "GUI", "AUTO_LOCK_TIMEOUT").value_or("15 minutes");
  v.clipboard_clear_timeout =
      ini_get_value(text, "GUI", "CLIPBOARD_CLEAR_TIMEOUT").value_or("60 seconds");
  v.require_key_before_signing = ini_get_bool(text, "GUI", "REQUIRE_KEY_BEFORE_SIGNING", true);
  v.settings_path = core::utf8_lossy(path.native());
  return v;
}

std::expected<void, std::string> save_gui_settings(const GuiSettingsView& settings,
                                                   const std::optional<GuiSettingsView>& shown) {
  // A field counts as changed when it differs from what the person was shown (the paths and
  // nodes as they are written, trimmed); with nothing shown every field is the person's.
  const auto trimmed_changed = [&](std::string GuiSettingsView::*field) {
    return !shown || core::trim_unicode(settings.*field) != core::trim_unicode((*shown).*field);
  };
  const auto changed = [&](auto GuiSettingsView::*field) {
    return !shown || !(settings.*field == (*shown).*field);
  };
  const std::vector<std::string> nodes = node_list(settings);
  const bool nodes_changed = !shown || nodes != node_list(*shown);

  // A line break in a value would end its line and start another in the file. Only what is
  // written is checked: a value kept as the file has it is the file's own.
  std::vector<const std::string*> written_texts;
  const auto written_text = [&](const std::string& s, bool is_written) {
    if (is_written) written_texts.push_back(&s);
  };
  written_text(settings.wallet_path, trimmed_changed(&GuiSettingsView::wallet_path));
  written_text(settings.unbroadcast_transactions_path,
               trimmed_changed(&GuiSettingsView::unbroadcast_transactions_path));
  written_text(settings.address_book_path, trimmed_changed(&GuiSettingsView::address_book_path));
  written_text(settings.ipfs_gateway, changed(&GuiSettingsView::ipfs_gateway));
  written_text(settings.auto_lock_timeout, changed(&GuiSettingsView::auto_lock_timeout));
  written_text(settings.clipboard_clear_timeout,
               changed(&GuiSettingsView::clipboard_clear_timeout));
  if (nodes_changed) {
    written_text(settings.default_node, true);
    for (const auto& n : settings.saved_nodes) written_text(n, true);
  }
  if (std::any_of(written_texts.begin(), written_texts.end(),
                  [](const std::string* s) { return has_control_character(*s); })) {
    return std::unexpected(std::string(kControlCharacters));
  }

  // The file as it is now, under the lock every writer of it takes: what another program or a
  // hand edit changed since the page read it stays, but for the keys the person changed.
  std::lock_guard lock(settings_file_mutex());
  if (auto ensured = ensure_runtime_settings_locked(); !ensured) {
    return std::unexpected(ensured.error());
  }
  auto path = core::settings_file_path();
  if (!path) return std::unexpected(path.error());
  auto text = read_settings_text(*path);
  if (!text) return std::unexpected(text.error());

  // A folder left blank goes beside the wallet path in force after the save: the person's, or
  // the file's when the person left it as it was.
  const std::string wallet_path =
      trimmed_changed(&GuiSettingsView::wallet_path)
          ? core::trim_unicode_copy(settings.wallet_path)
          : ini_get_value(text->view(), "Paths", "WALLET_PATH").value_or("");
  const auto path_or_beside = [&](const std::string& value, std::string_view name) {
    std::string p = core::trim_unicode_copy(value);
    return p.empty() ? path_beside(wallet_path, name) : p;
  };
  std::vector<IniEntry> paths;
  if (trimmed_changed(&GuiSettingsView::wallet_path)) {
    paths.push_back({"WALLET_PATH", ini_quote_value(wallet_path)});
  }
  if (trimmed_changed(&GuiSettingsView::unbroadcast_transactions_path)) {
    paths.push_back(
        {"UNBROADCAST_TRANSACTIONS",
         ini_quote_value(path_or_beside(settings.unbroadcast_transactions_path, "unbroadcast"))});
  }
  if (trimmed_changed(&GuiSettingsView::address_book_path)) {
    paths.push_back({"ADDRESS_BOOK",
                     ini_quote_value(path_or_beside(settings.address_book_path, "address_book"))});
  }
  const auto flag = [](bool b) { return ini_quote_value(b ? "true" : "false"); };
  std::vector<IniEntry> gui;
  if (changed(&GuiSettingsView::ipfs_gateway)) {
    gui.push_back({"IPFS_GATEWAY", ini_quote_value(settings.ipfs_gateway)});
  }
  if (changed(&GuiSettingsView::auto_load_trusted_nft_images)) {
    gui.push_back({"AUTO_LOAD_TRUSTED_NFT_IMAGES", flag(settings.auto_load_trusted_nft_images)});
  }
  if (changed(&GuiSettingsView::auto_lock_timeout)) {
    gui.push_back({"AUTO_LOCK_TIMEOUT", ini_quote_value(settings.auto_lock_timeout)});
  }
  if (changed(&GuiSettingsView::clipboard_clear_timeout)) {
    gui.push_back({"CLIPBOARD_CLEAR_TIMEOUT", ini_quote_value(settings.clipboard_clear_timeout)});
  }
  if (changed(&GuiSettingsView::require_key_before_signing)) {
    gui.push_back({"REQUIRE_KEY_BEFORE_SIGNING", flag(settings.require_key_before_signing)});
  }
  // Every stage holds the database password: each is wiped when the next replaces it.
  // Only the keys written here are replaced: a user's own keys and comments in these sections
  // stay where they are.
  const auto piggyback_key = [](std::string_view key) {
    return core::ascii_upper(key).starts_with("PIGGYBACK_");
  };
  const auto gui_key = [&gui](std::string_view key) {
    return std::any_of(gui.begin(), gui.end(),
                       [key](const IniEntry& e) { return core::ascii_iequals(e.key, key); });
  };
  core::SecretString updated(text->view());
  if (!paths.empty()) {
    updated = core::SecretString(ini_update_section(updated.view(), "Paths", paths));
  }
  if (nodes_changed) {
    updated = core::SecretString(
        ini_replace_owned_keys(updated.view(), "Piggyback", piggyback_lines(nodes), piggyback_key));
  }
  if (!gui.empty()) {
    updated = core::SecretString(ini_replace_owned_keys(updated.view(), "GUI", gui, gui_key));
  }
  // Nothing changed: the file is left as it is, its line ends included.
  if (updated.view() == text->view()) return {};
  if (auto written = write_settings_text(*path, updated.view()); !written) {
    return std::unexpected("Unable to write GUI settings.ini: " + written.error());
  }
  return {};
}

}  // namespace brevane::app
