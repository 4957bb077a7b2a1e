#pragma once
// Where the wallet's files live: the GUI's settings file, the wallet folders of each network,
// and the checks of network and wallet names that the page sends. Nothing here creates, reads
// or writes a file.
//
// The process environment is read and written only through the env_* functions below: glibc's
// setenv and getenv are not safe to run at the same time, and SETTINGS_PATH changes while
// commands run on several threads.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

inline constexpr std::string_view kSettingsFileName = "settings.ini";
inline constexpr const char* kSettingsPathVariable = "SETTINGS_PATH";
// The most either side reads of a settings file: far above any real one, and a larger file is
// refused rather than read into memory.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

// The value of an environment variable (a variable that is set counts even when empty).
std::optional<std::string> env_get(const char* name);
void env_set(const char* name, std::string_view value);
void env_unset(const char* name);

// SETTINGS_PATH, written only when its value changes.
std::optional<std::string> settings_path_env();
void set_settings_path_env(std::string_view path);

// The folder of the running executable (from /proc/self/exe), or nothing when it cannot be
// read. Tests and the test bridge may put another folder in its place.
std::optional<std::filesystem::path> executable_dir();
void override_executable_dir(std::optional<std::filesystem::path> dir);

// The GUI's settings file: SETTINGS_PATH when it is valid UTF-8 and names something that
// exists, else settings.ini beside the executable, else settings.ini in the current folder.
// Fails with "Unable to resolve current directory: <error>".
std::expected<std::filesystem::path, std::string> settings_file_path();

// <home>/gui-wallets, home being HOME or else USERPROFILE; "Unable to resolve user home
// directory." when neither is set.
std::expected<std::filesystem::path, std::string> wallets_root_dir();

// <home>/gui-wallets/testnet or .../mainnet. Creates nothing.
std::expected<std::filesystem::path, std::string> network_wallet_dir(bool is_testnet);

// "testnet" (true) or "mainnet" (false), trimmed and in any ASCII case; else "Network must be
// testnet or mainnet.".
std::expected<bool, std::string> parse_network(std::string_view text);

// The longest wallet name (without ".wallet"): 255 bytes for a file name, less ".wallet" and the
// 12 bytes that the temporary written first (".<file>.tmp-XXXXXX") adds.
inline constexpr std::size_t kMaxWalletNameLength = 255 - 7 - 12;

// "<name>.wallet" for a wallet name from the page, one ".wallet" ending removed first. Fails with
// the texts of the name rules, among them "Wallet name can be at most 236 characters long: its
// file name must fit the file system's limit of 255 bytes."
std::expected<std::string, std::string> wallet_file_name(std::string_view name);

// The last normal component of a path ('/' separates; trailing '/' and "." are skipped); fails
// with "Wallet path does not contain a valid filename." for "..", a root, an empty path or a
// name that is not valid UTF-8.
std::expected<std::string, std::string> file_name_of_path(std::string_view path);

}  // namespace brevane::core
