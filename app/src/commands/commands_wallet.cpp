/*
 * Opens, creates, imports, lists and backs up wallet files, and hands the window its settings and
 * node list. Commands that open a wallet check their input, obtain a decrypted record and end in
 * open_as_active, which replaces the session's wallet only after all else has succeeded. New
 * wallets first pass through prepare_new_wallet, whose result also keeps the count of wallets in
 * making raised until the command returns. Backups take the wallet from the session and write
 * through one shared save dialog.
 */
#include "commands/commands_wallet.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/hex.h"
#include "common/log.h"
#include "common/name_order.h"
#include "common/network_paths_and_settings.h"
#include "common/utf8.h"
#include "decryption/text.h"
#include "encryption/images.h"
#include "wallet_app/gui_settings.h"
#include "wallet_app/wallet_files.h"
#include "wallets/create_wallet.h"
#include "wallets/load_wallets.h"
#include "wallets/save_wallet.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;

// Far above any key image the wallet writes (about 130 kB); a larger file is not read.
constexpr std::size_t kMaxKeyImageBytes = core::kMaxWalletFileBytes;
constexpr std::string_view kListTarget = "brevane::wallet_app::list_wallets";

// The file-system entry at the path, links followed.
bool entry_exists(const std::string& path) {
  // A folder counts as present. Any failure of stat counts as absent, which includes a link whose
  // target is gone and a parent folder that may not be searched.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// For text shown or returned to the caller. Where a name is not valid UTF-8 the text differs from
// the bytes on disk.
std::string path_text(const fs::path& path) {
  return core::utf8_lossy(path.native());
}

// The network's wallet folder, made with its parents.
std::expected<fs::path, std::string> ready_wallet_dir(std::string_view network) {
  // The test below asks whether the network name was understood, not which network it is; the
  // answer itself is `*testnet`.
  const auto testnet = core::parse_network(network);
  if (!testnet) return std::unexpected(testnet.error());
  auto dir = core::network_wallet_dir(*testnet);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // A folder that already exists is not an error. Listing and picking come through here too, so
  // the first look at a network creates its folder and finds it empty instead of failing.
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected("Unable to create wallet directory: " + ec.message());
  return std::move(*dir);
}

// Counts its command among those making a wallet file while it lives.
class WalletInMaking {
 public:
  // The counter is borrowed and must outlive this object; the one used here belongs to
  // WalletState.
  explicit WalletInMaking(std::atomic<int>& count) : count_(&count) { ++*count_; }
  // Takes over the count without raising it again. With a counter at 0, construction makes it 1, a
  // move leaves it at 1, the emptied source does nothing when destroyed, and the final owner
  // brings it back to 0. NewWalletTarget needs this to be moved into the returned expected.
  WalletInMaking(WalletInMaking&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
  // Assignment would have to release the count already held, so it is ruled out instead.
  WalletInMaking& operator=(WalletInMaking&&) = delete;
  ~WalletInMaking() {
    if (count_) --*count_;
  }

 private:
  // Null once moved from, which tells the destructor that the count is no longer this object's to
  // lower.
  std::atomic<int>* count_;
};

// Where a new wallet goes, after the name, network, folder and existence checks.
struct NewWalletTarget {
  std::string file_name;  // "<stem>.wallet"
  std::string path;       // the path text, also the session's wallet_path
  // Held for its lifetime alone. The commands keep the target in a local, so the count drops when
  // they return, on the failing paths as well, and moving `file_name` and `path` out earlier does
  // not affect it.
  WalletInMaking making;
};

std::string already_exists(std::string_view file_name) {
  return "A wallet named " + std::string(file_name) + " already exists.";
}

std::expected<NewWalletTarget, std::string> prepare_new_wallet(WalletState& state,
                                                               std::string_view wallet_name,
                                                               std::string_view network) {
  // The name is checked before the folder is made, so a bad name leaves nothing behind on disk.
  auto file_name = core::wallet_file_name(wallet_name);
  if (!file_name) return std::unexpected(file_name.error());
  const auto dir = ready_wallet_dir(network);
  if (!dir) return std::unexpected(dir.error());
  const fs::path path = *dir / *file_name;
  // A file or a folder of that name blocks it alike. The write links the file into place, so a
  // wallet made between this test and the write is not replaced either.
  if (entry_exists(path.native())) return std::unexpected(already_exists(*file_name));
  // The count is raised only here, after the last check, so a refused name does not touch it.
  return NewWalletTarget{std::move(*file_name), path_text(path),
                         WalletInMaking(state.wallets_in_making)};
}

// The last step of every command that opens a wallet: the only one that changes the session.
std::expected<core::WalletSummaryView, std::string> open_as_active(WalletState& state,
                                                                   std::string wallet_name,
                                                                   std::string wallet_path,
                                                                   core::WalletRecord record) {
  // Must come before the moves below, which empty the name, the path and the record that the
  // summary is built from.
  auto summary = build_wallet_summary(wallet_name, wallet_path, record);
  ActiveWallet wallet{std::move(wallet_name), std::move(wallet_path), std::move(record.keys),
                      std::move(record.vanity_address), std::move(record.wallet_key)};
  // If the session refuses the wallet, the finished summary is dropped and the caller gets only
  // the error.
  if (auto set = set_active_wallet(state, std::move(wallet)); !set) {
    return std::unexpected(set.error());
  }
  return summary;
}

// The write of an imported wallet, with a file that appeared meanwhile reported as taken.
std::expected<core::WalletRecord, std::string> write_imported(const NewWalletTarget& target,
                                                              std::string_view wallet_key,
                                                              std::string_view private_key,
                                                              std::string_view prefix) {
  auto record = write_wallet_from_private_key(target.path, wallet_key, private_key);
  if (record) return record;
  // The writer reports a taken name as one fixed text, so it is recognised by comparison. It then
  // gets the same message as the earlier existence check, without the caller's prefix.
  if (record.error() == kImportedWalletFileExists) {
    return std::unexpected(already_exists(target.file_name));
  }
  return std::unexpected(std::string(prefix) + record.error());
}

// True when the file name has an extension: a dot that is not its first character.
bool has_extension(const fs::path& path) {
  // Only the last component is looked at, so a dot in a folder name does not count. "notes.txt"
  // and "notes." both have an extension by this rule, while "notes" and ".notes" do not.
  const std::string name = path.filename().native();
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0;
}

// What differs between the two backups. Both failure texts are prefixes that the reason is
// appended to.
struct SaveDialogSpec {
  std::string_view filter_label;
  std::string_view extension;
  std::string_view dialog_failure;
  std::string_view write_failure;
};

constexpr SaveDialogSpec kKeyBackup{
    "Text", "txt",
    "Unable to open private key backup save dialog: ", "Unable to save private key backup: "};
constexpr SaveDialogSpec kImageBackup{
    "PNG Image", "png",
    "Unable to open image backup save dialog: ", "Unable to save wallet image backup: "};

// Asks for a file name, adds the extension when the name has none, and writes the bytes whole
// with mode 0600 (they are key material). Null when the user cancels.
std::expected<std::optional<std::string>, std::string> save_through_dialog(
    Platform& platform, const SaveDialogSpec& spec, std::string default_name,
    std::string_view bytes) {
  DialogRequest request;
  request.kind = DialogKind::kSaveFile;
  request.filter = DialogFilter{std::string(spec.filter_label), {std::string(spec.extension)}};
  request.default_name = std::move(default_name);
  auto chosen = platform.show_dialog(request);
  // Two layers are unpacked here: an error means the dialog itself failed, while a value holding
  // an empty optional means the user cancelled, which is a success with nothing to report.
  if (!chosen) return std::unexpected(std::string(spec.dialog_failure) + chosen.error());
  if (!*chosen) return std::optional<std::string>();
  fs::path path = std::move(**chosen);
  // `+=` appends to the file name, where `/=` would add a path component. With the "txt" spec,
  // "key" becomes "key.txt" and "key.bak" is left as it is.
  if (!has_extension(path)) path += "." + std::string(spec.extension);
  if (auto written = core::write_file_atomically(
          path, bytes, {.mode = 0600, .existing = core::ExistingFile::kReplace});
      !written) {
    return std::unexpected(std::string(spec.write_failure) + written.error().reason);
  }
  // Answers the path actually written, including an extension added above, not the one the dialog
  // returned.
  return std::optional<std::string>(path_text(path));
}

// The open-file dialog of the two pickers, held in the network's wallet folder.
DialogOutcome pick_in_wallet_dir(Platform& platform, const fs::path& dir, std::string_view label,
                                 std::string_view extension) {
  DialogRequest request;
  request.kind = DialogKind::kOpenFile;
  request.filter = DialogFilter{std::string(label), {std::string(extension)}};
  request.folder = dir;
  // Set together with `folder`, which alone would only propose a starting place.
  request.force_folder = true;
  return platform.show_dialog(request);
}

}  // namespace

std::expected<core::WalletSummaryView, std::string> load_wallet(CommandContext& ctx,
                                                                LoadWalletArgs args) {
  // Trimming comes before the empty checks, so input made of spaces alone is refused as empty. The
  // trimmed path is also the one stored in the session.
  std::string path = core::trim_unicode_copy(args.wallet_path);
  core::SecretString key(core::trim_unicode(args.wallet_key.view()));
  if (path.empty()) return std::unexpected(std::string("Wallet path cannot be empty."));
  if (key.view().empty()) return std::unexpected(std::string("Wallet key cannot be empty."));
  // Tested separately so that a missing file gets its own message instead of a general loading
  // failure.
  if (!entry_exists(path)) return std::unexpected(std::string("Wallet file was not found."));

  auto record = core::load_wallets(path, std::move(key));
  if (!record) return std::unexpected("Wallet loading failed: " + record.error());
  // The name has to be taken while `path` is still whole, since the call below moves it away.
  auto name = core::file_name_of_path(path);
  if (!name) return std::unexpected(name.error());
  return open_as_active(ctx.state, std::move(*name), std::move(path), std::move(*record));
}

// The key, name, network and folder are all checked before any key pair is generated. The new
// wallet is then written, read back from disk and opened like an existing one.
std::expected<core::WalletSummaryView, std::string> create_wallet(CommandContext& ctx,
                                                                  CreateWalletArgs args) {
  core::SecretString key(core::trim_unicode(args.wallet_key.view()));
  if (key.view().empty()) return std::unexpected(std::string("Wallet key cannot be empty."));
  auto target = prepare_new_wallet(ctx.state, args.wallet_name, args.network);
  if (!target) return std::unexpected(target.error());

  // The request carries only the wallet key; generate_wallet supplies the rest of the wallet.
  core::WalletRecord request;
  request.wallet_key = key;
  auto made = core::generate_wallet(request);
  if (!made) return std::unexpected("Wallet creation failed: " + made.error());
  // Create mode refuses an existing file. This covers the gap after prepare_new_wallet's check,
  // when another program could have made a file of the same name.
  if (auto saved = core::save_wallet(target->path, made->saved(), core::WalletWriteMode::kCreate);
      !saved) {
    // Loses the race, not the write, so it is reported as a taken name instead of a creation
    // failure.
    if (saved.error() == core::kWalletFileExists) {
      return std::unexpected(already_exists(target->file_name));
    }
    return std::unexpected("Wallet creation failed: " + saved.error());
  }
  // The session is filled from the file, not from the record in memory, so a file that cannot be
  // opened with this key is reported now and not at the next start. `key` is moved here and must
  // not be used afterwards.
  auto record = core::load_wallets(target->path, std::move(key));
  if (!record) return std::unexpected("Wallet creation failed: " + record.error());
  return open_as_active(ctx.state, std::move(target->file_name), std::move(target->path),
                        std::move(*record));
}

std::expected<core::WalletSummaryView, std::string> import_private_key_wallet(
    CommandContext& ctx, ImportPrivateKeyWalletArgs args) {
  // The wallet key is trimmed, as in load_wallet, so that the same typing opens the wallet later.
  // The private key is passed on just as it was received.
  const core::SecretString key(core::trim_unicode(args.wallet_key.view()));
  if (key.view().empty()) return std::unexpected(std::string("Wallet key cannot be empty."));
  auto target = prepare_new_wallet(ctx.state, args.wallet_name, args.network);
  if (!target) return std::unexpected(target.error());
  auto record =
      write_imported(*target, key.view(), args.private_key.view(), "Private key import failed: ");
  if (!record) return std::unexpected(record.error());
  // The record returned by the write is used directly; unlike create_wallet, this does not load
  // the file again itself.
  return open_as_active(ctx.state, std::move(target->file_name), std::move(target->path),
                        std::move(*record));
}

// Recovers the private key in two steps, image to encrypted text and then text to key, and from
// there follows the path of a plain private key import. The typed wallet key does double duty: it
// decrypts the image's content and protects the new wallet file.
std::expected<core::WalletSummaryView, std::string> import_private_key_image_wallet(
    CommandContext& ctx, ImportPrivateKeyImageWalletArgs args) {
  const core::SecretString key(core::trim_unicode(args.wallet_key.view()));
  const std::string image_path = core::trim_unicode_copy(args.image_path);
  if (key.view().empty()) return std::unexpected(std::string("Wallet key cannot be empty."));
  if (image_path.empty()) {
    return std::unexpected(std::string("Private key image path cannot be empty."));
  }
  // The target is checked before the image is opened, so a taken name is reported first even when
  // the image is missing too.
  auto target = prepare_new_wallet(ctx.state, args.wallet_name, args.network);
  if (!target) return std::unexpected(target.error());

  if (!entry_exists(image_path)) {
    return std::unexpected(std::string("Private key image file was not found."));
  }
  // The size limit keeps a wrongly picked huge file from being loaded whole into memory.
  const auto bytes = core::read_whole_file(image_path, kMaxKeyImageBytes);
  if (!bytes) return std::unexpected("Failed to read private key image: " + bytes.error());
  // decrypt_image takes the picture as base64 text, so the raw file bytes are encoded first. Its
  // result is still locked with the wallet key.
  const auto envelope = palette_lock::decrypt_image(core::base64_encode(core::as_bytes(*bytes)));
  if (!envelope) return std::unexpected(std::string("Failed to decode private key image."));
  const auto private_key = palette_lock::decrypt_text(*envelope, key.view());
  // A wrong wallet key ends here, before anything has been written.
  if (!private_key) return std::unexpected(std::string("Private key image decryption failed."));

  auto record =
      write_imported(*target, key.view(), private_key->view(), "Private key image import failed: ");
  if (!record) return std::unexpected(record.error());
  return open_as_active(ctx.state, std::move(target->file_name), std::move(target->path),
                        std::move(*record));
}

std::expected<std::vector<core::WalletListEntryView>, std::string> list_wallets(
    Platform&, ListWalletsArgs args) {
  const auto dir = ready_wallet_dir(args.network);
  if (!dir) return std::unexpected(dir.error());

  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  // Only failing to open the folder fails the command. Trouble later in the walk shortens the list
  // instead.
  if (ec) return std::unexpected("Unable to read wallet directory: " + ec.message());
  // One entry that cannot be read or named hides no other wallet: it is logged and skipped.
  std::vector<core::WalletListEntryView> rows;
  // Moves on with the error-code form of increment, because `++` would throw on a read failure.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().native();
    const auto dot = name.rfind('.');
    // Skips names without a dot and names whose only dot comes first, so ".wallet" alone is not
    // listed.
    if (dot == std::string::npos || dot == 0) continue;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    // Letter case is ignored and only the last extension counts: "a.WALLET" is listed,
    // "a.wallet.bak" is not. The name alone decides; the entry's type is not looked at.
    if (!core::is_valid_utf8(extension) || !core::ascii_iequals(extension, "wallet")) continue;
    auto file_name = core::file_name_of_path(it->path().native());
    if (!file_name) {
      core::log_record(core::LogLevel::kWarn, kListTarget,
                       "Skipped " + path_text(it->path()) + ": " + file_name.error());
      continue;
    }
    rows.push_back({std::move(*file_name), path_text(it->path())});
  }
  // Checked again after the loop because a failed increment can turn the iterator into the end
  // iterator, which stops the loop before its own test runs. The rows gathered so far are still
  // returned.
  if (ec) {
    core::log_record(core::LogLevel::kWarn, kListTarget,
                     "Unable to read wallet entry: " + ec.message());
  }

  // A directory walk gives entries in no particular order, so sorting is what keeps the list
  // steady between calls.
  core::sort_by_lowercase_name(rows, &core::WalletListEntryView::wallet_name);
  return rows;
}

