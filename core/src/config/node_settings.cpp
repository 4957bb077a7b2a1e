/*
 * Finds the node's INI file, reads it and turns it into a checked NodeSettings. load_node_settings
 * picks the path from the arguments, environment or usual folders, parses the text, and passes the
 * result to settings_from with the file's own folder, against which relative paths are resolved.
 * The first problem met ends the load with its reason, so the order of the checks decides which
 * message the user sees. Nothing is cached: each load reads the file again.
 */
#include "config/node_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "common/atomic_file.h"
#include "common/binary_conversions.h"
#include "common/network_paths_and_settings.h"
#include "common/utf8.h"
#include "config/node_ini.h"

namespace brevane::core {
namespace {

namespace fs = std::filesystem;

// Accepts one leading '+' and then decimal digits, without white space or '-'. It is used here
// with 8- and 16-bit targets, which leave the 64-bit accumulator ample room.
template <typename T>
std::expected<T, std::string> parse_unsigned(std::string_view s) {
  if (s.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty()) return std::unexpected(std::string("invalid digit found in string"));
  }
  std::uint64_t v = 0;
  bool too_large = false;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
    // Once the value is too large it stops growing, so it cannot wrap, but the scan goes on so
    // that a bad character takes precedence: for an 8-bit target "999x" reports an invalid digit,
    // "999" a number too large.
    if (!too_large) {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      if (v > std::numeric_limits<T>::max()) too_large = true;
    }
  }
  if (too_large) return std::unexpected(std::string("number too large to fit in target type"));
  return static_cast<T>(v);
}

std::expected<bool, std::string> parse_bool(std::string_view s) {
  if (s == "true") return true;
  if (s == "false") return false;
  return std::unexpected(std::string("provided string was not `true` or `false`"));
}

std::string path_text(const fs::path& p) {
  return utf8_lossy(p.native());
}

bool exists_quietly(const fs::path& p) {
  std::error_code ec;
  // The error_code overload answers false on a failed lookup, such as an unreadable folder, where
  // the other overload would throw.
  return fs::exists(p, ec);
}

fs::path current_folder() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

std::optional<std::string> home_from_password_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no fixed limit, so a default size is used.
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pw{};
  passwd* result = nullptr;
  // getpwuid_r can return 0 and still find no entry; then `result` is null.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr ||
      result->pw_dir == nullptr) {
    return std::nullopt;
  }
  // pw_dir points into `buf`, so the text is copied before the buffer goes away.
  return std::string(result->pw_dir);
}

