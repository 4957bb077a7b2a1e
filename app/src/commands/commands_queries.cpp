/*
 * Answers read-only questions by sending one request code and its input to a node and turning the
 * reply bytes into a view. Queries that need no input share one generated handler, while the
 * others check their arguments, build an input string and decode by hand or through a shared
 * decoder. Every step returns a result that is tested before the next one runs, so the first
 * failure is the one reported. Replies are treated as unproven: lengths, flag values and address
 * texts are checked before they reach a view. The registration function at the end ties each
 * handler to its argument struct.
 */
#include "commands/commands_queries.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "blocks/transaction_decode.h"
#include "command_contract/command_result.h"
#include "common/decimal.h"
#include "common/hex.h"
#include "common/little_endian.h"
#include "common/utf8.h"
#include "views/command_views.h"
#include "views/row_views.h"
#include "wallet_app/builders/address_resolution.h"
#include "wallet_app/builders/loan_lookups.h"
#include "wallet_app/collateral_claim.h"
#include "wallet_app/issue_token_details.h"
#include "wallet_app/loan_contracts.h"
#include "wallet_app/node_replies.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/runtime_settings.h"
#include "wallet_app/shared_rpc.h"
#include "wallet_app/validators.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

using core::NodeRequestCode;

// A reply that is exactly one little-endian u32, else `length_failure`.
CommandResult<std::uint32_t> u32_reply(core::ByteView reply, const char* length_failure) {
  // The length must match exactly: a reply of 3 or 5 bytes is refused, and the read below can rely
  // on four bytes being there. For example the bytes 10 27 00 00 (hex) read as 10000, lowest byte
  // first.
  if (reply.size() != 4) return Failure(length_failure);
  return core::read_le<std::uint32_t>(reply.data());
}

CommandResult<std::uint32_t> decode_block_height(core::ByteView reply) {
  return u32_reply(reply, "Block height response had an unexpected byte length.");
}

CommandResult<std::uint32_t> decode_node_time(core::ByteView reply) {
  return u32_reply(reply, "Node time response had an unexpected byte length.");
}

// The node as the person named it, for the texts that refuse its replies.
std::string_view node_named(std::string_view broadcast_node) {
  // Returns a view into the caller's string, not a copy, so the argument must outlive every use of
  // the result.
  return core::trim_unicode(broadcast_node);
}

// A query the node answers from its request code alone: the code, the label of its failures and
// the decoder of the reply (given the reply and the node it came from), after the settings, the
// node and the active wallet's keys.
template <class T>
auto plain_query(NodeRequestCode code, const char* label,
                 CommandResult<T> (*decode)(core::ByteView, std::string_view node)) {
  // The handler captures plain values and pointers, so `label` must point to text that lives as
  // long as the registered command; the callers pass string literals. The arguments are generic:
  // any struct with a `broadcast_node` member fits.
  return [code, label, decode](CommandContext& ctx, const auto& args) -> CommandResult<T> {
    // The empty braces are the request's input: the code says everything the node needs.
    auto answer = ask_node_after_settings(ctx.state, args.broadcast_node, {code, {}, label});
    if (!answer) return Failure(std::move(answer.error()));
    return decode(answer->payload, node_named(args.broadcast_node));
  };
}

// A decoder that needs nothing but the reply, in the form plain_query takes.
template <auto decode>
auto reply_only(core::ByteView reply, std::string_view) {
  // Each decoder given as the template argument yields its own plain function, whose address has
  // the two-parameter shape plain_query stores; the node name is dropped.
  return decode(reply);
}

