#pragma once
// The network the core library works on (testnet, the only one with a record) and the
// process-wide base-coin ticker that the transaction builders compare assets with.
#include <expected>
#include <string>
#include <string_view>

namespace brevane::core {

struct NetworkSettings {
  std::string ticker;  // "BVTC" padded with spaces to 15 characters
  std::string suffix;  // "bvtc"
  std::string torrent_path;
  std::string wallet_file_path;
  std::string block_path;
  std::string db_path;
  std::string balance_sheet;
  std::string network_name;  // "testnet"
  std::string log_path;
};

// Builds the record from six fresh loads of the node settings, each path joined with
// "testnet". Fails with "Failed to load settings: <loader's reason>".
std::expected<NetworkSettings, std::string> testnet_network_settings();

// The ticker of the testnet record, left-aligned in 15 characters, made on the first
// successful call and fixed from then on; concurrent first callers share one making. A failed
// making (the node settings do not load) stores nothing, so a later call tries again.
std::expected<std::string_view, std::string> base_coin_ticker();

}  // namespace brevane::core
