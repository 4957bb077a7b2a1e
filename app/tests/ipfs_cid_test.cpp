#include "wallet_app/ipfs_cid.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::app {
namespace {

// One sha2-256 multihash (of "brevane") written as version-0 and in every multibase form.
constexpr const char* kV0 = "QmTpNcvzawGmqZc8cNdzY9opPHyqmAXPWdZnkpnQDoMLHd";
constexpr const char* kV1Hex =
    "f01701220516481511b34fcd65a20aedbe75ca31dbe60e23eef19babb4ab434174ec54e30";

TEST(IpfsCid, AcceptsEveryEncodingOfOneIdentifier) {
  const char* valid[] = {
      kV0,
      "bafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkoga",
      "BAFYBEICRMSAVCGZU7TLFUIFO3PTVZIY5XZQOEPXPDG5LWSVUGQLU5RKOGA",
      "cafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkoga======",
      kV1Hex,
      "F01701220516481511B34FCD65A20AEDBE75CA31DBE60E23EEF19BABB4AB434174EC54E30",
      "mAXASIFFkgVEbNPzWWiCu2+dcox2+YOI+7xm6u0q0NBdOxU4w",
      "MAXASIFFkgVEbNPzWWiCu2+dcox2+YOI+7xm6u0q0NBdOxU4w",
      "uAXASIFFkgVEbNPzWWiCu2-dcox2-YOI-7xm6u0q0NBdOxU4w",
      "zdj7WauczN4SQkNiGv4M7bcQXeP1WBHUhwXNwyKRdB53EvETZ",
      "k2jmtxte52p1so1wdlwv5kl0mpedq5vbo067nhzxosqj1tpa806atqnk",
      "92793123844683464640215553501750306267342972689662245733831996988904585438961739320880",
      "f01550003616263",  // raw codec, identity multihash of "abc"
      "f01a9021220516481511b34fcd65a20aedbe75ca31dbe60e23eef19babb4ab434174ec54e30",  // 2-byte
                                                                                      // codec
  };
  for (const char* text : valid) EXPECT_TRUE(is_valid_ipfs_cid(text)) << text;
}

TEST(IpfsCid, RefusesMalformedIdentifiers) {
  std::string v0_bad_char = kV0;
  v0_bad_char[10] = '0';  // not in the base58 alphabet
  const std::string cases[] = {
      "",
      "f",
      "Qm",
      v0_bad_char,
      std::string(kV0).substr(0, 45),
      std::string(kV1Hex) + "00",                                     // a byte after the multihash
      std::string(kV1Hex).substr(0, std::string(kV1Hex).size() - 2),  // digest one byte short
      "f1220516481511b34fcd65a20aedbe75ca31dbe60e23eef19babb4ab434174ec54e30",  // v0 in multibase
      "f02701220516481511b34fcd65a20aedbe75ca31dbe60e23eef19babb4ab434174ec54e30",    // version 2
      "f01f0001220516481511b34fcd65a20aedbe75ca31dbe60e23eef19babb4ab434174ec54e30",  // 0x70 padded
      "f017",                                                                         // odd hex
      "bafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkogb",   // non-zero trailing bits
      "bafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkoga=",  // padding where none goes
      "cafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkoga",   // padding missing
      "BAFYBEICRMSAVCGZU7TLFUIFO3PTVZIY5XZQOEPXPDG5LWSVUGQLU5RKOGa",   // mixed case
      "xafybeicrmsavcgzu7tlfuifo3ptvziy5xzqoepxpdg5lwsvugqlu5rkoga",   // unknown multibase
      "mAXASIFFkgVEbNPzWWiCu2+dcox2+YOI+7xm6u0q0NBdOxU4",              // base64 cut
      "ipfs/" + std::string(kV0),
  };
  for (const auto& text : cases) EXPECT_FALSE(is_valid_ipfs_cid(text)) << text;
}

// Identity multihashes of 506 and 600 bytes: 1023 and 1211 characters of base16 text. The
// longer one is well formed, but past the length that is read at all.
TEST(IpfsCid, LengthBoundComesBeforeDecoding) {
  std::string digest_hex;
  for (int i = 0; i < 600; ++i) digest_hex += "61";
  const std::string longest =
      "f01550"
      "0fa03" +
      digest_hex.substr(0, 2 * 506);
  ASSERT_EQ(longest.size(), 1023u);
  EXPECT_TRUE(is_valid_ipfs_cid(longest));
  const std::string too_long =
      "f01550"
      "0d804" +
      digest_hex;
  ASSERT_EQ(too_long.size(), 1211u);
  EXPECT_FALSE(is_valid_ipfs_cid(too_long));
  EXPECT_FALSE(is_valid_ipfs_cid("z" + std::string(40'000, '2')));
}

}  // namespace
}  // namespace brevane::app
