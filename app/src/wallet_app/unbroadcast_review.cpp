/*
 * Turns the JSON of one saved transaction into the view shown before it is signed or broadcast: a
 * type name, a one-line summary, a status with its message, and flags for what can be done next.
 * The kind code taken from `txtype` picks the path. A swap or loan is read into an unsigned record
 * and hashed, and that hash, the two signatures and the active address then settle the status;
 * other kinds are judged on their one signature. Fields that cannot be read end as a status or a
 * default in the view, not as a failure of the review.
 */
#include "wallet_app/unbroadcast_review.h"

#include <array>
#include <utility>

#include "common/hex.h"
#include "common/utf8.h"
#include "wallet_app/reply_text.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

// Counted in raw bytes; the hex text that is checked is twice as long, 1332 characters.
constexpr std::size_t kSignatureBytes = 666;
constexpr std::string_view kReady = "Ready to broadcast.";

// A number as the summary writes it: 0 when missing or invalid.
std::string number_text(const Json& tx, std::string_view key) {
  return reply_detail::decimal(json_u64_field(tx, key).value_or(0));
}

// The first `count` characters (code points) of a text.
std::string first_characters(std::string_view text, std::size_t count) {
  // `pos` counts bytes while `n` counts characters, so the cut falls between characters: the first
  // two characters of "éab" end at byte 3.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    if (!core::utf8_next(text, pos)) ++pos;  // an ill-formed byte counts as one character
  }
  return std::string(text.substr(0, pos));
}

// `status` is the fixed word that review_unbroadcast_transaction compares to set its flags, and
// `message` is the sentence for a person. Changing a word here means changing those comparisons
// too.
struct Status {
  std::string status;
  std::string message;
};

Status plain_status(const Json& tx) {
  // A plain kind carries one signature; only a well-formed one can be broadcast.
  if (is_well_formed_signature(json_trimmed_string_field(tx, "signature"))) {
    return {"ready", std::string(kReady)};
  }
  // A missing or blank signature ends here as well, because its empty text fails the length test.
  return {"invalid_signature", "Transaction has malformed signature data."};
}

// The wording of one two-party kind.
struct OfferWords {
  // Shown when the fields could not be read into a record; the reader's own error, which names the
  // key, is not passed on.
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

// Filled by position, so the order must follow the members of OfferWords: all are string views,
// and two swapped texts would still compile. The texts ending in "from " get an address and a full
// stop added by offer_status. The party entries are JSON keys, not wording.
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

// The lender takes the maker's place here, so `signature1` is the lender's and `signature2` the
// borrower's.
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

// The first test that holds decides, so the order matters: unreadable fields, then a hash that
// differs, then two well-formed signatures, then two signatures of which one is malformed, and
// last whose turn it is to sign. No signature is looked at before the hash has matched.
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
  // Without the empty test, an offer with a blank party would match when no address is active. The
  // comparison is exact, so an address written in another form counts as the other party.
  const auto is_active = [&](const std::string& party) {
    return !active.empty() && active == party;
  };
  const std::string first = json_trimmed_string_field(tx, words.first_party);
  const std::string second = json_trimmed_string_field(tx, words.second_party);
  // Two well-formed signatures have already returned as ready, so two present ones here mean that
  // at least one is malformed.
  if (!s1.empty() && !s2.empty()) return {"invalid_signature", std::string(words.malformed)};
  // Only the maker has signed, so the turn is the second party's. If the active address is that
  // party, it is asked to review and sign; otherwise the message names who is awaited, and its
  // opening depends on whether the active address is the maker.
  if (!s1.empty()) {
    if (is_active(second)) {
      return {"needs_active_signature", std::string(words.review_as_second)};
    }
    const std::string_view lead =
        is_active(first) ? words.own_first_present : words.awaiting_second;
    return {"needs_other_signature", std::string(lead) + second + "."};
  }
  // Reached whenever `signature1` is blank, even if `signature2` is filled, because the maker
  // signs first. The message is the same for both statuses; only the status word tells whether the
  // active address is the one to sign.
  return {is_active(first) ? "needs_active_signature" : "needs_other_signature",
          std::string(words.needs_first) + first + "."};
}

// `timestamp`, else `time`, with the message of `timestamp`; the record keeps the low 32 bits.
std::expected<std::uint32_t, std::string> offer_time(const Json& tx) {
  auto t = json_non_negative_integer(json_member(tx, "timestamp"));
  if (!t) t = json_non_negative_integer(json_member(tx, "time"));
  if (!t) return std::unexpected(std::string("Missing or invalid timestamp."));
  return static_cast<std::uint32_t>(*t);
}

// The series is optional, unlike the other offer fields: a missing or invalid one counts as 0, so
// a file that leaves it out and one that says 0 give the same record.
std::uint32_t low_series(const Json& tx, std::string_view key) {
  return static_cast<std::uint32_t>(json_non_negative_integer(json_member(tx, key)).value_or(0));
}

}  // namespace

