#include "commands/unbroadcast_review.h"

#include <array>
#include <utility>

#include "commands/unbroadcast_verification.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "wallet_app/builders/builder_common.h"
#include "wallet_app/reply_text.h"
#include "wallet_app/saved_record_reader.h"
#include "wallets/signature.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kSignatureBytes = 666;
constexpr std::string_view kReady = "Ready to broadcast.";

// What the summary writes for an amount or count the file does not hold: no figure.
constexpr std::string_view kNoFigure = "--";

// A count as the summary writes it.
std::string number_text(const Json& tx, std::string_view key) {
  const auto count = json_u64_field(tx, key);
  return count ? reply_detail::decimal(*count) : std::string(kNoFigure);
}

constexpr std::uint64_t kAtomicPerCoin = 100000000;

// An amount (atomic units) as the summary writes it: coins with eight decimals, so 125000000
// reads "1.25000000".
std::string coin_text(const Json& tx, std::string_view key) {
  const auto value = json_u64_field(tx, key);
  if (!value) return std::string(kNoFigure);
  const std::uint64_t atomic = *value;
  std::string fraction = reply_detail::decimal(atomic % kAtomicPerCoin);
  fraction.insert(0, 8 - fraction.size(), '0');
  return reply_detail::decimal(atomic / kAtomicPerCoin) + "." + fraction;
}

// The first `count` characters (code points) of a text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    if (!core::utf8_next(text, pos)) ++pos;  // an ill-formed byte counts as one character
  }
  return std::string(text.substr(0, pos));
}

struct Status {
  std::string status;
  std::string message;
};

Status plain_status(const Json& tx) {
  // A plain kind carries one signature; only a well-formed one can be broadcast.
  if (is_well_formed_signature(json_trimmed_string_field(tx, "signature"))) {
    return {"ready", std::string(kReady)};
  }
  return {"invalid_signature", "Transaction has malformed signature data."};
}

// The wording of one two-party kind.
struct OfferWords {
  std::string_view incomplete;
  std::string_view hash_mismatch;
  std::string_view malformed;
  std::string_view first_party;   // member of the maker, who signs first
  std::string_view second_party;  // member of the counterparty
  std::string_view review_as_second;
  std::string_view own_first_present;
  std::string_view awaiting_second;
  std::string_view needs_first;
};

constexpr OfferWords kSwapWords{
    "Swap transaction fields are incomplete.",
    "Swap hash does not match the transaction fields.",
    "Swap has malformed signature data.",
    "sender1",
    "sender2",
    "Review the swap terms, then sign and broadcast as sender2.",
    "Your sender1 signature is present. Awaiting sender2 signature from ",
    "Awaiting sender2 signature from ",
    "Needs sender1 signature from ",
};

constexpr OfferWords kLoanWords{
    "Loan transaction fields are incomplete.",
    "Loan hash does not match the transaction fields.",
    "Loan has malformed signature data.",
    "lender",
    "borrower",
    "Review the loan terms, then sign and broadcast as the borrower.",
    "Your lender signature is present. Awaiting borrower signature from ",
    "Awaiting borrower signature from ",
    "Needs lender signature from ",
};

