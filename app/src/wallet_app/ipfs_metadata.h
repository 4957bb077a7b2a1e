#pragma once
// NFT metadata documents from IPFS gateways: a reference (an IPFS path, or an http(s) address)
// turned into an address on a gateway and fetched over HTTP or HTTPS.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "command_contract/dispatcher.h"
#include "wallet_app/store_files.h"

namespace brevane::app {

inline constexpr std::size_t kIpfsMetadataCap = 1'000'000;

// The metadata address: the trimmed reference itself when it begins http:// or https://, else
// the gateway (trimmed, the default one when empty, trailing '/' removed), '/', the reference's
// IPFS path. Fails with "IPFS gateway must start with http:// or https://." (checked first) or
// "IPFS metadata path cannot be empty.".
std::expected<std::string, std::string> check_ipfs_metadata_request(std::string_view gateway,
                                                                    std::string_view ipfs_path);

// The document's JSON value, members and numbers as the gateway sent them.
std::expected<JsonText, std::string> fetch_metadata_document(std::string_view gateway,
                                                             std::string_view ipfs_path);

}  // namespace brevane::app