std::expected<std::optional<core::WalletListEntryView>, std::string> select_wallet_file(
    Platform& platform, SelectWalletFileArgs args) {
  const auto dir = ready_wallet_dir(args.network);
  if (!dir) return std::unexpected(dir.error());
  auto chosen = pick_in_wallet_dir(platform, *dir, "Brevane Wallet", "wallet");
  if (!chosen) return std::unexpected("Unable to open wallet file picker: " + chosen.error());
  if (!*chosen) return std::optional<core::WalletListEntryView>();
  // Taken from the path's native bytes, so a name that cannot be expressed is an error here, while
  // `path_text` would quietly alter it.
  auto name = core::file_name_of_path((*chosen)->native());
  if (!name) return std::unexpected(name.error());
  return core::WalletListEntryView{std::move(*name), path_text(**chosen)};
}

std::expected<std::optional<core::SavedFileView>, std::string> select_private_key_image(
    Platform& platform, SelectPrivateKeyImageArgs args) {
  // The folder is not given to the dialog. This step only refuses an unknown network or a wallet
  // folder that cannot be made.
  const auto dir = ready_wallet_dir(args.network);
  if (!dir) return std::unexpected(dir.error());
  // Key images are kept where the key backups are saved, not among the wallets: the dialog
  // starts where a save dialog given no folder starts.
  DialogRequest request;
  request.kind = DialogKind::kOpenFile;
  request.filter = DialogFilter{"PNG Image", {"png"}};
  auto chosen = platform.show_dialog(request);
  if (!chosen) return std::unexpected("Unable to open private key image picker: " + chosen.error());
  if (!*chosen) return std::optional<core::SavedFileView>();
  auto name = core::file_name_of_path((*chosen)->native());
  if (!name) return std::unexpected(name.error());
  return core::SavedFileView{std::move(*name), path_text(**chosen)};
}

