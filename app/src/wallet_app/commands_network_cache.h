#pragma once
// The command module of the node queries and the local stores.
#include "command_contract/dispatcher.h"

namespace brevane::app {

// The local store commands, the NFT cache, the history export and the NFT metadata fetch.
void register_store_commands(CommandRegistry& registry);

}  // namespace brevane::app
