/*
 * Builds the testnet record from the node settings and caches the padded ticker for the whole
 * process. testnet_network_settings reads the settings anew for each path, while base_coin_ticker
 * calls it under a mutex until one call succeeds and then serves the stored string without
 * locking.
 */
#include "config/network_settings.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "common/utf8.h"
#include "config/node_settings.h"

namespace brevane::core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTickerWidth = 15;

std::string padded_ticker(std::string_view ticker) {
  std::string t(ticker);
  // Pads but never cuts, so padding a ticker twice changes nothing: "BVTC" gains 11 spaces once.
  if (t.size() < kTickerWidth) t.append(kTickerWidth - t.size(), ' ');
  return t;
}

std::string joined(std::string_view base, std::string_view leaf) {
  return utf8_lossy((fs::path(base) / fs::path(leaf)).native());
}

std::mutex g_ticker_mutex;
std::atomic<bool> g_ticker_ready{false};
std::string g_ticker;  // written once under the mutex, then only read

}  // namespace

std::expected<NetworkSettings, std::string> testnet_network_settings() {
  NetworkSettings out;
  out.ticker = padded_ticker("BVTC");
  out.suffix = "bvtc";
  // Each path is taken from its own load, so each reflects the file as it stood then.
  using Pick = std::string (*)(const NodeSettings&);
  struct Field {
    std::string NetworkSettings::*field;
    Pick pick;
  };
  static constexpr Field kFields[] = {
      {&NetworkSettings::torrent_path,
       [](const NodeSettings& s) { return joined(s.torrent_path, "testnet"); }},
      {&NetworkSettings::wallet_file_path,
       [](const NodeSettings& s) {
         // Gives wallet_path/testnet/wallet_name, so the wallet file sits inside the network's
         // folder.
         return joined(joined(s.wallet_path, "testnet"), s.wallet_name);
       }},
      {&NetworkSettings::block_path,
       [](const NodeSettings& s) { return joined(s.block_path, "testnet"); }},
      {&NetworkSettings::db_path,
       [](const NodeSettings& s) { return joined(s.db_path, "testnet"); }},
      {&NetworkSettings::balance_sheet,
       [](const NodeSettings& s) { return joined(s.balance_sheet, "testnet"); }},
      {&NetworkSettings::log_path,
       [](const NodeSettings& s) { return joined(s.log_path, "testnet"); }},
  };
  for (const auto& f : kFields) {
    auto settings = load_node_settings();
    // One failed load drops the whole record, including paths already filled.
    if (!settings) return std::unexpected("Failed to load settings: " + settings.error());
    out.*f.field = f.pick(*settings);
  }
  out.network_name = "testnet";
  return out;
}

std::expected<std::string_view, std::string> base_coin_ticker() {
  if (g_ticker_ready.load(std::memory_order_acquire)) return std::string_view(g_ticker);
  std::lock_guard lock(g_ticker_mutex);
  // Checked again under the lock, because another caller may have stored the ticker while this one
  // waited.
  if (!g_ticker_ready.load(std::memory_order_relaxed)) {
    auto settings = testnet_network_settings();
    if (!settings) return std::unexpected(settings.error());
    g_ticker = padded_ticker(settings->ticker);
    // The release store comes after the string is written and pairs with the acquire load above,
    // so a reader that sees true also sees the full ticker. The returned views stay valid because
    // g_ticker is not assigned again.
    g_ticker_ready.store(true, std::memory_order_release);
  }
  return std::string_view(g_ticker);
}

}  // namespace brevane::core