std::expected<std::optional<core::WalletSummaryView>, std::string> active_wallet(
    CommandContext& ctx, ActiveWalletArgs) {
  // Only the four shown fields are copied; no key leaves the session.
  auto copied = ctx.state.session.with_lock(
      [](std::optional<ActiveWallet>& slot) -> std::optional<core::WalletSummaryView> {
        // An empty slot is a normal state, not an error. It becomes the null answer below, while a
        // failure to take the lock is returned as an error.
        if (!slot) return std::nullopt;
        core::WalletSummaryView view;
        view.wallet_name = slot->wallet_name;
        view.short_address = slot->keys.short_address;
        view.vanity_address = slot->vanity_address;
        view.wallet_path = slot->wallet_path;
        return view;
      });
  if (!copied) return std::unexpected(copied.error());
  if (!*copied) return std::optional<core::WalletSummaryView>();
  core::WalletSummaryView& view = **copied;
  // The hex form is worked out from the copy, after the lock is released. It is left unset when
  // the short address does not parse, and the rest of the view is still returned.
  if (const auto bytes = core::short_address_from_text(view.short_address)) {
    view.short_address_hex = core::hex_encode(*bytes);
  }
  // Reads the wallet file, so it stays outside the lock too; other commands need not wait for the
  // disk.
  view.private_key_image = read_wallet_image_text(view.wallet_path);
  return std::move(*copied);
}

