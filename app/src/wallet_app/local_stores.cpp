#include "wallet_app/local_stores.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/atomic_file.h"
#include "common/exact_json.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "wallet_app/nft_cache.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;

// Stores are read whole, however large.
constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max() / 4;
constexpr std::string_view kBadShortAddress = "Active wallet short address is invalid.";

struct WalletPlace {
  std::string wallet_path;
  std::string short_address;
};

std::expected<WalletPlace, std::string> wallet_place(WalletState& state) {
  auto copied = state.session.with_lock([](std::optional<ActiveWallet>& wallet) {
    return wallet ? std::optional(WalletPlace{wallet->wallet_path, wallet->keys.short_address})
                  : std::nullopt;
  });
  if (!copied) return std::unexpected(std::move(copied.error()));
  if (!*copied) return std::unexpected(std::string(kNoWalletLoaded));
  return std::move(**copied);
}

// The wallet file's path with its last component replaced by `name`.
fs::path beside_wallet(const std::string& wallet_path, const std::string& name) {
  return fs::path(wallet_path).parent_path() / name;
}

// "<prefix><suffix>" beside the wallet file, the prefix being the hex of the 22 address bytes.
std::expected<fs::path, std::string> prefixed_store(WalletState& state, std::string_view suffix) {
  auto place = wallet_place(state);
  if (!place) return std::unexpected(std::move(place.error()));
  const auto bytes = core::short_address_from_text(place->short_address);
  if (!bytes) return std::unexpected(std::string(kBadShortAddress));
  return beside_wallet(place->wallet_path, core::hex_encode(*bytes) + std::string(suffix));
}

std::expected<void, std::string> create_history_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("Unable to create transaction history directory: " + ec.message());
  return {};
}

}  // namespace

std::expected<fs::path, std::string> transaction_cache_path(WalletState& state) {
  return prefixed_store(state, ".address_transactions.json");
}
std::expected<fs::path, std::string> transaction_history_dir(WalletState& state) {
  return prefixed_store(state, ".address_transactions");
}
std::expected<fs::path, std::string> nft_cache_dir(WalletState& state) {
  return prefixed_store(state, "_nfts");
}
std::expected<fs::path, std::string> storage_labels_path(WalletState& state) {
  return prefixed_store(state, ".storage_labels.json");
}
std::expected<fs::path, std::string> address_book_file_path(WalletState& state) {
  auto place = wallet_place(state);
  if (!place) return std::unexpected(std::move(place.error()));
  return beside_wallet(place->wallet_path, "address_book.json");
}

std::expected<std::string, std::string> read_store_text(const fs::path& path,
                                                        std::string_view absent_text,
                                                        std::string_view read_failure,
                                                        std::string_view not_utf8) {
  auto text = core::read_whole_file_if_present(path, kNoSizeLimit);
  if (!text) return std::unexpected(std::string(read_failure) + text.error());
  if (!*text) return std::string(absent_text);
  if (!core::is_valid_utf8(**text)) return std::unexpected(std::string(not_utf8));
  return std::move(**text);
}

std::expected<void, std::string> write_store_text(const fs::path& path, std::string_view document,
                                                  std::string_view invalid_json,
                                                  std::string_view write_failure) {
  const auto parsed = core::parse_exact_json(document);
  if (!parsed) return std::unexpected(std::string(invalid_json) + parsed.error());
  core::AtomicWriteOptions options;
  options.existing = core::ExistingFile::kReplace;
  options.keep_existing_mode_and_link = true;
  if (auto written = core::write_file_atomically(path, parsed->pretty(), options); !written) {
    return std::unexpected(std::string(write_failure) + written.error().reason);
  }
  return {};
}

std::expected<std::string, std::string> check_transaction_record_name(std::string_view name) {
  const std::string_view trimmed = core::trim_unicode(name);
  if (trimmed.size() != 13 || !trimmed.ends_with(".json")) {
    return std::unexpected("Transaction record filename must look like 00000001.json.");
  }
  for (const char c : trimmed.substr(0, 8)) {
    if (c < '0' || c > '9') {
      return std::unexpected("Transaction record filename must start with 8 digits.");
    }
  }
  return std::string(trimmed);
}

