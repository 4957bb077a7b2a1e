/*
 * Resolves the folder for saved transactions, vets the names used in it, and moves JSON between
 * its files and memory. A read goes through the name check, the folder step, a size-bounded read,
 * the UTF-8 check, the stored-text limits and the parser. A write takes the name from the record's
 * own hash, then serialises, replaces the file and returns the review. Each step reports through
 * std::expected, so the first failure ends the chain and its text reaches the caller, sometimes
 * behind a prefix naming the step.
 */
#include "commands/unbroadcast_files.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "commands/unbroadcast_review.h"
#include "common/atomic_file.h"
#include "common/exact_json.h"
#include "common/json_text.h"
#include "common/network_paths_and_settings.h"
#include "common/utf8.h"
#include "wallet_app/gui_settings.h"
#include "wallet_app/stored_documents.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view kSeparators = "Transaction filename cannot contain path separators.";

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
// compare below 0x20 and get an accented name refused.
bool refused_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '/' || c == '\\' || c == ':' || byte < 0x20;
}

}  // namespace

std::expected<std::string, std::string> ensure_unbroadcast_directory() {
  auto settings = load_gui_settings();
  if (!settings) return std::unexpected(std::move(settings.error()));
  std::string folder = std::move(settings->unbroadcast_transactions_path);
  // A relative folder belongs to the settings file's folder, never to whatever folder the
  // program happens to run in.
  if (!folder.empty() && fs::path(folder).is_relative()) {
    auto settings_file = core::settings_file_path();
    if (!settings_file) return std::unexpected(std::move(settings_file.error()));
    // With the settings file in /home/u/app, a folder of "pending" becomes /home/u/app/pending; an
    // absolute folder skips this branch unchanged.
    folder = (settings_file->parent_path() / folder).string();
  }
  // The error_code overload reports failure through ec instead of throwing, and a folder that
  // already exists leaves ec clear.
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  if (ec) {
    return std::unexpected("Unable to create unbroadcast transaction directory: " + ec.message());
  }
  return folder;
}

std::expected<std::string, std::string> validate_transaction_file_name(std::string_view name) {
  // This is a view into the caller's text, which is why the accepted name is copied into a new
  // string at the end.
  const std::string_view trimmed = core::trim_unicode(name);
  if (trimmed.empty()) return std::unexpected(std::string("Transaction filename cannot be empty."));
  for (const char c : trimmed) {
    if (refused_character(c)) return std::unexpected(std::string(kSeparators));
  }
  // Two dots are refused wherever they stand, so "a..json" fails as well as "../a.json", and with
  // the separator message.
  if (trimmed.find("..") != std::string_view::npos) {
    return std::unexpected(std::string(kSeparators));
  }
  // The last dot decides the ending: "a.JSON" passes, while "a.json.txt" and a name without a dot
  // fail.
  const std::size_t dot = trimmed.rfind('.');
  if (dot == std::string_view::npos || !core::ascii_iequals(trimmed.substr(dot + 1), "json")) {
    return std::unexpected(std::string("Transaction filename must end with .json."));
  }
  return std::string(trimmed);
}

std::string join_unbroadcast_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets no slash, since adding one would turn a bare name into a path at the
  // root.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::expected<std::string, std::string> unbroadcast_file_text(const Json& value) {
  // A file that came from outside (an offer to countersign) may have any shape.
  return core::bounded_pretty_json(value);
}

namespace {

// A saved transaction's value: a text past the kind's limits is refused before it is built (it
// may have come from another person), then read keeping wide integers.
std::expected<Json, std::string> saved_transaction_value(std::string_view text) {
  // Just the past-limit fault stops here. Another fault found by this check is left to the parser
  // below, so the user sees the parser's wording for malformed text.
  if (auto within = check_stored_text(StoredKind::kSavedTransaction, text);
      !within && within.error().fault == core::JsonFault::kPastLimit) {
    return std::unexpected(std::move(within.error().reason));
  }
  return core::parse_json_keeping_wide_integers(text);
}

}  // namespace

std::expected<Json, std::string> parse_unbroadcast_text(std::string_view text) {
  auto value = saved_transaction_value(text);
  if (!value)
    return std::unexpected("Unable to parse unbroadcast transaction JSON: " + value.error());
  return std::move(*value);
}

std::expected<UnbroadcastFile, std::string> read_unbroadcast_transaction(std::string_view name) {
  // The name is judged before the folder step, so a refused name creates no directory.
  auto file_name = validate_transaction_file_name(name);
  if (!file_name) return std::unexpected(std::move(file_name.error()));
  auto folder = ensure_unbroadcast_directory();
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::string path = join_unbroadcast_path(*folder, *file_name);
  auto value = read_unbroadcast_file(path, *file_name);
  if (!value) return std::unexpected(std::move(value.error()));
  return UnbroadcastFile{std::move(path), std::move(*value)};
}

std::expected<Json, std::string> read_unbroadcast_file(const std::filesystem::path& path,
                                                       std::string_view file_name) {
  auto text = core::read_whole_file(path, kMaxTransactionFileBytes);
  if (!text) return std::unexpected("Unable to read unbroadcast transaction: " + text.error());
  // Checked ahead of the parser so that badly encoded bytes are reported as a read failure, not as
  // a file of the wrong kind.
  if (!core::is_valid_utf8(*text)) {
    return std::unexpected(
        std::string("Unable to read unbroadcast transaction: stream did not contain valid UTF-8"));
  }
  auto value = saved_transaction_value(*text);
  if (!value) {
    return std::unexpected(std::string(file_name) +
                           " is not a saved transaction file: " + value.error());
  }
  return std::move(*value);
}

std::expected<SavedUnbroadcastFile, std::string> write_unbroadcast_transaction_file(
    const Json& transaction, const std::optional<ReviewingWallet>& wallet) {
  const std::string hash = json_trimmed_string_field(transaction, "hash");
  if (hash.empty()) return std::unexpected(std::string("Transaction hash could not be created."));
  // The hash comes from the record, not from this program's builders alone: it must still name
  // a plain file inside the folder.
  auto file_name = validate_transaction_file_name(hash + ".json");
  if (!file_name) return std::unexpected(std::move(file_name.error()));
  auto folder = ensure_unbroadcast_directory();
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::string path = join_unbroadcast_path(*folder, *file_name);
  // The whole text is built before the write starts, so a value that cannot be serialised leaves
  // an earlier file of that name as it was.
  auto text = unbroadcast_file_text(transaction);
  if (!text) return std::unexpected("Failed to serialize transaction: " + text.error());
  // Replacing is needed for offers: their hash covers the unsigned fields, so a copy that gains
  // its second signature keeps the same hash and file name.
  const core::AtomicWriteOptions options{.mode = 0644, .existing = core::ExistingFile::kReplace};
  if (auto written = core::write_file_atomically(path, *text, options); !written) {
    return std::unexpected("Failed to save transaction: " + written.error().reason);
  }
  // The review judges the value in memory, not the file read back. It takes the checked file name,
  // while folder and path are moved into the result.
  return SavedUnbroadcastFile{std::move(*folder), std::move(path),
                              review_unbroadcast_transaction(*file_name, transaction, wallet)};
}

}  // namespace brevane::app
