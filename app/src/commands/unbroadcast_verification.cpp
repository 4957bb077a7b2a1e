/*
 * Checks a saved transaction against the rules of its kind, recomputes its hash from its members
 * and has a node confirm its signatures. A table maps each accepted txtype code to a row, whose
 * step reads a typed record, runs that kind's rules in order, hashes the record and collects the
 * signature entries. The review uses this field check too. Full verification adds the comparison
 * with the stored hash, then sends one node request for each collected signature. The first
 * failure ends the run, so the order of rules decides which message the user sees.
 */
#include "commands/unbroadcast_verification.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>

#include "blocks/all_kinds.h"
#include "blocks/compact_json.h"
#include "blocks/fee_rules.h"
#include "blocks/tickers.h"
#include "command_contract/command_result.h"
#include "commands/unbroadcast_review.h"
#include "common/decimal.h"
#include "common/hex.h"
#include "common/loan_schedule.h"
#include "common/utf8.h"
#include "config/network_settings.h"
#include "standalone_tools/connections/sending_request.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/builders/burn_builder.h"
#include "wallet_app/builders/data_storage_builder.h"
#include "wallet_app/builders/loan_offer_builder.h"
#include "wallet_app/builders/loan_payment_builder.h"
#include "wallet_app/builders/marketing_builder.h"
#include "wallet_app/builders/storage_value_builder.h"
#include "wallet_app/builders/vanity_builder.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/saved_record_reader.h"
#include "wallet_app/shared_rpc.h"
#include "wallet_app/validators.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {

using Json = nlohmann::ordered_json;

namespace {

// What the rules of a kind may look at besides the record.
struct RuleContext {
  // Read by the swap expiry rule, which compares it with the record's own offer_expiration.
  std::uint32_t now;           // the low 32 bits of the present, Unix seconds
  // Stays empty unless the row sets its base_coin flag, so a rule that reads it depends on that
  // flag.
  std::string_view base_coin;  // the padded base coin ticker
};

// A plain function pointer lets captureless lambdas and instances of a function template share one
// constexpr array. An empty result means the rule is met; a text is the failure shown to the user.
template <class U>
using Rule = std::optional<std::string> (*)(const U&, const RuleContext&);

// One accepted kind: where its members come from, how its signatures are named, and the step
// that reads and checks it.
struct KindRow {
  core::TransactionKind kind;
  std::string_view label;          // the (first) signature's label
  // Looked up in the object the record was read from, which for a storage kind may be the nested
  // one.
  std::string_view signer;         // the (first) signer member
  // An empty label is what marks a kind as having one signature; kind_step branches on it, so a
  // two-party row must fill it in.
  std::string_view second_label;   // two-party kinds only
  std::string_view second_signer;  // two-party kinds only
  // Members read leniently: a missing or mistyped one gives 0 instead of failing.
  std::array<std::string_view, 2> lenient{};
  // Set this when a rule of the kind reads RuleContext::base_coin; the loan and burn rows do.
  bool base_coin = false;  // a rule compares with the base coin ticker
  // The record type is hidden behind this common signature, so rows of different kinds fit in one
  // table. Each row points at its own instance of kind_step.
  std::expected<KindCheck, std::string> (*step)(const Json&, const KindRow&, const RuleContext&);
};

template <class U>
std::expected<U, std::string> read_members(const Json& source, const KindRow& row) {
  return read_saved_record<U>(source, row.lenient);
}

// Turns a parse result into a rule result: a readable address gives no failure, and the parsed
// value itself is dropped.
std::optional<std::string> short_address_or(std::string_view text, std::string_view failure) {
  if (core::short_address_from_text(text)) return std::nullopt;
  return std::string(failure);
}

// The rules of each kind, in the order they are applied.

template <class U>
constexpr std::array<Rule<U>, 0> kNoRules{};

// Lambdas returning both nullopt and a literal spell out their return type, because the two could
// not be deduced to one type. Those that just forward a helper's result need not.
constexpr std::array<Rule<core::UnsignedMarketingTransaction>, 4> kMarketingRules{
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Case and outer white space are ignored for the comparison alone. The record keeps its
      // stored text, and that text is what gets hashed.
      const auto type = core::ascii_lower(core::trim_unicode(r.ad_type));
      if (type == "banner" || type == "social" || type == "text") return std::nullopt;
      return "Marketing ad type must be banner, social, or text.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // size() counts bytes, not characters, so the stored keyword must carry its padding, and a
      // two-byte UTF-8 letter takes two of the 40.
      if (r.keyword.size() == 40) return std::nullopt;
      return "Marketing keyword must use its 40-byte field.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      if (r.displayed.size() == 100) return std::nullopt;
      return "Marketing display location must use its 100-byte field.";
    },
    [](const auto& r, const RuleContext&) {
      return fee_at_least(r.txfee, kMarketingMinimumFee, "Marketing transaction fee");
    },
};

