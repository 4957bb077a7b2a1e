/*
 * Finds, reads and writes the files kept beside the active wallet's file. Paths are built from the
 * wallet path and address copied out of the session, so a path belongs to the wallet that was
 * active at that moment. Reads treat a missing or blank file as absent and answer the caller's
 * default. Writes check and reformat the JSON, hold the result to the size cap the readers use,
 * and then replace the file atomically. Callers pass the opening words of the failure texts.
 */
#include "wallet_app/store_files.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/atomic_file.h"
#include "common/exact_json.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBadShortAddress = "Active wallet short address is invalid.";

// Path and address are copied together under one lock, so they belong to the same wallet.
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
  // For example, "/data/a.wallet" and "address_book.json" give "/data/address_book.json".
  return fs::path(wallet_path).parent_path() / name;
}

// "<prefix><suffix>" beside the wallet file, the prefix being the hex of the 22 address bytes.
std::expected<fs::path, std::string> prefixed_store(WalletState& state, std::string_view suffix) {
  auto place = wallet_place(state);
  if (!place) return std::unexpected(std::move(place.error()));
  // The name is made from the decoded bytes and not from the address text: 22 bytes give 44 hex
  // digits. An address that does not decode fails here, before a path is built.
  const auto bytes = core::short_address_from_text(place->short_address);
  if (!bytes) return std::unexpected(std::string(kBadShortAddress));
  return beside_wallet(place->wallet_path, core::hex_encode(*bytes) + std::string(suffix));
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
// Carries no address prefix, so wallets whose files lie in the same folder share one address book.
std::expected<fs::path, std::string> address_book_file_path(WalletState& state) {
  auto place = wallet_place(state);
  if (!place) return std::unexpected(std::move(place.error()));
  return beside_wallet(place->wallet_path, "address_book.json");
}

namespace {

// The file's text, or nothing when it is not there or holds only white space.
std::expected<std::optional<std::string>, std::string> stored_text_if_any(
    const fs::path& path, StoredKind kind, std::string_view read_failure,
    std::string_view not_utf8) {
  // The kind's byte cap is handed to the reader, the same cap write_store_text holds its output
  // to.
  auto text = core::read_whole_file_if_present(path, stored_document(kind).limits.bytes);
  if (!text) return std::unexpected(std::string(read_failure) + text.error());
  // Blank text counts as absent and is tested before the encoding, so an empty file gives the
  // caller's default and no error.
  if (!*text || core::trim_ascii(**text).empty()) return std::nullopt;
  if (!core::is_valid_utf8(**text)) return std::unexpected(std::string(not_utf8));
  return std::move(*text);
}

}  // namespace

// Checks the size and the encoding but not the JSON, so a caller must be ready for text that does
// not parse; read_store_text adds that check.
std::expected<std::string, std::string> read_store_file(const fs::path& path, StoredKind kind,
                                                        std::string_view absent_text,
                                                        std::string_view read_failure,
                                                        std::string_view not_utf8) {
  auto text = stored_text_if_any(path, kind, read_failure, not_utf8);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::string(absent_text);
  return std::move(**text);
}

std::expected<std::string, std::string> read_store_text(const fs::path& path, StoredKind kind,
                                                        std::string_view absent_text,
                                                        std::string_view read_failure,
                                                        std::string_view not_utf8) {
  auto text = stored_text_if_any(path, kind, read_failure, not_utf8);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::string(absent_text);
  // Passed to the page unparsed: only the JSON its kind holds goes further.
  if (auto checked = check_stored_text(kind, **text); !checked) {
    return std::unexpected(std::string(read_failure) + checked.error().reason);
  }
  return std::move(**text);
}

std::expected<void, std::string> write_store_text(const fs::path& path, StoredKind kind,
                                                  std::string_view document,
                                                  std::string_view invalid_json,
                                                  std::string_view write_failure,
                                                  TemporarySweep sweep) {
  const auto text = store_text_of(kind, document, invalid_json, write_failure);
  if (!text) return std::unexpected(text.error());
  const std::size_t cap = stored_document(kind).limits.bytes;
  // Counts the formed text, whose length can differ from the document's. Going over the cap would
  // leave a file the readers above refuse, so the old file is left as it is.
  if (text->size() > cap) {
    return std::unexpected(std::string(write_failure) + "it would be " +
                           std::to_string(text->size()) + " bytes, more than its cap of " +
                           std::to_string(cap) + " bytes; nothing was written.");
  }
  return write_formed_store_text(path, *text, write_failure, sweep);
}

std::expected<std::string, std::string> store_text_of(StoredKind kind, std::string_view document,
                                                      std::string_view invalid_json,
                                                      std::string_view write_failure) {
  // Counted before anything is built: a document its reader would refuse is not stored. Its
  // bytes are the compact text's here; the caller counts the stored text's.
  core::JsonLimits limits = stored_document(kind).limits;
  // Set to the document's own size, so the byte limit cannot trip here and the kind's other limits
  // decide.
  limits.bytes = document.size();
  if (auto checked = core::check_json_within(document, limits); !checked) {
    // Too deep is the parser's own rule, worded as the parser words it.
    const bool too_deep = checked.error().reason == core::json_too_deep(limits.depth);
    // A passed limit other than depth is reported here under the write failure's words. Malformed
    // JSON and too deep nesting fall through to the parser, whose error goes out under
    // `invalid_json`.
    if (checked.error().fault == core::JsonFault::kPastLimit && !too_deep) {
      return std::unexpected(std::string(write_failure) + checked.error().reason +
                             "; nothing was written.");
    }
  }
  // Uses the same depth limit as the check above, so a document found too deep there is refused
  // here too.
  const auto parsed = core::parse_exact_json(document, stored_document(kind).limits.depth);
  if (!parsed) return std::unexpected(std::string(invalid_json) + parsed.error());
  return parsed->pretty();
}

// Writes the text as given, without counting or parsing it: a caller that comes here directly
// brings text from store_text_of and holds it to the kind's cap itself.
std::expected<void, std::string> write_formed_store_text(const fs::path& path,
                                                         std::string_view text,
                                                         std::string_view write_failure,
                                                         TemporarySweep sweep) {
  core::AtomicWriteOptions options;
  options.existing = core::ExistingFile::kReplace;
  // Replacing a file leaves its permissions as they were, and a link in its place stays a link.
  options.keep_existing_mode_and_link = true;
  // Leftover temporaries are swept when the caller asks for it on each write; otherwise this write
  // leaves them alone.
  options.sweep_stale_temporaries = sweep == TemporarySweep::kEachWrite;
  if (auto written = core::write_file_atomically(path, text, options); !written) {
    return std::unexpected(std::string(write_failure) + written.error().reason);
  }
  return {};
}

std::expected<void, std::string> remove_cache_file(const fs::path& path) {
  // A file that is already gone counts as removed, so the call can be repeated.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("Unable to remove " + path.string() + ": " + core::errno_text(errno));
  }
  return {};
}

}  // namespace brevane::app
