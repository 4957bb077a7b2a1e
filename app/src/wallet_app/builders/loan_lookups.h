#pragma once
// Loan contracts read from a node: the active wallet's list (request code 37) and one contract by
// its hash (request code 33). Nothing is cached; every call is one request.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "views/row_views.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {

// The contracts the node lists for the active wallet's short address, in reply order, and that
// short address (the key copy's, which signed the request). Fails like fetch_loan_contracts.
struct AddressLoanContracts {
  std::vector<core::LoanContractView> contracts;
  std::string short_address;
};
std::expected<AddressLoanContracts, std::string> fetch_address_loan_contracts(
    WalletState& state, std::string_view broadcast_node);

// The contracts the node lists for the active wallet's short address, newest start time first
// (a stable sort: equal start times keep the node's order). Fails with the node address texts,
// "No wallet is loaded.", "Loan contract lookup failed: <cause>", the scheduler's cancellation
// text, or the texts of decode_loan_contracts. Blocks while the request runs.
std::expected<std::vector<core::LoanContractView>, std::string> fetch_loan_contracts(
    WalletState& state, std::string_view broadcast_node);

// The contract whose hash is `contract_hash`, sent as given (callers trim it; the request builder
// refuses text that is not 32 bytes of hex). Fails like fetch_loan_contracts, then with the texts
// of decode_loan_contract. Blocks while the request runs.
std::expected<core::LoanContractView, std::string> fetch_loan_contract(
    WalletState& state, std::string_view broadcast_node, std::string_view contract_hash);

// A typed contract hash as the payment and claim records carry it and the lookup sends it:
// trimmed and ASCII lower-cased. The wire form carries the hash as 32 bytes, so a node rebuilds
// the hashed JSON with lower-case hex; any other case would sign a hash the node cannot verify.
std::string record_contract_hash(std::string_view typed);

// Reply to LoanContract (code 33) from `node` (named as the person chose it): UTF-8 as a whole
// ("Loan contract response was not valid UTF-8."), else a trimmed text beginning "error:" is the
// failure itself, else one "key=value" per line read by add_loan_field_line and
// loan_contract_from_fields.
std::expected<core::LoanContractView, std::string> decode_loan_contract(core::ByteView reply,
                                                                        std::string_view node);

}  // namespace brevane::app
