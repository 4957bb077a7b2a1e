#pragma once
// The review of one saved transaction: its kind, id, one-line summary, a status with its message
// and what the page may do next. Plus the member getters and the swap and loan readers that
// rebuild an offer's unsigned record from its flat JSON. Nothing here touches a file, a node or
// a lock, and the review never fails.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "blocks/loans.h"
#include "blocks/swap.h"
#include "views/command_views.h"
#include "wallet_app/unbroadcast_fields.h"  // the member getters

namespace brevane::app {

// Hex text (either letter case) of even length that decodes to exactly 666 bytes.
bool is_well_formed_signature(std::string_view signature);

// "Transfer", "Create Token", ..., "Data Storage I128"; "Unknown" for every other code.
std::string_view unbroadcast_type_name(std::uint8_t kind_code);

// The one-line summary the list shows; amounts are written in coins with eight decimals
// (125000000 atomic units read "1.25000000"), counts as stored; an amount or count that is
// missing or not a non-negative integer shows "--", never a figure.
std::string summarize_unbroadcast_transaction(const nlohmann::ordered_json& transaction,
                                              std::uint8_t kind_code);

// The unsigned swap (kind 6) rebuilt from a saved offer through its field list, texts exactly as
// stored; `time` stands in for a missing `timestamp`, a missing NFT series reads as 0. Fails
// with the "Missing or invalid ..." text of the first member that does not read.
std::expected<core::UnsignedSwapTransaction, std::string> read_swap_offer_fields(
    const nlohmann::ordered_json& transaction);
// The unsigned loan contract (kind 7) rebuilt the same way; `collateral_value` stands in for
// `collateral_amount` ("Missing or invalid collateral amount.").
std::expected<core::UnsignedLoanContractTransaction, std::string> read_loan_offer_fields(
    const nlohmann::ordered_json& transaction);

// The open wallet as a review judges a file for it: its short address, and its public key (hex)
// to check the wallet's own signatures with. Never a secret.
struct ReviewingWallet {
  std::string short_address;
  std::string public_key;
};

// The review of `transaction` saved as `file_name`, judged for the open wallet `wallet` (none
// when no wallet is loaded). Statuses: "ready", "invalid",
// "invalid_hash", "invalid_signature", "needs_other_signature", "needs_active_signature".
// A plain kind is ready only with a well-formed `signature`; a swap or loan is first rebuilt and
// its `hash` compared with the rebuilt record's (a blank or missing hash does not match), then
// judged by its two signatures and parties. A ledger kind that would be ready is then held to the
// broadcast's field check on the builders' clock: a member or rule that fails gives "invalid"
// with that check's text, a `hash` other than its fields' "invalid_hash" with
// "Transaction hash does not match its fields.", so nothing the broadcast refuses reads ready.
// Last, every signature the open wallet made is verified under its public key: one that does not
// verify gives "invalid_signature" with "<label> is not valid for <signer>.", so the wallet's own
// file is never called ready when the node would refuse its signature.
core::UnbroadcastTransactionView review_unbroadcast_transaction(
    std::string_view file_name, const nlohmann::ordered_json& transaction,
    const std::optional<ReviewingWallet>& wallet);

}  // namespace brevane::app
