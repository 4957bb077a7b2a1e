#include "wallet_app/builders/loan_lookups.h"

#include <algorithm>

#include "common/utf8.h"
#include "wallet_app/loan_contracts.h"
#include "wallet_app/shared_rpc.h"

namespace brevane::app {
namespace {

// One foreground request for the active wallet; `input_of` composes the input from its keys.
// Not ask_node: the list's input is the address those keys belong to, and the single reply must
// be checked for UTF-8 before it is tested for a node error.
template <class InputOf>
NodeReply ask_for_loans(WalletState& state, std::string_view broadcast_node,
                        core::NodeRequestCode code, InputOf input_of) {
  auto node = resolve_broadcast_node(broadcast_node);
  if (!node) return std::unexpected(node.error());
  auto keys = active_wallet_keys(state);
  if (!keys) return std::unexpected(keys.error());

  NodeRequest request;
  request.label = "Loan contract lookup failed";
  request.code = code;
  request.input = input_of(*keys);
  request.node = *node;
  request.public_key = std::move(keys->public_key);
  request.private_key = std::move(keys->private_key);
  return run_node_request(state, std::move(request));
}

}  // namespace

std::string record_contract_hash(std::string_view typed) {
  return core::ascii_lower(core::trim_unicode(typed));
}

std::expected<core::LoanContractView, std::string> decode_loan_contract(core::ByteView reply) {
  const std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
  // Checked before the error test: a node error must be readable text too.
  if (!core::is_valid_utf8(text)) {
    return std::unexpected(std::string("Loan contract response was not valid UTF-8."));
  }
  const auto trimmed = core::trim_unicode(text);
  if (trimmed.starts_with("error:")) return std::unexpected(std::string(trimmed));

  LoanFieldMap fields;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    // Trimming also drops the carriage return of a CR LF line end.
    add_loan_field_line(fields, core::trim_unicode(text.substr(start, end - start)));
    start = end + 1;
  }
  return loan_contract_from_fields(std::move(fields));
}

std::expected<std::vector<core::LoanContractView>, std::string> fetch_loan_contracts(
    WalletState& state, std::string_view broadcast_node) {
  auto reply = ask_for_loans(state, broadcast_node, core::NodeRequestCode::kAddressLoanContracts,
                             [](const ActiveWalletKeys& keys) { return keys.short_address; });
  if (!reply) return std::unexpected(reply.error());
  auto contracts = decode_loan_contracts(*reply);
  if (!contracts) return std::unexpected(contracts.error());
  std::ranges::stable_sort(*contracts, std::ranges::greater{},
                           &core::LoanContractView::start_timestamp);
  return contracts;
}

std::expected<core::LoanContractView, std::string> fetch_loan_contract(
    WalletState& state, std::string_view broadcast_node, std::string_view contract_hash) {
  auto reply = ask_for_loans(state, broadcast_node, core::NodeRequestCode::kLoanContract,
                             [&](const ActiveWalletKeys&) { return std::string(contract_hash); });
  if (!reply) return std::unexpected(reply.error());
  return decode_loan_contract(*reply);
}

}  // namespace brevane::app