// Looks one transaction up by id and splits the reply into its block height and its raw bytes,
// which are then decoded.
CommandResult<core::TransactionLookupView> transaction_by_txid(CommandContext& ctx,
                                                               TransactionByTxidArgs args) {
  if (auto ready = ensure_runtime_settings(); !ready) return Failure(std::move(ready.error()));
  // Checked before the node and the keys, so a bad id is reported whatever else is missing.
  std::string txid = core::trim_unicode_copy(args.txid);
  // The decoded bytes only prove that the id is well formed; the trimmed text itself is what is
  // sent and later shown. Thirty-two bytes means 64 hex digits.
  auto id = core::hex_decode(txid);
  if (!id) return Failure("Invalid transaction id: " + id.error());
  if (id->size() != 32) return Failure("Transaction id must decode to 32 bytes.");

  auto answer = ask_node(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kTransactionById, txid, "Transaction lookup failed", RpcLane::kBackground});
  if (!answer) return Failure(std::move(answer.error()));
  const core::Bytes& payload = answer->payload;
  // Four bytes are the height alone, with no transaction after it, so that length is refused as
  // well. The test also guarantees that the first transaction byte read below exists.
  if (payload.size() <= 4) {
    return Failure("Transaction lookup response had an unexpected byte length.");
  }
  core::TransactionLookupView view;
  view.txid = std::move(txid);
  view.block_height = core::read_le<std::uint32_t>(payload.data());
  // Everything after the height is the transaction: a payload of 104 bytes leaves 100.
  view.transaction_bytes.assign(payload.begin() + 4, payload.end());
  // The type is the first byte of the transaction, taken straight from the raw bytes rather than
  // from the decoded form.
  view.transaction_type = view.transaction_bytes.front();
  auto decoded = core::decode_transaction(view.transaction_bytes);
  if (!decoded) return Failure(std::move(decoded.error()));
  view.transaction = std::move(*decoded);
  return view;
}

// Asks for the newest transactions of the active wallet. The input is built in a callback because
// it needs the wallet's short address, which is known only once the keys have been read.
CommandResult<std::vector<core::AddressTransactionView>> latest_address_transactions(
    CommandContext& ctx, LatestAddressTransactionsArgs args) {
  auto answer = ask_node_after_settings(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kLatestAddressTransactions, {}, "Latest address transaction lookup failed"},
      [&](const ActiveWalletKeys& keys) -> CommandResult<std::string> {
        return core::latest_transactions_input(keys.short_address, args.limit);
      });
  if (!answer) return Failure(std::move(answer.error()));
  // The limit is handed to the decoder as well as to the node, so the reply is decoded with the
  // number of rows that was asked for.
  return decode_latest_transactions(answer->payload, {node_named(args.broadcast_node), args.limit});
}

// Works like the latest-transactions query and shares its decoder, but adds an offset to the input
// and runs in the background lane.
CommandResult<std::vector<core::AddressTransactionView>> paged_address_history(
    CommandContext& ctx, PagedAddressHistoryArgs args) {
  auto answer = ask_node_after_settings(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kAddressHistoryPage,
       {},
       "Paged address history lookup failed",
       RpcLane::kBackground},
      [&](const ActiveWalletKeys& keys) -> CommandResult<std::string> {
        return core::address_history_input(keys.short_address, args.skip, args.limit);
      });
  if (!answer) return Failure(std::move(answer.error()));
  return decode_latest_transactions(answer->payload, {node_named(args.broadcast_node), args.limit});
}

// A vanity lookup's answer: nothing when blank, else the display form ("<name>.<suffix>", lower
// case) of a vanity address of the looked-up address's network; any other text is refused.
CommandResult<std::optional<std::string>> vanity_of_address(core::ByteView reply,
                                                            std::string_view address,
                                                            std::string_view node) {
  const std::string text = trimmed_lossy_text(reply);
  // A blank reply is a success that says the address has no vanity name, not an error.
  if (text.empty()) return std::optional<std::string>();
  // The request builder took the address, so it reads; its suffix is the vanity's.
  const auto address_bytes = core::short_address_from_text(core::trim_unicode(address));
  // The byte at index 21 of the address selects the network, whose suffix is lower-cased for the
  // comparison below. The literal is the fallback for an address that does not parse.
  const std::string suffix =
      address_bytes ? core::ascii_lower(core::network_suffix((*address_bytes)[21])) : "bvtc";
  const auto dot = text.rfind('.');
  // Without a dot, `rfind` gives npos and the whole text becomes the name; the test on `dot` below
  // then refuses it.
  const std::string_view name = std::string_view(text).substr(0, dot);
  // Compares character ranges directly, so only ASCII letters pass, whatever the locale. Digits,
  // spaces and a further dot inside the name all fail, as do 0 or 21 letters.
  const bool letters = !name.empty() && name.size() <= 20 && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  // The dot is tested first because npos + 1 wraps to 0, which would compare the whole text with
  // the suffix. With the suffix "bvtc", "Alice.BVTC" passes and is returned as "alice.bvtc".
  if (dot == std::string::npos || !letters || core::ascii_lower(text.substr(dot + 1)) != suffix) {
    return Failure(
        reply_refusal("Vanity address", node,
                      "text that is not a vanity address (1 to 20 letters, then ." + suffix + ")"));
  }
  return std::optional<std::string>(core::ascii_lower(text));
}

