/*
 * Keeps an NFT's detail, metadata and picture in a directory of its own under the wallet's NFT
 * cache directory, and answers with them as one JSON object whose picture is a data URL. A write
 * fetches or decodes the picture, stores or removes the picture file, then stores the record, and
 * builds its answer by reading the entry back as a later read would. The record file decides
 * whether an entry exists; a picture is optional. The functions that take a WalletState hold
 * nft_cache_lock from start to finish, while the helpers that get a path take no lock themselves.
 */
#include "wallet_app/nft_cache.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <mutex>
#include <system_error>

#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/json_limits.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "wallet_app/http_get.h"
#include "wallet_app/image_header.h"
#include "wallet_app/store_files.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using core::ExactJson;

// The cache lock is held while a download runs, so a longer timeout also makes the other cache
// commands wait longer.
constexpr std::chrono::milliseconds kImageTimeout{20000};

// Refreshing an entry writes to the same two file names again, so an existing file has to be
// replaced, not refused.
core::AtomicWriteOptions replacing() {
  core::AtomicWriteOptions options;
  options.existing = core::ExistingFile::kReplace;
  options.keep_existing_mode_and_link = true;
  return options;
}

// A Content-Type value as a MIME: up to its first ';', kept exactly; none unless every byte is a
// tab or printable ASCII.
std::optional<std::string> mime_before_semicolon(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  for (const char c : *value) {
    // Bytes from 0x80 up are refused whether char is signed or not: they are negative and below
    // 0x20, or else above 0x7E.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  // Without a semicolon, find gives npos and the whole value is kept. "image/png; q=1" gives
  // "image/png", and an empty value gives an empty string, not nullopt.
  return value->substr(0, value->find(';'));
}

// The image of the entry, if one was obtained, and the MIME that came with its source.
struct ImageOutcome {
  // Can be set while bytes is not: a download past the cap, or a data URL whose payload does not
  // decode, still keeps its type.
  std::optional<std::string> mime;
  std::optional<std::string> bytes;  // at most kNftImageCap
};

// An error here makes write_cached_nft give up before it touches either file. A body over the cap
// is not an error but an outcome without bytes, so the record is still stored.
std::expected<ImageOutcome, std::string> download_image(const std::string& url) {
  HttpGetOptions options;
  options.timeout = kImageTimeout;
  options.body_cap = kNftImageCap;
  auto response = http_get(url, options);
  if (response) {
    return ImageOutcome{mime_before_semicolon(response->content_type), std::move(response->body)};
  }
  const HttpFailure& failure = response.error();
  // Too large to keep: no image, but the MIME that came with it stays.
  if (failure.stage == HttpStage::kTooLarge) {
    return ImageOutcome{mime_before_semicolon(failure.content_type), std::nullopt};
  }
  return std::unexpected(http_failure_text(failure, {"NFT image", "NFT image request"}));
}

// The caller must have checked the "data:image/" prefix, since the arithmetic below counts on five
// characters before the type. Nothing here fails: a missing comma, bad base64 or an oversized
// picture just leaves fields unset.
ImageOutcome decode_data_url(std::string_view url) {
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return {};
  const std::string_view head = url.substr(0, comma);
  ImageOutcome out;
  if (const auto semicolon = head.find(';'); semicolon != std::string_view::npos) {
    // For "data:image/png;base64,AAAA" the comma is at 21 and the semicolon at 14, so nine
    // characters from position 5 give "image/png".
    out.mime = std::string(head.substr(5, semicolon - 5));  // after "data:"
  }
  auto bytes = core::base64_decode(url.substr(comma + 1));
  // The cap applies to the decoded bytes, the same measure the reader uses on the picture file.
  if (bytes && bytes->size() <= kNftImageCap) out.bytes = std::string(bytes->begin(), bytes->end());
  return out;
}

}  // namespace

std::string NftCacheEntry::to_json() const {
  std::string out = R"({"detail":)";
  detail.append_compact(out);
  out += R"(,"metadata":)";
  metadata.append_compact(out);
  out += R"(,"image_data_url":)";
  if (image_data_url) {
    core::append_json_string(out, *image_data_url);
  } else {
    out += "null";
  }
  out += "}";
  return out;
}

// " My-Nft " with series 2 becomes "my-nft_2". The allowed characters leave out dots and slashes,
// so the result is a single path component inside the cache directory. The series is what follows
// the last underscore, so two different pairs cannot share a directory.
std::expected<std::string, std::string> nft_cache_entry_name(std::string_view nft_name,
                                                             std::uint32_t series) {
  const std::string name = core::ascii_lower(core::trim_unicode(nft_name));
  if (name.empty()) return std::unexpected("NFT cache name cannot be empty.");
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return std::unexpected("NFT cache name contains unsupported characters.");
  }
  return name + "_" + std::to_string(series);
}

