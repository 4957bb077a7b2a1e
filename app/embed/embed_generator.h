#pragma once
// The build step that turns the page folder into the program's embedded file table: every file
// below the folder with its MIME type and bytes, and the content hash of every script.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::embed {

struct FrontendFile {
  std::string path;  // below the folder, with a leading "/": "/js/app_state.js"
  std::string mime_type;
  std::vector<std::uint8_t> bytes;
};

// Every regular file below `folder` (names starting with "." skipped), sorted by path. A missing
// folder has no files. Fails with "Unable to read <path>: <reason>".
std::expected<std::vector<FrontendFile>, std::string> collect_frontend_files(
    const std::filesystem::path& folder);

// By extension, without regard to case; "application/octet-stream" for any other.
std::string mime_type_for(std::string_view path);

bool is_script(std::string_view path);

// "'sha256-" + base64(SHA-256 of the text with every CR LF read as LF) + "'". A byte-order mark
// stays part of the text.
std::string script_hash(std::string_view text);

// The hash of every script among `files`, in path order.
std::vector<std::string> script_hashes(const std::vector<FrontendFile>& files);

// The C++ source that defines <table>_files() and <table>_script_hashes(): with the default
// table, embedded_files() and embedded_script_hashes() of embedded_files.h.
std::string generate_embedded_source(const std::vector<FrontendFile>& files,
                                     std::string_view table = "embedded");

}  // namespace brevane::embed