CommandResult<std::optional<std::string>> lookup_address_vanity(CommandContext& ctx,
                                                                LookupAddressVanityArgs args) {
  if (auto ready = ensure_runtime_settings(); !ready) return Failure(std::move(ready.error()));
  std::string address = core::trim_unicode_copy(args.address);
  // The blank check needs only the argument, so it comes before the request and costs no network
  // traffic.
  if (address.empty()) return Failure("Address cannot be empty.");
  auto answer = ask_node(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kAddressVanity, std::move(address), "Vanity address lookup failed"});
  if (!answer) return Failure(std::move(answer.error()));
  // The trimmed copy was moved into the request, so the original argument is passed here and
  // trimmed again by the callee.
  return vanity_of_address(answer->payload, args.address, node_named(args.broadcast_node));
}

// Turns the wanted name into a vanity address, asks who owns it, and reports it as available when
// the answer is blank.
CommandResult<core::VanityAvailabilityView> check_vanity_address_availability(
    CommandContext& ctx, CheckVanityAddressAvailabilityArgs args) {
  // The suffix comes from the active wallet, so the name is checked after the keys.
  std::string padded;
  auto answer = ask_node_after_settings(
      ctx.state, args.broadcast_node,
      {NodeRequestCode::kVanityOwner, {}, "Vanity availability lookup failed"},
      [&](const ActiveWalletKeys& keys) -> CommandResult<std::string> {
        // The result is used twice: it is returned as the request's input and copied to `padded`,
        // which outlives the callback, so that the view can name the address that was asked about.
        // On failure `padded` stays empty and the error goes back through the return value.
        auto vanity = vanity_address_for_active_wallet(args.vanity_name, keys.short_address);
        if (vanity) padded = *vanity;
        return vanity;
      });
  if (!answer) return Failure(std::move(answer.error()));
  core::VanityAvailabilityView view;
  // The display form is preferred; when the padded text has none, the padded text is shown as it
  // is.
  view.vanity_address = vanity_display_text(padded).value_or(padded);
  // The owner, when there is one, is a short address: any other text is refused, not shown.
  const std::string owner = trimmed_lossy_text(answer->payload);
  // Availability and owner come from the same trimmed text, so a view that says available never
  // carries an owner.
  view.available = owner.empty();
  if (!owner.empty()) {
    if (!core::short_address_from_text(owner)) {
      return Failure(reply_refusal("Vanity availability", node_named(args.broadcast_node),
                                   "text that is not a short address"));
    }
    view.owner = owner;
  }
  return view;
}

CommandResult<core::IssueTokenDetailsView> issue_token_details(CommandContext& ctx,
                                                               IssueTokenDetailsArgs args) {
  return fetch_issue_token_details(ctx.state, args.broadcast_node, args.ticker);
}

CommandResult<core::NftDetailsView> nft_details(CommandContext& ctx, NftDetailsArgs args) {
  if (auto ready = ensure_runtime_settings(); !ready) return Failure(std::move(ready.error()));
  const std::string name = core::trim_unicode_copy(args.nft_name);
  // Trimmed before the test, so a name made only of white space is refused too, without asking the
  // node.
  if (name.empty()) return Failure("NFT name cannot be empty.");
  auto answer = ask_node(ctx.state, args.broadcast_node,
                         {NodeRequestCode::kNftDetails, core::nft_details_input(name, args.series),
                          "NFT details lookup failed"});
  if (!answer) return Failure(std::move(answer.error()));
  return decode_nft_details(answer->payload);
}