std::string nft_image_data_url(core::ByteView image, const std::optional<std::string>& mime) {
  // A stored type may be whatever a server sent, such as "text/html", so anything not starting
  // with lower-case "image/" is labelled image/png.
  const bool usable = mime && mime->size() >= 6 && mime->starts_with("image/");
  return "data:" + (usable ? *mime : std::string("image/png")) + ";base64," +
         core::base64_encode(image);
}

// Three results: an error when a file cannot be read or the record is too large or not JSON, an
// empty optional when there is no record file, and otherwise the entry.
std::expected<std::optional<NftCacheEntry>, std::string> read_nft_cache_entry(
    const fs::path& entry_dir) {
  const core::JsonLimits& limits = stored_document(StoredKind::kNftRecord).limits;
  auto record_text = core::read_whole_file_if_present(entry_dir / kNftRecordFile, limits.bytes);
  if (!record_text)
    return std::unexpected("Unable to read NFT cache record: " + record_text.error());
  if (!*record_text) return std::nullopt;
  // Only a passed limit is reported here; text that is malformed falls through to the parser,
  // which words that failure.
  if (auto within = core::check_json_within(**record_text, limits);
      !within && within.error().fault == core::JsonFault::kPastLimit) {
    return std::unexpected("Unable to read NFT cache record: " + within.error().reason);
  }
  const auto record = core::parse_exact_json(**record_text);
  if (!record) return std::unexpected("NFT cache record is not valid JSON: " + record.error());

  NftCacheEntry entry;
  if (auto detail = record->member("detail")) entry.detail = std::move(*detail);
  if (auto metadata = record->member("metadata")) entry.metadata = std::move(*metadata);
  std::optional<std::string> mime;
  // A missing or non-string type leaves mime unset, and the data URL then falls back to image/png.
  if (auto stored = record->member("image_mime"); stored && stored->string_value()) {
    mime = *stored->string_value();
  }
  // The presence of the picture file decides, not the record's image_cached member; without the
  // file the entry simply has no picture.
  auto image = core::read_whole_file_if_present(entry_dir / kNftImageFile, kNftImageCap);
  if (!image) return std::unexpected("Unable to read NFT cached image: " + image.error());
  // An image whose header declares more than the view can show is not shown, however it came.
  if (*image && nft_image_size_allowed(**image)) {
    entry.image_data_url = nft_image_data_url(core::as_bytes(**image), mime);
  }
  return entry;
}

// Keys are compared with directory names, so they take the same form: " My-Nft_2 " becomes
// "my-nft_2". Blank keys are dropped and duplicates collapse.
std::set<std::string> normalize_nft_cache_keys(const std::vector<std::string>& keys) {
  std::set<std::string> out;
  for (const auto& key : keys) {
    const std::string_view trimmed = core::trim_unicode(key);
    if (!trimmed.empty()) out.insert(core::ascii_lower(trimmed));
  }
  return out;
}

