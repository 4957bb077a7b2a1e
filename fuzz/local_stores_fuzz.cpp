// The wallet's local stores and the documents fetched for them. The first byte picks the reader:
//  - a store document, read and written as every kind of the stored documents' table: it is
//    answered only when it is one whole JSON document within its kind's limits, and refused with
//    the limit's reason otherwise; what a write stores reads back as the same value, and writing
//    what was read leaves the same bytes; a record file name the name rule accepts is eight
//    digits and ".json";
//  - an NFT cache entry folder (the record text up to the first NUL, then the image bytes): it
//    reads as one of the reader's failures or as an entry whose JSON is valid and whose data URL
//    carries the image's bytes, unless their header declares more than the view shows;
//  - a gateway's metadata body under one of several content types: it decodes to UTF-8 text no
//    shorter than the body, and a document that parses writes a compact and a pretty form that
//    parse back to the same value.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/base64.h"
#include "common/exact_json.h"
#include "common/json_text.h"
#include "common/utf8.h"
#include "fuzz_check.h"
#include "temp_folder.h"
#include "wallet_app/http_get.h"
#include "wallet_app/image_header.h"
#include "wallet_app/local_stores.h"
#include "wallet_app/nft_cache.h"
#include "wallet_app/stored_documents.h"

namespace {

using namespace brevane;
namespace fs = std::filesystem;

void put_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  FUZZ_CHECK(out.good());
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_back(const fs::path& path, app::StoredKind kind) {
  const auto text = app::read_store_text(path, kind, "<absent>", "read: ", "not utf-8");
  FUZZ_CHECK(text.has_value());
  return *text;
}

void check_store_document(std::string_view text) {
  if (const auto name = app::check_transaction_record_name(text)) {
    FUZZ_CHECK(name->size() == 13 && name->ends_with(".json"));
    for (const char c : name->substr(0, 8)) FUZZ_CHECK(c >= '0' && c <= '9');
  }

  // Every kind of stored document, from the reader's own table.
  const fs::path path = fuzz::temp_folder() / "store.json";
  const bool blank = core::trim_ascii(text).empty();
  for (const app::StoredDocument& kind : app::kStoredDocuments) {
    put_file(path, text);
    const auto raw = app::read_store_text(path, kind.kind, "<absent>", "read: ", "not utf-8");
    if (text.size() > kind.limits.bytes) {
      FUZZ_CHECK(!raw && raw.error().starts_with("read: File too large"));
    } else if (blank) {
      FUZZ_CHECK(raw && *raw == "<absent>");
    } else if (!core::is_valid_utf8(text)) {
      FUZZ_CHECK(!raw && raw.error() == "not utf-8");
    } else if (const auto checked = app::check_stored_text(kind.kind, text); !checked) {
      // Only the JSON its kind holds is passed on: never a text with a NUL byte.
      FUZZ_CHECK(!raw && raw.error() == "read: " + checked.error().reason);
    } else {
      FUZZ_CHECK(text.find('\0') == std::string_view::npos);
      FUZZ_CHECK(raw && *raw == text);
    }
    if (!core::is_valid_utf8(text)) continue;

    // What a write stores its reader reads again, and writing that leaves the same bytes; a
    // refused write leaves the old content.
    const auto written = app::write_store_text(path, kind.kind, text, "invalid: ", "write: ");
    const auto parsed = core::parse_exact_json(text, kind.limits.depth);
    if (!written) {
      FUZZ_CHECK(written.error().starts_with("invalid: ") ||
                 written.error().starts_with("write: "));
      FUZZ_CHECK(bytes_of(path) == text);
      continue;
    }
    FUZZ_CHECK(parsed.has_value() && text.find('\0') == std::string_view::npos);
    const std::string stored = read_back(path, kind.kind);
    const auto again = core::parse_exact_json(stored, kind.limits.depth);
    FUZZ_CHECK(again && again->compact() == parsed->compact());
    FUZZ_CHECK(app::write_store_text(path, kind.kind, stored, "invalid: ", "write: ").has_value());
    FUZZ_CHECK(read_back(path, kind.kind) == stored);
  }
}

void check_nft_entry(fuzz::InputReader& in) {
  const std::string_view record = in.text_until('\0');
  const core::ByteView image = in.rest();
  const fs::path entry = fuzz::temp_folder() / "entry_0";
  fs::create_directories(entry);
  put_file(entry / app::kNftRecordFile, record);
  put_file(entry / app::kNftImageFile,
           std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));

