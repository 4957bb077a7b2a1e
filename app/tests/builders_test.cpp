// The builders of transfers, create-NFT, marketing and storage values, against a settings file of
// a temporary folder and an active wallet holding a committed fixture key.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "blocks/marketing.h"
#include "blocks/nft.h"
#include "blocks/storage_values.h"
#include "blocks/transfer.h"
#include "builder_fixture.h"
#include "common/hex.h"
#include "common/network_paths_and_settings.h"
#include "wallet_app/builders/create_nft_builder.h"
#include "wallet_app/builders/marketing_builder.h"
#include "wallet_app/builders/storage_value_builder.h"
#include "wallet_app/builders/transfer_builder.h"
#include "wallet_app/signing_unlock.h"
#include "wallets/signature.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

using testing::keys_of;
using testing::kOtherAddress;
using testing::kOwnAddress;
using testing::secret_key;

// The CID has 46 characters. With /ipfs/ in front it makes the 52 that the NFT test subtracts from
// 100 to get its padding.
constexpr const char* kV0Cid = "QmTpNcvzawGmqZc8cNdzY9opPHyqmAXPWdZnkpnQDoMLHd";
// 64 hex digits make the 32 bytes that the storage key check asks for.
const std::string kStorageKey(64, 'c');

// Adds a short call for transfers. The fixture starts each test with the key setting off, so the
// form can leave its wallet key unset; a test that needs the setting on must call use_settings
// itself.
class BuilderTest : public testing::BuilderFixture {
 protected:
  std::expected<Json, std::string> transfer(std::string receiver, std::string coin,
                                            std::string value, std::string fee,
                                            std::uint32_t series = 0) {
    return build_transfer_transaction(state_, TransferForm{.receiver = receiver,
                                                           .coin = coin,
                                                           .nft_series = series,
                                                           .value = value,
                                                           .txfee = fee});
  }
};

// The steps depend on their order: setting off, then on, then the wallet cleared, then the setting
// off again. Unlocking follows the settings file as it stands at each call, so rewriting the file
// is enough to switch.
TEST_F(BuilderTest, UnlockFollowsTheSetting) {
  auto off = unlock_active_wallet_for_signing(state_, secret_key("wrong key"));
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(off->short_address, kOwnAddress);
  EXPECT_EQ(off->private_key.str(), testing::test_wallet_keys().private_key_hex.str());

  use_settings(true);
  // Three ways to give no key: absent, empty, and only blanks. The last includes U+00A0, a
  // no-break space; a trim that knew just the ASCII blanks would take it for a real key and give
  // the decryption message.
  for (const std::optional<core::SecretString>& blank :
       {std::optional<core::SecretString>{}, secret_key(""), secret_key(" \t\u00a0")}) {
    auto r = unlock_active_wallet_for_signing(state_, blank);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Wallet encryption key is required before signing.");
  }
  // The session's wallet has no file: even a key does not open it.
  EXPECT_EQ(unlock_active_wallet_for_signing(state_, secret_key("wallet key")).error(),
            "Wallet encryption key did not decrypt this wallet.");
  // A wrong key is reported before any form field.
  EXPECT_EQ(build_marketing_transaction(state_, MarketingForm{.wallet_key = secret_key(" "),
                                                              .campaign = "x",
                                                              .ad_type = "video",
                                                              .txfee = "x"})
                .error(),
            "Wallet encryption key is required before signing.");

  // A missing wallet is reported ahead of the rest: with the setting on it wins over a key that
  // was given, and with it off over the empty receiver, coin, value and fee.
  ASSERT_TRUE(clear_active_wallet(state_));
  EXPECT_EQ(unlock_active_wallet_for_signing(state_, secret_key("wallet key")).error(),
            "No wallet is loaded.");
  use_settings(false);
  EXPECT_EQ(transfer("", "", "", "").error(), "No wallet is loaded.");
}

