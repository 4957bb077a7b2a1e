/*
 * Finds the settings file and wallet folders from the environment and the executable's place, and
 * turns names and paths from outside into plain file names. The lookups try their sources in a
 * fixed order and report a text only when the last one fails. Environment access shares one mutex
 * and the executable folder override has another; neither is recursive, so a function holding one
 * must not call a helper that takes it again.
 */
#include "common/network_paths_and_settings.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/utf8.h"

namespace brevane::core {
namespace {

namespace fs = std::filesystem;

std::mutex& env_mutex() {
  static std::mutex m;
  return m;
}

std::mutex& exe_dir_mutex() {
  static std::mutex m;
  return m;
}

std::optional<fs::path>& exe_dir_override() {
  static std::optional<fs::path> dir;
  return dir;
}

// The error_code overload keeps file system errors from throwing; a path that cannot be examined,
// for lack of permission say, counts as missing.
bool exists_quietly(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

std::optional<std::string> env_get(const char* name) {
  std::lock_guard lock(env_mutex());
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  // Copied while the lock is held, because a later setenv or unsetenv may invalidate the pointer
  // getenv returned.
  return std::string(v);
}

void env_set(const char* name, std::string_view value) {
  std::lock_guard lock(env_mutex());
  ::setenv(name, std::string(value).c_str(), 1);
}

void env_unset(const char* name) {
  std::lock_guard lock(env_mutex());
  ::unsetenv(name);
}

std::optional<std::string> settings_path_env() {
  return env_get(kSettingsPathVariable);
}

void set_settings_path_env(std::string_view path) {
  // One lock spans both the comparison and the write, so no other env_set can slip in between. It
  // calls getenv directly because env_get would lock the same mutex again.
  std::lock_guard lock(env_mutex());
  // Every chain query sets it; rewriting an unchanged value would only churn the environment.
  const char* current = std::getenv(kSettingsPathVariable);
  if (current != nullptr && std::string_view(current) == path) return;
  ::setenv(kSettingsPathVariable, std::string(path).c_str(), 1);
}

std::optional<fs::path> executable_dir() {
  {
    // The inner scope releases the mutex before the symbolic link is read; an override skips that
    // read entirely.
    std::lock_guard lock(exe_dir_mutex());
    if (exe_dir_override()) return *exe_dir_override();
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

void override_executable_dir(std::optional<fs::path> dir) {
  std::lock_guard lock(exe_dir_mutex());
  exe_dir_override() = std::move(dir);
}

std::expected<fs::path, std::string> settings_file_path() {
  // A variable that is unset, empty, not UTF-8 or naming nothing that exists is passed over
  // without an error, and the search goes on beside the executable.
  if (const auto env = settings_path_env(); env && is_valid_utf8(*env)) {
    const fs::path p(*env);
    if (!env->empty() && exists_quietly(p)) return p;
  }
  // Returned without checking that the file exists, so the current folder is used only when the
  // executable's folder is unknown.
  if (const auto dir = executable_dir()) return *dir / kSettingsFileName;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return std::unexpected("Unable to resolve current directory: " + ec.message());
  return cwd / kSettingsFileName;
}

std::expected<fs::path, std::string> wallets_root_dir() {
  auto home = env_get("HOME");
  // Only an unset HOME leads to USERPROFILE; an empty HOME is taken as it is and gives a relative
  // path.
  if (!home) home = env_get("USERPROFILE");
  if (!home) return std::unexpected(std::string("Unable to resolve user home directory."));
  return fs::path(*home) / "gui-wallets";
}

std::expected<fs::path, std::string> network_wallet_dir(bool is_testnet) {
  auto root = wallets_root_dir();
  if (!root) return root;
  return *root / (is_testnet ? "testnet" : "mainnet");
}

std::expected<bool, std::string> parse_network(std::string_view text) {
  const std::string t = ascii_lower(trim_unicode(text));
  if (t == "mainnet") return false;
  if (t == "testnet") return true;
  return std::unexpected(std::string("Network must be testnet or mainnet."));
}

std::expected<std::string, std::string> wallet_file_name(std::string_view name) {
  static constexpr std::string_view kEnding = ".wallet";
  const std::string empty = "Wallet name cannot be empty.";
  // Trimmed here and again after the ending is removed: " main .wallet " becomes "main .wallet",
  // then "main ", then "main", and the result is "main.wallet". A bare ".wallet" leaves nothing
  // and is refused as empty.
  std::string_view n = trim_unicode(name);
  if (n.empty()) return std::unexpected(empty);
  if (n.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(std::string("Wallet name cannot contain folders or path separators."));
  }
  // Case-sensitive and done once, so "a.wallet.wallet" keeps its first ending and comes back
  // unchanged.
  if (n.ends_with(kEnding)) n.remove_suffix(kEnding.size());
  n = trim_unicode(n);
  if (n.empty()) return std::unexpected(empty);
  for (const char c : n) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == ' ' || c == '.' || c == '-' || c == '_';
    if (!ok) {
      return std::unexpected(std::string(
          "Wallet name can only use the ASCII letters A to Z and a to z (no accented letters "
          "such as é), digits, spaces, dots, dashes, and underscores."));
    }
  }
  // The file system's limit for one file name (NAME_MAX, 255 bytes on Linux's file systems) holds
  // for the temporary ".<file>.tmp-XXXXXX" that the write makes first, so a name past it is
  // refused here, before a key is made for it.
  if (n.size() > kMaxWalletNameLength) {
    return std::unexpected("Wallet name can be at most " + std::to_string(kMaxWalletNameLength) +
                           " characters long: its file name must fit the file system's limit "
                           "of 255 bytes.");
  }
  return std::string(n) + std::string(kEnding);
}

std::expected<std::string, std::string> file_name_of_path(std::string_view path) {
  std::string_view last;
  bool found = false;
  std::size_t pos = 0;
  // Keeps the last part that is neither empty nor ".": "/a/b/./" gives "b". When no '/' is left,
  // end is the path's size, so pos moves one past it and the loop stops.
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") {
      last = part;
      found = true;
    }
    pos = end + 1;
  }
  // Only a final ".." is refused; "../x" gives "x".
  if (!found || last == ".." || !is_valid_utf8(last)) {
    return std::unexpected(std::string("Wallet path does not contain a valid filename."));
  }
  return std::string(last);
}

}  // namespace brevane::core
