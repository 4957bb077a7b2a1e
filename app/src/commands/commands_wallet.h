#pragma once
// The wallet commands: opening, creating and importing wallets, listing and picking wallet files,
// the active wallet's summary, the GUI settings and node list, and the key backups. Commands that
// open a wallet change the session only in their last fallible step, so a failure leaves the
// earlier wallet active and the session generation as it was.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "command_contract/dispatcher.h"
#include "commands/commands_wallet_args.h"
#include "views/command_views.h"
#include "views/row_views.h"

namespace brevane::app {

// Opens the wallet file at the trimmed path with the trimmed key and makes it the active wallet.
// Failures in order: "Wallet path cannot be empty.", "Wallet key cannot be empty.", "Wallet file
// was not found.", "Wallet loading failed: <load_wallets text>", "Wallet path does not contain a
// valid filename.", "Wallet session lock was poisoned.".
std::expected<core::WalletSummaryView, std::string> load_wallet(CommandContext& ctx,
                                                                LoadWalletArgs args);

// A new key pair written as "<name>.wallet" into the network's wallet folder and opened. The file
// is linked into place, so an existing file (or one made meanwhile by another call) is never
// replaced: "A wallet named <file name> already exists.". Other failures in order: "Wallet key
// cannot be empty.", the wallet name texts, "Network must be testnet or mainnet.", "Unable to
// resolve user home directory.", "Unable to create wallet directory: <error>", "Wallet creation
// failed: <save or reload text>", "Wallet session lock was poisoned.".
std::expected<core::WalletSummaryView, std::string> create_wallet(CommandContext& ctx,
                                                                  CreateWalletArgs args);

// A wallet file made from a private key given as hex, then opened. The checks of create_wallet
// first; the key's failures read "Private key import failed: <text>".
std::expected<core::WalletSummaryView, std::string> import_private_key_wallet(
    CommandContext& ctx, ImportPrivateKeyWalletArgs args);

// A wallet file made from a private-key image (a wallet-image PNG opened with the wallet key),
// then opened. "Private key image path cannot be empty." after the key check; after the name,
// network and folder checks "Private key image file was not found.", "Failed to read private key
// image: <error>", "Failed to decode private key image.", "Private key image decryption failed.",
// "Private key image import failed: <text>".
std::expected<core::WalletSummaryView, std::string> import_private_key_image_wallet(
    CommandContext& ctx, ImportPrivateKeyImageWalletArgs args);

// Every entry of the network's wallet folder (made when missing) whose extension is "wallet" in
// any ASCII case, ordered by name with A-Z lower-cased, stably; an entry that cannot be read or
// whose name is not UTF-8 is logged and left out. Failures: the network and home texts, "Unable
// to create wallet directory: <error>", "Unable to read wallet directory: <error>".
std::expected<std::vector<core::WalletListEntryView>, std::string> list_wallets(
    Platform& platform, ListWalletsArgs args);

// An open-file dialog held in the network's wallet folder, filtered to wallet files or PNG
// images; null when cancelled. "Unable to open wallet file picker: <error>" and "Unable to open
// private key image picker: <error>" for a failed dialog.
std::expected<std::optional<core::WalletListEntryView>, std::string> select_wallet_file(
    Platform& platform, SelectWalletFileArgs args);
std::expected<std::optional<core::SavedFileView>, std::string> select_private_key_image(
    Platform& platform, SelectPrivateKeyImageArgs args);

// The active wallet's summary with its image read from the file now, or null when no wallet is
// open. Fails only with "Wallet session lock was poisoned.".
std::expected<std::optional<core::WalletSummaryView>, std::string> active_wallet(
    CommandContext& ctx, ActiveWalletArgs args);

std::expected<core::GuiSettingsView, std::string> read_gui_settings(Platform& platform,
                                                                    ReadGuiSettingsArgs args);
std::expected<std::vector<core::BroadcastNodeView>, std::string> list_broadcast_nodes(
    Platform& platform, ListBroadcastNodesArgs args);
std::expected<void, std::string> save_gui_settings_command(Platform& platform,
                                                           SaveGuiSettingsArgs args);

// The seven-line private key document saved where the user picks (mode 0600; ".txt" added to a
// name without extension); null when cancelled. The key must open the session's wallet file.
// Failures: decrypt_active_wallet's texts, "Unable to open private key backup save dialog:
// <error>", "Unable to save private key backup: <error>".
std::expected<std::optional<std::string>, std::string> backup_active_wallet_private_key(
    CommandContext& ctx, BackupActiveWalletPrivateKeyArgs args);

// The wallet's addresses, keys and the trimmed wallet key for the page's printout; writes nothing.
std::expected<core::WalletBackupView, std::string> printable_wallet_backup(
    CommandContext& ctx, PrintableWalletBackupArgs args);

// The wallet image of the session's wallet file saved as a PNG where the user picks (mode 0600;
// ".png" added to a name without extension); null when cancelled. Failures: the session texts,
// "This wallet does not contain a private key image.", "Private key image data was not valid
// base64: <fault>", "Unable to open image backup save dialog: <error>", "Unable to save wallet
// image backup: <error>".
std::expected<std::optional<std::string>, std::string> backup_active_wallet_image(
    CommandContext& ctx, BackupActiveWalletImageArgs args);

// The private key document of a backup: seven lines, each ended by LF.
std::string private_key_backup_document(std::string_view wallet_name,
                                        std::string_view short_address,
                                        const std::optional<std::string>& vanity_address,
                                        std::string_view public_key, std::string_view private_key);

// The wallet name without every trailing ".wallet", then `suffix`.
std::string backup_file_name(std::string_view wallet_name, std::string_view suffix);

void register_wallet_commands(CommandRegistry& registry);

}  // namespace brevane::app
