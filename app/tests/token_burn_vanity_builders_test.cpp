// The create-token, burn, vanity-address and storage-deletion builders: their check order,
// minimum fees, normal forms and flat signed JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blocks/burn.h"
#include "blocks/delete_key.h"
#include "blocks/token.h"
#include "blocks/vanity.h"
#include "builder_fixture.h"
#include "crypto/skein256.h"
#include "wallet_app/builders/burn_builder.h"
#include "wallet_app/builders/create_token_builder.h"
#include "wallet_app/builders/delete_storage_builder.h"
#include "wallet_app/builders/vanity_builder.h"

namespace brevane::app {
namespace {

using testing::Json;
using testing::keys_of;
using testing::kFixedNow;
using testing::kOwnAddress;
using Result = std::expected<Json, std::string>;

// Forty hexadecimal digits and the ".bvc" suffix. Activating it in place of the default wallet
// shows which results depend on the wallet's network: the vanity suffix does, the base coin does
// not.
constexpr const char* kMainnetAddress = "0123456789abcdef0123456789abcdef01234567.bvc";

// The outcome as one text: the failure, or "ok" with the member of interest.
std::string outcome(const Result& r, const char* member) {
  // The failure text is returned bare, so one expected string per case covers both results: "ok 5"
  // for a success, or the message itself. A refusal can never be taken for a success, because only
  // successes begin with "ok ".
  if (!r) return r.error();
  const Json& v = r->at(member);
  // Text is taken without its JSON quotes so that padding spaces can be compared directly. Other
  // values go through dump(), which turns the number 5 into "5".
  return "ok " + (v.is_string() ? v.get<std::string>() : v.dump());
}

// Each helper wraps one builder, and its default arguments make a form that passes. A test
// therefore names only the member it wants to spoil, and a failure can be traced to that member.
class NewBuildersTest : public testing::BuilderFixture {
 protected:
  // The default fee is exactly the minimum: 50000000000 passes and 49999999999 is refused. If the
  // minimum rises, this default must rise with it or unrelated cases start to fail on the fee.
  Result token(std::string ticker, std::string number = "1000", bool allow_more = true,
               std::string fee = "50000000000") {
    return build_create_token_transaction(
        state_, CreateTokenForm{
                    .ticker = ticker, .number = number, .allow_more = allow_more, .txfee = fee});
  }
  // Series 0 means that the amount in the form is what gets burned. With any other series in these
  // cases a valid amount is replaced by 100000000.
  Result burn(std::string coin, std::uint32_t series = 0, std::string value = "5",
              std::string fee = "10000") {
    return build_burn_transaction(
        state_, BurnForm{.coin = coin, .nft_series = series, .value = value, .txfee = fee});
  }
  Result vanity(std::string name, std::string fee = "500000000") {
    return build_vanity_address_transaction(state_,
                                            VanityAddressForm{.vanity_name = name, .txfee = fee});
  }
  // The storage key and the field key have no defaults because their rules differ: the first must
  // decode to 32 bytes, the second is ASCII text of 1 to 50 characters.
  Result erase(std::string storage_key, std::string field, std::string fee = "100000000") {
    return build_delete_storage_transaction(
        state_, DeleteStorageForm{.storage_key = storage_key, .field_key = field, .txfee = fee});
  }
};

// A ticker loses all its whitespace, inner spaces and tabs included, is upper-cased, and is then
// padded on the right to 15 characters. "  My Token 1 " becomes the 8 characters MYTOKEN1 and 7
// spaces. A no-break space is not removed, so it fails the alphanumeric rule.
TEST_F(NewBuildersTest, CreateTokenChecks) {
  const char* bad_ticker = "Token ticker must normalize to 3-15 alphanumeric characters.";
  const char* reserved = "Token ticker is reserved for the base coin.";
  const char* bad_amount = "Token amount must be an unsigned atomic value.";
  const char* bad_fee = "Create token fee must be an unsigned atomic value.";
  // Amounts are given as text because the limits lie at the edge of 64 bits: 18446744073709551615
  // is accepted, and one more is refused as not being an unsigned value. A leading plus sign and
  // outer spaces are allowed, but a plus sign alone is not.
  struct Case {
    std::string ticker, number, fee;
    std::string want;  // the failure, or "ok <ticker>"
  } cases[] = {
      {"  My Token 1 ", "1000", "50000000000", "ok MYTOKEN1       "},
      {"ab", "1", "50000000000", bad_ticker},
      {std::string(16, 'a'), "1", "50000000000", bad_ticker},
      {"my-token", "1", "50000000000", bad_ticker},
      {"my\xC2\xA0token", "1", "50000000000", bad_ticker},
      {"   ", "1", "50000000000", bad_ticker},
      {"bvtc", "1", "50000000000", reserved},
      {" B v\tT c ", "1", "50000000000", reserved},
      {"BVTCX", "1", "50000000000", "ok BVTCX          "},
      {"gold", "0", "50000000000", "Token amount must be greater than zero."},
      {"gold", " +7 ", "50000000000", "ok GOLD           "},
      {"gold", "18446744073709551615", "50000000000", "ok GOLD           "},
      {"gold", "18446744073709551616", "50000000000", bad_amount},
      {"gold", "1.5", "50000000000", bad_amount},
      {"gold", "-1", "50000000000", bad_amount},
      {"gold", "+", "50000000000", bad_amount},
      {"gold", "", "1", bad_amount},
      {"gold", "1", "49999999999",
       "Create token fee is below the minimum required fee of 50000000000."},
      {"gold", "1", "ten", bad_fee},
      {"ab", "0", "1", bad_ticker},  // the ticker is checked before amount and fee
  };
  // A success is judged by its ticker member, so the padded form is compared on each accepted row.
  // The amount itself is not looked at here, only whether it was let through.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(token(c.ticker, c.number, true, c.fee), "ticker"), c.want) << c.ticker;
  }
  // The record stores the opposite of the form's flag: allowing more tokens later gives hard_limit
  // 0, and forbidding it gives 1.
  EXPECT_EQ(token("gold", "1", true)->at("hard_limit"), 0);
  EXPECT_EQ(token("gold", "1", false)->at("hard_limit"), 1);