// ASCII upper-casing plus the one non-ASCII letter whose upper case falls in "PIGGYBACK_":
// U+0131 (dotless i) becomes 'I'.
std::string upper_for_piggyback(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The letter is the two bytes C4 B1, and the extra ++i skips the second one. The result is
    // used just to test the prefix, not stored.
    if (key[i] == '\xC4' && i + 1 < key.size() && key[i + 1] == '\xB1') {
      out.push_back('I');
      ++i;
      continue;
    }
    const char c = key[i];
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// An absent value counts as "1", while an empty one fails to parse.
std::expected<std::uint16_t, std::string> check_threads(std::optional<std::string_view> value) {
  auto threads = parse_unsigned<std::uint16_t>(value.value_or("1"));
  if (!threads) return threads;
  const std::uint16_t t = *threads;
  if (t == 1 || t == 2) return t;
  // The order picks the message: 6 and 258 fail here as no multiple of 4, while 0 and 260 pass
  // this test and fail the range test below.
  if (t % 4 != 0) return std::unexpected(std::string("THREADS must be 1, 2, or a multiple of 4"));
  if (t == 0 || t > 256) return std::unexpected(std::string("THREADS must be between 1 and 256"));
  return t;
}

std::expected<NodeSettings, std::string> settings_from(const NodeIni& ini,
                                                       const fs::path& base_folder) {
  // Stands in for a missing Paths or Settings section, so its optional keys take their defaults
  // and its required ones report "not found".
  static const NodeIniSection kEmpty;
  const NodeIniSection* piggyback = ini.section("Piggyback");
  if (piggyback == nullptr) return std::unexpected(std::string("Piggyback section not found"));
  const NodeIniSection* postgres = ini.section("Postgres-Testnet");
  if (postgres == nullptr) {
    return std::unexpected(std::string("Postgres-Testnet section not found"));
  }
  const NodeIniSection* paths = ini.section("Paths");
  if (paths == nullptr) paths = &kEmpty;
  const NodeIniSection* settings = ini.section("Settings");
  if (settings == nullptr) settings = &kEmpty;

  NodeSettings out;
  for (const auto& [key, value] : piggyback->entries) {
    // Entries are walked directly instead of through get, so repeated keys each add a node, in
    // file order.
    if (upper_for_piggyback(key).starts_with("PIGGYBACK_")) out.piggyback_nodes.push_back(value);
  }
  auto threads = check_threads(settings->get("THREADS"));
  if (!threads) return std::unexpected(threads.error());
  out.threads = *threads;

  // Checks presence alone: a key written with an empty value passes and yields an empty string.
  const auto required = [](const NodeIniSection& s,
                           const char* key) -> std::expected<std::string, std::string> {
    const auto v = s.get(key);
    if (!v) return std::unexpected(std::string(key) + " not found");
    return std::string(*v);
  };
  struct PathField {
    const char* key;
    std::string NodeSettings::*field;
    // False for WALLET_NAME, which is kept as written because it is a name joined to the wallet
    // folder later, not a path of its own.
    bool resolve;
  };
  static constexpr PathField kPaths[] = {
      {"BLOCK_PATH", &NodeSettings::block_path, true},
      {"TORRENT_PATH", &NodeSettings::torrent_path, true},
      {"DB_PATH", &NodeSettings::db_path, true},
      {"WALLET_PATH", &NodeSettings::wallet_path, true},
      {"WALLET_NAME", &NodeSettings::wallet_name, false},
      {"BALANCE_SHEET", &NodeSettings::balance_sheet, true},
  };
  for (const auto& f : kPaths) {
    auto v = required(*paths, f.key);
    if (!v) return std::unexpected(v.error());
    out.*f.field = f.resolve ? resolve_settings_path(*v, base_folder) : *v;
  }
  out.log_path = resolve_settings_path(paths->get("LOG_PATH").value_or("./logs"), base_folder);

  out.log_level = settings->get("LOG_LEVEL").value_or("info");
  // PUBLIC_IP wins when both keys exist; IP is read as a fallback.
  if (auto ip = settings->get("PUBLIC_IP")) {
    out.public_ip = *ip;
  } else if (auto old_ip = settings->get("IP")) {
    out.public_ip = *old_ip;
  } else {
    return std::unexpected(std::string("PUBLIC_IP not found"));
  }
  out.listen_ip = settings->get("LISTEN_IP").value_or("0.0.0.0");
  for (auto [key, field] : {std::pair{"RPC_PORT", &NodeSettings::rpc_port},
                            std::pair{"TESTNET_RPC_PORT", &NodeSettings::testnet_rpc_port}}) {
    auto v = required(*settings, key);
    if (!v) return std::unexpected(v.error());
    out.*field = *v;
  }
  auto validator = parse_bool(settings->get("VALIDATOR").value_or("false"));
  if (!validator) return std::unexpected(validator.error());
  out.validator = *validator;
  for (auto [key, field] :
       {std::pair{"OUTGOING_CONNECTIONS", &NodeSettings::outgoing_connections},
        std::pair{"INCOMING_CONNECTIONS", &NodeSettings::incoming_connections}}) {
    auto v = required(*settings, key);
    if (!v) return std::unexpected(v.error());
    // The 8-bit target sets the limit: 255 is accepted and 256 fails the load.
    auto n = parse_unsigned<std::uint8_t>(*v);
    if (!n) return std::unexpected(n.error());
    out.*field = *n;
  }
  if (auto fee = settings->get("STORAGE_LOOKUP_FEE_PER_BYTE")) {
    auto f = parse_decimal_coin_value(*fee);
    if (!f) return std::unexpected(f.error());
    out.storage_lookup_fee_per_byte = *f;
  }

  out.postgres_host = postgres->get("host").value_or("127.0.0.1");
  auto port = parse_unsigned<std::uint16_t>(postgres->get("port").value_or("5432"));
  if (!port) return std::unexpected(port.error());
  out.postgres_port = *port;
  const auto user = postgres->get("user");
  if (!user) return std::unexpected(std::string("postgres user not set"));
  out.postgres_user = *user;
  if (const auto password = postgres->get("password")) out.postgres_password.emplace(*password);
  const auto dbname = postgres->get("dbname");
  if (!dbname) return std::unexpected(std::string("postgres dbname not set"));
  out.postgres_dbname = *dbname;
  return out;
}

}  // namespace