std::expected<core::GuiSettingsView, std::string> read_gui_settings(Platform&,
                                                                    ReadGuiSettingsArgs) {
  return load_gui_settings();
}

std::expected<std::vector<core::BroadcastNodeView>, std::string> list_broadcast_nodes(
    Platform&, ListBroadcastNodesArgs) {
  return read_piggyback_nodes();
}

std::expected<void, std::string> save_gui_settings_command(Platform&, SaveGuiSettingsArgs args) {
  return save_gui_settings(args.settings, args.shown_settings);
}

// The returned text contains the private key in the clear and is a plain string, so the caller has
// to move it into a SecretString, as backup_active_wallet_private_key does.
std::string private_key_backup_document(std::string_view wallet_name,
                                        std::string_view short_address,
                                        const std::optional<std::string>& vanity_address,
                                        std::string_view public_key, std::string_view private_key) {
  std::string text = "Brevane Wallet Private Key Backup\n\n";
  text.append("Wallet: ").append(wallet_name).append("\n");
  text.append("Address: ").append(short_address).append("\n");
  // A wallet without a vanity address still gets the line, so the document has the same lines for
  // each wallet.
  text.append("Vanity Address: ").append(vanity_address ? *vanity_address : "N/A").append("\n");
  text.append("Public Key: ").append(public_key).append("\n");
  text.append("Private Key: ").append(private_key).append("\n");
  return text;
}

