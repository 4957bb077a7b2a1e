#pragma once
// The one HTTP GET of the program (NFT metadata, NFT images, the public-IP lookup), over libcurl:
// a fresh client per call with one time-out for the whole request, http and https only (for
// redirects too), the status looked at as soon as the response head is in, and the body read
// through a cap that ends the transfer once passed.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::app {

struct HttpGetOptions {
  // Connecting, sending, waiting for the head and reading the body all count against it.
  std::chrono::milliseconds timeout{15000};
  // A body longer than this ends the transfer (kTooLarge); so does a Content-Length above it.
  std::size_t body_cap = 0;
  bool https_only = false;  // else http and https
  long max_redirects = 10;
  // Statuses 400 to 599 end the request at the head (kStatus).
  bool refuse_error_status = true;
  std::string ca_file;  // trusted certificates; empty for the system's own store
};

struct HttpResponse {
  long status = 0;
  // The final response's Content-Type value, without the white space around it; none when
  // absent.
  std::optional<std::string> content_type;
  std::string body;
};

enum class HttpStage {
  kPrepare,   // the client could not be set up
  kRequest,   // no response: address, name resolution, connection, TLS, redirects, time-out
  kStatus,    // the response status is 400 to 599
  kBody,      // the body could not be read whole (the time-out included)
  kTooLarge,  // the body passed the cap
};

struct HttpFailure {
  HttpStage stage = HttpStage::kRequest;
  std::string description;  // the client's own words ("HTTP status 404" for kStatus)
  // The final response's Content-Type, when its head had arrived.
  std::optional<std::string> content_type;
};

std::expected<HttpResponse, HttpFailure> http_get(const std::string& url,
                                                  const HttpGetOptions& options);

// What a failed GET of a gateway's `what` ("NFT image") says, by its stage: "Failed to prepare
// <request>: ", "Failed to fetch <what>: ", "<what> gateway returned an error: " or "Failed to
// read <what> response: " before the client's own words, and "<what> response is too large."
struct HttpFailureWords {
  std::string_view what;
  std::string_view request;  // what the prepare failure names ("NFT image request")
};
std::string http_failure_text(const HttpFailure& failure, HttpFailureWords words);

// The body as UTF-8 text, decoded with the charset that the content type names (UTF-8 when it
// names none): utf-8, iso-8859-1 (latin1), us-ascii and windows-1252 here, every other one the C
// library's iconv knows through it. Malformed or unmapped bytes become U+FFFD. Fails with
// "Unknown charset: <name>" for a charset iconv does not know.
std::expected<std::string, std::string> decode_body_text(
    std::string_view body, const std::optional<std::string>& content_type);

}  // namespace brevane::app