  const auto read = app::read_nft_cache_entry(entry);
  if (!read) {
    // Not JSON, or past a limit of its kind, counted before it is built.
    FUZZ_CHECK(read.error().starts_with("NFT cache record is not valid JSON: ") ||
               read.error().starts_with("Unable to read NFT cache record: "));
    return;
  }
  FUZZ_CHECK(read->has_value());
  const app::NftCacheEntry& found = **read;
  // An image whose header declares more than the view shows is not shown.
  const std::string_view image_text(reinterpret_cast<const char*>(image.data()), image.size());
  if (!app::nft_image_size_allowed(image_text)) {
    FUZZ_CHECK(!found.image_data_url.has_value());
    return;
  }
  FUZZ_CHECK(found.image_data_url.has_value());
  const std::string& url = *found.image_data_url;
  FUZZ_CHECK(url.starts_with("data:image/"));
  // The MIME type may itself hold ";base64,"; the bytes follow the last one.
  const std::size_t marker = url.rfind(";base64,");
  FUZZ_CHECK(marker != std::string::npos);
  const auto bytes = core::base64_decode(std::string_view(url).substr(marker + 8));
  FUZZ_CHECK(bytes && core::ByteView(*bytes).size() == image.size() &&
             std::equal(image.begin(), image.end(), bytes->begin()));
  if (core::is_valid_utf8(record)) FUZZ_CHECK(nlohmann::ordered_json::accept(found.to_json()));
}

void check_metadata_body(std::uint8_t choice, std::string_view body) {
  static constexpr const char* kTypes[] = {
      nullptr,
      "application/json",
      "application/json; charset=utf-8",
      "text/plain; charset=ISO-8859-1",
      "text/json;charset=\"windows-1252\"",
      "application/json; charset=us-ascii",
      "application/json; charset=koi8-r",
      "text/html; charset=latin1; q=1",
  };
  const char* type = kTypes[choice % std::size(kTypes)];
  const std::optional<std::string> content_type =
      type ? std::optional<std::string>(type) : std::nullopt;
  const auto decoded = app::decode_body_text(body, content_type);
  FUZZ_CHECK(decoded.has_value());
  const std::string& text = *decoded;
  FUZZ_CHECK(core::is_valid_utf8(text));
  // Every charset here takes one byte a character.
  FUZZ_CHECK(text.size() >= body.size());
  const bool as_utf8 = choice % std::size(kTypes) <= 2;
  if (as_utf8 && core::is_valid_utf8(body)) FUZZ_CHECK(text == body);

  const auto document = core::parse_exact_json(text);
  if (!document) return;
  const std::string compact = document->compact();
  FUZZ_CHECK(nlohmann::ordered_json::accept(compact));
  const auto from_compact = core::parse_exact_json(compact);
  FUZZ_CHECK(from_compact && from_compact->compact() == compact);
  const auto from_pretty = core::parse_exact_json(document->pretty());
  FUZZ_CHECK(from_pretty && from_pretty->compact() == compact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t choice = in.byte();
  switch (choice % 3) {
    case 0:
      check_store_document(in.rest_text());
      break;
    case 1:
      check_nft_entry(in);
      break;
    default:
      check_metadata_body(static_cast<std::uint8_t>(choice / 3), in.rest_text());
      break;
  }
  return 0;
}