// 30 days of 86400 seconds.
constexpr std::uint64_t kSwapWindowSeconds = 2592000;
// In atomic units, this is one coin at the eight decimals the review shows; the failure message
// below prints the atomic figure.
constexpr std::uint64_t kSwapSignerFee = 100000000;

constexpr std::array<Rule<core::UnsignedSwapTransaction>, 3> kSwapRules{
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Added in 64 bits and then capped, so a late timestamp cannot wrap round to a small end.
      // For example, 4294000000 + 2592000 is 4296592000, which is cut to 4294967295.
      const std::uint64_t end =
          std::min<std::uint64_t>(std::uint64_t{r.timestamp} + kSwapWindowSeconds, UINT32_MAX);
      // Both ends are allowed: a timestamp of 1000 accepts an expiration from 1000 to 2593000.
      if (r.offer_expiration >= r.timestamp && r.offer_expiration <= end) return std::nullopt;
      return "Swap expiration is outside the valid 30-day window.";
    },
    [](const auto& r, const RuleContext& c) -> std::optional<std::string> {
      // An offer expiring in the current second still passes. As this rule follows the clock, a
      // file that passed earlier can fail later without having changed.
      if (r.offer_expiration >= c.now) return std::nullopt;
      return "This swap offer has expired.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // The fees are tested separately, so a high fee from one signer does not make up for a low
      // one from the other.
      if (r.txfee1 >= kSwapSignerFee && r.txfee2 >= kSwapSignerFee) return std::nullopt;
      return "Each swap signer must pay at least " + std::to_string(kSwapSignerFee) + ".";
    },
};

constexpr std::array<Rule<core::UnsignedLoanContractTransaction>, 9> kLoanRules{
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // This rule tests the byte length alone; what the ticker says is not looked at here.
      if (r.loan_coin.size() == core::kTickerWidth) return std::nullopt;
      return "Loan asset must use its canonical 15-byte field.";
    },
    [](const auto& r, const RuleContext& c) -> std::optional<std::string> {
      // The base coin is part of this test, which is why the loan row asks for the ticker.
      if (core::collateral_field_matches(r.collateral, c.base_coin)) return std::nullopt;
      return "Loan collateral must use its canonical 21-byte field.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Comes before the comparisons between amounts, so those run on figures that are above zero.
      if (r.loan_amount > 0 && r.collateral_amount > 0 && r.payment_amount > 0 &&
          r.payment_number > 0) {
        return std::nullopt;
      }
      return "Loan, collateral, payment amount, and payment count must be greater than zero.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // The stored value must be exactly one lower-case letter: "D" and "daily" are both refused.
      if (r.payment_period == "d" || r.payment_period == "w" || r.payment_period == "m") {
        return std::nullopt;
      }
      return "Loan payment period must be daily, weekly, or monthly.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Equality passes, so a loan may be repaid in a single payment of the full principal.
      if (r.payment_amount <= r.loan_amount) return std::nullopt;
      return "A single payment cannot exceed the loan amount.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // The schedule helper can fail by itself, in which case its own text is the rule's failure.
      // A total equal to the principal passes, so a loan need not earn anything.
      auto total = core::scheduled_repayment_total(r.payment_amount, r.payment_number);
      if (!total) return std::move(total.error());
      if (*total >= r.loan_amount) return std::nullopt;
      return "Scheduled payments do not repay the loan principal.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Both figures count payments, and an allowance equal to the whole payment count is still
      // accepted.
      if (r.grace_period <= r.payment_number) return std::nullopt;
      return "Missed-payment allowance cannot exceed the payment count.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      if (r.max_late_value <= r.loan_amount) return std::nullopt;
      return "Maximum overdue value cannot exceed the loan amount.";
    },
    [](const auto& r, const RuleContext&) {
      // Covers the lender's fee, the one fee these loan rules examine.
      return fee_at_least(r.txfee, kLoanOfferFee, "Loan lender fee");
    },
};