// Strips the ending as often as it occurs: "main.wallet.wallet" with "-private-key.txt" gives
// "main-private-key.txt". The comparison is case-sensitive, so "main.WALLET" keeps its ending.
std::string backup_file_name(std::string_view wallet_name, std::string_view suffix) {
  constexpr std::string_view kExtension = ".wallet";
  while (wallet_name.ends_with(kExtension)) wallet_name.remove_suffix(kExtension.size());
  return std::string(wallet_name) + std::string(suffix);
}

std::expected<std::optional<std::string>, std::string> backup_active_wallet_private_key(
    CommandContext& ctx, BackupActiveWalletPrivateKeyArgs args) {
  // The key must be given again even though a wallet is open, because the session's copy of the
  // private key has to be decrypted for the backup.
  const auto wallet = decrypt_active_wallet(ctx.state, args.wallet_key.view());
  if (!wallet) return std::unexpected(wallet.error());
  // Kept in a named local because save_through_dialog receives only a view, which must stay valid
  // while the dialog is open and the file is written.
  const core::SecretString document(private_key_backup_document(
      wallet->wallet_name, wallet->keys.short_address, wallet->vanity_address,
      wallet->keys.public_key, wallet->keys.private_key.view()));
  return save_through_dialog(ctx.platform, kKeyBackup,
                             backup_file_name(wallet->wallet_name, "-private-key.txt"),
                             document.view());
}

