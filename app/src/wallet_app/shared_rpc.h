#pragma once
// What every node command does around its request: resolve the broadcast node, take the active
// wallet's keys, submit the request on its lane, and recognise a node's "error:" reply.
//
// The order every node command follows:
//   1. read its arguments (broadcastNode among them);
//   2. build what the request needs before the node is involved (a broadcast: the signed
//      transaction);
//   3. resolve_broadcast_node: its failure is the command's failure, unlabelled;
//   4. active_wallet_keys: likewise;
//   5. compose the request code's input text;
//   6. build the NodeRequest and call run_node_request (or run_background_node_request);
//   7. a failure is the command's failure as it came ("<label>: <error>" or a scheduler text);
//   8. commands that check for node errors pass the payload to node_error_text (reply_text.h) and
//      fail with the node's text unchanged;
//   9. decode the payload and answer.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/secret.h"
#include "standalone_tools/connections/sending_request.h"
#include "wallet_app/node_replies.h"
#include "wallet_app/rpc_scheduler.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// The node's socket address from the user's text: a literal "a.b.c.d:port" or "[v6]:port" as it
// is; otherwise "<host>:<port>" split at the last ':' and resolved by the system resolver (a
// literal IP host without brackets is taken directly). May block on a name lookup. Fails with
// "Broadcast node cannot be empty.", "Broadcast node must include host and port.",
// "Invalid broadcast node port: <reason>", "Unable to resolve broadcast node: <resolver text>" or
// "Broadcast node did not resolve to an address.".
std::expected<NodeAddress, std::string> resolve_broadcast_node(std::string_view text);

using ActiveWalletKeys = core::WalletKeys;

// Copies of the active wallet's address and key pair (never its wallet key). Fails with
// "Wallet session lock was poisoned." or "No wallet is loaded.".
std::expected<ActiveWalletKeys, std::string> active_wallet_keys(WalletState& state);

// Submits the request with the next ticket and the current session generation and waits for its
// own result (a request not yet held to its reply bound is bound first, bound_reply): the payload,
// "<label>: <error>", or the scheduler's cancellation or dropped-channel text. Blocks the calling
// thread; it must not run on the scheduler's worker.
NodeReply schedule_node_request(WalletState& state, NodeRequest request, RpcLane lane);

NodeReply run_node_request(WalletState& state, NodeRequest request);
NodeReply run_background_node_request(WalletState& state, NodeRequest request);

// One query of a node command: what goes into the request, and the lane it runs on.
struct NodeQuery {
  core::NodeRequestCode code;
  std::string input;
  std::string label;
  RpcLane lane = RpcLane::kForeground;
};

// The payload of a node's answer and the active address whose keys signed the handshake.
struct NodeAnswer {
  core::Bytes payload;
  std::string short_address;
};

// Composes a query's input text from the key copy (the codes that ask about the active address),
// or fails with the command's own text before anything is sent.
using InputFromKeys =
    std::function<std::expected<std::string, std::string>(const ActiveWalletKeys& keys)>;

// The active wallet's short address as the key copy holds it: the input of every code that asks
// about "my" address.
std::expected<std::string, std::string> active_address_input(const ActiveWalletKeys& keys);

// Holds the request to its code's reply bound (reply_limit, node_replies.h), the node named as
// `broadcast_node` gives it. Every request of a command goes through this before it is sent.
void bound_reply(NodeRequest& request, std::string_view broadcast_node);

// Steps 3 to 7 above: resolves `broadcast_node`, copies the active wallet's keys, composes the
// input with `input_of` when given (else the query's own input is sent) and runs the query on
// its lane, its reply held to its code's bound (bound_reply). Fails with the resolver's text, the
// session's text, `input_of`'s text or the request's failure, in that order. Blocks while the
// request runs.
std::expected<NodeAnswer, std::string> query_node(WalletState& state,
                                                  std::string_view broadcast_node, NodeQuery query,
                                                  const InputFromKeys& input_of = {});

// query_node, then step 8 for a command that refuses a node's "error:" reply: that reply's
// trimmed text is the failure.
std::expected<NodeAnswer, std::string> ask_node(WalletState& state, std::string_view broadcast_node,
                                                NodeQuery query,
                                                const InputFromKeys& input_of = {});

// ask_node for a command whose first step is the settings file: the runtime settings are put in
// place (their failure text comes first), then the query runs as ask_node runs it.
std::expected<NodeAnswer, std::string> ask_node_after_settings(WalletState& state,
                                                               std::string_view broadcast_node,
                                                               NodeQuery query,
                                                               const InputFromKeys& input_of = {});

}  // namespace brevane::app