TEST_F(BuilderTest, TransferIsSignedFlatJson) {
  // Blanks, capitals and the plus sign must all be gone from the result: the address is trimmed
  // and in lower case, and +25 is the number 25. A fee of 1 is enough, as the base coin's minimum
  // is one unit per 100 of value, rounded up.
  auto r = transfer("  89ABCDEF0123456789ABCDEF0123456789ABCDEF.BVTC ", " bvtc ", " +25 ", "1", 7);
  ASSERT_TRUE(r) << r.error();
  const Json& flat = *r;
  // Json keeps insertion order, so this compares the order of the fields as well as their names.
  EXPECT_EQ(keys_of(flat),
            (std::vector<std::string>{"txtype", "timestamp", "value", "coin", "nft_series",
                                      "sender", "receiver", "txfee", "hash", "signature"}));
  EXPECT_EQ(flat["txtype"], 2);
  EXPECT_EQ(flat["value"], 25);
  EXPECT_EQ(flat["coin"], "BVTC           ");
  EXPECT_EQ(flat["nft_series"], 7);
  EXPECT_EQ(flat["sender"], kOwnAddress);
  EXPECT_EQ(flat["receiver"], kOtherAddress);
  // The record is rebuilt from the JSON's values, not from the form. Had the builder hashed one
  // value and written out another, the two hashes would differ.
  const auto rebuilt = core::new_unsigned_transfer(
      2, flat["timestamp"].get<std::uint32_t>(), flat["value"].get<std::uint64_t>(),
      flat["coin"].get<std::string>(), flat["nft_series"].get<std::uint32_t>(),
      flat["sender"].get<std::string>(), flat["receiver"].get<std::string>(),
      flat["txfee"].get<std::uint64_t>());
  expect_signed(flat, core::hash_unsigned_transfer(rebuilt));
}

// Where a row breaks several rules, its message shows which check comes first. All fields empty
// gives the receiver's message; a value of 0 with a fee of x gives the fee's, because both numbers
// are parsed before the value is compared with zero.
TEST_F(BuilderTest, TransferChecksInOrder) {
  struct Row {
    std::string receiver, coin, value, fee, message;
  };
  // The active address in capitals. The own-address check has to compare normalized text, or this
  // spelling would get past it.
  const std::string own_upper = "0123456789ABCDEF0123456789ABCDEF01234567.BVTC";
  // The ending .Bvtc is refused after 40 hex digits, but abc.Bvtc gets as far as needing a
  // broadcast node, which nothing here sets. A value of 100 needs a fee of 1 and 101 needs 2. The
  // largest 64-bit value needs 184467440737095517; rounding up by first adding 99 in 64 bits would
  // wrap round and miss it. An asset other than the base coin needs 100000000 even for a value of
  // 1.
  const Row rows[] = {
      {"", "", "", "", "Receiver must be a valid short or vanity address."},
      {"89abcdef0123456789abcdef0123456789abcdef.Bvtc", "bvtc", "1", "1",
       "Receiver must be a valid short or vanity address."},
      {"abc.Bvtc", "bvtc", "1", "1", "Broadcast node cannot be empty."},
      {kOwnAddress, "bvtc", "1", "1", "Receiver cannot be the active wallet address."},
      {own_upper, "bvtc", "1", "1", "Receiver cannot be the active wallet address."},
      {kOtherAddress, " ", "1", "1", "Transfer asset cannot be empty."},
      {kOtherAddress, "ab", "1", "1",
       "Transfer asset must normalize to 3-15 alphanumeric characters."},
      {kOtherAddress, "bvtc", "-1", "1", "Transfer value must be an unsigned atomic value."},
      {kOtherAddress, "bvtc", "18446744073709551616", "1",
       "Transfer value must be an unsigned atomic value."},
      {kOtherAddress, "bvtc", "0", "x", "Transfer fee must be an unsigned atomic value."},
      {kOtherAddress, "bvtc", "0", "5", "Transfer value must be greater than zero."},
      {kOtherAddress, "bvtc", "100", "0",
       "Transfer transaction fee is below the minimum required fee of 1."},
      {kOtherAddress, "bvtc", "101", "1",
       "Transfer transaction fee is below the minimum required fee of 2."},
      {kOtherAddress, "bvtc", "18446744073709551615", "184467440737095516",
       "Transfer transaction fee is below the minimum required fee of 184467440737095517."},
      {kOtherAddress, "abc", "1", "99999999",
       "Transfer transaction fee is below the minimum required fee of 100000000."},
  };
  for (const auto& row : rows) {
    auto r = transfer(row.receiver, row.coin, row.value, row.fee);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error(), row.message);
  }
  // The minimum itself passes.
  for (const auto& [coin, value, fee] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"BVTC", "1", "1"},
                                                                      {"bvtc", "100", "1"},
                                                                      {"bvtc", "101", "2"},
                                                                      {"abc", "1", "100000000"}}) {
    auto r = transfer(kOtherAddress, coin, value, fee);
    ASSERT_TRUE(r) << coin << " " << value << ": " << r.error();
    if (coin == "abc") {
      EXPECT_EQ((*r)["coin"], "ABC            ");
    }
  }
}

