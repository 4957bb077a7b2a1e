/*
 * Asks a node for loan contracts and turns its replies into contract views. The list path goes
 * from query_node through decode_loan_contracts, and fetch_loan_contracts adds only the ordering
 * to what fetch_address_loan_contracts returns. The single-contract path hands the raw payload to
 * decode_loan_contract, which separates a node error from a contract. Each step passes the first
 * failure text up unchanged.
 */
#include "wallet_app/builders/loan_lookups.h"

#include <algorithm>

#include "common/utf8.h"
#include "wallet_app/loan_contracts.h"
#include "wallet_app/shared_rpc.h"

namespace brevane::app {
namespace {

constexpr core::NodeRequestCode kLoanContractCode = core::NodeRequestCode::kLoanContract;
constexpr core::NodeRequestCode kAddressLoanContractsCode =
    core::NodeRequestCode::kAddressLoanContracts;

}  // namespace

std::string record_contract_hash(std::string_view typed) {
  return core::ascii_lower(core::trim_unicode(typed));
}

std::expected<core::LoanContractView, std::string> decode_loan_contract(core::ByteView reply,
                                                                        std::string_view node) {
  const std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
  // Checked before the error test: a node error must be readable text too.
  if (!core::is_valid_utf8(text)) {
    return std::unexpected(std::string("Loan contract response was not valid UTF-8."));
  }
  const auto trimmed = core::trim_unicode(text);
  // The test is case-sensitive and the prefix stays in the returned text. A reply that does not
  // begin this way is read as fields.
  if (trimmed.starts_with("error:")) return std::unexpected(std::string(trimmed));

  LoanFieldMap fields;
  std::size_t start = 0;
  // For "a=1\r\nb=2" the first pass takes 0 to 4 and moves start to 5; the second finds no line
  // feed, takes 5 to 8 and sets start to 9, which ends the loop. A final line feed adds no extra
  // empty line.
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    // Trimming also drops the carriage return of a CR LF line end.
    add_loan_field_line(fields, core::trim_unicode(text.substr(start, end - start)));
    start = end + 1;
  }
  return loan_contract_from_fields(std::move(fields), node);
}

std::expected<AddressLoanContracts, std::string> fetch_address_loan_contracts(
    WalletState& state, std::string_view broadcast_node) {
  auto answer = query_node(state, broadcast_node,
                           {kAddressLoanContractsCode, {}, "Loan contract lookup failed"},
                           active_address_input);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto contracts = decode_loan_contracts(answer->payload, core::trim_unicode(broadcast_node));
  if (!contracts) return std::unexpected(std::move(contracts.error()));
  // The address comes from the answer rather than from a second look at the state, so it matches
  // the request that produced this list.
  return AddressLoanContracts{std::move(*contracts), std::move(answer->short_address)};
}

std::expected<std::vector<core::LoanContractView>, std::string> fetch_loan_contracts(
    WalletState& state, std::string_view broadcast_node) {
  auto found = fetch_address_loan_contracts(state, broadcast_node);
  if (!found) return std::unexpected(std::move(found.error()));
  // Start times 100, 300, 100 become 300, then the two 100s in their reply order.
  std::ranges::stable_sort(found->contracts, std::ranges::greater{},
                           &core::LoanContractView::start_timestamp);
  // The explicit move is needed because a member of a local is not moved implicitly; without it
  // the whole vector would be copied.
  return std::move(found->contracts);
}

std::expected<core::LoanContractView, std::string> fetch_loan_contract(
    WalletState& state, std::string_view broadcast_node, std::string_view contract_hash) {
  // The decoder makes the node-error check itself: this reply must be UTF-8 before it is read
  // as an error.
  auto answer =
      query_node(state, broadcast_node,
                 {kLoanContractCode, std::string(contract_hash), "Loan contract lookup failed"});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return decode_loan_contract(answer->payload, core::trim_unicode(broadcast_node));
}

}  // namespace brevane::app
