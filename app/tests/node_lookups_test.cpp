// Vanity receivers and token issue details, against the loopback test node.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "builder_fixture.h"
#include "common/hex.h"
#include "test_node.h"
#include "wallet_app/builders/address_resolution.h"
#include "wallet_app/issue_token_details.h"

namespace brevane::app {
namespace {

using testing::NodeScript;
using testing::TestNode;

// The form that resolution must return: forty lower-case hex digits and a lower-case suffix. The
// tests send the same address in upper case, so a resolver that passed its input through unchanged
// would fail.
constexpr const char* kOwner = "89abcdef0123456789abcdef0123456789abcdef.bvtc";

using testing::bytes_of;

class NodeLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& keys = testing::test_wallet_keys();
    own_ = "0123456789abcdef0123456789abcdef01234567.bvtc";
    // own_ must be filled before this call, which makes it the active wallet's address; issue
    // eligibility is judged against that address. googletest builds a new fixture for each test,
    // so no wallet carries over in state_.
    ASSERT_TRUE(set_active_wallet(
        state_, ActiveWallet{"own.wallet", "/nonexistent/own.wallet", own_, keys.public_key_hex,
                             keys.private_key_hex, std::nullopt, core::SecretString()}));
  }

  WalletState state_;
  std::string own_;
};

TEST_F(NodeLookupTest, ShortAddressesNeedNoNode) {
  auto r = resolve_short_or_vanity_address(
      state_, "", "  89ABCDEF0123456789ABCDEF0123456789ABCDEF.BVTC ", "Receiver");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, kOwner);
  // An all upper-case suffix passes above, yet the mixed-case Bvtc is refused, as are a name with
  // a digit and a different suffix.
  for (const char* bad :
       {"", "89abcdef0123456789abcdef0123456789abcdef.Bvtc", "al1ce.bvtc", "alice.btc"}) {
    EXPECT_EQ(resolve_short_or_vanity_address(state_, "", bad, "Receiver").error(),
              "Receiver must be a valid short or vanity address.")
        << bad;
  }
  // The vanity address is recognised before the node address is looked at.
  EXPECT_EQ(resolve_short_or_vanity_address(state_, " ", "Bob.BVTC", "Counterparty").error(),
            "Broadcast node cannot be empty.");
}

TEST_F(NodeLookupTest, VanityReceiverResolvesThroughTheNode) {
  TestNode node;
  struct Row {
    std::string reply;
    std::string expected;  // the owner, or the failure
    bool ok;
  };
  // An empty reply means the name is unregistered, while a reply of blanks is a malformed address.
  // A vanity name in the reply is not looked up again, and error text is passed on trimmed.
  const Row rows[] = {
      {std::string(" ") + "89ABCDEF0123456789ABCDEF0123456789ABCDEF.BVTC\n", kOwner, true},
      {"", "Receiver vanity address is not registered.", false},
      {"   ", "Receiver vanity lookup returned an invalid short address.", false},
      {"               alice.bvtc", "Receiver vanity lookup returned an invalid short address.",
       false},
      {"  error: no such name ", "error: no such name", false},
  };
  // All five scripts are queued before the first lookup, because each lookup opens its own
  // connection and row i must meet reply i.
  for (const auto& row : rows) node.push_script(NodeScript{.payload = bytes_of(row.reply)});
  for (const auto& row : rows) {
    auto r = resolve_short_or_vanity_address(state_, node.address_text(), " Bob.BVTC ", "Receiver");
    if (row.ok) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, row.expected);
    } else {
      ASSERT_FALSE(r) << row.expected;
      EXPECT_EQ(r.error(), row.expected);
    }
  }
  ASSERT_TRUE(node.wait_for_connections(std::size(rows)));
  const auto frame = node.connections()[0].frame;
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->code, 45);
  // The suffix is not sent as text: " Bob.BVTC " becomes the lower-case name right-aligned in 20
  // bytes, here 17 spaces and bob, then a dot and the network byte 2, 22 bytes in all.
  core::Bytes expected = bytes_of(std::string(17, ' ') + "bob.");
  expected.push_back(2);
  EXPECT_EQ(frame->payload, expected);
}

