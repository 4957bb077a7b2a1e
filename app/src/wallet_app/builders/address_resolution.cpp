/*
 * Turns an entered address into canonical short form, trying the local parse first and asking a
 * node only when that fails. The same check is run on the node's reply, so network text reaches
 * the caller only after it parses as a short address. The wallet state and node address serve that
 * one request, and the label only shapes error texts.
 */
#include "wallet_app/builders/address_resolution.h"

#include "common/utf8.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/shared_rpc.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

// The canonical text when the text is a short address, else nothing.
std::optional<std::string> canonical_short_address(std::string_view text) {
  auto canonical = core::canonical_address_text(text);
  // Canonical text alone does not pass. It must also parse as a short address, or the caller goes
  // on to try the input as a vanity address.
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
  auto answer = ask_node(
      state, broadcast_node,
      {core::NodeRequestCode::kVanityOwner, std::move(*vanity), "Vanity address lookup failed"});
  if (!answer) return std::unexpected(std::move(answer.error()));
  const core::Bytes& reply = answer->payload;
  // Tested before the reply is parsed, so that an unregistered vanity address gets its own message
  // instead of the one for a malformed owner.
  if (reply.empty()) {
    return std::unexpected(std::string(label) + " vanity address is not registered.");
  }
  // The reply is judged like entered text. A node that answers with another vanity address ends in
  // the error below, not in a second lookup.
  if (auto owner = canonical_short_address(trimmed_lossy_text(reply))) return std::move(*owner);
  return std::unexpected(std::string(label) + " vanity lookup returned an invalid short address.");
}

}  // namespace brevane::app
