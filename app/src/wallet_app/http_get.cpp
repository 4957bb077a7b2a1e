/*
 * Fetches a URL with libcurl under a time limit and a body cap, and separately turns a fetched
 * body into UTF-8 by the charset its content type names. During a transfer both callbacks work on
 * one Transfer on http_get's stack: on_header decides which response head is the final one and
 * on_body collects the bytes. Either can end the transfer by returning 0 after storing its reason,
 * and http_get reports that reason ahead of libcurl's own error code. Decoding needs only the body
 * and content type, so it runs after the fetch, when the caller asks for it.
 */
#include "wallet_app/http_get.h"

#include <curl/curl.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <memory>

#include "common/utf8.h"

namespace brevane::app {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// The global initialisation runs once, on the first call, and its result is remembered: after a
// failure every later request fails at the prepare stage without another try.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The content type starts out unset; http_get fills it in once a final head has been read.
HttpFailure failure_of(HttpStage stage, std::string description) {
  return HttpFailure{stage, std::move(description), std::nullopt};
}

bool is_http_space(char c) {
  return c == ' ' || c == '\t';
}

// Trailing CR and LF are cut as well, because libcurl hands over a header line with its line
// ending.
std::string_view trim_header_value(std::string_view v) {
  while (!v.empty() && (is_http_space(v.front()))) v.remove_prefix(1);
  while (!v.empty() && (is_http_space(v.back()) || v.back() == '\r' || v.back() == '\n')) {
    v.remove_suffix(1);
  }
  return v;
}

// The value of a header line "Name: value" when its name is `name` (any case).
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
  // The length is checked before the colon is looked up, so the index stays inside the line. The
  // colon must follow the name directly: "Content-Type-X: a" is no match for "Content-Type".
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  if (!core::ascii_iequals(line.substr(0, name.size()), name)) return std::nullopt;
  return trim_header_value(line.substr(name.size() + 1));
}

// What the callbacks learn of the transfer. Every redirect's response passes through the
// header callback too; only the final one counts.
struct Transfer {
  CURL* curl = nullptr;
  const HttpGetOptions* options = nullptr;
  bool head_done = false;  // the final response's head is complete
  // Whether the response being read has a Location header; with a 3xx status it marks a redirect.
  bool location = false;
  std::optional<std::string> content_type;
  std::optional<std::size_t> content_length;
  std::optional<HttpFailure> failure;  // set by a callback that ended the transfer
  HttpResponse response;
};

// Takes one header line per call. Returning n lets the transfer go on, and returning 0 makes
// libcurl stop it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // What an earlier redirect or interim response said is dropped here, so its type or length is
  // never taken for the final one's.
  if (line.starts_with("HTTP/")) {  // the status line of a new response
    t->location = false;
    t->content_type.reset();
    t->content_length.reset();
    return n;
  }
  if (line != "\r\n" && line != "\n") {
    // The first Content-Type of a response wins, while a later valid Content-Length replaces an
    // earlier one.
    if (auto v = header_value(line, "Content-Type"); v && !t->content_type) {
      t->content_type = std::string(*v);
    } else if (auto len = header_value(line, "Content-Length")) {
      std::size_t parsed = 0;
      const auto [end, ec] = std::from_chars(len->data(), len->data() + len->size(), parsed);
      // A length too large for size_t is above every cap.
      if (ec == std::errc::result_out_of_range) parsed = static_cast<std::size_t>(-1);
      // The whole value has to be digits: "12abc" is ignored, and the cap is then enforced only by
      // on_body as bytes arrive.
      if ((ec == std::errc() || ec == std::errc::result_out_of_range) &&
          end == len->data() + len->size()) {
        t->content_length = parsed;
      }
    } else if (header_value(line, "Location")) {
      t->location = true;
    }
    return n;
  }
  // The blank line ends a head.
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return n;  // an interim response; the real one follows
  // A 3xx without Location, and a 304, lead nowhere else, so they count as the final response.
  if (status >= 300 && status < 400 && status != 304 && t->location) {
    return n;  // a redirect that the client follows (or refuses with its own error)
  }
  t->head_done = true;
  t->response.status = status;
  t->response.content_type = t->content_type;
  // This comes before the length check, so a refused 404 with a huge Content-Length is reported by
  // its status and not as too large.
  if (t->options->refuse_error_status && status >= 400 && status <= 599) {
    t->failure = failure_of(HttpStage::kStatus, "HTTP status " + std::to_string(status));
    return 0;
  }
  // A length equal to the cap is allowed. Refusing here saves downloading a body that on_body
  // would have to cut off.
  if (t->content_length && *t->content_length > t->options->body_cap) {
    t->failure =
        failure_of(HttpStage::kTooLarge, "Content-Length " + std::to_string(*t->content_length) +
                                             " is above the limit of " +
                                             std::to_string(t->options->body_cap) + " bytes");
    return 0;
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string& body = t->response.body;
  // The body never grows past the cap, so the subtraction cannot wrap, whereas adding n to the
  // size could. With a cap of 100 and 90 bytes held, a chunk of 10 fits and one of 11 ends the
  // transfer.
  if (n > t->options->body_cap - body.size()) {
    t->failure =
        failure_of(HttpStage::kTooLarge,
                   "the body is longer than " + std::to_string(t->options->body_cap) + " bytes");
    return 0;  // ends the transfer with a write error
  }
  body.append(data, n);
  return n;
}

}  // namespace

