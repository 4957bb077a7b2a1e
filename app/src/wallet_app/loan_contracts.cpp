/*
 * Turns a node's text reply about loan contracts into LoanContractView rows. decode_loan_contracts
 * turns away error replies, invalid UTF-8 and overlong lists, then walks the lines: a header
 * closes the open block and starts another, and other lines pass through add_loan_field_line into
 * that block's map. loan_contract_from_fields makes a view of each closed block, checking value
 * lengths first, then payments, then the required fields. One failing block fails the whole reply,
 * so no partial list is returned.
 */
#include "wallet_app/loan_contracts.h"

#include <algorithm>
#include <limits>

#include "common/decimal.h"
#include "common/utf8.h"
#include "wallet_app/reply_text.h"

namespace brevane::app {

namespace {

bool is_header(std::string_view line) {
  return line.size() >= 10 && line.starts_with("contract_") && line.ends_with(":");
}

// "payment_<n><suffix>" of a payment the view can hold, or the one past them (so that a list
// longer than a contract holds is seen), <n> in decimal as the node writes it.
bool is_payment_key(std::string_view key) {
  if (!key.starts_with("payment_")) return false;
  // Drops the 8 characters of "payment_": for "payment_12_txid" the rest is "12_txid", digits is 2
  // and the suffix looked up is "_txid", underscore included.
  key.remove_prefix(8);
  const std::size_t digits = key.find('_');
  // The order matters: an empty rest gives npos, which already fails digits > 3, so front() is not
  // reached on an empty view. A leading zero is refused because payments are later looked up by
  // std::to_string, which writes none.
  if (digits == 0 || digits > 3 || digits == std::string_view::npos || key.front() == '0') {
    return false;
  }
  const auto number = core::decimal_or_nothing<std::uint32_t>(key.substr(0, digits));
  if (!number || *number > core::kMostLoanPayments + 1) return false;
  return std::ranges::find(core::kLoanPaymentKeys, key.substr(digits)) !=
         std::ranges::end(core::kLoanPaymentKeys);
}

// The keys a contract's view is made of; the node's other keys are not kept.
bool is_contract_key(std::string_view key) {
  return std::ranges::find(core::kLoanContractKeys, key) !=
             std::ranges::end(core::kLoanContractKeys) ||
         is_payment_key(key);
}

// For the parts of a payment that may be absent: a missing key reads as empty text here, while
// loan_field_text makes it a failure.
std::string value_or_empty(const LoanFieldMap& fields, const std::string& key) {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

void add_loan_field_line(LoanFieldMap& fields, std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return;
  // Key and value stay views into the line until the key is accepted, so a dropped line costs no
  // copy.
  const std::string_view key = core::trim_unicode(line.substr(0, eq));
  if (!is_contract_key(key)) return;
  fields.insert_or_assign(std::string(key), std::string(core::trim_unicode(line.substr(eq + 1))));
}

std::optional<std::uint64_t> parse_atomic_u64(std::string_view text) {
  return core::decimal_or_nothing<std::uint64_t>(text, core::Sign::kPlusAllowed);
}

std::expected<std::string, std::string> loan_field_text(const LoanFieldMap& fields,
                                                        std::string_view key) {
  const auto it = fields.find(key);
  if (it == fields.end()) {
    return std::unexpected("Loan contract response is missing " + std::string(key) + ".");
  }
  return it->second;
}

std::expected<std::uint64_t, std::string> loan_field_u64(const LoanFieldMap& fields,
                                                         std::string_view key) {
  auto text = loan_field_text(fields, key);
  if (!text) return std::unexpected(std::move(text.error()));
  // A key that is present with an empty value is reported as invalid, not as missing.
  const auto value = parse_atomic_u64(*text);
  if (!value) {
    return std::unexpected("Loan contract response has invalid " + std::string(key) + ".");
  }
  return *value;
}

std::expected<core::LoanContractView, std::string> loan_contract_from_fields(
    LoanFieldMap fields, std::string_view node) {
  // A value longer than any its field holds is the node's fault, refused before it is read.
  for (const auto& [key, value] : fields) {
    // The map is sorted by key, so of several overlong values the one named comes first by key,
    // not by place in the reply.
    if (value.size() > core::kMostLoanValueBytes) {
      return std::unexpected(
          reply_refusal("Loan contract", node,
                        key + " of " + reply_detail::grouped_decimal(value.size()) +
                            " bytes, more than its field holds (" +
                            reply_detail::grouped_decimal(core::kMostLoanValueBytes) + ")"));
    }
  }
  core::LoanContractView view;
  // Payments are numbered from 1 without gaps: the first number lacking a _txid ends the list, so
  // with payments 1 and 3 only the first is taken.
  for (std::uint64_t i = 1;; ++i) {
    const std::string prefix = "payment_" + std::to_string(i);
    const auto txid = fields.find(prefix + "_txid");
    if (txid == fields.end()) break;
    // Reached only because is_payment_key also keeps the number one past the limit; were that key
    // dropped, a longer list would look like a full one.
    if (i > core::kMostLoanPayments) {
      return std::unexpected(
          reply_refusal("Loan contract", node,
                        "more than " + reply_detail::grouped_decimal(core::kMostLoanPayments) +
                            " payments of one contract; a contract holds at most " +
                            reply_detail::grouped_decimal(core::kMostLoanPayments)));
    }
    view.payments.push_back({txid->second, value_or_empty(fields, prefix + "_amount"),
                             value_or_empty(fields, prefix + "_payee"),
                             value_or_empty(fields, prefix + "_date")});
  }

  // Read in field order so that the failure names the first missing or bad key.
  std::string failure;
  // These readers share failure as a latch: once it is set, later calls do nothing and the first
  // message stands.
  auto text = [&](std::string_view key, std::string& out) {
    if (!failure.empty()) return;
    auto value = loan_field_text(fields, key);
    if (value) {
      out = std::move(*value);
    } else {
      failure = std::move(value.error());
    }
  };
  // The 0 returned on failure is only a filler, so callers test failure before using the number.
  auto number = [&](std::string_view key) -> std::uint64_t {
    if (!failure.empty()) return 0;
    auto value = loan_field_u64(fields, key);
    if (value) return *value;
    failure = std::move(value.error());
    return 0;
  };
  // The text shown is written anew from the parsed number, so "+42" is kept as 42.
  auto amount = [&](std::string_view key, std::string& out) {
    const std::uint64_t value = number(key);
    if (failure.empty()) out = reply_detail::decimal(value);
  };
  // A figure of a narrower field is refused when it does not fit: cut to its low bits it would
  // show a wrong count or time as the node's.
  auto narrow = [&]<class T>(std::string_view key, T& out) {
    const std::uint64_t value = number(key);
    if (!failure.empty()) return;
    // The limit follows the type of the field passed in: for an 8-bit field 255 would pass and 256
    // be refused.
    constexpr std::uint64_t kMost = std::numeric_limits<T>::max();
    if (value > kMost) {
      failure =
          reply_refusal("Loan contract", node,
                        std::string(key) + " " + reply_detail::decimal(value) +
                            ", more than its field holds (" + reply_detail::decimal(kMost) + ")");
      return;
    }
    out = static_cast<T>(value);
  };

  // The order of these calls decides which key a failure names when several are bad.
  text("contract", view.contract);
  text("status", view.status);
  narrow("start_timestamp", view.start_timestamp);
  text("lender", view.lender);
  text("borrower", view.borrower);
  text("coin_loaned", view.loan_asset);
  amount("loaned_count_atomic", view.loan_amount);
  text("collateral", view.collateral);
  amount("collateral_count_atomic", view.collateral_amount);
  text("payment_type", view.payment_period);
  narrow("number_of_payments", view.payment_number);
  amount("payment_value_atomic", view.payment_amount);
  narrow("max_late_payments", view.grace_period);
  amount("max_late_value_atomic", view.max_late_value);
  amount("total_value_paid_atomic", view.confirmed_paid);
  amount("pending_value_atomic", view.pending_paid);
  amount("remaining_balance_atomic", view.remaining_balance);
  amount("remaining_after_pending_atomic", view.remaining_after_pending);
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return view;
}

std::expected<std::vector<core::LoanContractView>, std::string> decode_loan_contracts(
    core::ByteView reply, std::string_view node) {
  if (auto error = node_error_text(reply)) return std::unexpected(std::move(*error));
  // A view over the reply's own bytes; the lines below are slices of it.
  const std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
  if (!core::is_valid_utf8(text)) {
    return std::unexpected("Loan contract response was not valid UTF-8.");
  }

  // Each line once, its carriage return and white space trimmed.
  const auto for_each_line = [&](auto&& use) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t lf = text.find('\n', start);
      std::string_view raw =
          lf == std::string_view::npos ? text.substr(start) : text.substr(start, lf - start);
      // Moves past the line feed, or to the end for a last line without one, which is still used.
      // For "a\r\nb" the starts are 0 and 3.
      start = lf == std::string_view::npos ? text.size() : lf + 1;
      if (raw.ends_with('\r')) raw.remove_suffix(1);
      use(core::trim_unicode(raw));
    }
  };
  // The contracts are counted before any is built.
  std::uint64_t count = 0;
  for_each_line([&](std::string_view line) { count += is_header(line) ? 1 : 0; });
  if (count > kMostLoanContracts) {
    return std::unexpected(reply_refusal("Loan contract", node,
                                         reply_detail::grouped_decimal(count) +
                                             " entries; a loan contract list holds at most " +
                                             reply_detail::grouped_decimal(kMostLoanContracts)));
  }

  std::vector<core::LoanContractView> contracts;
  // Empty until the first header, so lines before it are dropped. A header without fields still
  // opens a block, which then fails for its missing keys.
  std::optional<LoanFieldMap> block;
  auto close_block = [&]() -> std::optional<std::string> {
    if (!block) return std::nullopt;
    auto contract = loan_contract_from_fields(std::move(*block), node);
    block.reset();
    if (!contract) return std::move(contract.error());
    contracts.push_back(std::move(*contract));
    return std::nullopt;
  };

  std::optional<std::string> failed;
  for_each_line([&](std::string_view line) {
    // The walk cannot be stopped from here, so after a failure the remaining lines are passed
    // over.
    if (failed) return;
    if (is_header(line)) {
      // A header also ends the block before it; at the first header there is none and close_block
      // answers nothing.
      failed = close_block();
      block.emplace();
    } else if (block) {
      add_loan_field_line(*block, line);
    }
  });
  // No header follows the last block, so it is closed here, unless an earlier failure must be
  // kept.
  if (!failed) failed = close_block();
  if (failed) return std::unexpected(std::move(*failed));
  // A reply that passes the checks but has no header gives an empty list, not a failure.
  return contracts;
}

}  // namespace brevane::app
