#include "command_contract/dispatcher.h"
#include "commands/commands_balance_registration.h"
#include "commands/commands_network_cache.h"
#include "commands/commands_queries.h"
#include "commands/commands_saved_transactions.h"
#include "commands/commands_transactions.h"
#include "commands/commands_wallet.h"
#include "main/window_thread_commands.h"

namespace brevane::app {

// One line per command module; each registers the bodies of its own rows.
void register_all_commands(CommandRegistry& registry) {
  register_shell_commands(registry);
  register_wallet_commands(registry);
  register_query_commands(registry);
  register_balance_registration_commands(registry);
  register_transaction_commands(registry);
  register_saved_transaction_commands(registry);
  register_store_commands(registry);
}

}  // namespace brevane::app
