#include "wallet_app/public_ip.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/utf8.h"

namespace brevane::app {
namespace {

// Every answer is an address of at most 45 characters; anything near this cap is not one.
constexpr std::size_t kBodyCap = 1024;
constexpr long kTimeoutMs = 3000;

struct CurlEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

std::mutex g_services_mutex;

PublicIpServices& configured_services() {
  static PublicIpServices services = default_public_ip_services();
  return services;
}

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Body {
  std::string bytes;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body->bytes.size() + n > kBodyCap) return 0;  // ends the transfer with a write error
  body->bytes.append(data, n);
  return n;
}

std::optional<std::string> ask(CURL* curl, const std::string& url, const std::string& ca_file) {
  curl_easy_reset(curl);
  Body body;
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body) == CURLE_OK;
  if (ok && !ca_file.empty())
    ok = curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
  if (!ok || curl_easy_perform(curl) != CURLE_OK) return std::nullopt;
  // Whatever charset the answer names, an address is ASCII: decoding as UTF-8 with
  // replacement decides the same.
  const std::string text = core::trim_unicode_copy(core::utf8_lossy(body.bytes));
  if (!is_ip_address_text(text)) return std::nullopt;
  return text;
}

}  // namespace

PublicIpServices default_public_ip_services() {
  return {{"https://api.ipify.org/", "https://icanhazip.com/", "https://checkip.amazonaws.com/",
           "https://ipinfo.io/ip", "https://api64.ipify.org/"},
          ""};
}

PublicIpServices public_ip_services() {
  std::lock_guard lock(g_services_mutex);
  return configured_services();
}

void set_public_ip_services(PublicIpServices services) {
  std::lock_guard lock(g_services_mutex);
  configured_services() = std::move(services);
}

bool is_ip_address_text(std::string_view text) {
  if (text.empty() || text.size() > 64 || text.find('\0') != std::string_view::npos) return false;
  const std::string s(text);
  in6_addr v6{};
  in_addr v4{};
  // glibc's inet_pton refuses leading zeros in IPv4 and zone suffixes in IPv6.
  return ::inet_pton(AF_INET, s.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, s.c_str(), &v6) == 1;
}

std::optional<std::string> lookup_public_ip(const PublicIpServices& services) {
  if (!curl_ready()) return std::nullopt;
  CurlEasy curl(curl_easy_init());
  if (!curl) return std::nullopt;
  for (const auto& url : services.urls) {
    if (auto ip = ask(curl.get(), url, services.ca_file)) return ip;
  }
  return std::nullopt;
}

}  // namespace brevane::app