std::expected<core::WalletBackupView, std::string> printable_wallet_backup(
    CommandContext& ctx, PrintableWalletBackupArgs args) {
  // Held in its own variable because it is used twice: to decrypt the wallet, and then as part of
  // the printed backup.
  core::SecretString key(core::trim_unicode(args.wallet_key.view()));
  auto wallet = decrypt_active_wallet(ctx.state, key.view());
  if (!wallet) return std::unexpected(wallet.error());
  // The values are matched to the view's fields by position, so their order here must follow its
  // declaration. They are moved, which avoids leaving a second copy of the private key in
  // `wallet`.
  return core::WalletBackupView{
      std::move(wallet->wallet_name),      std::move(wallet->keys.short_address),
      std::move(wallet->vanity_address),   std::move(wallet->keys.public_key),
      std::move(wallet->keys.private_key), std::move(key)};
}

// Asks for no wallet key, since the image is copied out as the wallet file holds it and nothing is
// decrypted.
std::expected<std::optional<std::string>, std::string> backup_active_wallet_image(
    CommandContext& ctx, BackupActiveWalletImageArgs) {
  const auto wallet = active_wallet_snapshot(ctx.state);
  if (!wallet) return std::unexpected(wallet.error());
  const auto image_text = read_wallet_image_text(wallet->wallet_path);
  // An absent image is told apart from damaged data, which fails at the decoding below.
  if (!image_text) {
    return std::unexpected(std::string("This wallet does not contain a private key image."));
  }
  // The wallet file holds the image as base64 text, while the backup has to be the picture's raw
  // bytes to open as a PNG.
  const auto image = core::base64_decode_described(*image_text);
  if (!image) {
    return std::unexpected("Private key image data was not valid base64: " + image.error());
  }
  // Borrows the decoded buffer with an explicit length, so zero bytes inside the picture do not
  // cut it short. `image` must live until the write is done.
  const std::string_view bytes(reinterpret_cast<const char*>(image->data()), image->size());
  return save_through_dialog(ctx.platform, kImageBackup,
                             backup_file_name(wallet->wallet_name, "-private-key-image.png"),
                             bytes);
}

// Handlers come in two shapes: those that need the session take a CommandContext, while listing,
// file picking and settings take only the Platform and so are not handed the wallet state.
void register_wallet_commands(CommandRegistry& registry) {
  registry.add<&load_wallet>();
  registry.add<&create_wallet>();
  registry.add<&import_private_key_wallet>();
  registry.add<&import_private_key_image_wallet>();
  registry.add<&list_wallets>();
  registry.add<&select_wallet_file>();
  registry.add<&select_private_key_image>();
  registry.add<&active_wallet>();
  registry.add<&read_gui_settings>();
  registry.add<&list_broadcast_nodes>();
  registry.add<&save_gui_settings_command>();
  registry.add<&backup_active_wallet_private_key>();
  registry.add<&printable_wallet_backup>();
  registry.add<&backup_active_wallet_image>();
}

}  // namespace brevane::app
