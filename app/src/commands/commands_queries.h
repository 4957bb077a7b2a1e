#pragma once
// The read-only node query commands of the command bridge: network information, block height,
// node time, transactions and address history, vanity lookups, tokens, NFTs, loans, collateral
// and marketing campaigns (the balance and registration queries are in
// commands_balance_registration.h).
//
// Each follows one frame: the arguments (read by the bridge), the runtime settings file
// (ensure_runtime_settings; skipped by issue_token_details and the four loan commands), the
// node (resolve_broadcast_node), the active wallet's keys (active_wallet_keys), one request
// through the scheduler (the background lane for transaction_by_txid and paged_address_history),
// the node-error check, the command's decoder and its view. A command's own checks stand where
// its failure must win: before the node when they need only the arguments, after the keys when
// they need the active address.
#include "command_contract/dispatcher.h"
#include "commands/commands_queries_args.h"

namespace brevane::app {

void register_query_commands(CommandRegistry& registry);

}  // namespace brevane::app
