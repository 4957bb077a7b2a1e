#pragma once
// The unbroadcast folder and its "<hash>.json" files: where the folder is, the rule every file
// name must pass, the reader of one file and the writer that saves one signed transaction and
// answers its review. The folder is looked up in the settings on every call; nothing is cached
// and no lock guards the files (a file is always written whole, through a temporary file).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/unbroadcast_review.h"
#include "views/command_views.h"

namespace brevane::app {

// A saved or imported transaction file is read whole up to this size: a transaction of the
// largest kind is tens of kB (its other limits are in stored_documents.h).
inline constexpr std::size_t kMaxTransactionFileBytes = std::size_t{256} << 10;

// The unbroadcast folder of the GUI settings, created with its missing parents. Fails with the
// settings reader's text or "Unable to create unbroadcast transaction directory: <error>".
std::expected<std::string, std::string> ensure_unbroadcast_directory();

// The name trimmed of white space when it names a file directly inside the folder. Fails, in
// this order, with "Transaction filename cannot be empty.", "Transaction filename cannot contain
// path separators." ('/', '\', ':', NUL or another control character, or ".." anywhere) and
// "Transaction filename must end with .json." (the ending in any ASCII letter case).
std::expected<std::string, std::string> validate_transaction_file_name(std::string_view name);

// "<folder>/<name>" ('/' is the one separator; a folder ending in '/' gets no second one).
std::string join_unbroadcast_path(std::string_view folder, std::string_view name);

// The text of a saved file: the value pretty-printed with two-space indentation, members in
// their order, UTF-8 as is, no line feed after the last line, and never more than four times
// its compact form (core::bounded_pretty_json). Fails with the writer's message (text that is
// not UTF-8).
std::expected<std::string, std::string> unbroadcast_file_text(const nlohmann::ordered_json& value);

// Parses a saved file's text: any JSON value, integers too wide for 64 bits kept as their
// decimal text. Fails with "Unable to parse unbroadcast transaction JSON: <parser message>".
std::expected<nlohmann::ordered_json, std::string> parse_unbroadcast_text(std::string_view text);

struct UnbroadcastFile {
  std::string path;  // folder joined with the trimmed name
  nlohmann::ordered_json transaction;
};

// Checks the name, resolves the folder (creating it), reads the file whole and parses it. Fails
// with the name rule's text, the folder's text, "Unable to read unbroadcast transaction: <error>"
// (a missing or unreadable file, text that is not UTF-8) or "<trimmed name> is not a saved
// transaction file: " followed by why in words (the parser's failure text).
std::expected<UnbroadcastFile, std::string> read_unbroadcast_transaction(std::string_view name);

// Reads the file at `path` (named `file_name` in the messages) whole and parses it, with the
// reader's failures above that follow the name and folder steps.
std::expected<nlohmann::ordered_json, std::string> read_unbroadcast_file(
    const std::filesystem::path& path, std::string_view file_name);

struct SavedUnbroadcastFile {
  std::string folder;  // the folder the file went into, as the settings gave it
  std::string path;
  core::UnbroadcastTransactionView review;
};

// Saves `transaction` as "<hash>.json" (its `hash` member trimmed) in the folder, replacing a
// file of that name whole and atomically, and reviews it for the open wallet `wallet`. Fails,
// touching nothing before the folder step, with "Transaction hash could not be created." (no text
// hash), the name rule's text for the file name, the folder's text, "Failed to serialize
// transaction: <cause>" or "Failed to save transaction: <error>".
std::expected<SavedUnbroadcastFile, std::string> write_unbroadcast_transaction_file(
    const nlohmann::ordered_json& transaction, const std::optional<ReviewingWallet>& wallet);

}  // namespace brevane::app