CommandResult<std::vector<core::LoanContractView>> loan_contracts(CommandContext& ctx,
                                                                  LoanContractsArgs args) {
  return fetch_loan_contracts(ctx.state, args.broadcast_node);
}

// The active wallet borrows under the contract and still owes something on it.
bool is_active_borrower_loan(const core::LoanContractView& contract, std::string_view address) {
  // Both sides are trimmed but letter case still counts, so the two texts must otherwise match
  // exactly.
  if (core::trim_unicode(contract.borrower) != core::trim_unicode(address)) return false;
  if (contract.status == "inactive") return false;
  // An amount that cannot be parsed counts as nothing owed, which leaves the contract out instead
  // of failing the whole list. "0" is left out and "1" is kept.
  const auto owed = parse_atomic_u64(contract.remaining_after_pending);
  return owed && *owed > 0;
}

CommandResult<std::vector<core::LoanContractView>> active_loan_contracts(
    CommandContext& ctx, ActiveLoanContractsArgs args) {
  auto contracts = fetch_loan_contracts(ctx.state, args.broadcast_node);
  if (!contracts) return Failure(std::move(contracts.error()));
  // The wallet active once the reply is in decides which contracts are "mine".
  auto keys = active_wallet_keys(ctx.state);
  if (!keys) return Failure(std::move(keys.error()));
  std::vector<core::LoanContractView> kept;
  for (auto& contract : *contracts) {
    // Contracts are moved out one by one, so the fetched list must not be read after this loop;
    // the kept ones stay in the order they arrived.
    if (is_active_borrower_loan(contract, keys->short_address)) kept.push_back(std::move(contract));
  }
  return kept;
}

// Lists the contracts whose collateral the active wallet can claim, one view for each. The address
// that came back with the contracts is used for every check and row, so the list cannot mix two
// wallets if the active one changes.
CommandResult<std::vector<core::ClaimableCollateralView>> claimable_collateral_contracts(
    CommandContext& ctx, ClaimableCollateralContractsArgs args) {
  auto found = fetch_address_loan_contracts(ctx.state, args.broadcast_node);
  if (!found) return Failure(std::move(found.error()));
  std::vector<core::ClaimableCollateralView> rows;
  for (auto& contract : found->contracts) {
    // The result has two layers: an outer error stops the command, while an inner empty value only
    // means this contract has no claim and is skipped. One failed check therefore yields no
    // partial list.
    auto claim = check_collateral_claim(contract, found->short_address);
    if (!claim) return Failure(std::move(claim.error()));
    if (!*claim) continue;
    // The contract is moved only here, after the check has finished reading it.
    rows.push_back(
        claimable_collateral_rows(std::move(contract), found->short_address, std::move(**claim)));
  }
  // Sorted by the contract field for a steady display order; rows with equal values keep the order
  // in which they were found.
  std::ranges::stable_sort(rows, {}, &core::ClaimableCollateralView::contract);
  return rows;
}

CommandResult<core::CollateralStatusView> collateral_status(CommandContext& ctx,
                                                            CollateralStatusArgs args) {
  // The hash is checked after the node and the keys: a missing node or wallet is reported first.
  auto answer =
      ask_node(ctx.state, args.broadcast_node,
               {NodeRequestCode::kCollateralStatus, {}, "Collateral status lookup failed"},
               [&](const ActiveWalletKeys&) -> CommandResult<std::string> {
                 std::string hash = core::trim_unicode_copy(args.contract_hash);
                 // Both conditions are needed: 64 characters may include letters outside hex, and
                 // valid hex may have another length. The accepted text is sent with its letter
                 // case unchanged.
                 if (hash.size() != 64 || !core::is_hex(hash)) {
                   return Failure("Contract hash must be a 32-byte hex string.");
                 }
                 return hash;
               });
  if (!answer) return Failure(std::move(answer.error()));
  const core::Bytes& payload = answer->payload;
  // The reply is a one-byte flag where 1 becomes true and 0 false. The size is tested before the
  // byte is read, and a value such as 2 is refused rather than taken as true.
  if (payload.size() != 1 || payload[0] > 1)
    return Failure("Collateral status response was invalid.");
  return core::CollateralStatusView{payload[0] == 1};
}

