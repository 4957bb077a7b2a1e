#pragma once
// The node part of the shared settings file: found by the node's own search order, read with
// the strict node dialect (config/node_ini.h), checked key by key. Failures are short phrases
// without a full stop ("BLOCK_PATH not found").
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"

namespace brevane::core {

struct NodeSettings {
  std::vector<std::string> piggyback_nodes;
  std::uint16_t threads = 1;
  std::string block_path;
  std::string torrent_path;
  std::string db_path;
  std::string wallet_path;
  std::string wallet_name;
  std::string balance_sheet;
  std::string log_path;
  std::string log_level;
  std::string public_ip;
  std::string listen_ip;
  std::string rpc_port;
  std::string testnet_rpc_port;
  bool validator = false;
  std::uint8_t outgoing_connections = 0;
  std::uint8_t incoming_connections = 0;
  std::uint64_t storage_lookup_fee_per_byte = 0;
  std::string postgres_host;
  std::uint16_t postgres_port = 5432;
  std::string postgres_user;
  std::optional<SecretString> postgres_password;
  std::string postgres_dbname;
};

// The settings file of the node: the value after the first "--config" of `args` (args[0] is the
// program's name), else SETTINGS_PATH (existing or not), else an existing settings.ini in the
// current folder, else an existing one beside the executable, else settings.ini in the current
// folder. "--config flag requires a path" when "--config" is the last argument.
std::expected<std::filesystem::path, std::string> find_node_settings_file(
    const std::vector<std::string>& args);

// Finds, reads and checks the file; every call starts afresh. The first form takes the
// process's own command line (/proc/self/cmdline).
std::expected<NodeSettings, std::string> load_node_settings();
std::expected<NodeSettings, std::string> load_node_settings(const std::vector<std::string>& args);

// A folder value of the settings: "~" or "~/..." becomes the user's home folder from the
// password database (not HOME); an absolute path stays; anything else is joined to
// `base_folder` without normalising.
std::string resolve_settings_path(std::string_view value, const std::filesystem::path& base_folder);

// The process's command line, program name first.
std::vector<std::string> process_arguments();

}  // namespace brevane::core
