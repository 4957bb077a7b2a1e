#pragma once
// After a node accepted a vanity-address transaction of the active wallet: the new vanity address
// goes onto the wallet in the session and into its wallet file.
#include <nlohmann/json.hpp>

#include "wallet_app/wallet_state.h"

namespace brevane::app {

// For a kind-12 record whose `address` is the active wallet's short address (both trimmed,
// compared byte for byte): sets the session's vanity address to the display form (without the
// name's leading blanks; the session generation is left alone), then rewrites the wallet file
// with only its `vanity_address` member changed, atomically, when the file still holds the same
// short address. Any other record, no or another active wallet, a missing, unreadable or foreign
// wallet file: nothing (further) happens. Never fails and reports nothing.
void record_broadcast_vanity_address(WalletState& state, const nlohmann::ordered_json& record);

}  // namespace brevane::app