// The collection rules depend on series and count together: series 0 takes a count of 1 and either
// ownership, series 1 takes 2 or more items and indivisible ownership.
TEST_F(BuilderTest, CreateNftCollectionAndCidRules) {
  struct Row {
    int series, ownership;
    std::uint32_t count;
    std::string name, item, fee;
    std::string message;  // empty: builds
  };
  const std::string cid = kV0Cid;
  const Row rows[] = {
      {1, 0, 2, "art", cid, "50000000", ""},
      {1, 1, 2, "art", cid, "50000000", "NFT/RWA collections must use indivisible ownership."},
      {1, 1, 1, "art", cid, "50000000", "An NFT collection must contain at least 2 items."},
      {0, 0, 0, "art", cid, "50000000", "A standalone NFT must have a count of 1."},
      {0, 0, 2, "art", cid, "50000000", "A standalone NFT must have a count of 1."},
      {0, 1, 1, "art", cid, "+50000000", ""},
      {2, 0, 1, "art", cid, "50000000", "NFT type must be standalone or collection."},
      {0, 2, 1, "art", cid, "50000000", "Ownership type must be indivisible or fractional."},
      {0, 0, 1, "a-b", cid, "50000000", "NFT name must normalize to 3-15 alphanumeric characters."},
      {0, 0, 1, "b V t C", cid, "50000000", "NFT name is reserved for the base coin."},
      {0, 0, 1, "art", "", "50000000", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", "ipfs://" + cid, "50000000", "Enter a valid IPFS CID."},
      {0, 0, 1, "art", "https://gw.example/ipfs/" + cid, "50000000", ""},
      {0, 0, 1, "art", "https://gw.example/" + std::string(80, 'x') + "/ipfs/" + cid, "50000000",
       "IPFS CID cannot exceed 100 characters."},
      {0, 0, 1, "art", cid, "49999999",
       "Create NFT fee is below the minimum required fee of 50000000."},
      {0, 0, 1, "art", cid, "5e7", "Create NFT fee must be an unsigned atomic value."},
  };
  for (const auto& row : rows) {
    auto r = build_create_nft_transaction(
        state_, CreateNftForm{.series = static_cast<std::uint8_t>(row.series),
                              .ownership_type = static_cast<std::uint8_t>(row.ownership),
                              .nft_name = row.name,
                              .item_ipfs = row.item,
                              .count = row.count,
                              .txfee = row.fee});
    if (row.message.empty()) {
      ASSERT_TRUE(r) << row.item << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << row.message;
      EXPECT_EQ(r.error(), row.message);
    }
  }
}

TEST_F(BuilderTest, CreateNftIsSignedFlatJson) {
  auto r = build_create_nft_transaction(
      state_, CreateNftForm{.nft_name = " my Art 1 ",
                            .item_ipfs = " /ipfs/" + std::string(kV0Cid) + " ",
                            .count = 1,
                            .txfee = "50000000"});
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  EXPECT_EQ(keys_of(f), (std::vector<std::string>{"txtype", "timestamp", "creator", "series",
                                                  "ownership_type", "nft_name", "item_ipfs",
                                                  "count", "desc", "txfee", "hash", "signature"}));
  EXPECT_EQ(f["nft_name"], "MYART1         ");
  // The item is trimmed and padded but keeps its /ipfs/ prefix; it is not cut down to the bare
  // CID. The prefix takes 6 characters and the CID 46, so 48 blanks fill the field to 100.
  EXPECT_EQ(f["item_ipfs"].get<std::string>(),
            "/ipfs/" + std::string(kV0Cid) + std::string(100 - 52, ' '));
  EXPECT_EQ(f["desc"], std::string(100, ' '));
  const auto rebuilt = core::new_unsigned_create_nft(
      4, f["timestamp"].get<std::uint32_t>(), f["creator"].get<std::string>(),
      f["series"].get<std::uint8_t>(), f["ownership_type"].get<std::uint8_t>(),
      f["nft_name"].get<std::string>(), f["item_ipfs"].get<std::string>(),
      f["count"].get<std::uint32_t>(), f["desc"].get<std::string>(),
      f["txfee"].get<std::uint64_t>());
  expect_signed(f, core::hash_unsigned_create_nft(rebuilt));
}

TEST_F(BuilderTest, MarketingChecksAndSigns) {
  struct Row {
    std::string campaign, ad, keyword, displayed, fee, message;
  };
  // Each row has one wrong field. A keyword of blanks counts as empty because it is trimmed, and
  // 41 characters is one over the limit that the form below just meets with 40.
  const Row rows[] = {
      {"-1", "banner", "k", "d", "100000000", "Campaign id must be an unsigned atomic value."},
      {"1", "video", "k", "d", "100000000", "Marketing ad type must be banner, social, or text."},
      {"1", "banner", "  ", "d", "100000000", "Keyword cannot be empty."},
      {"1", "banner", std::string(41, 'k'), "d", "100000000",
       "Keyword cannot exceed 40 characters."},
      {"1", "banner", "k", "caf\u00e9", "100000000",
       "Display location must contain ASCII characters only."},
      {"1", "banner", "k", "d", "1.0", "Marketing fee must be an unsigned atomic value."},
      {"1", "banner", "k", "d", "99999999",
       "Marketing transaction fee is below the minimum required fee of 100000000."},
  };
  for (const auto& row : rows) {
    auto r = build_marketing_transaction(state_, MarketingForm{.campaign = row.campaign,
                                                               .ad_type = row.ad,
                                                               .keyword = row.keyword,
                                                               .displayed = row.displayed,
                                                               .txfee = row.fee});
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error(), row.message);
  }

  // 255 and 65535 are the largest values of the 8-bit and 16-bit fields they are read back into
  // below, so a narrower type on the way would change them and the hash.
  auto r = build_marketing_transaction(state_, MarketingForm{.campaign = "+9",
                                                             .ad_type = " TEXT ",
                                                             .keyword = std::string(40, 'k'),
                                                             .displayed = "front page",
                                                             .impression = 255,
                                                             .impression_value = 65535,
                                                             .txfee = "100000000"});
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  // The ad type is kept in lower case, unlike coin and NFT names, and padded to 6 characters, the
  // length of banner and social.
  EXPECT_EQ(f["ad_type"], "text  ");
  EXPECT_EQ(f["keyword"], std::string(40, 'k'));
  EXPECT_EQ(f["advertiser"], kOwnAddress);
  const auto rebuilt = core::new_unsigned_marketing(
      5, f["timestamp"].get<std::uint32_t>(), f["campaign"].get<std::uint64_t>(),
      f["ad_type"].get<std::string>(), f["keyword"].get<std::string>(),
      f["displayed"].get<std::string>(), f["impression"].get<std::uint8_t>(),
      f["click"].get<std::uint8_t>(), f["impression_value"].get<std::uint16_t>(),
      f["click_value"].get<std::uint16_t>(), f["advertiser"].get<std::string>(),
      f["txfee"].get<std::uint64_t>());
  expect_signed(f, core::hash_unsigned_marketing(rebuilt));
}