constexpr std::array<Rule<core::UnsignedContractPaymentTransaction>, 3> kLoanPaymentRules{
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      if (r.payback_amount > 0) return std::nullopt;
      return "Loan payment must be greater than zero.";
    },
    [](const auto& r, const RuleContext&) {
      return fee_at_least(r.txfee, kLoanPaymentFee, "Loan payment fee");
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // One percent rounded up: a payment of 250 needs 2 + 1 = 3, and one of 200 needs exactly 2.
      // Dividing first keeps the sum from overflowing for large payments, and even a payment of 1
      // needs a tip of 1.
      const std::uint64_t needed = r.payback_amount / 100 + (r.payback_amount % 100 != 0);
      if (r.tip >= needed) return std::nullopt;
      return "Loan payment tip must be at least 1%.";
    },
};

constexpr std::array<Rule<core::UnsignedCollateralClaimTransaction>, 1> kCollateralClaimRules{
    [](const auto& r, const RuleContext&) {
      return fee_at_least(r.txfee, core::kCollateralClaimFee, "Collateral claim fee");
    },
};

constexpr std::array<Rule<core::UnsignedBurnTransaction>, 4> kBurnRules{
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Both the width and the normal form are required, as text of the right length can still be
      // written in a form that is not normalised.
      if (r.coin.size() == core::kTickerWidth && core::is_normalized_ticker(r.coin)) {
        return std::nullopt;
      }
      return "Burn asset must use its canonical 15-byte field.";
    },
    [](const auto& r, const RuleContext& c) -> std::optional<std::string> {
      // Trimming both sides and ignoring ASCII case means that padding or letter case cannot make
      // the base coin look like another asset. The burn row must set base_coin for this to compare
      // with the real ticker.
      if (!core::ascii_iequals(core::trim_unicode(r.coin), core::trim_unicode(c.base_coin))) {
        return std::nullopt;
      }
      return "Base coin cannot be burned.";
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      if (r.value > 0) return std::nullopt;
      return "Burn amount must be greater than zero.";
    },
    [](const auto& r, const RuleContext&) {
      return fee_at_least(r.txfee, kBurnMinimumFee, "Burn transaction fee");
    },
};

constexpr std::array<Rule<core::UnsignedVanityAddressTransaction>, 3> kVanityRules{
    [](const auto& r, const RuleContext&) {
      // The fee is tested before either address, so a record with a low fee and a bad address
      // reports the fee.
      return fee_at_least(r.txfee, kVanityAddressMinimumFee, "Vanity address transaction fee");
    },
    [](const auto& r, const RuleContext&) {
      return short_address_or(r.address, "Vanity owner address is invalid.");
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // The decoded bytes are not kept; decoding serves here just to show that the address is well
      // formed.
      if (core::vanity_address_to_bytes(r.vanity_address)) return std::nullopt;
      return "Vanity address is invalid.";
    },
};

