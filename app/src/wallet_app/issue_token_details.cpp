/*
 * Works out whether the active wallet may issue more of a token by reading two fields at fixed
 * offsets in a node's reply. fetch_issue_token_details normalises the ticker and asks the node,
 * then issue_token_details_from_reply does the reading and deciding without any network use.
 * Ineligibility is a normal result with a reason; only a failed lookup or an unreadable reply is
 * an error.
 */
#include "wallet_app/issue_token_details.h"

#include "common/utf8.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/shared_rpc.h"
#include "wallet_app/validators.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

constexpr std::size_t kCreatorOffset = 47;
// One past the last creator byte: 47 + 22 = 69.
constexpr std::size_t kCreatorEnd = kCreatorOffset + 22;
constexpr std::size_t kCapPolicyOffset = 81;

}  // namespace

std::expected<core::IssueTokenDetailsView, std::string> issue_token_details_from_reply(
    std::string_view normalized_ticker, core::ByteView reply, std::string_view active_address) {
  // Must come before the length checks, or a short error text from the node would be reported as a
  // truncated reply.
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  if (reply.size() < kCreatorEnd) {
    return std::unexpected(std::string("Token details response was truncated before creator."));
  }
  auto creator = core::short_address_to_text(reply.subspan(kCreatorOffset, 22));
  if (!creator) {
    return std::unexpected(std::string("Token details response contained an invalid creator."));
  }
  // The byte at offset 81 is itself read, so 82 bytes are the least that will do.
  if (reply.size() <= kCapPolicyOffset) {
    return std::unexpected(std::string("Token details response was truncated before cap policy."));
  }
  core::IssueTokenDetailsView view;
  view.ticker = std::string(core::trim_unicode(normalized_ticker));
  // Only the value 1 counts as a hard cap.
  view.hard_limit = reply[kCapPolicyOffset] == 1;
  // Byte for byte: a creator that differs only in letter case is another address.
  if (core::trim_unicode(*creator) != core::trim_unicode(active_address)) {
    // Ownership is tested before the cap, so another wallet gets this reason even for a capped
    // token.
    view.reason = "Only the original token creator can issue more tokens.";
  } else if (view.hard_limit) {
    view.reason = "This token has a hard cap and cannot issue more tokens.";
  } else {
    view.eligible = true;
    view.reason = "Additional issuance is allowed.";
  }
  // Moved only now, since the comparison above still reads the creator.
  view.creator = std::move(*creator);
  return view;
}

std::expected<core::IssueTokenDetailsView, std::string> fetch_issue_token_details(
    WalletState& state, std::string_view broadcast_node, std::string_view ticker) {
  auto normalized = normalize_token_ticker_text(ticker);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  auto answer =
      ask_node(state, broadcast_node,
               {core::NodeRequestCode::kTokenDetails, *normalized, "Token details lookup failed"});
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The address compared is the one that came back with the answer, not one read from the state
  // afterwards.
  return issue_token_details_from_reply(*normalized, answer->payload, answer->short_address);
}

}  // namespace brevane::app