std::expected<void, std::string> remove_cache_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("Unable to remove " + path.string() + ": " + core::errno_text(errno));
  }
  return {};
}

std::expected<std::string, std::string> read_local_transaction_cache(
    CommandContext& ctx, ReadLocalTransactionCacheArgs) {
  std::lock_guard lock(ctx.state.history_cache_lock);
  const auto path = transaction_cache_path(ctx.state);
  if (!path) return std::unexpected(path.error());
  return read_store_text(*path, "{}", "Unable to read local transaction cache: ",
                         "Local transaction cache is not valid UTF-8.");
}

std::expected<void, std::string> write_local_transaction_cache(
    CommandContext& ctx, WriteLocalTransactionCacheArgs args) {
  std::lock_guard lock(ctx.state.history_cache_lock);
  const auto path = transaction_cache_path(ctx.state);
  if (!path) return std::unexpected(path.error());
  return write_store_text(*path, args.cache_json, "Transaction cache must be valid JSON: ",
                          "Unable to write local transaction cache: ");
}

std::expected<std::string, std::string> read_local_transaction_index(
    CommandContext& ctx, ReadLocalTransactionIndexArgs) {
  std::lock_guard lock(ctx.state.history_cache_lock);
  const auto dir = transaction_history_dir(ctx.state);
  if (!dir) return std::unexpected(dir.error());
  return read_store_text(*dir / "index.json", "{}", "Unable to read local transaction index: ",
                         "Local transaction index is not valid UTF-8.");
}

std::expected<void, std::string> write_local_transaction_index(
    CommandContext& ctx, WriteLocalTransactionIndexArgs args) {
  std::lock_guard lock(ctx.state.history_cache_lock);
  const auto dir = transaction_history_dir(ctx.state);
  if (!dir) return std::unexpected(dir.error());
  if (auto created = create_history_dir(*dir); !created) return created;
  return write_store_text(
      *dir / "index.json", args.index_json,
      "Transaction index must be valid JSON: ", "Unable to write local transaction index: ");
}

std::expected<std::string, std::string> read_local_transaction_record(
    CommandContext& ctx, ReadLocalTransactionRecordArgs args) {
  std::lock_guard lock(ctx.state.history_cache_lock);
  const auto dir = transaction_history_dir(ctx.state);
  if (!dir) return std::unexpected(dir.error());
  const auto name = check_transaction_record_name(args.file_name);
  if (!name) return std::unexpected(name.error());
  return read_store_text(*dir / *name, "{}", "Unable to read local transaction record: ",
                         "Local transaction record is not valid UTF-8.");
}

std::expected<void, std::string> write_local_transaction_record(
    CommandContext& ctx, WriteLocalTransactionRecordArgs args) {
  std::lock_guard lock(ctx.state.history_cache_lock);
  const auto dir = transaction_history_dir(ctx.state);
  if (!dir) return std::unexpected(dir.error());
  if (auto created = create_history_dir(*dir); !created) return created;
  const auto name = check_transaction_record_name(args.file_name);
  if (!name) return std::unexpected(name.error());
  return write_store_text(*dir / *name, args.record_json, "Transaction record must be valid JSON: ",
                          "Unable to write local transaction record: ");
}

std::expected<std::string, std::string> read_address_book(CommandContext& ctx,
                                                          ReadAddressBookArgs) {
  std::lock_guard lock(ctx.state.address_book_lock);
  const auto path = address_book_file_path(ctx.state);
  if (!path) return std::unexpected(path.error());
  return read_store_text(*path, R"({"entries":{}})",
                         "Unable to read address book: ", "Address book is not valid UTF-8.");
}

std::expected<void, std::string> write_address_book(CommandContext& ctx,
                                                    WriteAddressBookArgs args) {
  std::lock_guard lock(ctx.state.address_book_lock);
  const auto path = address_book_file_path(ctx.state);
  if (!path) return std::unexpected(path.error());
  return write_store_text(*path, args.address_book_json,
                          "Address book must be valid JSON: ", "Unable to write address book: ");
}

