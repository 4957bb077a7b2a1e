/*
 * Pins down the JSON form of the transaction records, the hashes taken over it and the signatures
 * made over those hashes. The compact text of an unsigned record is the hash input, so key order,
 * escaping and digits are compared exactly: a change in any of them would change the hash. The
 * record tests go from one worked transfer to the key lists of the signed kinds, then to values at
 * the number limits. The last tests cover swaps and loans, which carry two signatures.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blocks/burn.h"
#include "blocks/collateral.h"
#include "blocks/compact_json.h"
#include "blocks/delete_key.h"
#include "blocks/genesis.h"
#include "blocks/issue_token.h"
#include "blocks/loan_payment.h"
#include "blocks/loans.h"
#include "blocks/marketing.h"
#include "blocks/nft.h"
#include "blocks/record_json.h"
#include "blocks/rewards.h"
#include "blocks/storage_key.h"
#include "blocks/storage_values.h"
#include "blocks/swap.h"
#include "blocks/token.h"
#include "blocks/transfer.h"
#include "blocks/vanity.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "crypto/skein256.h"
#include "fixture_keys.h"
#include "wallets/signature.h"

namespace brevane::core {
namespace {

using nlohmann::ordered_json;

// Returns the keys in the order they were inserted or parsed, because ordered_json does not sort
// them. Comparing the result therefore checks order as well as presence.
std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// One fixed transfer shared by the byte-exact and the hash tests. The spaces after the coin are
// part of the value and are written and hashed with it.
UnsignedTransferTransaction worked_example() {
  return new_unsigned_transfer(2, 1718000000, 250000000, "BVTC           ", 0,
                               "00112233445566778899aabbccddeeff00112233.bvtc",
                               "ffeeddccbbaa99887766554433221100ffeeddcc.bvtc", 1000000);
}

TEST(CompactJson, WorkedTransferExampleIsByteExact) {
  const std::string expected =
      R"({"txtype":2,"time":1718000000,"value":250000000,"coin":"BVTC           ","nft_series":0,)"
      R"("sender":"00112233445566778899aabbccddeeff00112233.bvtc",)"
      R"("receiver":"ffeeddccbbaa99887766554433221100ffeeddcc.bvtc","txfee":1000000})";
  // Guards the expected text itself: a slip while editing the literal, such as a lost space in the
  // coin, is reported here before the records are compared.
  ASSERT_EQ(expected.size(), 220u);
  const auto record = worked_example();
  EXPECT_EQ(write_compact_unsigned_transfer(record), expected);
  // The hash covers exactly the compact text, with nothing added before or after it.
  EXPECT_EQ(hash_unsigned_transfer(record), skein256_hex(expected));
}

TEST(CompactJson, EscapesOnlyWhatTheFormFixes) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Control characters without a short escape take four lower-case hex digits. The slash, DEL and
  // non-ASCII text are written raw, although JSON would allow escapes for them; another choice
  // would still be valid JSON but would hash differently.
  const std::vector<Case> cases = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\x01", R"("\u0001")"},
      {"\x1b", R"("\u001b")"},
      {"\x1f", R"("\u001f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"\xc3\xa9\xe2\x82\xac", "\"\xc3\xa9\xe2\x82\xac\""},
      {"BVTC  ", R"("BVTC  ")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.text, InvalidUtf8::kPassThrough);
    EXPECT_EQ(out, c.written) << c.written;
  }
}

TEST(CompactJson, NumbersAreExactDigitsAtEveryLimit) {
  UnsignedStorageU64 u64;
  u64.value = UINT64_MAX;
  // The search includes the key and the following comma, so neither a longer number nor a rounded
  // or quoted one can match.
  EXPECT_NE(write_compact_unsigned_storage_u64(u64).find(R"("value":18446744073709551615,)"),
            std::string::npos);
  UnsignedStorageU128 u128_record;
  // 128-bit values are bare digits in the compact form too, even beyond what a 64-bit JSON number
  // type can hold.
  u128_record.value = kU128Max;
  EXPECT_NE(write_compact_unsigned_storage_u128(u128_record)
                .find(R"("value":340282366920938463463374607431768211455,)"),
            std::string::npos);
  UnsignedStorageI128 i128_record;
  i128_record.value = kI128Min;
  EXPECT_NE(write_compact_unsigned_storage_i128(i128_record)
                .find(R"("value":-170141183460469231731687303715884105728,)"),
            std::string::npos);
  UnsignedStorageI8 i8;
  // An 8-bit integer is a character type in C++, so a stream would print it as a character; it
  // must come out as the digits -128.
  i8.value = -128;
  EXPECT_NE(write_compact_unsigned_storage_i8(i8).find(R"("value":-128,)"), std::string::npos);

  UnsignedStorageBool flag;
  flag.value = true;
  const auto bytes = write_compact_unsigned_storage_bool(flag);
  // rfind with position 0 matches only at the start. It also shows that a default record already
  // carries its type number, 101 here, and that this comes first.
  EXPECT_EQ(bytes.rfind(R"({"txtype":101,"time":)", 0), 0u);
  EXPECT_NE(bytes.find(R"("value":true,)"), std::string::npos);
  UnsignedCreateTokenTransaction token;
  // The limit is written as the number 1, not as true.
  token.hard_limit = 1;
  EXPECT_NE(write_compact_unsigned_create_token(token).find(R"("hard_limit":1,)"),
            std::string::npos);
}

TEST(TransactionHash, ChangesWithAnyFieldAndIsLowerHex) {
  const auto base = worked_example();
  const auto hash = hash_unsigned_transfer(base);
  // 64 hex digits stand for a 32-byte hash.
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash, hash_unsigned_transfer(base));
  // Both halves are needed: is_hex alone does not show the case, and the comparison alone would
  // accept text that is not hex.
  EXPECT_TRUE(is_hex(hash) && hash == ascii_lower(hash));
  auto other = base;
  // One more trailing space is enough to change the hash, so padding is not trimmed before
  // hashing.
  other.coin += ' ';
  EXPECT_NE(hash_unsigned_transfer(other), hash);
  // Starting again from the base leaves the type as the only difference in the next comparison.
  other = base;
  other.txtype = 3;  // stored as given; the hash then differs
  EXPECT_EQ(other.txtype, 3);
  EXPECT_NE(hash_unsigned_transfer(other), hash);
  EXPECT_EQ(hash_unsigned_storage_key(UnsignedStorageKey{}).size(), 64u);
}

// The keys of every kind's compact JSON and JSON value, as the field tables list them.
template <class U, class S>
void expect_keys(const std::vector<std::string>& unsigned_keys, const std::string& nested_key,
                 const std::vector<std::string>& signed_rest) {
  // Default records are enough here, since the keys are expected whatever the values are.
  const U u{};
  const S s{};
  // Parsing into ordered_json keeps the order of the text, which is what the field table fixes.
  const auto compact = ordered_json::parse(compact_json_bytes(u));
  EXPECT_EQ(keys_of(compact), unsigned_keys) << nested_key;
  const auto value = record_to_value(s, WideValue::kNumberOrFail);
  // A failed ASSERT leaves only this helper; the caller goes on to the next kind. It must come
  // before the value is dereferenced below.
  ASSERT_TRUE(value.has_value()) << nested_key;
  // A signed record holds the unsigned one as its first member, followed by the hash, where there
  // is one, and the signatures.
  std::vector<std::string> top{nested_key};
  top.insert(top.end(), signed_rest.begin(), signed_rest.end());
  EXPECT_EQ(keys_of(*value), top);
  EXPECT_EQ(keys_of(value->at(nested_key)), unsigned_keys) << nested_key;
  // Written compactly, the unsigned value is the hash input itself.
  EXPECT_EQ(value->at(nested_key).dump(), compact_json_bytes(u)) << nested_key;
}

TEST(RecordKeys, EveryKindFollowsItsFieldTable) {
  // Most kinds end in this single key; those with two signatures or a stored hash spell out their
  // own list.
  const std::vector<std::string> sig{"signature"};
  expect_keys<UnsignedTransferTransaction, TransferTransaction>(
      {"txtype", "time", "value", "coin", "nft_series", "sender", "receiver", "txfee"},
      "unsigned_transfer", sig);
  expect_keys<UnsignedCreateTokenTransaction, CreateTokenTransaction>(
      {"txtype", "time", "creator", "ticker", "number", "hard_limit", "txfee"},
      "unsigned_create_token", sig);
  expect_keys<UnsignedCreateNftTransaction, CreateNftTransaction>(
      {"txtype", "time", "creator", "series", "ownership_type", "nft_name", "item_ipfs", "count",
       "desc", "txfee"},
      "unsigned_create_nft", sig);
  expect_keys<UnsignedMarketingTransaction, MarketingTransaction>(
      {"txtype", "time", "campaign", "ad_type", "keyword", "displayed", "impression", "click",
       "impression_value", "click_value", "advertiser", "txfee"},
      "unsigned_marketing", sig);
  // A swap keeps two signatures but no hash, unlike the loan contract below. Swaps, loans, loan
  // payments and vanity addresses say "timestamp" where the other kinds say "time", so the lists
  // cannot be merged.
  expect_keys<UnsignedSwapTransaction, SwapTransaction>(
      {"txtype", "timestamp", "offer_expiration", "ticker1", "nft_series1", "value1", "ticker2",
       "nft_series2", "value2", "sender1", "sender2", "tip1", "tip2", "txfee1", "txfee2"},
      "unsigned_swap", {"signature1", "signature2"});
  expect_keys<UnsignedLoanContractTransaction, LoanContractTransaction>(
      {"txtype", "timestamp", "loan_coin", "loan_amount", "lender", "collateral",
       "collateral_amount", "borrower", "payment_period", "payment_number", "payment_amount",
       "grace_period", "max_late_value", "txfee"},
      "unsigned_loan_contract", {"hash", "signature1", "signature2"});
  // A loan payment stores its own hash beside the signature; contract_hash inside the unsigned
  // part is a separate field.
  expect_keys<UnsignedContractPaymentTransaction, ContractPaymentTransaction>(
      {"txtype", "timestamp", "payback_amount", "contract_hash", "address", "tip", "txfee"},
      "unsigned_contract_payment", {"hash", "signature"});
  expect_keys<UnsignedCollateralClaimTransaction, CollateralClaimTransaction>(
      {"txtype", "time", "contract_hash", "address", "txfee"}, "unsigned_collateral_claim", sig);
  expect_keys<UnsignedBurnTransaction, BurnTransaction>(
      {"txtype", "time", "address", "coin", "nft_series", "value", "txfee"}, "unsigned_burn", sig);
  expect_keys<UnsignedIssueTokenTransaction, IssueTokenTransaction>(
      {"txtype", "time", "creator", "ticker", "number", "txfee"}, "unsigned_issue_token", sig);
  expect_keys<UnsignedVanityAddressTransaction, VanityAddressTransaction>(
      {"txtype", "timestamp", "address", "vanity_address", "txfee"}, "unsigned_vanity_address",
      sig);
  expect_keys<UnsignedStorageKey, StorageKey>({"txtype", "time", "address", "txfee"},
                                              "unsigned_storagekey", sig);
  // The boolean and the ten integer kinds share this layout and differ only in the nested key and
  // the type of the value.
  const std::vector<std::string> value_keys{"txtype", "time",    "storagekey", "key",
                                            "value",  "address", "txfee"};
  expect_keys<UnsignedStorageBool, StorageBool>(value_keys, "unsigned_storagebool", sig);
  expect_keys<UnsignedStorageU8, StorageU8>(value_keys, "unsigned_storageu8", sig);
  expect_keys<UnsignedStorageU16, StorageU16>(value_keys, "unsigned_storageu16", sig);
  expect_keys<UnsignedStorageU32, StorageU32>(value_keys, "unsigned_storageu32", sig);
  expect_keys<UnsignedStorageU64, StorageU64>(value_keys, "unsigned_storageu64", sig);
  expect_keys<UnsignedStorageU128, StorageU128>(value_keys, "unsigned_storageu128", sig);
  expect_keys<UnsignedStorageI8, StorageI8>(value_keys, "unsigned_storagei8", sig);
  expect_keys<UnsignedStorageI16, StorageI16>(value_keys, "unsigned_storagei16", sig);
  expect_keys<UnsignedStorageI32, StorageI32>(value_keys, "unsigned_storagei32", sig);
  expect_keys<UnsignedStorageI64, StorageI64>(value_keys, "unsigned_storagei64", sig);
  expect_keys<UnsignedStorageI128, StorageI128>(value_keys, "unsigned_storagei128", sig);
  // The string kind adds "previous" before the fee, and its nested key has no type suffix.
  expect_keys<UnsignedStorageString, StorageString>(
      {"txtype", "time", "storagekey", "key", "value", "address", "previous", "txfee"},
      "unsigned_storage", sig);
  expect_keys<UnsignedDeleteKey, DeleteKey>(
      {"txtype", "time", "storagekey", "key", "address", "txfee"}, "unsigned_deletekey", sig);
}

TEST(RecordValues, ShapesAndLimitsOfTheViews) {
  GenesisTransaction genesis;
  genesis.unsigned_record.message = std::string(48, 'g');
  const auto g = genesis_transaction_to_value(genesis);
  // Genesis holds just the unsigned part, under the plain key "unsigned", and has no signature
  // beside it.
  EXPECT_EQ(keys_of(g), std::vector<std::string>{"unsigned"});
  EXPECT_EQ(keys_of(g.at("unsigned")), (std::vector<std::string>{"txtype", "message"}));
  EXPECT_EQ(g.at("unsigned").at("txtype"), 0);
  const auto r = rewards_transaction_to_value(RewardsTransaction{});
  EXPECT_EQ(keys_of(r.at("unsigned")), (std::vector<std::string>{"txtype", "timestamp", "value"}));

  TransferTransaction transfer;
  // This value cannot be held exactly by a double, so matching digits show that it stays an
  // integer all the way.
  transfer.unsigned_transfer.value = UINT64_MAX;
  transfer.unsigned_transfer.coin = "ABC            ";
  const auto t = transfer_transaction_to_value(transfer);
  // dump() gives 2 for a number but would give "2" with quotes for a string, so this checks the
  // type as well as the value.
  EXPECT_EQ(t.at("unsigned_transfer").at("txtype").dump(), "2");
  EXPECT_EQ(t.at("unsigned_transfer").at("value").dump(), "18446744073709551615");
  EXPECT_EQ(t.at("unsigned_transfer").at("coin"), "ABC            ");

  UnsignedStorageI64 i64;
  i64.value = INT64_MIN;
  EXPECT_EQ(unsigned_storage_i64_to_value(i64).at("value").dump(), "-9223372036854775808");
  UnsignedStorageBool flag;
  EXPECT_EQ(unsigned_storage_bool_to_value(flag).at("value").dump(), "false");

  UnsignedStorageU128 wide;
  // The largest 64-bit value is the last one that both views can give as a JSON number.
  wide.value = UINT64_MAX;
  ASSERT_TRUE(unsigned_storage_u128_to_value(wide).has_value());
  EXPECT_EQ(unsigned_storage_u128_to_value(wide)->at("value").dump(), "18446744073709551615");
  EXPECT_EQ(unsigned_storage_u128_to_nested_value(wide).at("value").dump(), "18446744073709551615");
  // Widening comes before the addition; in 64 bits the sum would wrap to 0.
  wide.value = u128{UINT64_MAX} + 1;
  // Past that limit the two views part: the plain one fails, while the nested one gives the digits
  // as a string.
  EXPECT_EQ(unsigned_storage_u128_to_value(wide).error(), "number out of range");
  EXPECT_EQ(unsigned_storage_u128_to_nested_value(wide).at("value"), "18446744073709551616");
}

TEST(TwoPartySigning, SignaturesVerifyOverTheHashBytes) {
  const auto keys = testing::load_fixture_keys();
  ASSERT_FALSE(keys.empty());
  UnsignedSwapTransaction swap;
  swap.ticker1 = "BVTC           ";
  swap.value1 = 5;
  const auto signature = sign_unsigned_swap(swap, keys[0].private_key);
  ASSERT_TRUE(signature.has_value()) << signature.error();
  // 1332 hex digits are a signature of 666 bytes.
  EXPECT_EQ(signature->size(), 1332u);
  const auto public_key = hex_decode(keys[0].public_key).value();
  const auto hash = hash_unsigned_swap(swap);
  // verify_message takes the hash as hex text, but the signature and public key as raw bytes.
  EXPECT_TRUE(verify_message(hash, hex_decode(*signature).value(), public_key));
  const auto hash_bytes = hex_decode(hash).value();
  // Decoding the hash and encoding it again gives text that verifies as well, so what is signed
  // does not depend on anything the round trip would lose.
  EXPECT_TRUE(verify_message(hex_encode(hash_bytes), hex_decode(*signature).value(), public_key));

  UnsignedLoanContractTransaction loan;
  loan.payment_period = "m";
  // Signing a loan returns the hash together with the signature, because the signed contract
  // stores both; signing a swap returns the signature alone.
  const auto signed_loan = sign_unsigned_loan_contract(loan, keys[0].private_key);
  ASSERT_TRUE(signed_loan.has_value());
  EXPECT_EQ(signed_loan->hash, hash_unsigned_loan_contract(loan));
  EXPECT_TRUE(
      verify_message(signed_loan->hash, hex_decode(signed_loan->signature).value(), public_key));
  // A private key that is not hex gives an error result, not an exception.
  EXPECT_FALSE(sign_unsigned_swap(swap, "zz").has_value());

  // An offer may exist with one signature. The empty second slot is kept as it is, which is how
  // the slot rules recognise that the other party has yet to sign.
  const auto offer = new_signed_swap(swap, *signature, "");
  EXPECT_EQ(offer.signature2, "");
}

TEST(TwoPartySigning, SlotRules) {
  // The first free slot is the one to fill, so a record without signatures starts with the first.
  EXPECT_EQ(swap_signature_slot("", "").value(), SignatureSlot::kSignature1);
  // A slot holding just a space counts as free, the same as an empty one.
  EXPECT_EQ(swap_signature_slot("ab", " ").value(), SignatureSlot::kSignature2);
  EXPECT_EQ(loan_signature_slot("ab", "").value(), SignatureSlot::kSignature2);
  // With both slots taken there is an error instead of an overwrite, and each kind names itself in
  // the message.
  EXPECT_EQ(swap_signature_slot("ab", "cd").error(), "Swap already has both signatures.");
  EXPECT_EQ(loan_signature_slot("ab", "cd").error(), "Loan already has both signatures.");
}

}  // namespace
}  // namespace brevane::core