// Adds a call for storage values whose defaults make a valid form, and a check of the nested
// record that travels beside the flat fields. The storage key is fixed, so testing it takes a
// direct builder call.
class StorageBuilderTest : public BuilderTest {
 protected:
  std::expected<Json, std::string> store(std::string type, std::string value,
                                         std::string previous = "", std::string fee = "100000000",
                                         std::string key = "name") {
    return build_storage_value_transaction(state_, DataStorageForm{.value_type = type,
                                                                   .storage_key = kStorageKey,
                                                                   .field_key = key,
                                                                   .value = value,
                                                                   .previous_hash = previous,
                                                                   .txfee = fee});
  }

  // The nested record's own values, rebuilt into the record and hashed.
  template <class Record>
  void expect_nested_signed(const Json& f, const std::string& nested_key,
                            decltype(Record::value) value) {
    // The caller passes the value because its JSON form depends on the type: text for signed and
    // very large numbers, a number for a small u128, true or false for bool. It also ties the hash
    // to the value the test expects.
    const Json& n = f.at(nested_key);
    // The time appears twice under two names, and the hash is rebuilt from the nested one, so this
    // line is what ties the outer timestamp to the signed record.
    EXPECT_EQ(f["timestamp"], n["time"]);
    Record record;
    record.time = n["time"].get<std::uint32_t>();
    record.storagekey = n["storagekey"].get<std::string>();
    record.key = n["key"].get<std::string>();
    record.value = value;
    record.address = n["address"].get<std::string>();
    record.txfee = n["txfee"].get<std::uint64_t>();
    expect_signed(f, core::hash_unsigned_storage_value(record));
  }
};