// Fetches a slice of one advertiser's campaign history, after resolving the advertiser and
// checking the campaign number.
CommandResult<core::MarketingHistoryView> marketing_campaign_history(
    CommandContext& ctx, MarketingCampaignHistoryArgs args) {
  if (auto ready = ensure_runtime_settings(); !ready) return Failure(std::move(ready.error()));
  const std::string advertiser_text = core::trim_unicode_copy(args.advertiser);
  if (advertiser_text.empty()) return Failure("Agency wallet address is required.");
  // Runs before the campaign is looked at, so a bad advertiser is reported first when both are
  // wrong. The name passed last labels the error texts.
  auto advertiser = resolve_short_or_vanity_address(ctx.state, args.broadcast_node, advertiser_text,
                                                    "Agency wallet");
  if (!advertiser) return Failure(std::move(advertiser.error()));
  // Passed on as typed, leading zeros too; the request builder refuses a value beyond 64 bits.
  const std::string campaign = core::trim_unicode_copy(args.campaign);
  // The separate empty test is needed because `all_of` is true for an empty string. Signs, spaces
  // and decimal points are refused, so "-1" and "1.5" both fail.
  if (campaign.empty() ||
      !std::ranges::all_of(campaign, [](char c) { return c >= '0' && c <= '9'; })) {
    return Failure("Campaign ID must be a whole number.");
  }
  // The four parts are joined by bars in a fixed order. Address A, campaign 007, skip 0 and limit
  // 20 give "A|007|0|20".
  std::string input = *advertiser + "|" + campaign + "|" + std::to_string(args.skip) + "|" +
                      std::to_string(args.limit);
  auto answer = ask_node(ctx.state, args.broadcast_node,
                         {NodeRequestCode::kMarketingCampaignHistory, std::move(input),
                          "Marketing campaign lookup failed"});
  if (!answer) return Failure(std::move(answer.error()));
  return decode_marketing_campaigns(answer->payload, {node_named(args.broadcast_node), args.limit});
}

}  // namespace

// Registers each query in one of two forms: a generated handler names its argument struct
// explicitly, while a written function is passed by address and carries that struct in its own
// signature. A new query is reachable only once it is added here.
void register_query_commands(CommandRegistry& registry) {
  registry.add<NetworkInfoArgs>(plain_query(NodeRequestCode::kNetworkInfo,
                                            "Network info lookup failed",
                                            &reply_only<&decode_network_info>));
  registry.add<CurrentBlockHeightArgs>(plain_query(NodeRequestCode::kBlockHeight,
                                                   "Block height lookup failed",
                                                   &reply_only<&decode_block_height>));
  registry.add<TestBroadcastNodeTimeArgs>(plain_query(
      NodeRequestCode::kNodeTime, "Node time lookup failed", &reply_only<&decode_node_time>));
  registry.add<&transaction_by_txid>();
  registry.add<&latest_address_transactions>();
  registry.add<&paged_address_history>();
  registry.add<&lookup_address_vanity>();
  registry.add<&check_vanity_address_availability>();
  // The token and NFT list decoders already take the node name, so they are passed directly,
  // without the wrapper used for the simpler replies.
  registry.add<TokenListArgs>(
      plain_query(NodeRequestCode::kTokenList, "Token list lookup failed", &decode_token_list));
  registry.add<TokenCatalogArgs>(plain_query(NodeRequestCode::kTokenCatalog,
                                             "Token catalog lookup failed", &decode_token_catalog));
  registry.add<&issue_token_details>();
  registry.add<NftListArgs>(
      plain_query(NodeRequestCode::kNftList, "NFT list lookup failed", &decode_nft_list));
  registry.add<&nft_details>();
  registry.add<&loan_contracts>();
  registry.add<&active_loan_contracts>();
  registry.add<&claimable_collateral_contracts>();
  registry.add<&collateral_status>();
  registry.add<&marketing_campaign_history>();
}

}  // namespace brevane::app