Status offer_status(const Json& tx, const std::expected<std::string, std::string>& rebuilt_hash,
                    const OfferWords& words, const std::optional<std::string>& active_address) {
  if (!rebuilt_hash) return {"invalid", std::string(words.incomplete)};
  // A missing or blank hash is compared too: the countersigner's wallet signs the hash it is
  // shown, so an offer must carry the one its fields give.
  if (json_trimmed_string_field(tx, "hash") != *rebuilt_hash) {
    return {"invalid_hash", std::string(words.hash_mismatch)};
  }
  const std::string s1 = json_trimmed_string_field(tx, "signature1");
  const std::string s2 = json_trimmed_string_field(tx, "signature2");
  if (is_well_formed_signature(s1) && is_well_formed_signature(s2)) {
    return {"ready", std::string(kReady)};
  }
  const std::string active =
      active_address ? core::trim_unicode_copy(*active_address) : std::string();
  const auto is_active = [&](const std::string& party) {
    return !active.empty() && active == party;
  };
  const std::string first = json_trimmed_string_field(tx, words.first_party);
  const std::string second = json_trimmed_string_field(tx, words.second_party);
  if (!s1.empty() && !s2.empty()) return {"invalid_signature", std::string(words.malformed)};
  if (!s1.empty()) {
    if (is_active(second)) {
      return {"needs_active_signature", std::string(words.review_as_second)};
    }
    const std::string_view lead =
        is_active(first) ? words.own_first_present : words.awaiting_second;
    return {"needs_other_signature", std::string(lead) + second + "."};
  }
  return {is_active(first) ? "needs_active_signature" : "needs_other_signature",
          std::string(words.needs_first) + first + "."};
}

// A file the review finds ready is held to what the broadcast checks of its kind before anything
// is sent (the node's word on the signatures aside): a ledger kind's members and rules, then its
// hash. The first failure is its status, with the broadcast's own text.
std::optional<Status> broadcast_refusal(const Json& tx) {
  const auto code = json_u8_field(tx, "txtype");
  const auto kind = code ? core::transaction_kind_from_byte(*code) : std::nullopt;
  if (!kind || core::kind_info(*kind).group != core::KindGroup::kLedger) return std::nullopt;
  auto check = check_saved_transaction_fields(tx, builder_unix_seconds());
  if (!check) return Status{"invalid", std::move(check.error())};
  auto stored = json_required_string_field(tx, "hash");
  if (!stored) return Status{"invalid", std::move(stored.error())};
  if (core::trim_unicode(*stored) != check->hash) {
    return Status{"invalid_hash", std::string(kSavedHashMismatch)};
  }
  return std::nullopt;
}

// The open wallet's own signatures of a ready file, verified under its public key: the first that
// does not verify is its status. Signatures of other parties are the node's to judge, and a file
// whose fields the kind step cannot read was judged by the steps before.
std::optional<Status> own_signature_refusal(const Json& tx, const ReviewingWallet& wallet) {
  const auto own = core::canonical_address_text(wallet.short_address);
  if (!own) return std::nullopt;
  auto check = check_saved_transaction_fields(tx, builder_unix_seconds());
  if (!check) return std::nullopt;
  const auto public_key = core::hex_decode(wallet.public_key);
  for (const auto& entry : check->signatures) {
    const auto signer = core::canonical_address_text(entry.signer);
    if (!signer || *signer != *own) continue;
    const auto signature = core::hex_decode(entry.signature);
    if (!public_key || !signature || !core::verify_message(check->hash, *signature, *public_key)) {
      return Status{"invalid_signature",
                    std::string(entry.label) + " is not valid for " + *signer + "."};
    }
  }
  return std::nullopt;
}

// The swap's NFT series may be left out of an offer; they read as 0.
constexpr std::array<std::string_view, 2> kSwapLenient = {"nft_series1", "nft_series2"};

}  // namespace

bool is_well_formed_signature(std::string_view signature) {
  return signature.size() == 2 * kSignatureBytes && core::is_hex(signature);
}

std::string_view unbroadcast_type_name(std::uint8_t kind_code) {
  const auto kind = core::transaction_kind_from_byte(kind_code);
  if (!kind || core::kind_info(*kind).type_name.empty()) return "Unknown";
  return core::kind_info(*kind).type_name;
}