TEST_F(StorageBuilderTest, SignedValuesTravelAsText) {
  // The type name is trimmed and read in either case, and Signed8 is another name for i8. -128 is
  // the lowest value an i8 holds; 128, tried last, is one above the highest.
  auto r = store(" Signed8 ", "-128");
  ASSERT_TRUE(r) << r.error();
  const Json& f = *r;
  EXPECT_EQ(keys_of(f), (std::vector<std::string>{"txtype", "timestamp", "storagekey", "key",
                                                  "value", "address", "txfee", "hash",
                                                  "unsigned_storagei8", "signature"}));
  EXPECT_EQ(f["txtype"], 108);
  EXPECT_EQ(f["value"], "-128");
  EXPECT_EQ(f["unsigned_storagei8"]["value"], "-128");
  EXPECT_EQ(keys_of(f["unsigned_storagei8"]),
            (std::vector<std::string>{"txtype", "time", "storagekey", "key", "value", "address",
                                      "txfee"}));
  // Field keys are padded to 50 characters: 4 for the name and 46 blanks.
  EXPECT_EQ(f["key"], "name" + std::string(46, ' '));
  expect_nested_signed<core::UnsignedStorageI8>(f, "unsigned_storagei8", -128);
  EXPECT_EQ(store("i8", "128").error(), "Storage i8 value must be between -128 and 127.");
}

TEST_F(StorageBuilderTest, U128IsTextOnTopAndANumberWhileItFits) {
  // The plus sign and the leading zeros go, so +0042 becomes 42. The outer value is text, the
  // nested one a JSON number.
  auto small = store("128bit", "+0042");
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ((*small)["txtype"], 106);
  EXPECT_EQ((*small)["value"], "42");
  EXPECT_TRUE((*small)["unsigned_storageu128"]["value"].is_number_unsigned());
  EXPECT_EQ((*small)["unsigned_storageu128"]["value"], 42u);
  expect_nested_signed<core::UnsignedStorageU128>(*small, "unsigned_storageu128", 42);

  // This is 2 to the power 64, one more than the library's widest integer can hold, so the nested
  // value has to be text as well; a floating-point number could lose digits.
  const std::string big = "18446744073709551616";
  auto large = store("u128", big);
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ((*large)["value"], big);
  EXPECT_EQ((*large)["unsigned_storageu128"]["value"], big);
  expect_nested_signed<core::UnsignedStorageU128>(*large, "unsigned_storageu128",
                                                  core::u128{1} << 64);
}

