#pragma once
// The balance and registration queries of the active wallet: get_active_wallet_balances,
// check_wallet_registration and register_active_wallet. They follow the node query frame of
// commands_queries.h on the foreground lane.
#include "command_contract/dispatcher.h"
#include "commands/commands_balance_registration_args.h"
#include "wallets/wallet_keys.h"

namespace brevane::app {

void register_balance_registration_commands(CommandRegistry& registry);

// The input of a registration request for the key copy:
// "<short address as stored>|<897 key bytes as lower-case hex>|<signature hex>", the signature
// being over the Skein-256 digest of the byte 38, the 22 address bytes and the 897 key bytes.
// Fails with "Active wallet short address is invalid." or "Active wallet public key is invalid.".
std::expected<std::string, std::string> registration_input(const core::WalletKeys& keys);

// The 920 bytes whose digest registration signs.
core::Bytes registration_message(core::ByteView address, core::ByteView public_key);

}  // namespace brevane::app
