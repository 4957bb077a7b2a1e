#pragma once
// The commands that build and sign a new transaction and either save it as an unbroadcast file
// (the save road) or send it to a node (the broadcast road).
#include "command_contract/dispatcher.h"
#include "commands/commands_transactions_args.h"

namespace brevane::app {

void register_transaction_commands(CommandRegistry& registry);

}  // namespace brevane::app
