#pragma once
// An address argument given as a short address or as a vanity address, turned into the
// canonical short address text that goes into a record.
#include <expected>
#include <string>
#include <string_view>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// A short address comes back in canonical form without contacting any node. A vanity address
// is looked up on `broadcast_node` (request code 45). Fails with
// "<label> must be a valid short or vanity address.", the node address and wallet key texts,
// "Vanity address lookup failed: <cause>", the node's own "error:" text,
// "<label> vanity address is not registered." or
// "<label> vanity lookup returned an invalid short address.". Blocks while the request runs.
std::expected<std::string, std::string> resolve_short_or_vanity_address(
    WalletState& state, std::string_view broadcast_node, std::string_view address,
    std::string_view label);

}  // namespace brevane::app