// Goes one level down and leaves the directories themselves in place. A missing cache directory
// counts as success, and the first removal that fails ends the walk with its error.
std::expected<void, std::string> remove_nft_cache_files(const fs::path& cache_dir,
                                                        std::string_view file_name) {
  std::error_code ec;
  fs::directory_iterator it(cache_dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return std::unexpected("Unable to read NFT cache directory: " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // a failed step ends the walk like its end
    std::error_code type_ec;
    const auto status = it->symlink_status(type_ec);
    if (type_ec || !fs::is_directory(status)) continue;  // links and files are left alone
    if (auto removed = remove_cache_file(it->path() / file_name); !removed) return removed;
  }
  return {};
}

std::expected<JsonText, std::string> write_cached_nft(WalletState& state, std::string_view nft_name,
                                                      std::uint32_t series,
                                                      std::string_view detail_json,
                                                      std::string_view metadata_json,
                                                      std::string_view image_url) {
  // Held across the download: the other NFT cache commands wait for it.
  std::lock_guard lock(state.nft_cache_lock);
  const auto cache_dir = nft_cache_dir(state);
  if (!cache_dir) return std::unexpected(cache_dir.error());
  const auto name = nft_cache_entry_name(nft_name, series);
  if (!name) return std::unexpected(name.error());
  const fs::path entry_dir = *cache_dir / *name;
  std::error_code ec;
  // An existing directory is no error. Input refused further down can leave a new directory empty,
  // which readers report as no entry because it has no record.
  fs::create_directories(entry_dir, ec);
  if (ec) return std::unexpected("Unable to create NFT cache directory: " + ec.message());

  // Both are stored one level down in the record, which must stay readable: each is counted
  // against the record's limits before it is built, and the record itself before it is written.
  constexpr std::size_t kInnerDepth = core::kJsonDepthLimit - 1;
  core::JsonLimits limits = stored_document(StoredKind::kNftRecord).limits;
  for (const std::string_view part : {detail_json, metadata_json}) {
    // Setting the byte limit to the part's own size keeps it from tripping here, so this pass
    // judges the other limits; total size is checked on the finished record.
    limits.bytes = part.size();
    if (auto within = core::check_json_within(part, limits);
        !within && within.error().fault == core::JsonFault::kPastLimit) {
      return std::unexpected("Unable to write NFT cache record: " + within.error().reason +
                             "; nothing was written.");
    }
  }
  // One level less than the full depth, because the record object wraps this value. Parsing comes
  // before the download, so bad JSON costs no request.
  const auto detail = core::parse_exact_json(detail_json, kInnerDepth);
  if (!detail) return std::unexpected("NFT detail cache must be valid JSON: " + detail.error());
  const auto metadata = core::parse_exact_json(metadata_json, kInnerDepth);
  if (!metadata) {
    return std::unexpected("NFT metadata cache must be valid JSON: " + metadata.error());
  }

  const std::string url = core::trim_unicode_copy(image_url);
  ImageOutcome image;
  // Any other URL, the empty one included, leaves no type and no bytes: the entry is stored
  // without a picture and an older picture file is removed.
  if (url.starts_with("http://") || url.starts_with("https://")) {
    auto downloaded = download_image(url);
    if (!downloaded) return std::unexpected(std::move(downloaded.error()));
    image = std::move(*downloaded);
  } else if (url.starts_with("data:image/")) {
    image = decode_data_url(url);
  }
  // An image whose header declares more than the view can show is not stored, as one too large
  // to download is not.
  if (image.bytes && !nft_image_size_allowed(*image.bytes)) image.bytes.reset();
  bool stored = false;
  if (image.bytes) {
    if (auto written =
            core::write_file_atomically(entry_dir / kNftImageFile, *image.bytes, replacing());
        !written) {
      return std::unexpected("Unable to write NFT cached image: " + written.error().reason);
    }
    stored = true;
  } else if (auto removed = remove_cache_file(entry_dir / kNftImageFile); !removed) {
    // An older image would otherwise be served under this record's MIME type.
    return std::unexpected(std::move(removed.error()));
  }

  const ExactJson mime = image.mime ? ExactJson::text(*image.mime) : ExactJson();
  const ExactJson cached = ExactJson::boolean(stored);
  // The members are passed by address, which is why mime and cached are named values.
  const ExactJson record = ExactJson::object({{"detail", &*detail},
                                              {"metadata", &*metadata},
                                              {"image_mime", &mime},
                                              {"image_cached", &cached}});
  // Indentation adds bytes, so the size check has to run on this exact text and not on the parts.
  const std::string record_text = record.pretty();
  if (auto within = check_stored_text(StoredKind::kNftRecord, record_text); !within) {
    return std::unexpected("Unable to write NFT cache record: " + within.error().reason +
                           "; nothing was written.");
  }
  if (auto written =
          core::write_file_atomically(entry_dir / kNftRecordFile, record_text, replacing());
      !written) {
    return std::unexpected("Unable to write NFT cache record: " + written.error().reason);
  }

  auto entry = read_nft_cache_entry(entry_dir);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // The record was just written under the lock, so this is reached only if the file vanished in
  // between.
  if (!*entry) {
    return std::unexpected("Unable to read NFT cache record: " +
                           std::generic_category().message(ENOENT));
  }
  return JsonText{(*entry)->to_json()};
}

std::expected<JsonText, std::string> read_cached_nft(WalletState& state, std::string_view nft_name,
                                                     std::uint32_t series) {
  std::lock_guard lock(state.nft_cache_lock);
  const auto cache_dir = nft_cache_dir(state);
  if (!cache_dir) return std::unexpected(cache_dir.error());
  const auto name = nft_cache_entry_name(nft_name, series);
  if (!name) return std::unexpected(name.error());
  auto entry = read_nft_cache_entry(*cache_dir / *name);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // An NFT that was never cached is answered with JSON null, not an error.
  return JsonText{*entry ? (*entry)->to_json() : std::string("null")};
}

// Removes the entry directories whose names are not among the keys; an empty list removes them
// all. The first failed removal ends the run, leaving the remaining directories for a later call.
std::expected<void, std::string> prune_cached_nfts(WalletState& state,
                                                   const std::vector<std::string>& keep_keys) {
  std::lock_guard lock(state.nft_cache_lock);
  const auto cache_dir = nft_cache_dir(state);
  if (!cache_dir) return std::unexpected(cache_dir.error());
  const auto keep = normalize_nft_cache_keys(keep_keys);
  std::error_code ec;
  fs::directory_iterator it(*cache_dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return std::unexpected("Unable to read NFT cache directory: " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // symlink_status does not follow links, so a link to a directory is skipped and its target
    // stays untouched.
    const auto status = it->symlink_status(type_ec);
    if (type_ec || !fs::is_directory(status)) continue;
    // Lower-cased like the keys, so a directory whose name has capitals still matches its key.
    const std::string name = core::ascii_lower(core::utf8_lossy(it->path().filename().string()));
    if (keep.contains(name)) continue;
    std::error_code remove_ec;
    fs::remove_all(it->path(), remove_ec);
    if (remove_ec) {
      return std::unexpected("Unable to remove stale NFT cache entry: " + remove_ec.message());
    }
  }
  return {};
}

}  // namespace brevane::app