constexpr std::array<Rule<core::UnsignedStorageKey>, 2> kStorageKeyRules{
    [](const auto& r, const RuleContext&) {
      return fee_at_least(r.txfee, kStorageKeyMinimumFee, "Storage key transaction fee");
    },
    [](const auto& r, const RuleContext&) {
      return short_address_or(r.address, "Storage key creator address is invalid.");
    },
};

// The checks every storage value shares: the key hash, the field key's width, the writer and
// the fee.
template <class U>
std::optional<std::string> check_storage_field_key(const U& r, const RuleContext&) {
  // The helper's success value is ignored and its error text is returned as it stands, so the
  // wording for a bad key hash lives in the helper.
  if (auto hash = check_storage_key_hash(r.storagekey); !hash) return std::move(hash.error());
  if (r.key.size() != kStorageFieldKeyWidth) {
    return "Storage field key must use its 50-byte field.";
  }
  // The address failure is already in the form a rule returns, so it is passed on unchanged and
  // the fee is not tested.
  if (auto bad = short_address_or(r.address, "Storage value writer address is invalid.")) {
    return bad;
  }
  return fee_at_least(r.txfee, kStorageValueMinimumFee, "Storage value transaction fee");
}

// Gives each storage value type its own one-entry list, because a rule pointer is tied to one
// record type.
template <class U>
constexpr std::array<Rule<U>, 1> kStorageValueRules{&check_storage_field_key<U>};

// The shared checks go first, so a bad key hash, field key, writer or fee is reported before
// anything particular to strings.
constexpr std::array<Rule<core::UnsignedStorageString>, 3> kStorageStringRules{
    &check_storage_field_key<core::UnsignedStorageString>,
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Just the failure matters here: the accepted previous hash is discarded, and the record
      // keeps what the file held.
      if (auto previous = previous_hash_or_zero(r.previous); !previous) {
        return std::move(previous.error());
      }
      return std::nullopt;
    },
    [](const auto& r, const RuleContext&) -> std::optional<std::string> {
      // Measured in bytes including padding, so a short string must be stored filled up to the
      // full field.
      if (r.value.size() == kStorageStringWidth) return std::nullopt;
      return "Storage string value must use its 180-byte field.";
    },
};

