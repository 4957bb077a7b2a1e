#pragma once
// The commands that work on saved (unbroadcast) transactions: saving swap and loan offers,
// countersigning an offer, importing a file the user picks, listing, loading and deleting saved
// files, and broadcasting one of them.
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command_contract/dispatcher.h"
#include "commands/commands_saved_transactions_args.h"
#include "views/command_views.h"

namespace brevane::app {

std::expected<core::SavedOfferView, std::string> save_swap_offer(CommandContext& ctx,
                                                                 SaveSwapOfferArgs args);
std::expected<core::SavedOfferView, std::string> save_loan_offer(CommandContext& ctx,
                                                                 SaveLoanOfferArgs args);

// Adds the active wallet's signature as `signature2` of a saved swap or loan offer whose
// signatures the node confirmed, rewriting the file atomically; answers the new review.
std::expected<core::UnbroadcastTransactionView, std::string> sign_unbroadcast_transaction(
    CommandContext& ctx, SignUnbroadcastTransactionArgs args);

// Asks the user for a transaction file, verifies it and copies it byte for byte into the folder
// as "<hash>.json" without ever replacing a file there; the picked file is never moved, changed
// or deleted. Null when the dialog was cancelled.
std::expected<std::optional<core::UnbroadcastTransactionView>, std::string>
import_unbroadcast_transaction(CommandContext& ctx, ImportUnbroadcastTransactionArgs args);

// Every readable "*.json" file of the folder with its review, sorted by name byte for byte.
std::expected<std::vector<core::UnbroadcastFileView>, std::string> list_unbroadcast_transactions(
    CommandContext& ctx, ListUnbroadcastTransactionsArgs args);
std::expected<core::UnbroadcastTransactionView, std::string> load_unbroadcast_transaction(
    CommandContext& ctx, LoadUnbroadcastTransactionArgs args);
// Unlinks the file; a folder of that name is never removed.
std::expected<void, std::string> delete_unbroadcast_transaction(
    Platform& platform, DeleteUnbroadcastTransactionArgs args);

// Reads, verifies (kinds 2 to 12), reviews and sends a saved file, then removes it.
std::expected<core::BroadcastResultView, std::string> broadcast_unbroadcast_transaction(
    CommandContext& ctx, BroadcastUnbroadcastTransactionArgs args);

// Equality of two parsed transactions: objects by their members in any order, arrays element by
// element, strings by their bytes, numbers by kind (non-negative integer, negative integer,
// floating point) and value.
bool same_saved_transaction(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

void register_saved_transaction_commands(CommandRegistry& registry);

}  // namespace brevane::app
