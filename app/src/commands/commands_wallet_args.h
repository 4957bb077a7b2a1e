/*
 * Carries the input of the wallet commands as plain data that generic code can walk without
 * knowing the struct. A visitor passed to `for_each_field` gets a text key and a reference to the
 * member itself, so the same walk can fill a struct or read it. Keys are camelCase and members
 * snake_case, so renaming a member leaves its key unchanged. Wallet keys and private keys are held
 * as `SecretString`, other text as `std::string`.
 */
#pragma once
// The arguments of the wallet commands, in reading order: each struct names its row of the command
// table (`kName`) and lists its arguments once in `for_each_field`.
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "views/command_views.h"

namespace brevane::app {

struct ActiveWalletArgs {
  static constexpr std::string_view kName = "active_wallet";
  // A command without arguments still has the walk but never calls the visitor, so generic code
  // needs no special case.
  void for_each_field(auto&&) {}
};
struct BackupActiveWalletImageArgs {
  static constexpr std::string_view kName = "backup_active_wallet_image";
  void for_each_field(auto&&) {}
};
struct BackupActiveWalletPrivateKeyArgs {
  static constexpr std::string_view kName = "backup_active_wallet_private_key";
  core::SecretString wallet_key;
  void for_each_field(auto&& f) { f("walletKey", wallet_key); }
};
struct CreateWalletArgs {
  static constexpr std::string_view kName = "create_wallet";
  std::string network;
  std::string wallet_name;
  core::SecretString wallet_key;
  void for_each_field(auto&& f) {
    f("network", network);
    f("walletName", wallet_name);
    f("walletKey", wallet_key);
  }
};
struct ImportPrivateKeyImageWalletArgs {
  static constexpr std::string_view kName = "import_private_key_image_wallet";
  std::string network;
  std::string wallet_name;
  core::SecretString wallet_key;
  // Only the path travels here; the PNG is opened with `wallet_key`, so the two must belong
  // together.
  std::string image_path;
  void for_each_field(auto&& f) {
    f("network", network);
    f("walletName", wallet_name);
    f("walletKey", wallet_key);
    f("imagePath", image_path);
  }
};
struct ImportPrivateKeyWalletArgs {
  static constexpr std::string_view kName = "import_private_key_wallet";
  std::string network;
  std::string wallet_name;
  core::SecretString wallet_key;
  // Hex text of the key to import. It has the same type as `wallet_key`, so swapping the two would
  // still compile.
  core::SecretString private_key;
  void for_each_field(auto&& f) {
    f("network", network);
    f("walletName", wallet_name);
    f("walletKey", wallet_key);
    f("privateKey", private_key);
  }
};
struct ListBroadcastNodesArgs {
  static constexpr std::string_view kName = "list_broadcast_nodes";
  void for_each_field(auto&&) {}
};
struct ListWalletsArgs {
  static constexpr std::string_view kName = "list_wallets";
  std::string network;
  void for_each_field(auto&& f) { f("network", network); }
};
struct LoadWalletArgs {
  static constexpr std::string_view kName = "load_wallet";
  std::string wallet_path;
  core::SecretString wallet_key;
  void for_each_field(auto&& f) {
    f("walletPath", wallet_path);
    f("walletKey", wallet_key);
  }
};
struct PrintableWalletBackupArgs {
  static constexpr std::string_view kName = "printable_wallet_backup";
  core::SecretString wallet_key;
  void for_each_field(auto&& f) { f("walletKey", wallet_key); }
};
struct ReadGuiSettingsArgs {
  static constexpr std::string_view kName = "read_gui_settings";
  void for_each_field(auto&&) {}
};
struct SaveGuiSettingsArgs {
  static constexpr std::string_view kName = "save_gui_settings";
  core::GuiSettingsView settings;
  // The view the page read and showed: only what differs from it is written.
  std::optional<core::GuiSettingsView> shown_settings;
  void for_each_field(auto&& f) {
    f("settings", settings);
    // The visitor receives the optional itself, so it must accept `std::optional` as well as a
    // plain view. The member starts empty and stays so unless the visitor fills it.
    f("shownSettings", shown_settings);
  }
};
struct SelectPrivateKeyImageArgs {
  static constexpr std::string_view kName = "select_private_key_image";
  std::string network;
  void for_each_field(auto&& f) { f("network", network); }
};
struct SelectWalletFileArgs {
  static constexpr std::string_view kName = "select_wallet_file";
  std::string network;
  void for_each_field(auto&& f) { f("network", network); }
};

}  // namespace brevane::app