// Tests form only: the exact length and hex digits, without regard to who signed or what.
// Surrounding blanks would count towards the length, so callers pass trimmed text.
bool is_well_formed_signature(std::string_view signature) {
  return signature.size() == 2 * kSignatureBytes && core::is_hex(signature);
}

std::uint8_t unbroadcast_kind_code(const Json& transaction) {
  return static_cast<std::uint8_t>(
      json_non_negative_integer(json_member(transaction, "txtype")).value_or(0) & 0xFF);
}

std::string_view unbroadcast_type_name(std::uint8_t kind_code) {
  static constexpr std::array<std::string_view, 11> kLow = {
      "Transfer",     "Create Token",     "Create NFT", "Marketing",   "Swap",          "Loan",
      "Loan Payment", "Collateral Claim", "Burn",       "Issue Token", "Vanity Address"};
  static constexpr std::array<std::string_view, 13> kStorage = {
      "Data Storage Key", "Data Storage Bool", "Data Storage U8",   "Data Storage U16",
      "Data Storage U32", "Data Storage U64",  "Data Storage U128", "Data Storage String",
      "Data Storage I8",  "Data Storage I16",  "Data Storage I32",  "Data Storage I64",
      "Data Storage I128"};
  // Each range must match the length of its array: 12 - 2 = 10 is the last index of the eleven low
  // names, and 112 - 100 = 12 the last of the thirteen storage names. So 7 gives kLow[5], "Loan",
  // and 104 gives kStorage[4], "Data Storage U32". A missing `txtype` reads as 0 and is "Unknown".
  if (kind_code >= 2 && kind_code <= 12) return kLow[kind_code - 2];
  if (kind_code >= 100 && kind_code <= 112) return kStorage[kind_code - 100];
  return "Unknown";
}

// Always gives a line, never an error: a member that is missing or of the wrong type shows as 0 or
// as an empty text, so a damaged file can still be listed.
std::string summarize_unbroadcast_transaction(const Json& tx, std::uint8_t kind_code) {
  const auto text = [&](std::string_view key) { return json_trimmed_string_field(tx, key); };
  switch (kind_code) {
    case 2:
      return number_text(tx, "value") + " " + text("coin") + " to " + text("receiver");
    case 3:
      return "Create " + number_text(tx, "number") + " " + text("ticker");
    case 4:
      // Only a series of exactly 1 is a collection; a missing or invalid one reads as 0 and is
      // worded as a single NFT.
      if (json_u64_field(tx, "series").value_or(0) == 1) {
        return "Create collection of " + number_text(tx, "count") + " " + text("nft_name");
      }
      return "Create NFT " + text("nft_name");
    case 6:
      return number_text(tx, "value1") + " " + text("ticker1") + " for " +
             number_text(tx, "value2") + " " + text("ticker2");
    case 7:
      return "Loan " + number_text(tx, "loan_amount") + " " + text("loan_coin") + " from " +
             text("lender") + " to " + text("borrower");
    case 8:
      return "Pay " + number_text(tx, "payback_amount") + " toward loan " + text("contract_hash");
    case 11:
      return "Issue " + number_text(tx, "number") + " more " + text("ticker");
    case 12:
      return "Vanity " + text("vanity_address");
    default:
      // Kinds with no wording of their own, among them 5, 9, 10 and the storage kinds, are told
      // apart by the start of their hash; without a hash the summary is empty.
      return first_characters(text("hash"), 16);
  }
}

// Builds the record whose hash the review compares with the file's own. It stops at the first bad
// field, in reading order, and returns that field's message. The texts go in untrimmed, unlike the
// party addresses that offer_status compares.
std::expected<core::UnsignedSwapTransaction, std::string> read_swap_offer_fields(const Json& tx) {
  auto timestamp = offer_time(tx);
  if (!timestamp) return std::unexpected(std::move(timestamp.error()));
  auto expiration = json_u64_field(tx, "offer_expiration");
  if (!expiration) return std::unexpected(std::move(expiration.error()));
  auto ticker1 = json_required_string_field(tx, "ticker1");
  if (!ticker1) return std::unexpected(std::move(ticker1.error()));
  const std::uint32_t series1 = low_series(tx, "nft_series1");
  auto value1 = json_u64_field(tx, "value1");
  if (!value1) return std::unexpected(std::move(value1.error()));
  auto ticker2 = json_required_string_field(tx, "ticker2");
  if (!ticker2) return std::unexpected(std::move(ticker2.error()));
  const std::uint32_t series2 = low_series(tx, "nft_series2");
  auto value2 = json_u64_field(tx, "value2");
  if (!value2) return std::unexpected(std::move(value2.error()));
  auto sender1 = json_required_string_field(tx, "sender1");
  if (!sender1) return std::unexpected(std::move(sender1.error()));
  auto sender2 = json_required_string_field(tx, "sender2");
  if (!sender2) return std::unexpected(std::move(sender2.error()));
  std::array<std::uint64_t, 4> amounts{};
  // The order of the keys fixes the order of the amounts: amounts[0] is `tip1` and amounts[3] is
  // `txfee2`. The call below relies on it.
  constexpr std::array<std::string_view, 4> kAmountKeys = {"tip1", "tip2", "txfee1", "txfee2"};
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    auto n = json_u64_field(tx, kAmountKeys[i]);
    if (!n) return std::unexpected(std::move(n.error()));
    amounts[i] = *n;
  }
  // The arguments go by position and many share a type, so two exchanged ones would still compile,
  // yet describe a different offer from the one that was hashed.
  return core::new_unsigned_swap(core::kind_code(core::TransactionKind::kSwap), *timestamp,
                                 static_cast<std::uint32_t>(*expiration), *ticker1, series1,
                                 *value1, *ticker2, series2, *value2, *sender1, *sender2,
                                 amounts[0], amounts[1], amounts[2], amounts[3]);
}

