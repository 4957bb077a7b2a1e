#include "wallet_app/public_ip.h"

#include <arpa/inet.h>

#include <chrono>
#include <mutex>

#include "common/utf8.h"
#include "wallet_app/http_get.h"

namespace brevane::app {
namespace {

// Every answer is an address of at most 45 characters; anything near this cap is not one.
constexpr std::size_t kBodyCap = 1024;
constexpr std::chrono::milliseconds kTimeout{3000};

std::mutex g_services_mutex;

PublicIpServices& configured_services() {
  static PublicIpServices services = default_public_ip_services();
  return services;
}

std::optional<std::string> ask(const std::string& url, const std::string& ca_file) {
  HttpGetOptions options;
  options.timeout = kTimeout;
  options.body_cap = kBodyCap;
  options.https_only = true;
  options.refuse_error_status = false;
  options.ca_file = ca_file;
  const auto response = http_get(url, options);
  if (!response) return std::nullopt;
  // Whatever charset the answer names, an address is ASCII: decoding as UTF-8 with
  // replacement decides the same.
  const std::string text = core::trim_unicode_copy(core::utf8_lossy(response->body));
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
  for (const auto& url : services.urls) {
    if (auto ip = ask(url, services.ca_file)) return ip;
  }
  return std::nullopt;
}

}  // namespace brevane::app