// Runs one blocking GET. An error status such as 404 comes back as an ordinary response unless
// `refuse_error_status` is set.
std::expected<HttpResponse, HttpFailure> http_get(const std::string& url,
                                                  const HttpGetOptions& options) {
  if (!curl_ready())
    return std::unexpected(failure_of(HttpStage::kPrepare, "libcurl failed to initialise"));
  CurlEasy curl(curl_easy_init());
  if (!curl)
    return std::unexpected(failure_of(HttpStage::kPrepare, "libcurl failed to create a handle"));
  // libcurl keeps plain pointers to this and to `error_text`, so both must stay in place while the
  // transfer runs.
  Transfer t;
  t.curl = curl.get();
  t.options = &options;
  char error_text[CURL_ERROR_SIZE] = {};
  // The same list is set for the first request and for redirects; without the second setting,
  // `https_only` would not bind the redirect targets.
  const char* protocols = options.https_only ? "https" : "http,https";
  CURL* c = curl.get();
  // The chain stops at the first refused option, and nothing is sent then. The timeout covers the
  // whole transfer, redirects included, and NOSIGNAL keeps libcurl from using signals for
  // timeouts, which matters in a program with several threads.
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())) ==
                CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  // With no file given, libcurl's default certificate store stays in use.
  if (ok && !options.ca_file.empty()) {
    ok = curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
  }
  if (!ok) return std::unexpected(failure_of(HttpStage::kPrepare, "libcurl refused an option"));

  const CURLcode rc = curl_easy_perform(c);
  // Checked before `rc`, since a callback that returns 0 shows up there only as a general write
  // error.
  if (t.failure) {
    if (t.head_done) t.failure->content_type = t.response.content_type;
    return std::unexpected(std::move(*t.failure));
  }
  if (rc != CURLE_OK) {
    // The error buffer names the cause with its details ("Could not resolve host: …"); the code's
    // own text says the same in general terms, so it is the fallback, never a prefix.
    std::string description =
        error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(rc);
    // The head tells the two stages apart: a timeout before it is complete is a failed request,
    // one after it a failed read of the body.
    HttpFailure failure{t.head_done ? HttpStage::kBody : HttpStage::kRequest,
                        std::move(description), std::nullopt};
    if (t.head_done) failure.content_type = t.response.content_type;
    return std::unexpected(std::move(failure));
  }
  if (!t.head_done) {
    // A transfer that ended without a final head (a redirect that was not followed).
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
    t.response.content_type = t.content_type;
  }
  // The move is written out because a member of a local is not moved implicitly; without it the
  // body would be copied.
  return std::move(t.response);
}

namespace {

enum class Charset { kUtf8, kLatin1, kAscii, kWindows1252, kOther };

struct NamedCharset {
  Charset charset = Charset::kUtf8;
  std::string name;  // as the content type gives it, for kOther
};

// Skips the media type and walks the parameters after each ';' until the first "charset", in any
// case and with or without quotes: `text/html; Charset="latin1"` gives kLatin1. A missing or empty
// charset means UTF-8.
NamedCharset charset_of(const std::optional<std::string>& content_type) {
  if (!content_type) return {};
  std::string_view rest = *content_type;
  while (true) {
    const auto semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return {};
    rest.remove_prefix(semicolon + 1);
    std::string_view param = rest.substr(0, rest.find(';'));
    param = trim_header_value(param);
    const auto eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (!core::ascii_iequals(trim_header_value(param.substr(0, eq)), "charset")) continue;
    std::string_view value = trim_header_value(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      // One pair of quotes is taken off; the size check keeps a lone quote from counting as both.
      value = value.substr(1, value.size() - 2);
    }
    const std::string name = core::ascii_lower(value);
    if (name.empty() || name == "utf-8" || name == "utf8") return {};
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
        name == "l1") {
      return {Charset::kLatin1, {}};
    }
    if (name == "us-ascii" || name == "ascii") return {Charset::kAscii, {}};
    if (name == "windows-1252" || name == "cp1252") return {Charset::kWindows1252, {}};
    // The name keeps its given spelling, as it goes to iconv and into the error text.
    return {Charset::kOther, std::string(value)};
  }
}

