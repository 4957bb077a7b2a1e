/*
 * Pins the binary layout of transactions, their JSON forms and the exact error texts of the writer
 * and the decoder. Sample records are turned into flat JSON, transaction_to_bytes writes that as a
 * kind byte followed by the body, and decode_transaction turns the bytes back into nested JSON.
 * The failure tests start from a valid sample and spoil a copy, so the expected text belongs to
 * that one change. Byte offsets in the tests count from the kind byte at 0, so a change of field
 * order or width shows up here first.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "blocks/all_kinds.h"
#include "blocks/record_binary.h"
#include "blocks/record_json.h"
#include "blocks/transaction_decode.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "record_samples.h"
#include "standalone_tools/transaction_creator.h"

namespace brevane::core {
namespace {

using nlohmann::ordered_json;

using samples::flat_of;
using samples::sample;

// Takes one sample through flat JSON, bytes and back, then checks the result twice: as JSON
// against the record's own JSON form, and as a record read straight from the bytes. An ASSERT here
// leaves only this helper, so the calls for the remaining kinds still run.
template <class S>
void expect_round_trip() {
  const S s = sample<S>();
  const auto flat = flat_of(s);
  const auto bytes = transaction_to_bytes(flat);
  ASSERT_TRUE(bytes.has_value()) << bytes.error() << "\n" << flat.dump();
  // The 1 is the kind byte, which body_bytes does not count.
  ASSERT_EQ(bytes->size(), 1 + kind_info(RecordFields<S>::kind).body_bytes);
  const auto decoded = decode_transaction(*bytes);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  // kText matches the decoder, which gives 128-bit values as decimal text.
  EXPECT_EQ(*decoded, *record_to_value(s, WideValue::kText)) << decoded->dump();
  // from_bytes takes the body alone, so the kind byte is skipped.
  EXPECT_EQ(*from_bytes<S>(ByteView(*bytes).subspan(1)), s);
}

// Genesis, rewards and the kinds from 200 up cannot be listed here: the first two are only decoded
// and the others only written, so neither can make the whole trip.
TEST(BinaryCodec, EveryWritableKindRoundTrips) {
  expect_round_trip<TransferTransaction>();
  expect_round_trip<CreateTokenTransaction>();
  expect_round_trip<CreateNftTransaction>();
  expect_round_trip<MarketingTransaction>();
  expect_round_trip<SwapTransaction>();
  expect_round_trip<LoanContractTransaction>();
  expect_round_trip<ContractPaymentTransaction>();
  expect_round_trip<CollateralClaimTransaction>();
  expect_round_trip<BurnTransaction>();
  expect_round_trip<IssueTokenTransaction>();
  expect_round_trip<VanityAddressTransaction>();
  expect_round_trip<StorageKey>();
  expect_round_trip<StorageBool>();
  expect_round_trip<StorageU8>();
  expect_round_trip<StorageU16>();
  expect_round_trip<StorageU32>();
  expect_round_trip<StorageU64>();
  expect_round_trip<StorageU128>();
  expect_round_trip<StorageString>();
  expect_round_trip<StorageI8>();
  expect_round_trip<StorageI16>();
  expect_round_trip<StorageI32>();
  expect_round_trip<StorageI64>();
  expect_round_trip<StorageI128>();
  expect_round_trip<DeleteKey>();
}

TEST(BinaryCodec, WholeLengthsPerKind) {
  struct Case {
    TransactionKind kind;
    std::size_t length;
  };
  // The lengths include the kind byte. Kinds that differ only in their value differ by its width:
  // u128 is 799 and u8 is 784, as 16 bytes replace 1, and the delete key, with no value, is 783.
  const std::vector<Case> cases = {
      {TransactionKind::kTransfer, 750},      {TransactionKind::kSwap, 1471},
      {TransactionKind::kLoanContract, 1492}, {TransactionKind::kStorageBool, 784},
      {TransactionKind::kStorageU8, 784},     {TransactionKind::kStorageU128, 799},
      {TransactionKind::kStorageI128, 799},   {TransactionKind::kStorageString, 995},
      {TransactionKind::kDeleteKey, 783},     {TransactionKind::kProposalKey, 733},
      {TransactionKind::kProposalVote, 734},  {TransactionKind::kActivationVote, 866},
      {TransactionKind::kGenesis, 49},        {TransactionKind::kRewards, 13},
  };
  for (const auto& c : cases) {
    // Turns the kind known at run time into a record type S, so that `if constexpr` can pick the
    // branch. Code that does not fit a kind is then never instantiated for it.
    const auto length = with_signed_record_type(c.kind, [&]<class S>(std::type_identity<S>) {
      const S s = sample<S>();
      if constexpr (kind_code(RecordFields<S>::kind) <= 1) {
        return record_to_bytes(s)->size();  // decoded only: no flat JSON form
      } else {
        auto flat = flat_of(s);
        if constexpr (kind_code(RecordFields<S>::kind) >= 200) {
          // Written only; their flat JSON is made by hand.
          flat = samples::flat_of_write_only(s);
        }
        const auto bytes = transaction_to_bytes(flat);
        // An ASSERT cannot be used in a lambda that returns a value. On failure the length becomes
        // 0, which then fails the comparison below instead of reading a missing result.
        EXPECT_TRUE(bytes.has_value()) << bytes.error();
        return bytes ? bytes->size() : 0;
      }
    });
    EXPECT_EQ(length, c.length) << int(kind_code(c.kind));
  }
}

ordered_json flat_transfer() {
  return flat_of(sample<TransferTransaction>());
}

TEST(TransactionWriter, KindAndFieldTexts) {
  struct Case {
    std::string name;
    ordered_json flat;
    std::string error;
  };
  // Takes the JSON by value, so the shared sample stays intact and calls can be nested to change
  // two keys. It reaches top-level keys only.
  const auto with = [](ordered_json flat, const std::string& key, ordered_json value) {
    if (value.is_discarded()) {
      flat.erase(key);
    } else {
      flat[key] = std::move(value);
    }
    return flat;
  };
  // A discarded value marks a key to erase; null would not do, as it is a value a key can really
  // hold.
  const ordered_json gone(ordered_json::value_t::discarded);
  const auto transfer = flat_transfer();
  const auto vanity = flat_of(sample<VanityAddressTransaction>());
  const auto loan = flat_of(sample<LoanContractTransaction>());
  const auto u8 = flat_of(sample<StorageU8>());
  const auto del = flat_of(sample<DeleteKey>());
  auto nested_u8 = u8;
  // The key is changed inside the nested record, because that is where the writer takes the fields
  // of a storage kind from.
  nested_u8["unsigned_storageu8"]["key"] = std::string(49, 'k');
  // Several numbers would pass if they were cut to their field's width: txtype 258 would become 2,
  // a transfer, and nft_series 4294967297 would become 1. A numeric timestamp that is too big
  // fails even with a usable `time` beside it. The loan without collateral also lacks its
  // timestamp, which fixes the order of the checks: collateral is reported first.
  std::vector<Case> cases = {
      {"rewards", with(transfer, "txtype", 1), "No such transaction type"},
      {"txtype 0", with(transfer, "txtype", 0), "No such transaction type"},
      {"txtype 13", with(transfer, "txtype", 13), "No such transaction type"},
      {"txtype 203", with(transfer, "txtype", 203), "No such transaction type"},
      {"txtype 258", with(transfer, "txtype", 258), "No such transaction type"},
      {"no txtype", with(transfer, "txtype", gone), "Missing txtype."},
      {"txtype text", with(transfer, "txtype", "2"), "Missing txtype."},
      {"no time", with(transfer, "timestamp", gone), "Missing timestamp."},
      {"time too big", with(transfer, "timestamp", 4294967296ull), "Missing timestamp."},
      {"timestamp too big beside a time",
       with(with(transfer, "time", 5), "timestamp", 4294967296ull), "Missing timestamp."},
      {"negative value", with(transfer, "value", -1), "Missing transaction value."},
      {"fraction", with(transfer, "value", 1.5), "Missing transaction value."},
      {"series too big", with(transfer, "nft_series", 4294967297ull),
       "Missing or invalid nft_series."},
      {"no signature", with(transfer, "signature", gone), "Missing transaction signature."},
      {"bad sender", with(transfer, "sender", "x.bvtc"),
       "Failed to serialize transfer transaction: Invalid sender short address"},
      {"bad sig hex", with(transfer, "signature", "abc"),
       "Failed to serialize transfer transaction: Invalid signature hex: Odd number of digits"},
      {"vanity odd sig", with(vanity, "signature", "abc"),
       "Failed to serialize vanity transaction: Invalid vanity signature hex: Odd number of "
       "digits"},
      {"vanity name", with(vanity, "vanity_address", "alice.bvtc"),
       "Failed to serialize vanity transaction: Invalid vanity short address"},
      {"loan no collateral", with(with(loan, "collateral_amount", gone), "timestamp", gone),
       "Missing collateral amount."},
      {"loan collateral width", with(loan, "collateral", std::string(20, 'c')),
       "Failed to serialize loan contract transaction: Invalid fixed-width loan transaction field"},
      {"loan no hash", with(loan, "hash", gone), "Missing transaction hash."},
      {"swap no sig2", with(flat_of(sample<SwapTransaction>()), "signature2", gone),
       "Missing signature2."},
      {"u8 key", nested_u8,
       "Failed to serialize storage-u8 transaction: Invalid storage value key length"},
      {"delete key",
       [&] {
         // Built in place because the key lies one level deeper than `with` can reach.
         auto f = del;
         f["unsigned_deletekey"]["key"] = std::string(49, 'k');
         return f;
       }(),
       "Failed to serialize delete-key transaction: Invalid delete key length"},
      {"storagekey hex",
       [&] {
         auto f = u8;
         f["unsigned_storageu8"]["storagekey"] = "zz";
         return f;
       }(),
       "Failed to serialize storage-u8 transaction: Invalid storage key hash: Invalid character "
       "'z' at position 0"},
  };
  // The signed storage values: range and text limits.
  const auto storage_case = [&](auto record, ordered_json value, std::string error) {
    // Puts the value into the nested record, whose name comes from the kind table. The expected
    // error doubles as the case name.
    auto f = flat_of(record);
    f[std::string(kind_info(RecordFields<decltype(record)>::kind).unsigned_key)]["value"] = value;
    cases.push_back({error, f, error});
  };
  // For the narrow integers, a number out of range is "Invalid": 128 is one above the i8 maximum
  // and -129 one below its minimum. A value of the wrong JSON type is "Missing", as with the text
  // "1" for u8.
  storage_case(sample<StorageI8>(), 128, "Invalid i8 value.");
  storage_case(sample<StorageI8>(), "-129", "Invalid i8 value.");
  storage_case(sample<StorageU8>(), 256, "Invalid u8 value.");
  storage_case(sample<StorageU16>(), 65536, "Invalid u16 value.");
  storage_case(sample<StorageU32>(), 4294967296ull, "Invalid u32 value.");
  storage_case(sample<StorageU8>(), "1", "Missing u8 value.");
  // 2^63 is refused as a JSON number, though the same value as text is accepted for i128. The u128
  // text below is 2^128, one more than fits.
  storage_case(sample<StorageI128>(), 9223372036854775808ull, "Missing i128 value.");
  storage_case(sample<StorageU128>(), "340282366920938463463374607431768211456",
               "Missing u128 value.");
  storage_case(sample<StorageU128>(), "-5", "Missing u128 value.");
  storage_case(sample<StorageBool>(), 1, "Missing bool value.");
  for (const auto& c : cases) {
    const auto result = transaction_to_bytes(c.flat);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

TEST(TransactionWriter, LenientFormsTheEdgeCasesAccept) {
  auto transfer = flat_transfer();
  // A missing nft_series is written as zero, which bytes 28 to 31 show below; one that is present
  // but too big is an error.
  transfer.erase("nft_series");
  transfer["time"] = 5;
  transfer["timestamp"] = 7;
  auto bytes = transaction_to_bytes(transfer).value();
  // Byte 1 is the low byte of the time, as integers are stored low byte first.
  EXPECT_EQ(bytes[1], 7);  // timestamp wins over time
  EXPECT_EQ(hex_encode(ByteView(bytes).subspan(28, 4)), "00000000");
  // A timestamp given as text counts as absent, so `time` with its 5 is used. This differs from a
  // number that is too big, which fails.
  transfer["timestamp"] = "7";
  EXPECT_EQ(transaction_to_bytes(transfer).value()[1], 5);
  // The coin is written as it is, without padding: it fills bytes 13 to 27, so 14 characters give
  // 749 bytes instead of 750. The signature below loses a byte in the same way, 1330 hex digits
  // being 665 bytes, which makes 748.
  transfer["coin"] = std::string(14, 'c');
  EXPECT_EQ(transaction_to_bytes(transfer)->size(), 749u);
  transfer["signature"] = std::string(1330, 'A');
  EXPECT_EQ(transaction_to_bytes(transfer)->size(), 748u);

  auto swap = flat_of(sample<SwapTransaction>());
  // An empty second signature is accepted, while a missing one is an error. The length falls by
  // the 666 signature bytes, from 1471 to 805.
  swap["signature2"] = "";
  EXPECT_EQ(transaction_to_bytes(swap)->size(), 805u);

  auto loan = flat_of(sample<LoanContractTransaction>());
  // Copied before the erase, so the same amount can return under the other accepted name,
  // collateral_value.
  const auto amount = loan["collateral_amount"];
  loan.erase("collateral_amount");
  loan["collateral_value"] = amount;
  EXPECT_EQ(transaction_to_bytes(loan)->size(), 1492u);

  // Only the nested form of a storage value: kind and fields from the nested record.
  const auto u8 = flat_of(sample<StorageU8>());
  ordered_json nested_only{{"unsigned_storageu8", u8["unsigned_storageu8"]},
                           {"signature", u8["signature"]}};
  const auto nested_bytes = transaction_to_bytes(nested_only).value();
  EXPECT_EQ(nested_bytes, transaction_to_bytes(u8).value());
  EXPECT_EQ(nested_bytes[0], 102);

  // With no top-level txtype, the nested records are looked for in a fixed order: the storage
  // key first, the delete key after the string and before the signed values.
  using Nested = std::pair<const char*, int>;
  // In each row the expected record stands last. The JSON object keeps insertion order, so a
  // lookup that simply took the first member would fail every row.
  const struct {
    std::vector<Nested> members;
    std::uint64_t kind;
  } orders[] = {
      {{{"unsigned_storagei8", 108}, {"unsigned_deletekey", 113}}, 113},
      {{{"unsigned_deletekey", 113}, {"unsigned_storage", 107}}, 107},
      {{{"unsigned_storagei128", 112}, {"unsigned_storagekey", 100}}, 100},
      {{{"unsigned_storagei16", 109}, {"unsigned_storagei8", 108}}, 108},
      {{{"unsigned_transfer", 2}, {"unsigned_storagei64", 111}}, 111},
  };
  for (const auto& order : orders) {
    ordered_json flat = ordered_json::object();
    for (const auto& [key, code] : order.members) flat[key] = {{"txtype", code}};
    EXPECT_EQ(read_transaction_kind(flat), order.kind) << flat.dump();
  }

  // Writes the record with the given value and returns that value's bytes as hex. The value starts
  // at byte 87, and its width is the size of the record's field: 1 byte for i8, 16 for the 128-bit
  // kinds.
  const auto value_bytes = [](auto record, ordered_json value) {
    auto f = flat_of(record);
    f[std::string(kind_info(RecordFields<decltype(record)>::kind).unsigned_key)]["value"] = value;
    const auto bytes = transaction_to_bytes(f).value();
    return hex_encode(ByteView(bytes).subspan(87, sizeof(record.unsigned_value.value)));
  };
  // Signed values are stored in two's complement, so -128 is 80 whether it comes as text or as a
  // number.
  EXPECT_EQ(value_bytes(sample<StorageI8>(), "-128"), "80");
  EXPECT_EQ(value_bytes(sample<StorageI8>(), -128), "80");
  // The largest u128, 2^128 - 1, with spaces around it that are ignored. A leading plus is
  // accepted as well.
  EXPECT_EQ(value_bytes(sample<StorageU128>(), " 340282366920938463463374607431768211455 "),
            std::string(32, 'f'));
  EXPECT_EQ(value_bytes(sample<StorageU128>(), "+5"), "05" + std::string(30, '0'));
  // 2^63 sets the top bit of byte 7: seven zero bytes, then 80, then eight more zero bytes.
  EXPECT_EQ(value_bytes(sample<StorageI128>(), "9223372036854775808"),
            std::string(14, '0') + "80" + std::string(16, '0'));
  EXPECT_EQ(value_bytes(sample<StorageI128>(), "-1"), std::string(32, 'f'));
  EXPECT_EQ(value_bytes(sample<StorageU8>(), 255), "ff");

  auto upper = flat_transfer();
  upper["signature"] = ascii_upper(upper["signature"].get<std::string>());
  EXPECT_EQ(transaction_to_bytes(upper), transaction_to_bytes(flat_transfer()));
}

TEST(TransactionWriter, WriteOnlyKindsCheckTheirByteCounts) {
  auto vote = sample<ProposalVoteTransaction>();
  ordered_json flat = {{"txtype", 201}};
  const ordered_json vote_value = *record_to_value(vote.unsigned_proposal_vote);
  // Lifts the record's fields to the top level by hand. The JSON value is held in a variable
  // because items() only refers to it and must not outlive it.
  for (const auto& [key, member] : vote_value.items()) {
    if (key != "txtype") flat[key] = member;
  }
  // One byte short of the 666 that a signature takes.
  flat["signature"] = hex_encode(Bytes(665, 1));
  EXPECT_EQ(transaction_to_bytes(flat).error(),
            "Failed to serialize proposal-vote transaction: Invalid proposal vote signature byte "
            "count");
  // The good signature goes back in, so the next failure can only come from the one-byte proposal
  // key.
  flat["signature"] = vote.signature;
  flat["proposal_key"] = "00";
  EXPECT_EQ(transaction_to_bytes(flat).error(),
            "Failed to serialize proposal-vote transaction: Invalid proposal key byte count");

  auto activation = sample<ActivationVoteTransaction>();
  ordered_json a = {{"txtype", 202}};
  const ordered_json activation_value = *record_to_value(activation.unsigned_activation_vote);
  for (const auto& [key, member] : activation_value.items()) {
    if (key != "txtype") a[key] = member;
  }
  a["signature"] = activation.signature;
  // The first character takes two bytes in UTF-8, so with 98 spaces the text has exactly 100
  // bytes. The length is right and only the ASCII rule is broken.
  a["development_location"] = "\xc3\xa9" + std::string(98, ' ');
  EXPECT_EQ(transaction_to_bytes(a).error(),
            "Failed to serialize activation-vote transaction: Development location must be "
            "exactly 100 ASCII bytes");
}

TEST(TransactionDecoder, FramingAndFieldTexts) {
  EXPECT_EQ(decode_transaction({}).error(), "Transaction payload was empty.");
  EXPECT_EQ(decode_transaction(Bytes{13}).error(), "Unknown transaction type: 13");
  // 734 is the full length of a proposal vote, so it is the kind that is refused here, not the
  // byte count.
  EXPECT_EQ(decode_transaction(Bytes(734, 201)).error(), "Unknown transaction type: 201");
  EXPECT_EQ(decode_transaction(Bytes{200, 1, 2}).error(), "Unknown transaction type: 200");
  EXPECT_EQ(decode_transaction(Bytes{2}).error(),
            "Failed to decode transfer transaction: Invalid Byte Count");
  const auto transfer = record_to_bytes(sample<TransferTransaction>()).value();
  auto longer = transfer;
  // The length must match exactly: one byte too many fails like one too few.
  longer.push_back(0);
  EXPECT_EQ(decode_transaction(longer).error(),
            "Failed to decode transfer transaction: Invalid Byte Count");
  auto bad_sender = transfer;
  // The sender starts at byte 32, right after the nft_series. In the token below, the creator
  // starts at byte 5, after the kind byte and four time bytes.
  bad_sender[32 + 21] = 3;
  EXPECT_EQ(decode_transaction(bad_sender).error(),
            "Failed to decode transfer transaction: Invalid sender short address bytes");
  auto bad_coin = transfer;
  // Byte 13 is the first of the coin, and 0xFF never occurs in UTF-8. The decoder does not fail
  // but puts a fixed text in the field, unlike the delete key below, where the same byte is an
  // error.
  bad_coin[13] = 0xFF;
  EXPECT_EQ(decode_transaction(bad_coin)->at("unsigned_transfer").at("coin"), "Invalid UTF-8 Data");

  auto payment = record_to_bytes(sample<ContractPaymentTransaction>()).value();
  payment.pop_back();
  EXPECT_EQ(decode_transaction(payment).error(),
            "Failed to decode loan payment transaction: Invalid Byte Count");
  auto token = record_to_bytes(sample<CreateTokenTransaction>()).value();
  token[5 + 20] = 'x';
  EXPECT_EQ(decode_transaction(token).error(),
            "Failed to decode token creation transaction: Invalid creator short address bytes");

  auto flag = record_to_bytes(sample<StorageBool>()).value();
  // A flag byte of 2 is an error; it is not read as true.
  flag[87] = 2;
  EXPECT_EQ(decode_transaction(flag).error(),
            "Failed to decode storage bool transaction: Invalid storage bool value");
  auto del = record_to_bytes(sample<DeleteKey>()).value();
  del[37] = 0xFF;
  EXPECT_EQ(decode_transaction(del).error(),
            "Failed to decode storage delete transaction: Invalid delete key bytes");

  Bytes rewards(13, 0);
  rewards[0] = 1;
  const auto r = decode_transaction(rewards).value();
  // Comparing the dump also fixes the order of the members and shows that both are numbers.
  EXPECT_EQ(r.dump(), R"({"unsigned":{"txtype":1,"timestamp":0,"value":0}})");
  Bytes genesis(49, 0);
  // All 48 zero bytes are kept in the message; nothing is trimmed at the first one.
  EXPECT_EQ(decode_transaction(genesis)->at("unsigned").at("message"), std::string(48, '\0'));

  auto i128 = record_to_bytes(sample<StorageI128>()).value();
  // Sixteen bytes of 0xFF are -1 in two's complement. The result is text, as the JSON library's
  // integers stop at 64 bits.
  std::fill(i128.begin() + 87, i128.begin() + 103, 0xFF);
  EXPECT_EQ(decode_transaction(i128)->at("unsigned_storagei128").at("value"), "-1");
  auto u128 = record_to_bytes(sample<StorageU128>()).value();
  EXPECT_EQ(decode_transaction(u128)->at("unsigned_storageu128").at("value"),
            "340282366920938463463374607431768211455");
  auto i64 = record_to_bytes(sample<StorageI64>()).value();
  std::fill(i64.begin() + 87, i64.begin() + 95, 0xFF);
  // The dump has no quotes, which shows that a 64-bit value comes out as a JSON number and not as
  // text.
  EXPECT_EQ(decode_transaction(i64)->at("unsigned_storagei64").at("value").dump(), "-1");

  auto zero_sig = transfer;
  // The signature is the last 666 bytes. Zero bytes keep both their hex digits, giving 1332.
  std::fill(zero_sig.end() - 666, zero_sig.end(), 0);
  EXPECT_EQ(decode_transaction(zero_sig)->at("signature"), std::string(1332, '0'));
}

}  // namespace
}  // namespace brevane::core
