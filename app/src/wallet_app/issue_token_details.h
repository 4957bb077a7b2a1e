#pragma once
// Whether the active wallet may issue more of a token: its creator and cap policy from a node.
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "views/command_views.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// Normalises the ticker, asks `broadcast_node` with request code 35 and reads the creator
// (bytes 47 to 68) and the cap-policy byte (81). An ineligible wallet is no failure. Fails with
// "Token ticker must normalize to 3-15 alphanumeric characters.", the node address and wallet
// texts, "Token details lookup failed: <cause>", the node's "error:" text,
// "Token details response was truncated before creator.",
// "Token details response contained an invalid creator." or
// "Token details response was truncated before cap policy.". Blocks while the request runs.
std::expected<core::IssueTokenDetailsView, std::string> fetch_issue_token_details(
    WalletState& state, std::string_view broadcast_node, std::string_view ticker);

// The view from a reply payload and the active wallet's short address (the steps after the
// request); the same reply failures.
std::expected<core::IssueTokenDetailsView, std::string> issue_token_details_from_reply(
    std::string_view normalized_ticker, core::ByteView reply, std::string_view active_address);

}  // namespace brevane::app
