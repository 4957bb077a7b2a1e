#pragma once
// The NFT cache beside the active wallet file: one entry folder per NFT ("<name>_<series>")
// holding "record.json" (the node's details, the metadata document, the image's MIME type) and
// "image.bin" (the image bytes, at most kNftImageCap). Entries are answered to the page with the
// image as a data URL.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_contract/dispatcher.h"
#include "common/bytes.h"
#include "common/exact_json.h"
#include "wallet_app/store_files.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

inline constexpr std::size_t kNftImageCap = 10'000'000;
inline constexpr std::string_view kNftRecordFile = "record.json";
inline constexpr std::string_view kNftImageFile = "image.bin";

// The entry an NFT page shows: {"detail", "metadata", "image_data_url"} in this order.
struct NftCacheEntry {
  core::ExactJson detail;
  core::ExactJson metadata;
  std::optional<std::string> image_data_url;
  std::string to_json() const;
};

// The trimmed name lower-cased (ASCII), "_", the series. Fails with "NFT cache name cannot be
// empty." or "NFT cache name contains unsupported characters." (anything but a-z, 0-9, '-', '_').
std::expected<std::string, std::string> nft_cache_entry_name(std::string_view nft_name,
                                                             std::uint32_t series);

// Reads an entry folder. Nothing when its record file is not there; fails with
// "Unable to read NFT cache record: ", "NFT cache record is not valid JSON: " or
// "Unable to read NFT cached image: " and the cause.
std::expected<std::optional<NftCacheEntry>, std::string> read_nft_cache_entry(
    const std::filesystem::path& entry_dir);

// "data:<mime>;base64,<bytes>", the MIME only when it begins "image/" and has at least 6 bytes,
// else image/png.
std::string nft_image_data_url(core::ByteView image, const std::optional<std::string>& mime);

// The keys trimmed, empty ones dropped, ASCII lower-cased, duplicates merged.
std::set<std::string> normalize_nft_cache_keys(const std::vector<std::string>& keys);

// Removes `file_name` from every entry folder (never from a link or a file in the cache folder).
// A missing cache folder is fine; fails with "Unable to read NFT cache directory: " or
// remove_cache_file's failure.
std::expected<void, std::string> remove_nft_cache_files(const std::filesystem::path& cache_dir,
                                                        std::string_view file_name);

std::expected<JsonText, std::string> write_cached_nft(WalletState& state, std::string_view nft_name,
                                                      std::uint32_t series,
                                                      std::string_view detail_json,
                                                      std::string_view metadata_json,
                                                      std::string_view image_url);
// The entry, or null when the NFT is not cached.
std::expected<JsonText, std::string> read_cached_nft(WalletState& state, std::string_view nft_name,
                                                     std::uint32_t series);
std::expected<void, std::string> prune_cached_nfts(WalletState& state,
                                                   const std::vector<std::string>& keep_keys);

}  // namespace brevane::app
