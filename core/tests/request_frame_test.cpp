/*
 * Checks the byte frames that build_request_bytes makes from a request code, a bar-separated input
 * string and a request id, and the exact error text it returns for bad input. frame_hex folds a
 * frame or an error into one string, head supplies the expected first four bytes, and run_cases
 * compares the two over tables of inputs. Further tests feed the composed inputs of the wallet
 * commands through the same builder, and compare broadcast errors with those of
 * transaction_to_bytes. The tables pin error wording as well as bytes, so rewording a message
 * breaks them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hex.h"
#include "crypto/skein256.h"
#include "standalone_tools/connections/sending_request.h"
#include "standalone_tools/transaction_creator.h"
#include "wallets/wallet_bytes.h"

namespace brevane::core {
namespace {

// The 40 hex digits stand for 20 bytes. In a frame they are followed by 2e, the ASCII dot, and one
// byte for the suffix: 02 for .bvtc here, 01 for .bvc in a case below. An address therefore takes
// 22 bytes.
const std::string kAddr = "00112233445566778899aabbccddeeff00112233.bvtc";
const std::string kAddrHex =
    "00112233445566778899aabbccddeeff00112233"
    "2e02";
// 1332 hex digits decode to 666 bytes, and the 64 digits of kHash to 32. Both texts are lower-case
// hex already, so they can serve as input and as expected payload unchanged.
const std::string kSig(1332, 'a');
const std::string kHash(64, 'b');

// Returns the frame as hex, or the error text behind "FAIL: ", so one string comparison covers
// both outcomes. The three bytes of the default id differ from one another, which makes a wrong
// byte order visible.
std::string frame_hex(std::uint64_t code, const std::string& input, std::uint32_t id = 0x0A0B0C) {
  auto frame = build_request_bytes(code, input, id);
  if (!frame) return "FAIL: " + frame.error();
  return hex_encode(*frame);
}

// The frame starts with the code in one byte and the id in three, lowest byte first: 0x0A0B0C
// becomes 0c0b0a. The id is fixed here, so this text must change together with the default in
// frame_hex.
std::string head(std::uint64_t code) {
  return hex_encode(Bytes{std::uint8_t(code)}) + "0c0b0a";
}

// A byte string that passes the wallet key rule (it need not be a usable Falcon key here).
Bytes rule_passing_key() {
  Bytes key(897, 0x11);
  key[0] = 0x09;
  // Counts through bytes 1 and 2, low byte first, until the rule accepts: i = 258 gives 0x02 and
  // 0x01. The loop has no other exit, so it relies on one of the 65536 combinations passing with
  // these fixed remaining bytes.
  for (std::uint32_t i = 0;; ++i) {
    key[1] = std::uint8_t(i);
    key[2] = std::uint8_t(i >> 8);
    if (wallet_key_rule(key)) return key;
  }
}

TEST(RequestFrame, CodesWithoutPayloadIgnoreTheirInput) {
  for (std::uint64_t code : {1, 2, 4, 5, 13, 15, 18, 31, 32, 39, 48}) {
    EXPECT_EQ(frame_hex(code, "|||anything|"), head(code)) << code;
  }
  EXPECT_EQ(frame_hex(2, ""), "020c0b0a");
  // 0xFFFFFF is the largest id that fits the three id bytes.
  EXPECT_EQ(frame_hex(1, "", 0xFFFFFF), "01ffffff");
}

TEST(RequestFrame, UnsupportedCodes) {
  // 300 and the 64-bit maximum do not fit the single code byte. 300 cut to a byte would be 44, a
  // supported code, so the check has to look at the full number before it is narrowed. The error
  // also repeats the full number.
  for (std::uint64_t code : {0ull, 3ull, 6ull, 7ull, 11ull, 19ull, 24ull, 34ull, 41ull, 50ull,
                             56ull, 58ull, 255ull, 300ull, 18446744073709551615ull}) {
    EXPECT_EQ(frame_hex(code, ""),
              "FAIL: Unsupported standalone RPC command: " + std::to_string(code));
  }
}

struct Case {
  std::uint64_t code;
  std::string input;
  std::string expected;  // payload hex after the head, or "FAIL: <text>"
};

// Runs each row with the default id. An expected text that begins with "FAIL: " is compared whole;
// otherwise head is put in front, so a row lists just the payload. EXPECT lets the remaining rows
// run after a mismatch, and the streamed code and input tell which row failed.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const std::string got = frame_hex(c.code, c.input);
    if (c.expected.starts_with("FAIL: ")) {
      EXPECT_EQ(got, c.expected) << "code " << c.code << " input '" << c.input << "'";
    } else {
      EXPECT_EQ(got, head(c.code) + c.expected)
          << "code " << c.code << " input '" << c.input << "'";
    }
  }
}

// Block numbers are 32-bit and written lowest byte first, so 7 becomes 07000000. One leading plus
// is accepted, while a blank, a lone plus, a minus sign and 4294967296, one past the maximum, are
// refused.
TEST(RequestFrame, NumbersHashesAndAddresses) {
  // Hex is decoded before its length is checked: 63 digits report an odd count, 62 digits report a
  // wrong size, and the empty proposal key decodes to zero bytes and reports the size too.
  // Upper-case digits give the same bytes as lower-case ones. An address suffix may be all upper
  // or all lower case, but the mixed .Bvtc is refused, and so is a trailing blank.
  run_cases({
      {9, "7", "07000000"},
      {9, "+4294967295", "ffffffff"},
      {9, "4294967296", "FAIL: Invalid block number"},
      {9, " 7", "FAIL: Invalid block number"},
      {9, "+", "FAIL: Invalid block number"},
      {9, "-1", "FAIL: Invalid block number"},
      {12, "", "FAIL: Invalid torrent block number"},
      {10, kHash, kHash},
      {10, "abc", "FAIL: Invalid block hash: Odd number of digits"},
      {10, "00", "FAIL: Block hash must decode to 32 bytes"},
      {17, std::string(63, 'a'), "FAIL: Invalid transaction id: Odd number of digits"},
      {17, std::string(62, 'a'), "FAIL: Transaction id must decode to 32 bytes"},
      {17, "0g" + std::string(62, 'a'),
       "FAIL: Invalid transaction id: Invalid character 'g' at position 1"},
      {17, std::string(64, 'A'), std::string(64, 'a')},
      {33, kHash, kHash},
      {49, "zz", "FAIL: Invalid contract hash: Invalid character 'z' at position 0"},
      {57, "", "FAIL: Proposal key must decode to 32 bytes"},
      {14, kSig, kSig},
      {14, "aa", "FAIL: Signature has the wrong byte length"},
      {23, kAddr, kAddrHex},
      {16, "00112233445566778899AABBCCDDEEFF00112233.BVTC", kAddrHex},
      {37, "00112233445566778899aabbccddeeff00112233.BVC",
       "00112233445566778899aabbccddeeff001122332e01"},
      {40, "00112233445566778899aabbccddeeff00112233.Bvtc", "FAIL: Invalid wallet address"},
      {43, kAddr + " ", "FAIL: Invalid wallet address"},
      {23, "alice.bvtc", "FAIL: Invalid wallet address"},
      {23, std::string(20, 'a') + ".bvtc", "FAIL: Invalid wallet address"},
  });
}

TEST(RequestFrame, FieldCutting) {
  // 65535 is the longest message whose length fits the two length bytes of code 25; one character
  // more is refused.
  const std::string msg65535(65535, 'm');
  // Extra bars stay in the last field for codes 25, 36, 44 and 46, so "Art|7|8" fails because
  // "7|8" is not a number. Code 47 counts its fields instead and answers a fifth one with the
  // format text. For code 25 the message length is checked before the signer, which is why the
  // overlong message with signer "x" reports the length. Names are padded with blanks or cut to 15
  // bytes, and a leading blank is kept.
  run_cases({
      // Code 25: message|signer|signature, the signature keeps further bars.
      {25, "hi|" + kAddr + "|" + kSig, "0200" + hex_encode(as_bytes("hi")) + kAddrHex + kSig},
      {25, "|" + kAddr + "|" + kSig, "0000" + kAddrHex + kSig},
      {25, "hi", "FAIL: Invalid signer address"},
      {25, "hi|" + kAddr, "FAIL: Signature has the wrong byte length"},
      {25, "hi|" + kAddr + "|" + kSig + "|x",
       "FAIL: Invalid signature: Invalid character '|' at position 1332"},
      {25, std::string(65536, 'm') + "|x|y", "FAIL: Signed message is too long"},
      // Code 36: name|series, name as given (cut or padded to 15).
      {36, "Art|7", hex_encode(as_bytes("Art            ")) + "07000000"},
      {36, " Art |+7", hex_encode(as_bytes(" Art           ")) + "07000000"},
      {36, "Art|", "FAIL: Invalid NFT series"},
      {36, "Art", "FAIL: NFT lookup input must be name|series"},
      {36, "  |7", "FAIL: NFT name cannot be empty"},
      {36, "Art|7|8", "FAIL: Invalid NFT series"},
      // Code 35: name15 of the untrimmed input.
      {35, "ABC", hex_encode(as_bytes("ABC            "))},
      {35, "ABCDEFGHIJKLMNOPQRST", hex_encode(as_bytes("ABCDEFGHIJKLMNO"))},
      {35, "   ", "FAIL: Token name cannot be empty"},
      // Code 44: address|skip|limit, the limit keeps further bars.
      {44, kAddr + "|10|20",
       kAddrHex + "0a000000"
                  "14000000"},
      {44, kAddr + "|10|20|x", "FAIL: Invalid history limit"},
      {44, kAddr + "|10", "FAIL: Address history input must be address|skip|limit"},
      {44, kAddr, "FAIL: Address history input must be address|skip|limit"},
      {44, "x|10|20", "FAIL: Invalid wallet address"},
      {44, kAddr + "|x|20", "FAIL: Invalid history skip"},
      {44, kAddr + "|4294967296|20", "FAIL: Invalid history skip"},
      // Code 46: address|limit.
      {46, kAddr + "|5", kAddrHex + "05000000"},
      {46, kAddr, "FAIL: Latest address transactions input must be address|limit"},
      {46, kAddr + "|5|6", "FAIL: Invalid history limit"},
      // Code 47: exactly four fields.
      {47, kAddr + "|1|2|3",
       kAddrHex + "0100000000000000"
                  "02000000"
                  "03000000"},
      {47, kAddr + "|1|2|3|4",
       "FAIL: Marketing campaign history input must be advertiser|campaign|skip|limit"},
      {47, kAddr + "|1|2",
       "FAIL: Marketing campaign history input must be advertiser|campaign|skip|limit"},
      {47, "x|1|2|3", "FAIL: Invalid advertiser address"},
      {47, kAddr + "|18446744073709551616|2|3", "FAIL: Invalid campaign id"},
      {47, kAddr + "|18446744073709551615|2|3",
       kAddrHex + "ffffffffffffffff"
                  "02000000"
                  "03000000"},
      {47, kAddr + "|1|x|3", "FAIL: Invalid campaign history skip"},
      {47, kAddr + "|1|2|x", "FAIL: Invalid campaign history limit"},
  });
  auto max_message = build_request_bytes(25, msg65535 + "|" + kAddr + "|" + kSig, 0);
  ASSERT_TRUE(max_message.has_value());
  // The message length follows the four head bytes, so it sits at offsets 4 and 5. The total is 4
  // for the head, 2 for the length, 65535 for the message, 22 for the address and 666 for the
  // signature, which makes 66229 bytes.
  EXPECT_EQ((*max_message)[4], 0xFF);
  EXPECT_EQ((*max_message)[5], 0xFF);
  EXPECT_EQ(max_message->size(), 4 + 2 + 65535 + 22 + 666u);
}

TEST(RequestFrame, VanityIpRegistrationAndStorage) {
  const std::string key_hex = hex_encode(rule_passing_key());
  // Differs from the accepted key in its first byte alone, so the refusal comes from the key rule
  // and not from the length or the hex decoding.
  Bytes bad_key = rule_passing_key();
  bad_key[0] = 0x08;
  // Data keys fill a fixed 50-byte field padded with blanks on the right: three letters and 47
  // blanks here.
  const std::string all_key = hex_encode(as_bytes("all" + std::string(47, ' ')));
  // Starts with byte 02, the type that code 53 demands of a payment. The 11 bytes are no complete
  // transfer, yet the frame carries them unchanged, while 03ab and an empty payment are refused.
  const std::string transfer = "02" + std::string(20, 'c');
  run_cases({
      {45, "alice.bvtc", hex_encode(as_bytes(std::string(15, ' ') + "alice")) + "2e02"},
      {45, " Alice . BVC ", hex_encode(as_bytes(std::string(15, ' ') + "alice")) + "2e01"},
      {45, std::string(20, 'z') + ".bvtc", hex_encode(as_bytes(std::string(20, 'z'))) + "2e02"},
      {45, std::string(21, 'z') + ".bvtc", "FAIL: Invalid vanity address"},
      {45, "al1ce.bvtc", "FAIL: Invalid vanity address"},
      {45, "alice.btc", "FAIL: Invalid vanity address"},
      {45, "alice", "FAIL: Invalid vanity address"},
      {26, "10.1.2.3|" + kSig, std::string(24, '0') + "0a010203" + kSig},
      {27, "::ffff:10.1.2.3|" + kSig, std::string(24, '0') + "0a010203" + kSig},
      {26, "::1|" + kSig, std::string(30, '0') + "01" + kSig},
      {26, "10.1.2.3", "FAIL: Server owner IP command input must be ip|signature"},
      {26, "10.1.2|" + kSig, "FAIL: Invalid IP address"},
      {26, "10.1.2.3|abc", "FAIL: Invalid signature: Odd number of digits"},
      {38, kAddr + "|" + key_hex + "|" + kSig, kAddrHex + key_hex + kSig},
      {38, kAddr + "|" + key_hex + "|", kAddrHex + key_hex},
      {38, kAddr + "|" + key_hex,
       "FAIL: Wallet registration input must be short|public_key|signature"},
      {38, kAddr, "FAIL: Wallet registration input must be short|public_key|signature"},
      {38, "alice.bvtc|" + key_hex + "|", "FAIL: Invalid short wallet address"},
      {38, kAddr + "|0|", "FAIL: Invalid wallet registration public key: Odd number of digits"},
      {38, kAddr + "|" + hex_encode(bad_key) + "|", "FAIL: Invalid wallet registration public key"},
      {38, kAddr + "|" + key_hex + "|x",
       "FAIL: Invalid wallet registration signature: Odd number of digits"},
      {52, kHash + "| ALL |" + kAddr, kHash + all_key + kAddrHex},
      {52, kHash + "|" + std::string(50, 'k') + "|" + kAddr,
       kHash + hex_encode(as_bytes(std::string(50, 'k'))) + kAddrHex},
      {52, kHash + "|" + std::string(51, 'k') + "|" + kAddr,
       "FAIL: Data key must be 50 bytes or less"},
      {52, kHash + "|  |" + kAddr,
       "FAIL: Data key cannot be empty. Use all to price every key for this address."},
      {52, kHash + "|all",
       "FAIL: Storage lookup cost input must be storage_key_hash|data_key_or_all|address"},
      {52, "00|all|" + kAddr, "FAIL: Storage key hash must decode to 32 bytes"},
      {52, "0|all|" + kAddr, "FAIL: Invalid storage key hash: Odd number of digits"},
      {52, kHash + "|all|" + kAddr + " ", "FAIL: Invalid wallet address"},
      {53, kHash + "|all|" + kAddr + "|" + transfer, kHash + all_key + kAddrHex + transfer},
      {53, kHash + "| |" + kAddr + "|" + transfer,
       "FAIL: Data key cannot be empty. Use all to lookup every key for this address."},
      {53, kHash + "|all|" + kAddr + "|03ab",
       "FAIL: Storage lookup payment must be a type 2 transfer transaction"},
      {53, kHash + "|all|" + kAddr + "|",
       "FAIL: Storage lookup payment must be a type 2 transfer transaction"},
      {53, kHash + "|all|" + kAddr + "|0",
       "FAIL: Invalid storage lookup transfer transaction hex: Odd number of digits"},
      {53, kHash + "|all|" + kAddr,
       "FAIL: Storage lookup input must be "
       "storage_key_hash|data_key_or_all|address|transfer_tx_hex"},
  });
}

// What the commands compose is what the frame builder cuts back into fields.
TEST(RequestFrame, ComposedInputsReadBack) {
  using enum NodeRequestCode;
  const std::string key = hex_encode(rule_passing_key());
  // Pairs the text a composing helper returns with the payload the builder must make of it. The
  // campaign id takes eight bytes and its skip and limit four each. A history limit of 256 reads
  // 00010000, lowest byte first, and the registration signature "beef" passes at two bytes.
  struct Composed {
    NodeRequestCode code;
    std::string input;
    std::string payload_hex;
  } cases[] = {
      {kVerifySignedMessage, signed_message_input("hi", kAddr, kSig),
       "0200" + hex_encode(as_bytes("hi")) + kAddrHex + kSig},
      {kNftDetails, nft_details_input("ART", 4294967295u),
       hex_encode(as_bytes("ART            ")) + "ffffffff"},
      {kRegisterWallet, register_wallet_input(kAddr, key, "beef"), kAddrHex + key + "beef"},
      {kAddressHistoryPage, address_history_input(kAddr, 7, 256), kAddrHex + "0700000000010000"},
      {kLatestAddressTransactions, latest_transactions_input(kAddr, 1), kAddrHex + "01000000"},
      {kMarketingCampaignHistory, campaign_history_input(kAddr, 18446744073709551615u, 0, 2),
       kAddrHex + "ffffffffffffffff" + "00000000" + "02000000"},
  };
  // Composer and builder are tested as a pair, so a change of field order or separator in one of
  // them shows up here as a different payload.
  for (const auto& c : cases) {
    const auto code = static_cast<std::uint64_t>(c.code);
    EXPECT_EQ(frame_hex(code, c.input), head(code) + c.payload_hex) << c.input;
  }
}

TEST(RequestFrame, EveryNamedCodeIsAccepted) {
  using enum NodeRequestCode;
  // The codes are listed by hand because C++ cannot loop over an enum's names. A new named code
  // has to be added here to be covered.
  for (auto code : {kNetworkInfo,
                    kBlockHeight,
                    kNodeTime,
                    kBroadcastTransaction,
                    kBlockByNumber,
                    kBlockByHash,
                    kTorrentBlock,
                    kTransactionById,
                    kAddressBalances,
                    kVerifySignedMessage,
                    kTokenList,
                    kNftList,
                    kLoanContract,
                    kTokenDetails,
                    kNftDetails,
                    kAddressLoanContracts,
                    kRegisterWallet,
                    kAddressVanity,
                    kRegistrationStatus,
                    kAddressHistoryPage,
                    kVanityOwner,
                    kLatestAddressTransactions,
                    kMarketingCampaignHistory,
                    kTokenCatalog,
                    kCollateralStatus,
                    kStorageLookupCost,
                    kStorageLookup,
                    kProposalKey}) {
    EXPECT_TRUE(is_supported_request_code(static_cast<std::uint64_t>(code))) << int(code);
  }
}

TEST(RequestFrame, BroadcastNeedsJson) {
  EXPECT_EQ(frame_hex(8, "not json"),
            "FAIL: Failed to build broadcast request: Invalid JSON format");
  EXPECT_EQ(frame_hex(8, ""), "FAIL: Failed to build broadcast request: Invalid JSON format");
}

TEST(RequestFrame, BroadcastPassesTheWriterTextOn) {
  for (const std::string input :
       {R"({"txtype":2})", R"({"txtype":999})", R"({"txtype":6,"hash":"00"})"}) {
    // Takes the expected wording from the transaction writer itself, so its messages can change
    // without touching this test. The inputs must be well-formed JSON, since parse throws
    // otherwise. Both results are asserted to be failures before error() is read.
    const auto writer = transaction_to_bytes(nlohmann::ordered_json::parse(input));
    ASSERT_FALSE(writer.has_value()) << input;
    const auto frame = build_request_bytes(8, input, 1);
    ASSERT_FALSE(frame.has_value()) << input;
    EXPECT_EQ(frame.error(), "Failed to build broadcast request: " + writer.error());
  }
  // JSON that breaks off gets the same fixed text as input that is not JSON at all; no parser
  // detail is passed on.
  EXPECT_EQ(build_request_bytes(8, "{", 1).error(),
            "Failed to build broadcast request: Invalid JSON format");
}

}  // namespace
}  // namespace brevane::core