TEST_F(StorageBuilderTest, OtherTypesAndCheckOrder) {
  // YES is trimmed, read as true and written as a JSON bool in both places, not as text. The word
  // on, in the table below, is refused.
  auto b = store("bool", " YES ");
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ((*b)["value"], true);
  EXPECT_EQ((*b)["unsigned_storagebool"]["value"], true);
  expect_nested_signed<core::UnsignedStorageBool>(*b, "unsigned_storagebool", true);

  auto u = store("8BIT", "+255", "not a hash");  // the previous hash is only a string's
  ASSERT_TRUE(u) << u.error();
  EXPECT_EQ((*u)["txtype"], 102);
  EXPECT_FALSE(u->contains("previous"));

  // An empty string is a valid value and becomes 180 blanks. A previous hash given as just 0 is
  // written out as 64 zeros.
  auto s = store("string", "", " 0 ");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)["value"], std::string(180, ' '));
  EXPECT_EQ((*s)["previous"], std::string(64, '0'));
  EXPECT_EQ(keys_of(*s), (std::vector<std::string>{"txtype", "timestamp", "storagekey", "key",
                                                   "value", "address", "previous", "txfee", "hash",
                                                   "unsigned_storage", "signature"}));

  const std::string type_m =
      "Storage value type must be bool, u8, u16, u32, u64, u128, i8, i16, i32, i64, i128, or "
      "string.";
  struct Row {
    std::string type, value, previous, fee, key, message;
  };
  // Rows with several faults show the order: the empty field key comes before a bad fee, the fee
  // before an unknown type, the type before the value, and a string's length before its previous
  // hash. 00 is good hex of the wrong length, while abc fails at decoding for its odd number of
  // digits. -0 is refused for u8 although it equals zero.
  const Row rows[] = {
      {"int", "x", "", "x", "k", "Storage value fee must be an unsigned atomic value."},
      {"int", "x", "", "99999999", "k",
       "Storage value transaction fee is below the minimum required fee of 100000000."},
      {"uint8", "x", "", "100000000", "k", type_m},
      {"", "1", "", "100000000", "k", type_m},
      {"u8", "-0", "", "100000000", "k", "Storage u8 value must be between 0 and 255."},
      {"u64", "18446744073709551616", "", "100000000", "k",
       "Storage u64 value must be an unsigned atomic value."},
      {"bool", "on", "", "100000000", "k", "Storage bool value must be true or false."},
      {"string", "x", "00", "100000000", "k",
       "Storage key hash must be a 32-byte hexadecimal value."},
      {"string", "x", "abc", "100000000", "k", "Invalid storage key hash: Odd number of digits"},
      {"string", std::string(181, 's'), "zz", "100000000", "k",
       "Storage string value cannot exceed 180 characters."},
      {"u8", "x", "", "x", "", "Storage field key cannot be empty."},
  };
  for (const auto& row : rows) {
    auto r = store(row.type, row.value, row.previous, row.fee, row.key);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error(), row.message);
  }
  // The call store cannot vary the storage key, so this form is made by hand. Its 62 digits are
  // good hex but only 31 bytes, and their message comes first although the value and fee are
  // unset.
  EXPECT_EQ(build_storage_value_transaction(
                state_, DataStorageForm{.value_type = "u8", .storage_key = std::string(62, 'a')})
                .error(),
            "Storage key hash must be a 32-byte hexadecimal value.");
}

}  // namespace
}  // namespace brevane::app
