// Verification of saved transactions: the kind steps (members, rules, hash, signature entries)
// on files the builders made, and the frame around them (hash comparison, signature format,
// signer, node, keys, the node's "valid") against the loopback test node.
#include "commands/unbroadcast_verification.h"

#include <gtest/gtest.h>

#include "saved_transaction_fixture.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {
namespace {

using testing::bytes_of;
using testing::Json;
using testing::kFixedNow;
using testing::kOtherAddress;
using testing::kOwnAddress;
using testing::NodeScript;

// Has the right length and digits for a signature but comes from no key. It can pass here because
// the test node gives the verdict and does not compute one.
const std::string kSignature(1332, 'a');

// Offers two ways in. verify runs the whole path, with the wallet state and a request to the
// loopback node; fields_error runs only the local checks, so a test can tell a rule's failure from
// a failure of the exchange.
class VerificationTest : public testing::SavedTransactionFixture {
 protected:
  // Takes no time argument, so a test that needs another time must move the fixture's clock first.
  std::expected<std::string, std::string> verify(const Json& tx) {
    return verify_unbroadcast_transaction(node_.address_text(), state_, tx);
  }
  // Gives the text passed on success, so that a table can compare one string for both outcomes.
  // The time is fixed here and does not follow set_now.
  std::string fields_error(const Json& tx) {
    auto r = check_saved_transaction_fields(tx, kFixedNow);
    return r ? std::string("passed") : r.error();
  }
};

// Runs the full path for each kind the builders can make and looks at what reached the node, so a
// wrong message layout is noticed even though the test node would answer valid anyway.
TEST_F(VerificationTest, EveryBuiltKindVerifiesWithOneRequestPerSignature) {
  for (const int code : built_codes()) {
    const Json tx = build(code);
    // The node lives through the whole loop, so requests are counted from here and not from zero.
    const std::size_t before = node_.connection_count();
    auto hash = verify(tx);
    ASSERT_TRUE(hash) << code << ": " << hash.error();
    EXPECT_EQ(*hash, tx.at("hash").get<std::string>()) << code;
    // Offers carry only their maker's signature so far: one request per file.
    ASSERT_TRUE(node_.wait_for_connections(before + 1)) << code;
    // The wait above only proves that a request arrived. This exact count also rules out a second
    // one for the same file.
    EXPECT_EQ(node_.connection_count(), before + 1) << code;
    const auto frame = node_.connections().back().frame;
    ASSERT_TRUE(frame) << code;
    EXPECT_EQ(frame->code, 25);
    // The message is the hash text, then the signer's 22 bytes and the 666 signature bytes.
    ASSERT_EQ(frame->payload.size(), 2u + 64 + 22 + 666) << code;
    // The hash text fills bytes 2 to 65 of the payload, after two leading bytes. The signer starts
    // at byte 66, which a later test relies on.
    EXPECT_EQ(std::string(frame->payload.begin() + 2, frame->payload.begin() + 66), *hash);
  }
}

// A storage file may keep its members in a nested object or at the top level. Both shapes must
// give one hash, or a file would stop matching its signature just by being rewritten.
TEST_F(VerificationTest, NestedAndFlatStorageFilesAreTheSame) {
  for (const int code : {100, 102, 107}) {
    Json tx = build(code);
    const std::string nested_key(
        core::kind_info(static_cast<core::TransactionKind>(code)).unsigned_key);
    // Flatten: the nested members to the top level, the nested member dropped.
    Json flat = Json::object();
    for (const auto& [k, v] : tx.items()) {
      // The nested object is left out of the copy. If it stayed, the reader could take the members
      // from there and the flat shape would not be tested.
      if (k == nested_key) continue;
      flat[k] = v;
    }
    if (tx.contains(nested_key)) {
      // The nested object calls its time member time, while the flat shape uses timestamp, so that
      // one name is changed during the copy.
      for (const auto& [k, v] : tx[nested_key].items()) flat[k == "time" ? "timestamp" : k] = v;
    }
    auto a = check_saved_transaction_fields(tx, kFixedNow);
    auto b = check_saved_transaction_fields(flat, kFixedNow);
    ASSERT_TRUE(a) << code << ": " << a.error();
    ASSERT_TRUE(b) << code << ": " << b.error();
    EXPECT_EQ(a->hash, b->hash);
    // Comparing with the stored hash as well matters: two readings that were wrong in the same way
    // would still agree with each other.
    EXPECT_EQ(a->hash, tx["hash"]);
    Json broken = tx;
    // Text in place of the nested object supplies no members, and the timestamp is the first one
    // found missing.
    broken[nested_key] = "x";
    EXPECT_EQ(fields_error(broken), "Missing or invalid timestamp.") << code;
  }
}

// One member changed per row: each rule's own text, in place of a hash mismatch.
TEST_F(VerificationTest, OneFieldMutationsFailWithTheirRule) {
  // The hash is not renewed after a change, so most rows would also fail the hash comparison.
  // Getting the rule's text instead proves that reading and rules come first.
  struct Row {
    int code;
    std::string key;
    // A null here is an instruction to remove the member, not a value to store.
    Json value;
    std::string message;
  };
  const std::string vanity_sender = "              alice.bvtc";
  // Many rows sit one step past a limit: 39 and 41 characters for a 40-byte field, 128 for i8, or
  // 2592001 seconds where 30 days are 2592000. Others show which rule wins: an unpadded BVTC fails
  // on width before the base coin rule sees it. For i64, 9223372036854775808 as a number cannot be
  // read, but as text it is read and then found out of range.
  const Row rows[] = {
      {2, "txtype", "2", "Missing or invalid txtype."},
      {2, "txtype", -2, "Missing or invalid txtype."},
      {2, "value", -1, "Missing or invalid value."},
      {2, "coin", 5, "Missing or invalid coin."},
      {2, "timestamp", "now", "Missing or invalid timestamp."},
      {4, "series", 1.5, "Missing or invalid series."},
      {5, "ad_type", "video", "Marketing ad type must be banner, social, or text."},
      {5, "keyword", std::string(39, 'k'), "Marketing keyword must use its 40-byte field."},
      {5, "keyword", std::string(41, 'k'), "Marketing keyword must use its 40-byte field."},
      {5, "displayed", "short", "Marketing display location must use its 100-byte field."},
      {5, "txfee", 99999999,
       "Marketing transaction fee is below the minimum required fee of 100000000."},
      {6, "offer_expiration", kFixedNow - 1, "Swap expiration is outside the valid 30-day window."},
      {6, "offer_expiration", kFixedNow + 2592001,
       "Swap expiration is outside the valid 30-day window."},
      {6, "txfee2", 99999999, "Each swap signer must pay at least 100000000."},
      {6, "signature1", nullptr, "Missing or invalid signature1."},
      {7, "loan_coin", "BVTC", "Loan asset must use its canonical 15-byte field."},
      {7, "collateral", "abc", "Loan collateral must use its canonical 21-byte field."},
      {7, "collateral_amount", 0,
       "Loan, collateral, payment amount, and payment count must be greater than zero."},
      {7, "collateral_amount", "5", "Missing or invalid collateral amount."},
      {7, "payment_period", "D", "Loan payment period must be daily, weekly, or monthly."},
      {7, "payment_period", 1, "Missing or invalid payment_period."},
      {7, "payment_amount", 1001, "A single payment cannot exceed the loan amount."},
      {7, "payment_amount", 249, "Scheduled payments do not repay the loan principal."},
      {7, "grace_period", 5, "Missed-payment allowance cannot exceed the payment count."},
      {7, "max_late_value", 1001, "Maximum overdue value cannot exceed the loan amount."},
      {7, "txfee", 299999999, "Loan lender fee is below the minimum required fee of 300000000."},
      {8, "payback_amount", 0, "Loan payment must be greater than zero."},
      {8, "txfee", 999999, "Loan payment fee is below the minimum required fee of 1000000."},
      {8, "tip", 1, "Loan payment tip must be at least 1%."},
      {10, "coin", "ABC", "Burn asset must use its canonical 15-byte field."},
      {10, "coin", "BVTC           ", "Base coin cannot be burned."},
      {10, "coin", "BVTC", "Burn asset must use its canonical 15-byte field."},
      {10, "nft_series", nullptr, "Missing or invalid nft_series."},
      {10, "value", 0, "Burn amount must be greater than zero."},
      {10, "txfee", 9999, "Burn transaction fee is below the minimum required fee of 10000."},
      {12, "txfee", 499999999,
       "Vanity address transaction fee is below the minimum required fee of 500000000."},
      {12, "address", "               alice.bvtc", "Vanity owner address is invalid."},
      {12, "vanity_address", "alice.bvtc", "Vanity address is invalid."},
      {9, "txfee", 299999999,
       "Collateral claim fee is below the minimum required fee of 300000000."},
      {100, "txfee", 49999999999,
       "Storage key transaction fee is below the minimum required fee of 50000000000."},
      {100, "address", vanity_sender, "Storage key creator address is invalid."},
      {102, "storagekey", "abc", "Invalid storage key hash: Odd number of digits"},
      {102, "storagekey", std::string(62, 'c'),
       "Storage key hash must be a 32-byte hexadecimal value."},
      {102, "key", "field", "Storage field key must use its 50-byte field."},
      {102, "address", "nobody", "Storage value writer address is invalid."},
      {102, "txfee", 99999999,
       "Storage value transaction fee is below the minimum required fee of 100000000."},
      {101, "value", 1, "Missing or invalid storage bool value."},
      {106, "value", "-7", "Missing or invalid storage u128 value."},
      {106, "value", true, "Missing or invalid value."},
      {107, "previous", "xyz", "Invalid storage key hash: Odd number of digits"},
      {107, "value", std::string(179, 's'), "Storage string value must use its 180-byte field."},
      {108, "value", 128, "Storage i8 value is out of range."},
      {109, "value", "-32769", "Storage i16 value is out of range."},
      {110, "value", 2147483648, "Storage i32 value is out of range."},
      {111, "value", 9223372036854775808u, "Missing or invalid value."},
      {111, "value", "9223372036854775808", "Storage i64 value is out of range."},
      {112, "value", " ", "Missing or invalid value."},
      {112, "value", "--5", "Missing or invalid value."},
  };
  std::map<int, Json> built;
  for (const auto& row : rows) {
    // Each kind is built once and copied for each of its rows, so a change made for one row is
    // gone in the next.
    if (!built.contains(row.code)) built[row.code] = build(row.code);
    Json tx = built[row.code];
    const std::string nested(
        core::kind_info(static_cast<core::TransactionKind>(row.code)).unsigned_key);
    // This has to be a reference, since the new value must land inside tx. Storage members are
    // changed in the nested object if there is one, and those of other kinds at the top level.
    Json& source = row.code >= 100 && tx.contains(nested) ? tx[nested] : tx;
    if (row.value.is_null()) {
      // Removal works on the top level only. That is enough because the rows with null belong to
      // kinds 6 and 10, which keep their members there.
      tx.erase(row.key);
    } else {
      source[row.key] = row.value;
    }
    EXPECT_EQ(fields_error(tx), row.message) << row.code << " " << row.key << "=" << row.value;
  }
}

// Covers input that is unusual but still accepted, and checks by the hash that it was read as the
// same transaction.
TEST_F(VerificationTest, ReadingEdges) {
  // A transfer without nft_series reads it as 0 and still matches a hash made over 0.
  Json transfer = build(2);
  transfer.erase("nft_series");
  EXPECT_EQ(fields_error(transfer), "passed");
  // time in place of timestamp.
  Json swap = build(6);
  const auto expected = check_saved_transaction_fields(swap, kFixedNow)->hash;
  Json renamed = Json::object();
  // The values are copied unchanged and just one name differs, so an equal hash shows that the
  // name itself is not hashed.
  for (const auto& [k, v] : swap.items()) renamed[k == "timestamp" ? "time" : k] = v;
  EXPECT_EQ(check_saved_transaction_fields(renamed, kFixedNow)->hash, expected);
  // txtype 258 reads as a transfer.
  Json wide = build(2);
  wide["txtype"] = 258;
  // 258 keeps 2 in its low byte, and the stored hash still matches, so the hash is made from the
  // reduced kind.
  EXPECT_EQ(check_saved_transaction_fields(wide, kFixedNow)->hash, wide["hash"]);
  // 300 in an 8-bit value is rebuilt as 44, so the recomputed hash no longer matches.
  Json u8 = build(102);
  const std::string nested = "unsigned_storageu8";
  Json& u8_source = u8.contains(nested) ? u8[nested] : u8;
  const std::uint64_t original = u8_source["value"].get<std::uint64_t>();
  // Adding 256 leaves the low eight bits as they were: 44 would become 300 and be read as 44
  // again. The rebuilt value is therefore the original one, and the hash still equals the stored
  // one.
  u8_source["value"] = original + 256;
  EXPECT_EQ(check_saved_transaction_fields(u8, kFixedNow)->hash, u8["hash"]);
  // Unaccepted kinds.
  for (const int code : {0, 1, 13, 99, 113, 255}) {
    // The codes include the direct neighbours of the storage range, 99 and 113. The object has no
    // other member, so the kind must be refused before anything else is read.
    EXPECT_EQ(fields_error(Json{{"txtype", code}}), kUnsupportedSavedKind) << code;
  }
}

// The last second still counts: an offer is good at its expiration time and refused one second
// later.
TEST_F(VerificationTest, SwapExpiryFollowsTheClock) {
  const Json swap = build(6);
  const std::uint64_t expiration = swap["offer_expiration"].get<std::uint64_t>();
  EXPECT_EQ(fields_error(swap), "passed");
  EXPECT_TRUE(check_saved_transaction_fields(swap, expiration));
  EXPECT_EQ(check_saved_transaction_fields(swap, expiration + 1).error(),
            "This swap offer has expired.");
  // verify reads the fixture's clock, so the time is moved there. No connection follows, because
  // the local checks end the run before the node is asked.
  set_now(expiration + 1);
  EXPECT_EQ(verify(swap).error(), "This swap offer has expired.");
  EXPECT_EQ(node_.connection_count(), 0u);
}

// The getter takes whole numbers and decimal text and returns a signed 128-bit value; narrower
// ranges are left to the storage rules.
TEST_F(VerificationTest, StorageIntegerGetter) {
  struct Row {
    Json value;
    std::optional<std::string> expected;  // decimal, or nothing for a failure
  };
  // Text reaches further than numbers do: -2^127 is accepted as text and 2^127 is one too many,
  // while a JSON number stops at 2^63 - 1. White space around the text and a leading plus are
  // dropped. An exponent, a fraction or a boolean is refused.
  const Row rows[] = {
      {-5, "-5"},
      {9223372036854775807, "9223372036854775807"},
      {9223372036854775808u, std::nullopt},
      {" -5 ", "-5"},
      {"+7", "7"},
      {"-170141183460469231731687303715884105728", "-170141183460469231731687303715884105728"},
      {"170141183460469231731687303715884105728", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1e3", std::nullopt},
      {1.0, std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& row : rows) {
    auto r = json_storage_integer_field(Json{{"v", row.value}}, "v");
    if (row.expected) {
      ASSERT_TRUE(r) << row.value;
      EXPECT_EQ(core::i128_to_string(*r), *row.expected);
    } else {
      ASSERT_FALSE(r) << row.value;
      EXPECT_EQ(r.error(), "Missing or invalid v.");
    }
  }
  // 65537 = 65536 + 1 is cut to 16 bits and gives 1. In the next check 4294967297 = 2^32 + 1 is
  // cut to 32 bits, read from the second name because the first is absent.
  EXPECT_EQ(json_u16_field(Json{{"k", 65537}}, "k").value(), 1);
  EXPECT_EQ(json_u32_either_field(Json{{"b", 4294967297}}, "a", "b").value(), 1u);
  // The error names the first of the two members. An array in place of an object gives the same
  // kind of error and does not throw.
  EXPECT_EQ(json_u32_either_field(Json{{"a", "1"}}, "a", "b").error(), "Missing or invalid a.");
  EXPECT_EQ(json_u32_either_field(Json::array(), "a", "a").error(), "Missing or invalid a.");
}

// The checks around the kind step, in their order: hash, then per signature its format,
// signer, node, keys and the node's answer.
TEST_F(VerificationTest, HashAndSignatureChecks) {
  const Json transfer = build(2);
  const std::string hash = transfer["hash"];
  // Copies the transfer and sets one member, or removes it when the value is null. The hash is
  // never renewed, as these rows test the comparison itself.
  auto with = [&](const char* key, Json value) {
    Json tx = transfer;
    if (value.is_null()) {
      tx.erase(key);
    } else {
      tx[key] = std::move(value);
    }
    return tx;
  };
  std::string upper = hash;
  // Case matters for the hash, which is compared as text, but not for the signature below, which
  // stands for bytes. The same change thus fails in one row and passes in the other.
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  std::string sig_upper = transfer["signature"];
  for (auto& c : sig_upper) c = static_cast<char>(std::toupper(c));
  const std::string malformed = "Transfer signature is missing or malformed.";
  struct Row {
    Json tx;
    std::string message;  // empty: verifies
  };
  // White space around the hash is accepted, while a single leading space makes the signature
  // malformed. A signature that is absent gets the reader's message, and one that is there but
  // badly formed gets the message naming the transfer.
  const Row rows[] = {
      {with("hash", nullptr), "Missing or invalid hash."},
      {with("hash", 7), "Missing or invalid hash."},
      {with("hash", upper), "Transaction hash does not match its fields."},
      {with("hash", " " + hash + "\n"), ""},
      {with("signature", nullptr), "Missing or invalid signature."},
      {with("signature", ""), malformed},
      {with("signature", std::string(1330, 'a')), malformed},
      {with("signature", std::string(1331, 'a') + "g"), malformed},
      {with("signature", " " + transfer["signature"].get<std::string>()), malformed},
      {with("signature", sig_upper), ""},
  };
  for (const auto& row : rows) {
    auto r = verify(row.tx);
    if (row.message.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r) << row.message;
      EXPECT_EQ(r.error(), row.message);
    }
  }

  // A vanity sender has a canonical text but is no short address; changing it breaks the hash
  // too, so the hash is made to match.
  Json vanity = build(2);
  vanity["sender"] = "               alice.bvtc";
  // The hash must be made after the sender is changed. With the old one the run would end at the
  // hash comparison and the signer's address would not be reached.
  vanity["hash"] = check_saved_transaction_fields(vanity, kFixedNow)->hash;
  EXPECT_EQ(verify(vanity).error(), "Transfer signature signer address is invalid.");
  EXPECT_EQ(node_.connection_count(), 2u);  // only the two rows that verified asked
}

// Follows the exchange with the node from an unusable address to each kind of reply, and fixes
// which failure is reported when two are present.
TEST_F(VerificationTest, NodeSessionAndReply) {
  const Json transfer = build(2);
  Json wrong_hash = transfer;
  wrong_hash["hash"] = std::string(64, '0');

  EXPECT_EQ(verify_unbroadcast_transaction("", state_, transfer).error(),
            "Broadcast node cannot be empty.");
  // Both the node text and the hash are wrong here. The hash is reported, so it is compared before
  // the node text is looked at.
  EXPECT_EQ(verify_unbroadcast_transaction("", state_, wrong_hash).error(),
            "Transaction hash does not match its fields.");
  auto refused = verify_unbroadcast_transaction("127.0.0.1:1", state_, transfer);
  ASSERT_FALSE(refused);
  // Only the start of the text is compared, since the rest describes a failed connection and
  // depends on the system.
  EXPECT_TRUE(refused.error().starts_with("Transaction signature verification failed: "))
      << refused.error();

  // The check's replies: only "valid" passes; a node error text or an empty reply is no verdict
  // (the file is kept to be offered again); any other text is the verdict "not valid".
  const std::string not_valid =
      "Transfer signature is not valid for " + std::string(kOwnAddress) + ".";
  const std::string unchecked =
      "Transfer signature could not be checked on node " + node_.address_text() + ": ";
  struct Row {
    std::string reply;
    std::string error;  // empty: the signature passes
  };
  // Replies are trimmed and then compared with their case, so Valid with a capital is a refusal.
  // Text starting with error: and blank replies are kept apart from refusals, because they say
  // nothing about the signature.
  const Row replies[] = {
      {"valid\n", ""},
      {"  valid ", ""},
      {"invalid", not_valid},
      {"Valid", not_valid},
      {"no such signature", not_valid},
      {"error: node is resyncing!!!", unchecked + "error: node is resyncing!!!"},
      {"  error: bad\n", unchecked + "error: bad"},
      {"", unchecked + "the node sent an empty reply."},
      {" \n", unchecked + "the node sent an empty reply."},
  };
  for (const auto& row : replies) {
    // One script serves one connection, and a transfer has one signature, so each row uses up
    // exactly the reply it queued.
    node_.push_script(NodeScript{.payload = bytes_of(row.reply)});
    auto r = verify(transfer);
    if (row.error.empty()) {
      EXPECT_TRUE(r) << row.reply << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << row.reply;
      EXPECT_EQ(r.error(), row.error) << row.reply;
    }
  }

  ASSERT_TRUE(clear_active_wallet(state_));
  // With the wallet cleared, a wrong hash is still reported first. The keys are needed only once
  // there is something to ask the node.
  EXPECT_EQ(verify(wrong_hash).error(), "Transaction hash does not match its fields.");
  EXPECT_EQ(verify(transfer).error(), "No wallet is loaded.");
}

// Signatures are handled one after the other, format and request together, and are not all checked
// for format up front. The connection counts make that order visible.
TEST_F(VerificationTest, SecondSignatureIsCheckedAfterTheFirstRequest) {
  Json swap = build(6);
  // A blank second signature means not signed yet. It is skipped without an error, and only the
  // first is sent.
  swap["signature2"] = "  ";
  EXPECT_TRUE(verify(swap));
  EXPECT_EQ(node_.connection_count(), 1u);

  swap["signature2"] = "abc";
  EXPECT_EQ(verify(swap).error(), "Swap sender2 signature is missing or malformed.");
  // The count rises from 1 to 2 although the run fails: the first signature was sent before the
  // second was found malformed.
  EXPECT_EQ(node_.connection_count(), 2u);

  // A complete offer: both signatures confirmed, the second for sender2.
  swap["signature2"] = " " + kSignature + " ";
  auto both = verify(swap);
  ASSERT_TRUE(both) << both.error();
  // Two connections came from the runs above and two from this one, one for each signature, which
  // makes four.
  ASSERT_TRUE(node_.wait_for_connections(4));
  const auto frame = node_.connections().back().frame;
  ASSERT_TRUE(frame);
  // The first 40 characters of the address are hex for 20 bytes. They are compared with the start
  // of the 22 signer bytes, at 2 + 64 = 66, to show that the last request was made for sender2 and
  // not again for sender1.
  auto sender2 = core::hex_decode(std::string(kOtherAddress).substr(0, 40)).value();
  EXPECT_TRUE(std::equal(sender2.begin(), sender2.end(), frame->payload.begin() + 66));

  // The scripts are used in the order they are queued: the first signature is confirmed and the
  // second refused. The error must then name sender2 and its address.
  node_.push_script(NodeScript{.payload = bytes_of("valid")});
  node_.push_script(NodeScript{.payload = bytes_of("no")});
  EXPECT_EQ(verify(swap).error(),
            "Swap sender2 signature is not valid for " + std::string(kOtherAddress) + ".");
}

}  // namespace
}  // namespace brevane::app