  auto r = token("  My Token 1 ", "+1000", false);
  ASSERT_TRUE(r) << r.error();
  // The comparison is between ordered lists, so a member that moved would fail just like one that
  // is missing.
  EXPECT_EQ(keys_of(*r),
            (std::vector<std::string>{"txtype", "timestamp", "creator", "ticker", "number",
                                      "hard_limit", "txfee", "hash", "signature"}));
  EXPECT_EQ(r->at("timestamp"), kFixedNow);
  EXPECT_EQ(r->at("creator"), kOwnAddress);
  // The record is assembled from literal normal forms and not from the result. That is why the
  // ticker is written out with its padding, "+1000" appears as 1000, and a false allow_more
  // appears as hard_limit 1.
  const auto record = core::new_unsigned_create_token(3, kFixedNow, kOwnAddress, "MYTOKEN1       ",
                                                      1000, 1, 50000000000);
  expect_signed(*r, core::hash_unsigned_create_token(record), 3);
}

// The coin follows the ticker's rule, with spaces dropped, upper case and 3 to 15 alphanumeric
// characters, but the base coin is refused even when a series is given. The amount is checked
// before a series replaces it, so series 7 with "0" or "x" still fails.
TEST_F(NewBuildersTest, BurnChecks) {
  const char* bad_asset = "Burn asset must normalize to 3-15 alphanumeric characters.";
  const char* base = "Base coin cannot be burned.";
  const char* bad_amount = "Burn amount must be an unsigned atomic value.";
  // The expected value is the amount in the record, which is not always the one typed: "gold" with
  // series 7 and "5" gives 100000000, while series 0 with " +250 " gives 250.
  struct Case {
    std::string coin;
    std::uint32_t series;
    std::string value, fee;
    std::string want;  // the failure, or "ok <value>"
  } cases[] = {
      {" Abc 1 ", 0, "5", "10000", "ok 5"},
      {"gold", 7, "5", "10000", "ok 100000000"},
      {"gold", 7, "0", "10000", "Burn amount must be greater than zero."},
      {"gold", 7, "x", "10000", bad_amount},
      {"bvtc", 0, "5", "10000", base},
      {" B V T C ", 3, "5", "10000", base},
      {"ab", 0, "5", "10000", bad_asset},
      {std::string(16, 'g'), 0, "5", "10000", bad_asset},
      {"go-ld", 0, "5", "10000", bad_asset},
      {"gold", 0, " +250 ", "10000", "ok 250"},
      {"gold", 0, "18446744073709551615", "10000", "ok 18446744073709551615"},
      {"gold", 0, "18446744073709551616", "10000", bad_amount},
      {"gold", 0, "-1", "10000", bad_amount},
      {"gold", 0, "", "10000", bad_amount},
      {"gold", 0, "5", "9999", "Burn transaction fee is below the minimum required fee of 10000."},
      {"gold", 0, "5", "ten", "Burn fee must be an unsigned atomic value."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(burn(c.coin, c.series, c.value, c.fee), "value"), c.want) << c.coin;
  }
  auto r = burn(" Abc 1 ");
  ASSERT_TRUE(r);
  // The coin is padded as well: ABC1 takes 4 characters and is followed by 11 spaces. The record
  // below needs the same 15 characters for its hash to agree.
  EXPECT_EQ(r->at("coin"), "ABC1           ");
  EXPECT_EQ(keys_of(*r),
            (std::vector<std::string>{"txtype", "timestamp", "address", "coin", "nft_series",
                                      "value", "txfee", "hash", "signature"}));
  // The arguments after the padded coin are the series 0, the value 5 and the fee 10000, which are
  // the helper's defaults. Changing a default means changing them here too.
  const auto record =
      core::new_unsigned_burn(10, kFixedNow, kOwnAddress, "ABC1           ", 0, 5, 10000);
  expect_signed(*r, core::hash_unsigned_burn(record), 10);
}

TEST_F(NewBuildersTest, BaseCoinIsTheSameOnMainnet) {
  // The native side knows one base coin whatever the wallet's network.
  activate(kMainnetAddress);
  EXPECT_EQ(outcome(burn("BVTC"), "value"), "Base coin cannot be burned.");
  EXPECT_EQ(outcome(token("bvtc"), "ticker"), "Token ticker is reserved for the base coin.");
  // Although this wallet's address ends in .bvc, "bvc" counts as an ordinary asset. It meets the
  // three-character minimum and comes out padded with 12 spaces.
  EXPECT_EQ(outcome(burn("bvc"), "coin"), "ok BVC            ");
}

// The name is trimmed, lower-cased and set to the right of a 20-character column, and the network
// suffix follows. "alice" therefore gets 15 leading spaces and "newname" gets 13. Unlike in a
// ticker, a space inside the name is refused and not removed.
TEST_F(NewBuildersTest, VanityChecks) {
  const char* length = "Vanity name must be 1-20 letters.";
  const char* letters = "Vanity name can only contain letters.";
  const char* bad_fee = "Vanity address fee must be an unsigned atomic value.";
  struct Case {
    std::string name, fee, want;
  } cases[] = {
      {" Alice ", "500000000", "ok " + std::string(15, ' ') + "alice.bvtc"},
      {"NewName", "500000000", "ok " + std::string(13, ' ') + "newname.bvtc"},
      {std::string(20, 'z'), "500000000", "ok " + std::string(20, 'z') + ".bvtc"},
      {"a", "+500000000", "ok " + std::string(19, ' ') + "a.bvtc"},
      {std::string(21, 'z'), "500000000", length},
      {"", "500000000", length},
      {"   ", "500000000", length},
      {"al1ce", "500000000", letters},
      {"al-ice", "500000000", letters},
      {"al ice", "500000000", letters},
      {"\xC3\xA9t\xC3\xA9", "500000000", letters},
      {"alice", "499999999",
       "Vanity address transaction fee is below the minimum required fee of 500000000."},
      {"alice", "", bad_fee},
      {"alice", "5.0", bad_fee},
      {"al1ce", "x", letters},  // the name before the fee
  };
  // A blank name fails on length and not on letters, because the trimming has already reduced it
  // to nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(vanity(c.name, c.fee), "vanity_address"), c.want) << c.name;
  }
  // Eleven two-byte letters are 22 bytes: the length is counted first.
  std::string two_byte;
  // The accented five-byte name in the table fits the length and fails on its letters. Here 22
  // bytes exceed the limit of 20, so the length message appears although there are only 11
  // letters.
  for (int i = 0; i < 11; ++i) two_byte += "\xC3\xA9";
  EXPECT_EQ(outcome(vanity(two_byte), "vanity_address"), length);

