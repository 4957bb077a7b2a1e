#include "commands/commands_balance_registration.h"

#include <vector>

#include "command_contract/command_result.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "crypto/skein256.h"
#include "standalone_tools/connections/sending_request.h"
#include "views/command_views.h"
#include "views/row_views.h"
#include "wallet_app/node_replies.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/shared_rpc.h"
#include "wallets/signature.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

using core::NodeRequestCode;

// Registered exactly when the trimmed reply is "1"; any other reply that is no node error is
// "not registered", not a failure.
core::RegistrationStatusView registration_status(const NodeAnswer& answer) {
  return {trimmed_lossy_text(answer.payload) == "1"};
}

CommandResult<std::vector<core::BalanceView>> get_active_wallet_balances(
    CommandContext& ctx, GetActiveWalletBalancesArgs args) {
  // The node-error check runs before the rows are read: an "error:" text whose length happens
  // to be a multiple of the row width would otherwise come back as balances.
  const std::string_view node = core::trim_unicode(args.broadcast_node);
  auto answer = ask_node_after_settings(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kAddressBalances, {}, "Balance lookup failed"}, active_address_input);
  if (!answer) return Failure(std::move(answer.error()));
  return decode_balances(answer->payload, node);
}

RpcLane lane_of(const std::optional<bool>& by_person) {
  return by_person.value_or(false) ? RpcLane::kPerson : RpcLane::kForeground;
}

CommandResult<core::RegistrationStatusView> check_wallet_registration(
    CommandContext& ctx, CheckWalletRegistrationArgs args) {
  auto answer = ask_node_after_settings(ctx.state, args.broadcast_node,
                                        {NodeRequestCode::kRegistrationStatus,
                                         {},
                                         "Wallet registration status lookup failed",
                                         lane_of(args.by_person)},
                                        active_address_input);
  if (!answer) return Failure(std::move(answer.error()));
  return registration_status(*answer);
}

CommandResult<core::RegistrationStatusView> register_active_wallet(CommandContext& ctx,
                                                                   RegisterActiveWalletArgs args) {
  auto answer = ask_node_after_settings(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kRegisterWallet, {}, "Wallet registration failed", lane_of(args.by_person)},
      registration_input);
  if (!answer) return Failure(std::move(answer.error()));
  return registration_status(*answer);
}

// Fails only with the resolver's text; a node that resolves is chosen even when nothing waits.
std::expected<void, std::string> select_broadcast_node(CommandContext& ctx,
                                                       SelectBroadcastNodeArgs args) {
  auto node = resolve_broadcast_node(args.broadcast_node);
  if (!node) return Failure(std::move(node.error()));
  ctx.state.rpc_scheduler.leave_other_nodes(*node);
  return {};
}

}  // namespace

core::Bytes registration_message(core::ByteView address, core::ByteView public_key) {
  core::Bytes message;
  // Sized first: GCC 12 at -O3 otherwise reports a false array-bounds overflow in the inserts.
  message.reserve(1 + address.size() + public_key.size());
  message.push_back(static_cast<std::uint8_t>(NodeRequestCode::kRegisterWallet));
  message.insert(message.end(), address.begin(), address.end());
  message.insert(message.end(), public_key.begin(), public_key.end());
  return message;
}

std::expected<std::string, std::string> registration_input(const core::WalletKeys& keys) {
  const auto address = core::short_address_from_text(keys.short_address);
  if (!address) return Failure("Active wallet short address is invalid.");
  // A stored 898-byte form is registered as the 897-byte key it carries.
  const auto public_key = core::decode_public_key_hex(keys.public_key);
  if (!public_key) return Failure("Active wallet public key is invalid.");
  const std::string digest = core::skein256_hex(registration_message(*address, *public_key));
  auto signature = core::sign_message(digest, keys.private_key.view());
  if (!signature) return Failure(std::move(signature.error()));
  return core::register_wallet_input(keys.short_address, core::hex_encode(*public_key), *signature);
}

void register_balance_registration_commands(CommandRegistry& registry) {
  registry.add<&get_active_wallet_balances>();
  registry.add<&check_wallet_registration>();
  registry.add<&register_active_wallet>();
  registry.add<&select_broadcast_node>();
}

}  // namespace brevane::app