std::string summarize_unbroadcast_transaction(const Json& tx, std::uint8_t kind_code) {
  const auto text = [&](std::string_view key) { return json_trimmed_string_field(tx, key); };
  using core::TransactionKind;
  // An unknown code is summarised as the kinds without a summary of their own are.
  const auto kind = core::transaction_kind_from_byte(kind_code);
  switch (kind.value_or(TransactionKind::kGenesis)) {
    case TransactionKind::kTransfer:
      return coin_text(tx, "value") + " " + text("coin") + " to " + text("receiver");
    case TransactionKind::kCreateToken:
      return "Create " + coin_text(tx, "number") + " " + text("ticker");
    case TransactionKind::kCreateNft:
      if (json_u64_field(tx, "series").value_or(0) == 1) {
        return "Create collection of " + number_text(tx, "count") + " " + text("nft_name");
      }
      return "Create NFT " + text("nft_name");
    case TransactionKind::kSwap:
      return coin_text(tx, "value1") + " " + text("ticker1") + " for " + coin_text(tx, "value2") +
             " " + text("ticker2");
    case TransactionKind::kLoanContract:
      return "Loan " + coin_text(tx, "loan_amount") + " " + text("loan_coin") + " from " +
             text("lender") + " to " + text("borrower");
    case TransactionKind::kContractPayment:
      return "Pay " + coin_text(tx, "payback_amount") + " toward loan " + text("contract_hash");
    case TransactionKind::kIssueToken:
      return "Issue " + coin_text(tx, "number") + " more " + text("ticker");
    case TransactionKind::kVanityAddress:
      return "Vanity " + text("vanity_address");
    default:
      return first_characters(text("hash"), 16);
  }
}

std::expected<core::UnsignedSwapTransaction, std::string> read_swap_offer_fields(const Json& tx) {
  return read_saved_record<core::UnsignedSwapTransaction>(tx, kSwapLenient);
}

std::expected<core::UnsignedLoanContractTransaction, std::string> read_loan_offer_fields(
    const Json& tx) {
  return read_saved_record<core::UnsignedLoanContractTransaction>(tx);
}

core::UnbroadcastTransactionView review_unbroadcast_transaction(
    std::string_view file_name, const Json& transaction,
    const std::optional<ReviewingWallet>& wallet) {
  const std::optional<std::string> active_address =
      wallet ? std::optional<std::string>(wallet->short_address) : std::nullopt;
  core::UnbroadcastTransactionView view;
  core::UnbroadcastFileView& file = view.file;
  file.file_name = std::string(file_name);
  file.transaction_type = unbroadcast_kind_code(transaction);
  file.type_name = std::string(unbroadcast_type_name(file.transaction_type));
  if (std::string hash = json_trimmed_string_field(transaction, "hash"); !hash.empty()) {
    file.txid = std::move(hash);
  }
  file.summary = summarize_unbroadcast_transaction(transaction, file.transaction_type);

  Status status;
  if (file.transaction_type == core::kind_code(core::TransactionKind::kSwap)) {
    auto record = read_swap_offer_fields(transaction);
    std::expected<std::string, std::string> rebuilt =
        record ? std::expected<std::string, std::string>(core::hash_unsigned_swap(*record))
               : std::unexpected(record.error());
    status = offer_status(transaction, rebuilt, kSwapWords, active_address);
  } else if (file.transaction_type == core::kind_code(core::TransactionKind::kLoanContract)) {
    auto record = read_loan_offer_fields(transaction);
    std::expected<std::string, std::string> rebuilt =
        record ? std::expected<std::string, std::string>(core::hash_unsigned_loan_contract(*record))
               : std::unexpected(record.error());
    status = offer_status(transaction, rebuilt, kLoanWords, active_address);
  } else {
    status = plain_status(transaction);
  }
  if (status.status == "ready") {
    if (auto refused = broadcast_refusal(transaction)) status = std::move(*refused);
  }
  if (status.status == "ready" && wallet) {
    if (auto refused = own_signature_refusal(transaction, *wallet)) status = std::move(*refused);
  }
  file.status = std::move(status.status);
  file.status_message = std::move(status.message);
  file.can_sign = file.status == "needs_active_signature";
  file.can_broadcast = file.status == "ready";
  view.transaction = transaction;
  return view;
}

}  // namespace brevane::app