// windows-1252 at 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct IconvClose {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvClose>;

// Any other charset through the C library's converter; a byte it cannot take becomes U+FFFD and
// the conversion goes on after it.
std::expected<std::string, std::string> decode_with_iconv(std::string_view body,
                                                          const std::string& name) {
  const iconv_t opened = iconv_open("UTF-8", name.c_str());
  // iconv_open reports failure as -1 and not as null, so this must come before the owner takes the
  // handle, or iconv_close would be called on -1.
  if (opened == reinterpret_cast<iconv_t>(-1)) return std::unexpected("Unknown charset: " + name);
  const Converter converter(opened);
  const auto cd = static_cast<iconv_t>(converter.get());
  std::string out;
  std::array<char, 4096> chunk{};
  // iconv wants a non-const pointer but only moves it along; it does not write to the input.
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* to = chunk.data();
    std::size_t to_left = chunk.size();
    const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    // Saved at once, because the append below may allocate and change errno.
    const int error = errno;
    out.append(chunk.data(), chunk.size() - to_left);
    // E2BIG means only that the chunk is full: its bytes are already in `out` and `in` has
    // advanced, so the next round goes on with an empty chunk.
    if (done != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    core::utf8_append(out, U'\uFFFD');
    if (error != EILSEQ) break;  // EINVAL: a sequence cut off at the end
    // iconv stops at the start of the bad sequence, so one byte is stepped over by hand; otherwise
    // the loop would meet it forever.
    ++in;
    --in_left;
  }
  // What a stateful charset still holds.
  char* to = chunk.data();
  std::size_t to_left = chunk.size();
  iconv(cd, nullptr, nullptr, &to, &to_left);
  out.append(chunk.data(), chunk.size() - to_left);
  return out;
}

}  // namespace

// With "image" as `what`, a refused 404 reads "image gateway returned an error: HTTP status 404".
// The too-large text leaves the description and its byte counts out.
std::string http_failure_text(const HttpFailure& failure, HttpFailureWords words) {
  const std::string what(words.what);
  switch (failure.stage) {
    case HttpStage::kPrepare:
      return "Failed to prepare " + std::string(words.request) + ": " + failure.description;
    case HttpStage::kRequest:
      return "Failed to fetch " + what + ": " + failure.description;
    case HttpStage::kStatus:
      return what + " gateway returned an error: " + failure.description;
    case HttpStage::kBody:
      return "Failed to read " + what + " response: " + failure.description;
    case HttpStage::kTooLarge:
      break;
  }
  return what + " response is too large.";
}

// Fails only for a charset iconv does not know; undecodable bytes become U+FFFD instead of an
// error.
std::expected<std::string, std::string> decode_body_text(
    std::string_view body, const std::optional<std::string>& content_type) {
  const NamedCharset named = charset_of(content_type);
  if (named.charset == Charset::kUtf8) return core::utf8_lossy(body);
  if (named.charset == Charset::kOther) return decode_with_iconv(body, named.name);
  const Charset charset = named.charset;
  std::string out;
  out.reserve(body.size());
  for (const char ch : body) {
    const auto byte = static_cast<unsigned char>(ch);
    // Latin-1 needs no table, since each byte is its own code point: 0xE9 is U+00E9.
    char32_t cp = byte;
    if (byte >= 0x80 && charset == Charset::kAscii) cp = 0xFFFD;
    // Only 0x80 to 0x9F differ from Latin-1: 0x80 becomes U+20AC, while 0x81 has no character and
    // becomes U+FFFD.
    if (byte >= 0x80 && byte < 0xA0 && charset == Charset::kWindows1252) {
      cp = kWindows1252High[byte - 0x80] != 0 ? kWindows1252High[byte - 0x80] : 0xFFFD;
    }
    core::utf8_append(out, cp);
  }
  return out;
}

}  // namespace brevane::app
