#pragma once
// The shared settings file as a whole: generated from the node template on first use, read
// whole, and replaced whole. Writes go to a temporary file in the same folder that is fsynced
// and renamed over the target, so a reader sees the old or the new text and never a part.
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace brevane::app {

// The node endpoint written first into a generated file and used when the file names none.
inline constexpr std::string_view kDefaultNodeEndpoint = "testnet.brevane.org:50050";

// Serialises the first-run generation and every read-change-write of the settings file within
// the process. Plain readers need not take it.
std::mutex& settings_file_mutex();

// Makes sure the GUI's settings file exists and names it in SETTINGS_PATH. A missing file is
// generated: the database password taken from BREVANE_DB_PASSWORD or made at random, settings
// folder and <home>/gui-wallets/gui-runtime created, public IP looked up, template written with
// mode 0600. Fails with the texts of the location rules or "BREVANE_DB_PASSWORD cannot contain
// quotes, backslashes or control characters." (nothing made), "Unable to resolve settings
// directory.", "Unable to create settings directory: <error>", "Unable to
// create GUI runtime directory: <error>", "Unable to determine public IP from any service.",
// "Unable to write GUI settings.ini: <error>".
std::expected<void, std::string> ensure_runtime_settings();

// The same with settings_file_mutex() already held by the caller.
std::expected<void, std::string> ensure_runtime_settings_locked();

// The generated file's text. The database password is written bare into both database
// sections; the caller wipes the result.
std::string runtime_settings_template(std::string_view runtime_folder_text,
                                      std::string_view public_ip, std::string_view db_password);

// The whole file as UTF-8 text, held wiped as it carries the database password; "Unable to read GUI
// settings.ini: <error>: <path>" (the reader's text: "Is a directory", "File too large (more than
// 1048576 bytes)", ...; the path only once when the reader's text names it), or "Unable to read
// GUI settings.ini: stream did not contain valid UTF-8 at line <n> of <path>" with the line of the
// first byte that is not UTF-8.
std::expected<core::SecretString, std::string> read_settings_text(
    const std::filesystem::path& path);

// Replaces the file's content atomically (core::write_file_atomically): a new file gets mode
// 0600, an existing one keeps its mode, and a link stays a link. The caller holds
// settings_file_mutex(), so temporaries left by a killed write are removed whatever their age.
// Fails with the system's error text, or, writing nothing, with the reader's "File too large
// (more than 1048576 bytes)" for a text the reader would refuse.
std::expected<void, std::string> write_settings_text(const std::filesystem::path& path,
                                                     std::string_view text);

}  // namespace brevane::app
