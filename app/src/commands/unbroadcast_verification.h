#pragma once
// Full check of a saved transaction before it is countersigned, imported or broadcast: the
// kind's members are read back into its unsigned record, the kind's rules are applied, the
// transaction hash is recomputed and compared with the file's, and the node confirms every
// signature (request code 25, one request per signature).
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/u128.h"
#include "wallet_app/unbroadcast_fields.h"  // the member getters
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// One signature of a saved file as the node is asked to confirm it.
struct SignatureEntry {
  std::string signer;      // the signer member exactly as read
  std::string signature;   // as read: trimmed only for a second signature
  std::string_view label;  // every message about this signature begins with it
};

// What the kind step makes of a file: the hash recomputed from its fields and its signatures in
// the order they are checked.
struct KindCheck {
  std::string hash;
  std::vector<SignatureEntry> signatures;
};

inline constexpr std::string_view kUnsupportedSavedKind =
    "This wallet currently imports transfer, create-token, create-NFT, marketing, swap, loan, "
    "loan-payment, collateral-claim, burn, issue-token, vanity-address, and data-storage "
    "transactions only.";

// A file whose `hash` differs from the one its fields give.
inline constexpr std::string_view kSavedHashMismatch =
    "Transaction hash does not match its fields.";

// The kind step for the file's kind code, with `now` (Unix seconds) as the swap expiry's
// present: the members read, the rules applied, the hash and the signature entries. Fails with
// the first member's or rule's text, or the unsupported-kind text; asks no node.
std::expected<KindCheck, std::string> check_saved_transaction_fields(
    const nlohmann::ordered_json& transaction, std::uint64_t now);

// The whole verification on the builders' clock: kind step, hash comparison, then for each
// signature its format, its signer, the node (resolved from `node_text` each time), the active
// wallet's keys and the node's verdict: "valid" passes; a node error text (a reply beginning
// "error:") or an empty reply is no verdict, "<label> could not be checked on node <node>: ..."
// with the node's text, so the caller keeps the file; any other reply is
// "<label> is not valid for <signer>.". Answers the recomputed hash or the first failure text.
// Blocks while a node request runs.
std::expected<std::string, std::string> verify_unbroadcast_transaction(
    std::string_view node_text, WalletState& state, const nlohmann::ordered_json& transaction);

}  // namespace brevane::app
