#pragma once
// Loan contracts as the node describes them in text: blocks opened by a "contract_...:" header
// line and filled by key=value lines; each block becomes one LoanContractView.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "standalone_tools/connections/reply_bounds.h"
#include "views/row_views.h"

namespace brevane::app {

// One block's keys and values, both trimmed; a key given twice keeps the later value.
using LoanFieldMap = std::map<std::string, std::string, std::less<>>;

// Adds one "key=value" line, split at its first '=' (key and value trimmed; a later key wins);
// a line without '=', or whose key is none of a contract's (kLoanContractKeys, its payments up
// to the one past kMostLoanPayments), adds nothing.
void add_loan_field_line(LoanFieldMap& fields, std::string_view line);

// The most contracts an address's loan contract list may hold (reply_bounds.h). Its request names
// no count; a reply with more is refused before any contract is built.
using core::kMostLoanContracts;

// Reply to AddressLoanContracts (code 37) from `node` (named as the person chose it): the
// contracts in reply order, at most kMostLoanContracts ("Loan contract response refused: node
// <node> answered <n> entries; a loan contract list holds at most 250."). Fails with the node's
// error text, "Loan contract response was not valid UTF-8." or the first block's failure.
std::expected<std::vector<core::LoanContractView>, std::string> decode_loan_contracts(
    core::ByteView reply, std::string_view node);

// The contract of one block from `node`. Fails with "Loan contract response refused: node <node>
// answered <key> of <n> bytes, more than its field holds (100)." for a value past
// kMostLoanValueBytes, "... answered more than 255 payments of one contract; a contract holds at
// most 255." for a payment list past kMostLoanPayments, then on the first missing or invalid key,
// in field order, with "Loan contract response is missing <key>.", "Loan contract response has
// invalid <key>." or, for a start time or count past its field's width, "Loan contract response
// refused: node <node> answered <key> <value>, more than its field holds (<most>).".
std::expected<core::LoanContractView, std::string> loan_contract_from_fields(LoanFieldMap fields,
                                                                             std::string_view node);

// The key's value, or "Loan contract response is missing <key>.".
std::expected<std::string, std::string> loan_field_text(const LoanFieldMap& fields,
                                                        std::string_view key);

// The key's value as an unsigned 64-bit decimal (optional '+', digits), or the missing text, or
// "Loan contract response has invalid <key>.".
std::expected<std::uint64_t, std::string> loan_field_u64(const LoanFieldMap& fields,
                                                         std::string_view key);

// An optional '+' then one or more digits, at most 18446744073709551615; nothing otherwise.
std::optional<std::uint64_t> parse_atomic_u64(std::string_view text);

}  // namespace brevane::app
