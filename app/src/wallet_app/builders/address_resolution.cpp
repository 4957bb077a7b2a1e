#include "wallet_app/builders/address_resolution.h"

#include "common/utf8.h"
#include "wallet_app/shared_rpc.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

// The canonical text when the text is a short address, else nothing.
std::optional<std::string> canonical_short_address(std::string_view text) {
  auto canonical = core::canonical_address_text(text);
  if (!canonical || !core::short_address_from_text(*canonical)) return std::nullopt;
  return canonical;
}

}  // namespace

std::expected<std::string, std::string> resolve_short_or_vanity_address(
    WalletState& state, std::string_view broadcast_node, std::string_view address,
    std::string_view label) {
  const auto trimmed = core::trim_unicode(address);
  if (auto canonical = canonical_short_address(trimmed)) return std::move(*canonical);

  auto vanity = core::parse_vanity_address(trimmed);
  if (!vanity) {
    return std::unexpected(std::string(label) + " must be a valid short or vanity address.");
  }
  auto node = resolve_broadcast_node(broadcast_node);
  if (!node) return std::unexpected(node.error());
  auto keys = active_wallet_keys(state);
  if (!keys) return std::unexpected(keys.error());

  NodeRequest request;
  request.label = "Vanity address lookup failed";
  request.code = 45;
  request.input = std::move(*vanity);
  request.node = *node;
  request.public_key = std::move(keys->public_key);
  request.private_key = std::move(keys->private_key);
  auto reply = run_node_request(state, std::move(request));
  if (!reply) return std::unexpected(reply.error());
  if (auto error = node_error_text(*reply)) return std::unexpected(std::move(*error));
  if (reply->empty()) {
    return std::unexpected(std::string(label) + " vanity address is not registered.");
  }
  const auto text = core::utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(reply->data()), reply->size()));
  if (auto owner = canonical_short_address(core::trim_unicode(text))) return std::move(*owner);
  return std::unexpected(std::string(label) + " vanity lookup returned an invalid short address.");
}

}  // namespace brevane::app
