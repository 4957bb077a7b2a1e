#pragma once
// The machine's public IP address, asked of a few plain-text HTTPS services in a fixed order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane::app {

struct PublicIpServices {
  std::vector<std::string> urls;  // asked in this order
  std::string ca_file;            // trusted certificates; empty for the system's own store
};

// The five services of a normal run.
PublicIpServices default_public_ip_services();

// The services the first-run generation asks. Tests and the test bridge put loopback services
// in place of the public ones.
PublicIpServices public_ip_services();
void set_public_ip_services(PublicIpServices services);

// The trimmed body of the first service whose body is an IPv4 or IPv6 address text. Each
// request is HTTPS only (redirects too), has 3 seconds, and its body is read through a small cap
// that ends the transfer once passed. The HTTP status is not looked at.
std::optional<std::string> lookup_public_ip(const PublicIpServices& services);

// True for an IPv4 address in dotted decimal (no leading zeros) or an IPv6 address text.
bool is_ip_address_text(std::string_view text);

}  // namespace brevane::app
