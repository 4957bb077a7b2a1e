#include "embed_generator.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/base64.h"

namespace brevane::embed {
namespace {

namespace fs = std::filesystem;

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<MimeEntry, 14> kMimeTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
}};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(a) == lower(b);
  });
}

// A C++ string literal of `text` (paths, types and hashes are short ASCII texts).
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      static constexpr char kOctal[] = "01234567";
      out += '\\';
      out += kOctal[(c >> 6) & 7];
      out += kOctal[(c >> 3) & 7];
      out += kOctal[c & 7];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  for (const auto& entry : kMimeTypes) {
    if (ends_with_ignoring_case(path, entry.extension)) return std::string(entry.type);
  }
  return "application/octet-stream";
}

bool is_script(std::string_view path) {
  return ends_with_ignoring_case(path, ".js");
}

std::string script_hash(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized.push_back(text[i]);
  }
  core::Bytes digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(normalized.data()), normalized.size(),
         digest.data());
  return "'sha256-" + core::base64_encode(digest) + "'";
}

std::vector<std::string> script_hashes(const std::vector<FrontendFile>& files) {
  std::vector<std::string> hashes;
  for (const auto& file : files) {
    if (!is_script(file.path)) continue;
    hashes.push_back(script_hash(
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size())));
  }
  return hashes;
}

std::expected<std::vector<FrontendFile>, std::string> collect_frontend_files(
    const fs::path& folder) {
  std::vector<FrontendFile> files;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  fs::recursive_directory_iterator it(folder, error), end;
  if (error) return std::unexpected("Unable to read " + folder.string() + ": " + error.message());
  for (; it != end; it.increment(error)) {
    if (error) return std::unexpected("Unable to read " + folder.string() + ": " + error.message());
    const auto name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return std::unexpected("Unable to read " + it->path().string() + ": cannot open");
    FrontendFile file;
    file.path = "/" + it->path().lexically_relative(folder).generic_string();
    file.mime_type = mime_type_for(file.path);
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("Unable to read " + it->path().string() + ": read failed");
    files.push_back(std::move(file));
  }
  std::ranges::sort(files, {}, &FrontendFile::path);
  return files;
}

std::string generate_embedded_source(const std::vector<FrontendFile>& files,
                                     std::string_view table) {
  std::string out =
      "// Generated from the page folder at build time; do not edit.\n"
      "#include \"main/embedded_files.h\"\n\n"
      "namespace brevane::app {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "alignas(8) constexpr std::uint8_t kBytes" + std::to_string(i) + "[] = {";
    const auto& bytes = files[i].bytes;
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      if (j % 24 == 0) out += "\n   ";
      out += ' ';
      out += std::to_string(bytes[j]);
      out += ',';
    }
    // An empty file still needs an array of one element.
    if (bytes.empty()) out += "0";
    out += "\n};\n";
  }
  out += "\nconstexpr EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "    {" + literal(files[i].path) + ", " + literal(files[i].mime_type) + ", {kBytes" +
           std::to_string(i) + ", " + std::to_string(files[i].bytes.size()) + "}},\n";
  }
  if (files.empty()) out += "    {\"\", \"\", {}},\n";
  out += "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  const auto hashes = script_hashes(files);
  for (const auto& hash : hashes) out += "    " + literal(hash) + ",\n";
  if (hashes.empty()) out += "    \"\",\n";
  out += "};\n\n}  // namespace\n\n";
  const std::string name(table);
  out += "std::span<const EmbeddedFile> " + name + "_files() { return std::span(kFiles, " +
         std::to_string(files.size()) + "); }\n\n";
  out += "std::span<const std::string_view> " + name +
         "_script_hashes() {\n  return "
         "std::span(kScriptHashes, " +
         std::to_string(hashes.size()) + ");\n}\n\n}  // namespace brevane::app\n";
  return out;
}

}  // namespace brevane::embed