// A missing or non-text signer gives an empty string, not a failure. The entry is still made, and
// confirm_signature judges the address later.
std::string signer_text(const Json& source, std::string_view key) {
  const Json* v = json_member(source, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Reads, checks and hashes the record of one kind, then makes its signature entries from the
// top-level object.
template <class U>
using RecordReader = std::expected<U, std::string> (*)(const Json&, const KindRow&);

// The offers are read back by the review's own readers, so the review and the verification can
// never rebuild an offer differently.
std::expected<core::UnsignedSwapTransaction, std::string> read_swap(const Json& tx,
                                                                    const KindRow&) {
  // The row is ignored, so members that may be absent from a swap are set by the review's reader;
  // a lenient list on the swap row would have no effect.
  return read_swap_offer_fields(tx);
}
std::expected<core::UnsignedLoanContractTransaction, std::string> read_loan(const Json& tx,
                                                                            const KindRow&) {
  return read_loan_offer_fields(tx);
}

// The template ties together a record type, its rule list and its reader. The rules are taken by
// reference as a template argument, so each list must be an object with static storage, as the
// namespace-level arrays are.
template <class U, const auto& kRules, RecordReader<U> kRead = &read_members<U>>
std::expected<KindCheck, std::string> kind_step(const Json& transaction, const KindRow& row,
                                                const RuleContext& context) {
  const Json* source = &transaction;
  // A storage kind's members may sit under its unsigned key.
  if (const auto& kind = core::kind_info(row.kind); kind.group == core::KindGroup::kStorage) {
    // Without the nested member the flat object is read instead. Signatures are taken from the
    // top-level object in both cases, while the signer comes from the same object as the record.
    if (const Json* nested = json_member(transaction, kind.unsigned_key)) source = nested;
  }
  auto record = kRead(*source, row);
  if (!record) return Failure(std::move(record.error()));
  // The rules run on the typed record before it is hashed, and the loop stops at the first
  // failure.
  for (const auto rule : kRules) {
    if (auto failure = rule(*record, context)) return Failure(std::move(*failure));
  }
  // This hash comes from the members just read, not from the file's own hash member. The callers
  // do that comparison, so success here does not mean the stored hash matches.
  KindCheck check{core::transaction_hash(*record), {}};
  if (row.second_label.empty()) {
    // At this point the signature only has to be text. Its length and hex form are judged by
    // is_well_formed_signature elsewhere, and the text is kept untrimmed.
    const Json* signature = json_member(transaction, "signature");
    if (signature == nullptr || !signature->is_string()) {
      return Failure(missing_or_invalid("signature"));
    }
    check.signatures.push_back(
        {signer_text(*source, row.signer), signature->get<std::string>(), row.label});
  } else {
    // The first party's signature member is mandatory. A blank text is still accepted here and
    // becomes an entry, which confirm_signature then reports as missing or malformed.
    const Json* first = json_member(transaction, "signature1");
    if (first == nullptr || !first->is_string()) return Failure(missing_or_invalid("signature1"));
    check.signatures.push_back(
        {signer_text(*source, row.signer), first->get<std::string>(), row.label});
    const Json* second = json_member(transaction, "signature2");
    // The second signature is optional: when absent, not text or blank, it adds no entry. An offer
    // signed by its first party alone therefore gives one entry and a completed offer two, with
    // the first party always in front.
    if (second != nullptr && second->is_string()) {
      const auto text = core::trim_unicode(second->get_ref<const std::string&>());
      if (!text.empty()) {
        check.signatures.push_back(
            {signer_text(*source, row.second_signer), std::string(text), row.second_label});
      }
    }
  }
  return check;
}

using core::TransactionKind;

// Fills in what the storage kinds share: the signer member is address, there is one signature, no
// member is lenient, and the base coin is not looked up.
template <class U, const auto& kRules>
constexpr KindRow storage_row(TransactionKind kind, std::string_view label) {
  return {kind, label, "address", {}, {}, {}, false, &kind_step<U, kRules>};
}

// The initialisers are positional and must follow the field order of KindRow. Keep the array size
// equal to the number of rows, since a spare element would be zero-filled with a null step. Rows
// using kNoRules still have their members read and hashed. The transfer row lists nft_series as
// lenient, so a file without it is hashed with a series of 0.
const std::array<KindRow, 24> kKindRows{{
    {TransactionKind::kTransfer,
     "Transfer signature",
     "sender",
     {},
     {},
     {"nft_series"},
     false,
     &kind_step<core::UnsignedTransferTransaction, kNoRules<core::UnsignedTransferTransaction>>},
    {TransactionKind::kCreateToken,
     "Create-token signature",
     "creator",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedCreateTokenTransaction,
                kNoRules<core::UnsignedCreateTokenTransaction>>},
    {TransactionKind::kCreateNft,
     "Create-NFT signature",
     "creator",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedCreateNftTransaction, kNoRules<core::UnsignedCreateNftTransaction>>},
    {TransactionKind::kMarketing,
     "Marketing signature",
     "advertiser",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedMarketingTransaction, kMarketingRules>},
    {TransactionKind::kSwap,
     "Swap sender1 signature",
     "sender1",
     "Swap sender2 signature",
     "sender2",
     {},
     false,
     &kind_step<core::UnsignedSwapTransaction, kSwapRules, &read_swap>},
    {TransactionKind::kLoanContract,
     "Loan lender signature",
     "lender",
     "Loan borrower signature",
     "borrower",
     {},
     true,
     &kind_step<core::UnsignedLoanContractTransaction, kLoanRules, &read_loan>},
    {TransactionKind::kContractPayment,
     "Loan-payment signature",
     "address",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedContractPaymentTransaction, kLoanPaymentRules>},
    {TransactionKind::kCollateralClaim,
     "Collateral-claim signature",
     "address",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedCollateralClaimTransaction, kCollateralClaimRules>},
    {TransactionKind::kBurn,
     "Burn signature",
     "address",
     {},
     {},
     {},
     true,
     &kind_step<core::UnsignedBurnTransaction, kBurnRules>},
    {TransactionKind::kIssueToken,
     "Issue-token signature",
     "creator",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedIssueTokenTransaction,
                kNoRules<core::UnsignedIssueTokenTransaction>>},
    {TransactionKind::kVanityAddress,
     "Vanity-address signature",
     "address",
     {},
     {},
     {},
     false,
     &kind_step<core::UnsignedVanityAddressTransaction, kVanityRules>},
    storage_row<core::UnsignedStorageKey, kStorageKeyRules>(TransactionKind::kStorageKey,
                                                            "Storage-key signature"),
    storage_row<core::UnsignedStorageBool, kStorageValueRules<core::UnsignedStorageBool>>(
        TransactionKind::kStorageBool, "Storage-bool signature"),
    storage_row<core::UnsignedStorageU8, kStorageValueRules<core::UnsignedStorageU8>>(
        TransactionKind::kStorageU8, "Storage-u8 signature"),
    storage_row<core::UnsignedStorageU16, kStorageValueRules<core::UnsignedStorageU16>>(
        TransactionKind::kStorageU16, "Storage-u16 signature"),
    storage_row<core::UnsignedStorageU32, kStorageValueRules<core::UnsignedStorageU32>>(
        TransactionKind::kStorageU32, "Storage-u32 signature"),
    storage_row<core::UnsignedStorageU64, kStorageValueRules<core::UnsignedStorageU64>>(
        TransactionKind::kStorageU64, "Storage-u64 signature"),
    storage_row<core::UnsignedStorageU128, kStorageValueRules<core::UnsignedStorageU128>>(
        TransactionKind::kStorageU128, "Storage-u128 signature"),
    storage_row<core::UnsignedStorageString, kStorageStringRules>(TransactionKind::kStorageString,
                                                                  "Storage-string signature"),
    storage_row<core::UnsignedStorageI8, kStorageValueRules<core::UnsignedStorageI8>>(
        TransactionKind::kStorageI8, "Storage-i8 signature"),
    storage_row<core::UnsignedStorageI16, kStorageValueRules<core::UnsignedStorageI16>>(
        TransactionKind::kStorageI16, "Storage-i16 signature"),
    storage_row<core::UnsignedStorageI32, kStorageValueRules<core::UnsignedStorageI32>>(
        TransactionKind::kStorageI32, "Storage-i32 signature"),
    storage_row<core::UnsignedStorageI64, kStorageValueRules<core::UnsignedStorageI64>>(
        TransactionKind::kStorageI64, "Storage-i64 signature"),
    storage_row<core::UnsignedStorageI128, kStorageValueRules<core::UnsignedStorageI128>>(
        TransactionKind::kStorageI128, "Storage-i128 signature"),
}};

// Compares numeric codes and returns null for a kind that has no row, which the caller must test.
// The pointer refers to the static table, so it stays usable for the life of the program.
const KindRow* row_of(std::uint8_t code) {
  for (const auto& row : kKindRows) {
    if (core::kind_code(row.kind) == code) return &row;
  }
  return nullptr;
}

// Asks the node whether one signature is valid for its signer over the hash.
std::expected<void, std::string> confirm_signature(std::string_view node_text, WalletState& state,
                                                   const std::string& hash,
                                                   const SignatureEntry& entry) {
  const std::string label(entry.label);
  // A malformed signature is refused before a node is resolved or a request is sent.
  if (!is_well_formed_signature(entry.signature))
    return Failure(label + " is missing or malformed.");
  // The canonical form must also parse as a short address. That same canonical text goes into the
  // request and the failure message, whatever spelling the file used.
  const auto signer = core::canonical_address_text(entry.signer);
  if (!signer || !core::short_address_from_text(*signer)) {
    return Failure(label + " signer address is invalid.");
  }
  auto node = resolve_broadcast_node(node_text);
  if (!node) return Failure(std::move(node.error()));
  // These keys belong to the open wallet and are handed to the request. The signature is checked
  // for entry.signer, who may be another party, as with a received offer.
  auto keys = active_wallet_keys(state);
  if (!keys) return Failure(std::move(keys.error()));

  NodeRequest request;
  request.label = "Transaction signature verification failed";
  request.code = core::NodeRequestCode::kVerifySignedMessage;
  request.input = core::signed_message_input(hash, *signer, entry.signature);
  request.node = *node;
  request.keys = std::move(*keys);
  auto reply = run_node_request(state, std::move(request));
  // A request that fails passes on its own text and gives no verdict on the signature.
  if (!reply) return Failure(std::move(reply.error()));
  // Only a verdict decides: a node error text or an empty reply says nothing about the
  // signature, so the file is kept to be offered again.
  if (auto error = node_error_text(*reply)) {
    return Failure(label + " could not be checked on node " + std::string(node_text) + ": " +
                   *error);
  }
  const std::string verdict = trimmed_lossy_text(*reply);
  if (verdict.empty()) {
    return Failure(label + " could not be checked on node " + std::string(node_text) +
                   ": the node sent an empty reply.");
  }
  // The reply must be exactly "valid" once trimmed. Another non-empty text that was not recognised
  // as a node error counts as a refusal.
  if (verdict != "valid") return Failure(label + " is not valid for " + *signer + ".");
  return {};
}

}  // namespace

std::expected<KindCheck, std::string> check_saved_transaction_fields(const Json& transaction,
                                                                     std::uint64_t now) {
  auto code = json_u8_field(transaction, "txtype");
  if (!code) return Failure(std::move(code.error()));
  // The row is found before anything else is read, so an unsupported kind is reported even when
  // its other members are broken.
  const KindRow* row = row_of(*code);
  if (row == nullptr) return Failure(std::string(kUnsupportedSavedKind));
  RuleContext context{static_cast<std::uint32_t>(now), {}};
  // The ticker is fetched just for rows that need it, so failing to get it does not stop kinds
  // whose rules never look at it.
  if (row->base_coin) {
    auto base_coin = core::base_coin_ticker();
    if (!base_coin) return Failure(std::move(base_coin.error()));
    context.base_coin = *base_coin;
  }
  return row->step(transaction, *row, context);
}

std::expected<std::string, std::string> verify_unbroadcast_transaction(std::string_view node_text,
                                                                       WalletState& state,
                                                                       const Json& transaction) {
  // The local checks come first, so a file that breaks a rule is refused without a request to the
  // node.
  auto check = check_saved_transaction_fields(transaction, builder_unix_seconds());
  if (!check) return Failure(std::move(check.error()));
  auto stored = json_required_string_field(transaction, "hash");
  if (!stored) return Failure(std::move(stored.error()));
  // The stored hash may have white space around it but must otherwise match character for
  // character, letter case included.
  if (core::trim_unicode(*stored) != check->hash) {
    return Failure(std::string(kSavedHashMismatch));
  }
  // Signatures are confirmed one after another over the recomputed hash. If the first is refused,
  // the second is not sent.
  for (const auto& entry : check->signatures) {
    if (auto confirmed = confirm_signature(node_text, state, check->hash, entry); !confirmed) {
      return Failure(std::move(confirmed.error()));
    }
  }
  // Returns the recomputed hash, so the caller gets it without the white space the stored one may
  // have had.
  return std::move(check->hash);
}

}  // namespace brevane::app