  auto r = vanity(" Alice ");
  ASSERT_TRUE(r);
  EXPECT_EQ(keys_of(*r),
            (std::vector<std::string>{"txtype", "timestamp", "address", "vanity_address", "txfee",
                                      "hash", "signature"}));
  const auto record = core::new_unsigned_vanity_address(
      12, kFixedNow, kOwnAddress, std::string(15, ' ') + "alice.bvtc", 500000000);
  expect_signed(*r, core::hash_unsigned_vanity_address(record), 12);

  // Only the suffix changes with the network. The padding is still 15 spaces, because it fills the
  // column of the name and not the whole address, which is one character shorter here.
  activate(kMainnetAddress);
  EXPECT_EQ(outcome(vanity("Alice"), "vanity_address"), "ok " + std::string(15, ' ') + "alice.bvc");
}

// The storage key is trimmed and lower-cased before use. An odd count of digits fails in the
// decoding itself, while 62 digits decode well into 31 bytes and then fail the length rule. An
// empty key decodes to nothing and fails in the same way.
TEST_F(NewBuildersTest, DeleteStorageChecks) {
  const std::string key(64, 'c');
  struct Case {
    std::string storage_key, field, fee, want;
  } cases[] = {
      {"  " + std::string(64, 'C') + " ", "name", "100000000", "ok " + key},
      {std::string(63, 'c'), "f", "100000000", "Invalid storage key hash: Odd number of digits"},
      {std::string(62, 'c'), "f", "100000000",
       "Storage key hash must be a 32-byte hexadecimal value."},
      {"", "f", "100000000", "Storage key hash must be a 32-byte hexadecimal value."},
      {key, "   ", "100000000", "Storage field key cannot be empty."},
      {key, std::string(51, 'f'), "100000000", "Storage field key cannot exceed 50 characters."},
      {key, "f\xC3\xA9", "100000000", "Storage field key must contain ASCII characters only."},
      {key, "f", "99999999",
       "Storage delete transaction fee is below the minimum required fee of 100000000."},
      {key, "f", "-1", "Storage delete fee must be an unsigned atomic value."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(erase(c.storage_key, c.field, c.fee), "storagekey"), c.want) << c.field;
  }
  // Fifty characters is the longest field key that passes, and it fills the column, so no padding
  // is added.
  EXPECT_EQ(erase(key, std::string(50, 'f'))->at("key"), std::string(50, 'f'));

  auto r = erase(key, "abc");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(keys_of(*r),
            (std::vector<std::string>{"txtype", "timestamp", "storagekey", "key", "address",
                                      "txfee", "hash", "unsigned_deletekey", "signature"}));
  // This transaction carries its unsigned part a second time as a nested object. There the moment
  // is called time, while the flat record calls it timestamp, and the two must agree.
  const Json& nested = r->at("unsigned_deletekey");
  EXPECT_EQ(keys_of(nested),
            (std::vector<std::string>{"txtype", "time", "storagekey", "key", "address", "txfee"}));
  EXPECT_EQ(nested.at("time"), r->at("timestamp"));
  // The field key is padded on the right to 50 characters, so "abc" takes 47 spaces. The padded
  // form is also what gets hashed below.
  EXPECT_EQ(r->at("key"), "abc" + std::string(47, ' '));
  core::UnsignedDeleteKey record;
  record.time = kFixedNow;
  record.storagekey = key;
  record.key = "abc" + std::string(47, ' ');
  record.address = kOwnAddress;
  record.txfee = 100000000;
  // The hash is taken over the compact form of the unsigned record, so its text must match what
  // the builder signed, byte for byte.
  expect_signed(*r, core::skein256_hex(core::write_compact_unsigned_delete_key(record)), 113);
}

// Each form here also breaks rules of its own builder, such as a two-letter ticker or the fee "x".
// Getting the key message shows that the wallet is unlocked before any member of the form is read.
TEST_F(NewBuildersTest, UnlockComesFirst) {
  use_settings(true);  // a wallet key is required and none is given
  const char* required = "Wallet encryption key is required before signing.";
  EXPECT_EQ(token("ab", "0", false, "x").error(), required);
  EXPECT_EQ(burn("bvtc", 0, "x", "x").error(), required);
  EXPECT_EQ(vanity("1", "x").error(), required);
  EXPECT_EQ(erase("", "", "x").error(), required);
}

}  // namespace
}  // namespace brevane::app