std::expected<core::UnsignedLoanContractTransaction, std::string> read_loan_offer_fields(
    const Json& tx) {
  // The collateral amount may stand under either of two keys. It is read before the other fields,
  // so its message wins when several are bad, and that message names no key because either would
  // do.
  auto collateral_amount = json_non_negative_integer(json_member(tx, "collateral_amount"));
  if (!collateral_amount)
    collateral_amount = json_non_negative_integer(json_member(tx, "collateral_value"));
  if (!collateral_amount)
    return std::unexpected(std::string("Missing or invalid collateral amount."));
  auto timestamp = offer_time(tx);
  if (!timestamp) return std::unexpected(std::move(timestamp.error()));
  auto loan_coin = json_required_string_field(tx, "loan_coin");
  if (!loan_coin) return std::unexpected(std::move(loan_coin.error()));
  auto loan_amount = json_u64_field(tx, "loan_amount");
  if (!loan_amount) return std::unexpected(std::move(loan_amount.error()));
  std::array<std::string, 4> texts;
  // The call below picks these by index: 0 lender, 1 collateral, 2 borrower, 3 payment period. The
  // collateral amount goes between the texts at 1 and 2, so reordering the keys means reordering
  // the call.
  constexpr std::array<std::string_view, 4> kTextKeys = {"lender", "collateral", "borrower",
                                                         "payment_period"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto t = json_required_string_field(tx, kTextKeys[i]);
    if (!t) return std::unexpected(std::move(t.error()));
    texts[i] = std::move(*t);
  }
  auto payment_number = json_u8_field(tx, "payment_number");
  if (!payment_number) return std::unexpected(std::move(payment_number.error()));
  auto payment_amount = json_u64_field(tx, "payment_amount");
  if (!payment_amount) return std::unexpected(std::move(payment_amount.error()));
  auto grace_period = json_u8_field(tx, "grace_period");
  if (!grace_period) return std::unexpected(std::move(grace_period.error()));
  auto max_late_value = json_u64_field(tx, "max_late_value");
  if (!max_late_value) return std::unexpected(std::move(max_late_value.error()));
  auto txfee = json_u64_field(tx, "txfee");
  if (!txfee) return std::unexpected(std::move(txfee.error()));
  return core::new_unsigned_loan_contract(core::kind_code(core::TransactionKind::kLoanContract),
                                          *timestamp, *loan_coin, *loan_amount, texts[0], texts[1],
                                          *collateral_amount, texts[2], texts[3], *payment_number,
                                          *payment_amount, *grace_period, *max_late_value, *txfee);
}

// Takes any JSON value. One that is not an object has no members, so it comes out as kind 0,
// "Unknown", with an empty summary and the status "invalid_signature".
core::UnbroadcastTransactionView review_unbroadcast_transaction(
    std::string_view file_name, const Json& transaction,
    const std::optional<std::string>& active_address) {
  core::UnbroadcastTransactionView view;
  core::UnbroadcastFileView& file = view.file;
  file.file_name = std::string(file_name);
  file.transaction_type = unbroadcast_kind_code(transaction);
  file.type_name = std::string(unbroadcast_type_name(file.transaction_type));
  // This is the hash the file states, not the rebuilt one, so it is filled even when the status
  // turns out to be "invalid_hash". A blank hash leaves `txid` untouched.
  if (std::string hash = json_trimmed_string_field(transaction, "hash"); !hash.empty()) {
    file.txid = std::move(hash);
  }
  file.summary = summarize_unbroadcast_transaction(transaction, file.transaction_type);

  Status status;
  if (file.transaction_type == core::kind_code(core::TransactionKind::kSwap)) {
    auto record = read_swap_offer_fields(transaction);
    // The first arm spells out its type because a plain string and a std::unexpected have no
    // common type for the conditional operator. A failed read is carried on as an error, which
    // offer_status reports as "invalid".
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
    // Covers the storage kinds and unknown codes too; no hash is rebuilt for them.
    status = plain_status(transaction);
  }
  file.status = std::move(status.status);
  file.status_message = std::move(status.message);
  // Both flags follow from the status word, so at most one is set; "needs_other_signature" and the
  // invalid statuses set neither.
  file.can_sign = file.status == "needs_active_signature";
  file.can_broadcast = file.status == "ready";
  view.transaction = transaction;
  return view;
}

}  // namespace brevane::app
