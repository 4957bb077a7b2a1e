/*
 * Turns a gateway and a reference into one address, fetches it and returns the document as compact
 * JSON text. The steps run in a straight line (address check, GET, charset decoding, size check,
 * JSON parsing), and the first to fail ends the run with its own error text. Size is limited
 * twice: loosely on the raw body during the transfer, then exactly on the decoded text.
 */
#include "wallet_app/ipfs_metadata.h"

#include <chrono>

#include "common/exact_json.h"
#include "common/utf8.h"
#include "wallet_app/gui_settings.h"
#include "wallet_app/http_get.h"
#include "wallet_app/node_replies.h"

namespace brevane::app {
namespace {

constexpr std::chrono::milliseconds kMetadataTimeout{15000};

bool is_http_address(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

}  // namespace

std::expected<std::string, std::string> check_ipfs_metadata_request(std::string_view gateway,
                                                                    std::string_view ipfs_path) {
  std::string_view base = core::trim_unicode(gateway);
  if (base.empty()) base = kDefaultIpfsGateway;
  // The gateway is judged before the reference, so a bad one fails the request even when the
  // reference is a full address that would not use it.
  if (!is_http_address(base)) {
    return std::unexpected("IPFS gateway must start with http:// or https://.");
  }
  const std::string_view reference = core::trim_unicode(ipfs_path);
  if (is_http_address(reference)) return std::string(reference);
  const std::string path = normalize_ipfs_path(reference);
  if (path.empty()) return std::unexpected("IPFS metadata path cannot be empty.");
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/" + path;
}

std::expected<JsonText, std::string> fetch_metadata_document(std::string_view gateway,
                                                             std::string_view ipfs_path) {
  const auto url = check_ipfs_metadata_request(gateway, ipfs_path);
  if (!url) return std::unexpected(url.error());
  HttpGetOptions options;
  options.timeout = kMetadataTimeout;
  // A charset of four bytes a character (UTF-32) gives a text a quarter of the body's size, so a
  // body up to four times the limit may still decode within it.
  options.body_cap = 4 * kIpfsMetadataCap;
  const auto response = http_get(*url, options);
  if (!response) {
    return std::unexpected(
        http_failure_text(response.error(), {"NFT metadata", "metadata request"}));
  }
  const auto text = decode_body_text(response->body, response->content_type);
  if (!text) return std::unexpected("Failed to read NFT metadata response: " + text.error());
  // Decoding can also enlarge a body: 600,000 Latin-1 bytes of 0xE9 become 1,200,000 bytes of
  // UTF-8, over the limit though well under the transfer cap.
  if (text->size() > kIpfsMetadataCap) {
    return std::unexpected("NFT metadata response is too large.");
  }
  const auto document = core::parse_exact_json(*text);
  if (!document) return std::unexpected("NFT metadata was not valid JSON: " + document.error());
  return JsonText{document->compact()};
}

}  // namespace brevane::app