std::expected<std::string, std::string> read_storage_labels(CommandContext& ctx,
                                                            ReadStorageLabelsArgs) {
  const auto path = storage_labels_path(ctx.state);
  if (!path) return std::unexpected(path.error());
  return read_store_text(*path, R"({"labels":{}})", "Unable to read storage labels: ",
                         "Storage labels file is not valid UTF-8.");
}

std::expected<void, std::string> write_storage_labels(CommandContext& ctx,
                                                      WriteStorageLabelsArgs args) {
  const auto path = storage_labels_path(ctx.state);
  if (!path) return std::unexpected(path.error());
  return write_store_text(*path, args.storage_labels_json, "Storage labels must be valid JSON: ",
                          "Unable to write storage labels: ");
}

std::expected<void, std::string> clear_wallet_cache(CommandContext& ctx,
                                                    ClearWalletCacheArgs args) {
  const std::string kind = core::ascii_lower(core::trim_unicode(args.cache_kind));
  if (kind == "history") {
    std::lock_guard lock(ctx.state.history_cache_lock);
    const auto file = transaction_cache_path(ctx.state);
    if (!file) return std::unexpected(file.error());
    if (auto removed = remove_cache_file(*file); !removed) return removed;
    const auto dir = transaction_history_dir(ctx.state);
    if (!dir) return std::unexpected(dir.error());
    std::error_code ec;
    fs::remove_all(*dir, ec);  // a missing folder is no error
    if (ec) return std::unexpected("Unable to remove " + dir->string() + ": " + ec.message());
    return {};
  }
  if (kind == "address_book") {
    std::lock_guard lock(ctx.state.address_book_lock);
    const auto file = address_book_file_path(ctx.state);
    if (!file) return std::unexpected(file.error());
    return remove_cache_file(*file);
  }
  const bool images = kind == "nft" || kind == "nft_media" || kind == "nft_images";
  if (images || kind == "nft_details") {
    std::lock_guard lock(ctx.state.nft_cache_lock);
    const auto dir = nft_cache_dir(ctx.state);
    if (!dir) return std::unexpected(dir.error());
    return remove_nft_cache_files(*dir, images ? kNftImageFile : kNftRecordFile);
  }
  return std::unexpected("Unknown cache type.");
}

std::expected<std::optional<std::string>, std::string> save_history_export(
    CommandContext& ctx, SaveHistoryExportArgs args) {
  const std::string format = core::ascii_lower(core::trim_unicode(args.format));
  std::string label;
  if (format == "json") label = "JSON";
  if (format == "xml") label = "XML";
  if (format == "csv") label = "CSV";
  if (label.empty()) return std::unexpected("Export format must be json, xml, or csv.");
  const std::string extension = "." + format;

  std::string name = core::trim_unicode_copy(args.default_file_name);
  if (name.empty()) name = "brevane-history" + extension;
  if (!core::ascii_lower(name).ends_with(extension)) name += extension;

  DialogRequest request;
  request.kind = DialogKind::kSaveFile;
  request.filter = DialogFilter{label, {format}};
  request.default_name = name;
  auto chosen = ctx.platform.show_dialog(request);
  if (!chosen) return std::unexpected("Unable to open export save dialog: " + chosen.error());
  if (!*chosen) return std::nullopt;

  fs::path path = **chosen;
  const std::string file_name = path.filename().string();
  if (file_name.find('.', 1) == std::string::npos) path += extension;

  // An export is the user's own document for other programs: readable like any file they save.
  core::AtomicWriteOptions options;
  options.mode = 0644;
  options.existing = core::ExistingFile::kReplace;
  options.keep_existing_mode_and_link = true;
  if (auto written = core::write_file_atomically(path, args.contents, options); !written) {
    return std::unexpected("Unable to save history export: " + written.error().reason);
  }
  return path.string();
}

}  // namespace brevane::app