// A token details reply: `size` bytes, the creator's address at 47, the cap byte at 81.
core::Bytes token_reply(std::size_t size, std::string_view creator_hex, std::uint8_t cap,
                        std::uint8_t network = 2, std::uint8_t dot = '.') {
  core::Bytes reply(size, 0x41);
  auto creator = core::hex_decode(creator_hex).value();
  creator.push_back(dot);
  creator.push_back(network);
  // The creator takes bytes 47 to 68: twenty decoded from hex, the dot and the network byte. The
  // bound on size cuts it in short replies, so a size of 68 lacks just the network byte, and 69
  // holds the creator but no cap byte.
  for (std::size_t i = 0; i < creator.size() && 47 + i < size; ++i) reply[47 + i] = creator[i];
  if (size > 81) reply[81] = cap;
  return reply;
}

TEST_F(NodeLookupTest, TokenDetailsReplies) {
  const std::string own_hex = own_.substr(0, 40);
  const std::string ticker = "ABC            ";
  struct Row {
    core::Bytes reply;
    std::string active;
    std::string failure;
    bool hard_limit = false, eligible = false;
    std::string reason{};
  };
  // A cap byte of 1 is the hard cap; 0 and 2 both leave issuance open. When the creator differs as
  // well, that reason wins over the cap. The active address is compared after trimming but with
  // its case kept, so upper-case digits count as another creator.
  const Row rows[] = {
      {token_reply(68, own_hex, 0), own_, "Token details response was truncated before creator."},
      {token_reply(69, own_hex, 0), own_,
       "Token details response was truncated before cap policy."},
      {token_reply(90, own_hex, 0, 2, ','), own_,
       "Token details response contained an invalid creator."},
      {token_reply(90, own_hex, 0, 3), own_,
       "Token details response contained an invalid creator."},
      {bytes_of("  error: unknown token"), own_, "error: unknown token"},
      {token_reply(82, own_hex, 1), own_, "", true, false,
       "This token has a hard cap and cannot issue more tokens."},
      {token_reply(82, own_hex, 0), own_, "", false, true, "Additional issuance is allowed."},
      {token_reply(82, own_hex, 2), " " + own_ + " ", "", false, true,
       "Additional issuance is allowed."},
      {token_reply(82, std::string(40, 'e'), 1), own_, "", true, false,
       "Only the original token creator can issue more tokens."},
      {token_reply(82, own_hex, 0), "0123456789ABCDEF0123456789ABCDEF01234567.bvtc", "", false,
       false, "Only the original token creator can issue more tokens."},
  };
  for (const auto& row : rows) {
    auto r = issue_token_details_from_reply(ticker, row.reply, row.active);
    if (!row.failure.empty()) {
      ASSERT_FALSE(r) << row.failure;
      EXPECT_EQ(r.error(), row.failure);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->ticker, "ABC");
    EXPECT_EQ(r->hard_limit, row.hard_limit);
    EXPECT_EQ(r->eligible, row.eligible);
    EXPECT_EQ(r->reason, row.reason);
  }
}

TEST_F(NodeLookupTest, TokenDetailsThroughTheNode) {
  WalletState empty;
  // The order of checks matters: a bad ticker is reported although the wallet and node address are
  // missing too, and with a good ticker the missing wallet is reported rather than a failed
  // connection.
  EXPECT_EQ(fetch_issue_token_details(empty, "", "a-b").error(),
            "Token ticker must normalize to 3-15 alphanumeric characters.");
  EXPECT_EQ(fetch_issue_token_details(empty, "127.0.0.1:1", "abc").error(), "No wallet is loaded.");

  TestNode node(NodeScript{.payload = token_reply(82, own_.substr(0, 40), 0)});
  auto r = fetch_issue_token_details(state_, node.address_text(), " abc ");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ticker, "ABC");
  EXPECT_EQ(r->creator, own_);
  EXPECT_TRUE(r->eligible);
  ASSERT_TRUE(node.wait_for_connections(1));
  const auto frame = node.connections()[0].frame;
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->code, 35);
  EXPECT_EQ(frame->payload, bytes_of("ABC            "));
}

}  // namespace
}  // namespace brevane::app
