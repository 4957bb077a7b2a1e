#pragma once
// The two ends of every command that makes a transaction: the save road, which stores the
// builder's signed record as an unbroadcast file and answers its review, and the broadcast road,
// which sends it to the chosen node as request code 8 and answers the node's reply.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/unbroadcast_review.h"
#include "views/command_views.h"
#include "wallet_app/shared_rpc.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

using SignedRecord = std::expected<nlohmann::ordered_json, std::string>;

// The save road after its first step: writes the signed record as "<hash>.json" for the open
// wallet `wallet` and answers the review of the written file, or the
// builder's or the writer's failure text unchanged.
std::expected<core::UnbroadcastTransactionView, std::string> save_built_record(
    const SignedRecord& record, const ReviewingWallet& wallet);

// The save road: copies the active wallet's short address first ("No wallet is loaded." before
// any builder rule, settings read, node request or file), then runs `build` and saves what it
// signed. `build` is called at most once.
template <class Build>
requires std::is_invocable_r_v<SignedRecord, Build&>
    std::expected<core::UnbroadcastTransactionView, std::string> save_signed_record(
        WalletState& state, Build&& build) {
  auto keys = active_wallet_keys(state);
  if (!keys) return std::unexpected(std::move(keys.error()));
  const ReviewingWallet wallet{keys->short_address, keys->public_key};
  keys = std::unexpected(std::string());  // no private key is kept past this point
  return save_built_record(build(), wallet);
}

// What distinguishes one broadcast command's failures.
struct BroadcastLabels {
  std::string_view failure;           // "<failure>: <cause>" for every failure of the request
  std::string_view serialize_prefix;  // before the compact JSON writer's error
};

inline constexpr BroadcastLabels kTransactionBroadcastLabels{
    "Transaction broadcast failed", "Failed to serialize transaction for broadcast: "};

// "Failed to serialize transaction for broadcast: " followed by the writer's error.
std::string wrap_broadcast_serialize_error(std::string_view error);

// The broadcast road: the txid (the record's `hash` when it is a text, unchanged), the node
// address, the active wallet's keys, the record as compact JSON text, request code 8 on the
// foreground lane, then the reply: a trimmed reply beginning "error:" is the failure itself;
// any other is the answer's `response`, decoded lossily and trimmed. Fails with the resolver's
// text, the session's text, `serialize_prefix` and the cause, the request's "<failure>: <cause>"
// or the scheduler's text, or the node's error. Writes nothing locally. Blocks while the
// request runs.
std::expected<core::BroadcastResultView, std::string> broadcast_signed_transaction(
    WalletState& state, const nlohmann::ordered_json& record, std::string_view broadcast_node,
    const BroadcastLabels& labels);

// The builder's record broadcast, or the builder's failure unchanged (its failure wins over every
// failure of the road).
std::expected<core::BroadcastResultView, std::string> broadcast_built_record(
    WalletState& state, const SignedRecord& record, std::string_view broadcast_node,
    const BroadcastLabels& labels);

}  // namespace brevane::app
