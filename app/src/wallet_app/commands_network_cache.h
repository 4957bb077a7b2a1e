#pragma once
// The command module of the local stores, the NFT cache, the history export and the NFT
// metadata fetch, and the command that clears a store or a cache.
#include "command_contract/dispatcher.h"
#include "wallet_app/commands_network_cache_args.h"

namespace brevane::app {

// Kinds "history", "nft" (also "nft_media", "nft_images"), "nft_details", "address_book",
// trimmed and ASCII lower-cased; any other: "Unknown cache type." before any lock or wallet.
std::expected<void, std::string> clear_wallet_cache(CommandContext& ctx, ClearWalletCacheArgs args);

// The local store commands, the NFT cache, the history export and the NFT metadata fetch.
void register_store_commands(CommandRegistry& registry);

}  // namespace brevane::app
