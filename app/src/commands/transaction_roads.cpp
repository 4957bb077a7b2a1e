/*
 * Turns a signed record into either a stored file with its review or a request to a node with its
 * reply. Both ends pass failures on as text in `std::expected`, and the first failing step ends
 * the work. Broadcasting settles the node and the wallet keys before it serializes the record, and
 * waits for the reply before it answers.
 */
#include "commands/transaction_roads.h"

#include "commands/unbroadcast_files.h"
#include "wallet_app/reply_text.h"

namespace brevane::app {

using Json = nlohmann::ordered_json;

namespace {
// Closes the parenthesis opened where `sent_note` is built: hash "ab12" gives " (transaction ab12
// may already have reached the node)".
constexpr const char* kMayHaveReachedTheNode = " may already have reached the node)";
}  // namespace

std::expected<core::UnbroadcastTransactionView, std::string> save_built_record(
    const SignedRecord& record, const ReviewingWallet& wallet) {
  if (!record) return std::unexpected(record.error());
  auto saved = write_unbroadcast_transaction_file(*record, wallet);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::move(saved->review);
}

std::string wrap_broadcast_serialize_error(std::string_view error) {
  return std::string(kTransactionBroadcastLabels.serialize_prefix) + std::string(error);
}

std::expected<core::BroadcastResultView, std::string> broadcast_signed_transaction(
    WalletState& state, const Json& record, std::string_view broadcast_node,
    const BroadcastLabels& labels) {
  // A missing or non-text `hash` does not stop the broadcast; `txid` just stays empty and no
  // `sent_note` is set.
  core::BroadcastResultView result;
  if (record.is_object()) {
    if (const auto it = record.find("hash"); it != record.end() && it->is_string()) {
      result.txid = it->get<std::string>();
    }
  }
  auto node = resolve_broadcast_node(broadcast_node);
  if (!node) return std::unexpected(std::move(node.error()));
  auto keys = active_wallet_keys(state);
  if (!keys) return std::unexpected(std::move(keys.error()));
  NodeRequest request;
  try {
    // Strict: a text that is not UTF-8 is refused rather than sent altered.
    request.input = record.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(labels.serialize_prefix) + e.what());
  }
  request.label = std::string(labels.failure);
  request.code = core::NodeRequestCode::kBroadcastTransaction;
  request.node = *node;
  request.keys = std::move(*keys);
  bound_reply(request, broadcast_node);
  // A retry would sign anew with a new time: the user needs the id to look for the first one.
  if (result.txid) request.sent_note = " (transaction " + *result.txid + kMayHaveReachedTheNode;
  // The request is moved away here, so every field must be set before; `result` keeps its own copy
  // of the id.
  auto reply = run_node_request(state, std::move(request));
  if (!reply) return std::unexpected(std::move(reply.error()));
  // A reply that arrived can still be a refusal, so this check must come before `response` is
  // filled.
  if (auto error = node_error_text(*reply)) return std::unexpected(std::move(*error));
  result.response = node_text(*reply);
  return result;
}

std::expected<core::BroadcastResultView, std::string> broadcast_built_record(
    WalletState& state, const SignedRecord& record, std::string_view broadcast_node,
    const BroadcastLabels& labels) {
  // Must precede `*record`, which is undefined when the builder failed.
  if (!record) return std::unexpected(record.error());
  return broadcast_signed_transaction(state, *record, broadcast_node, labels);
}

}  // namespace brevane::app