// Reads the command line from Linux's procfs, where each argument ends in a NUL, so library code
// needs nothing passed down from main. Empty arguments are kept, and the list is empty if the file
// cannot be opened.
std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::expected<fs::path, std::string> find_node_settings_file(const std::vector<std::string>& args) {
  // Starts at 1 to skip the program name. The first --config decides, and its path is returned
  // without checking that it exists.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--config") continue;
    // Library code never ends the process: a missing value fails the load instead.
    if (i + 1 == args.size()) return std::unexpected(std::string("--config flag requires a path"));
    return fs::path(args[i + 1]);
  }
  if (const auto env = settings_path_env(); env && is_valid_utf8(*env)) return fs::path(*env);
  const fs::path in_cwd = current_folder() / kSettingsFileName;
  if (exists_quietly(in_cwd)) return in_cwd;
  if (const auto dir = executable_dir()) {
    const fs::path beside_exe = *dir / kSettingsFileName;
    if (exists_quietly(beside_exe)) return beside_exe;
  }
  // Neither file exists, so the working-folder path is returned anyway and the later read fails
  // with a message naming it.
  return in_cwd;
}

std::expected<NodeSettings, std::string> load_node_settings() {
  return load_node_settings(process_arguments());
}

std::expected<NodeSettings, std::string> load_node_settings(const std::vector<std::string>& args) {
  auto path = find_node_settings_file(args);
  if (!path) return std::unexpected(path.error());
  auto text = read_whole_file(*path, kMaxSettingsFileBytes);
  if (!text) return std::unexpected("Unable to open " + path_text(*path) + ": " + text.error());
  auto ini = parse_node_ini(*text);
  // Wiped before the parse result is checked, so the failure path clears it too. The parsed
  // sections own copies of their strings and are unaffected.
  wipe(*text);  // it holds the database password
  if (!ini) return std::unexpected(ini.error());
  // With "conf/node.ini" the base is "conf", so a setting of "data" becomes "conf/data" whatever
  // the working folder.
  fs::path base = path->parent_path();
  if (!path->has_filename()) base = ".";  // a bare root has no parent of its own
  return settings_from(*ini, base);
}

std::string resolve_settings_path(std::string_view value, const fs::path& base_folder) {
  std::string v(value);
  // Expands a tilde only when it stands alone or before a slash or backslash: "~/data" becomes the
  // home folder plus "/data", but "~x/data" is an ordinary relative path. If no home is found, the
  // tilde stays and is treated the same way.
  if (!v.empty() && v.front() == '~' && (v.size() == 1 || v[1] == '/' || v[1] == '\\')) {
    if (const auto home = home_from_password_database()) v = *home + v.substr(1);
  }
  const fs::path p(v);
  if (p.is_absolute()) return path_text(p);
  return path_text(base_folder / p);
}

}  // namespace brevane::core
