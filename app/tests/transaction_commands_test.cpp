// The save and broadcast commands through the command registry: what lands in the unbroadcast
// folder, what the loopback test node receives, and the texts of the node's replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blocks/transaction_decode.h"
#include "commands/commands_transactions.h"
#include "commands/unbroadcast_files.h"
#include "common/hex.h"
#include "common/utf8.h"
#include "crypto/skein256.h"
#include "shell/headless_platform.h"
#include "standalone_tools/transaction_creator.h"
#include "unbroadcast_fixture.h"
#include "wallet_app/vanity_update.h"
#include "wallets/signature.h"
#include "wallets/wallet_file.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::Json;
using testing::kFixedNow;
using testing::kOtherAddress;
using testing::kOwnAddress;
using testing::NodeScript;
using testing::ReplyScript;
using testing::TestNode;

constexpr const char* kCid = "QmTpNcvzawGmqZc8cNdzY9opPHyqmAXPWdZnkpnQDoMLHd";
// The same hash goes into the requests and into the node's reply, so the contract that comes back
// is the one that was asked for.
const std::string kContractHash(64, 'a');

// Forms both the save and the broadcast cases send.
Json create_nft_form() {
  // The form has no broadcastNode. A save needs none for this kind, and the broadcast tests add
  // the address of their own node.
  return {{"series", 0}, {"ownershipType", 0}, {"nftName", "artwork"}, {"itemIpfs", kCid},
          {"count", 1},  {"description", ""},  {"txfee", "50000000"}};
}
// Mode "key" takes no storage key, field or value, so these members are sent as empty text and
// only the fee matters.
Json storage_key_form() {
  return {{"mode", "key"}, {"valueType", ""},    {"storageKey", ""},      {"fieldKey", ""},
          {"value", ""},   {"previousHash", ""}, {"txfee", "50000000000"}};
}

// A loan contract of the active wallet as borrower, fully repaid.
std::string contract_reply() {
  // One reply serves both the loan payment and the collateral claim, which is why it carries the
  // members of both. The start lies 86400 seconds, one day, before the fixed clock, and four
  // payments of 250 make up the 1000 that were loaned.
  return "contract=" + kContractHash +
         "\nstatus=active\nstart_timestamp=" + std::to_string(kFixedNow - 86400) +
         "\nlender=" + kOtherAddress + "\nborrower=" + kOwnAddress +
         "\ncoin_loaned=BVTC\nloaned_count_atomic=1000\ncollateral=ABC\n"
         "collateral_count_atomic=5\npayment_type=d\nnumber_of_payments=4\n"
         "payment_value_atomic=250\nmax_late_payments=1\nmax_late_value_atomic=100\n"
         "total_value_paid_atomic=0\npending_value_atomic=0\nremaining_balance_atomic=0\n"
         "remaining_after_pending_atomic=1000\n";
}

// The node's details of a token created by the active wallet, without a cap.
core::Bytes token_reply() {
  // The reply has a fixed length of 82 bytes. The filler keeps unset positions from being zero,
  // and only the creator and the last byte are given a meaning.
  core::Bytes reply(82, 0x41);
  // Only the 40 hexadecimal digits are decoded, since the text suffix would not parse as hex. They
  // give 20 bytes, and the dot and the byte 2 pushed below bring the creator to 22.
  auto creator = core::hex_decode(std::string_view(kOwnAddress).substr(0, 40)).value();
  creator.push_back('.');
  creator.push_back(2);
  // The 22 bytes fill offsets 47 to 68, well inside the buffer. A longer creator would need the
  // layout checked again, because the copy itself has no bound.
  std::copy(creator.begin(), creator.end(), reply.begin() + 47);
  reply[81] = 0;
  return reply;
}

// The hash a node computes: the record rebuilt from its binary form, its unsigned part written
// as compact JSON.
std::string hash_from_wire(const core::Bytes& wire) {
  // The hash is worked out from the bytes alone, without looking at the txid in the answer, so the
  // two can be compared as independent results. On a failure the test is marked as failed and an
  // empty string comes back, which cannot match a real hash.
  auto decoded = core::decode_transaction(wire);
  EXPECT_TRUE(decoded) << decoded.error();
  if (!decoded) return {};
  // The decoder puts the signed content under a member whose name depends on the kind, for example
  // unsigned_burn. Looking for the prefix lets one helper serve different kinds.
  for (const auto& [key, value] : decoded->items()) {
    if (key.starts_with("unsigned_")) return core::skein256_hex(value.dump());
  }
  ADD_FAILURE() << decoded->dump();
  return {};
}

// The tests go through the registry with JSON arguments and get back JSON text or a failure, so
// argument parsing, building, signing and file or network work are covered together.
class TransactionCommandsTest : public testing::UnbroadcastFixture {
 protected:
  // The base must be set up first. The commands are then registered for each test, because call()
  // can only run what the registry holds.
  void SetUp() override {
    UnbroadcastFixture::SetUp();
    register_transaction_commands(registry_);
  }

  // A new context is made for each call, but it refers to the same state and platform. What one
  // command changes, such as the session's vanity address, is therefore seen by the next.
  Answer call(std::string_view name, Json args) {
    const auto index = find_command(name);
    EXPECT_TRUE(index) << name;
    CommandContext ctx{state_, platform_};
    // As the bridge hands it over: parsed from the page's text.
    Payload payload = Json::parse(args.dump());
    // Parsing the dumped text also settles the number types: a literal 5 in a test is held as a
    // signed integer, while the parser yields an unsigned one, as it would for a request from the
    // page.
    return registry_.run(*index, ctx, payload);
  }

  // The signature in a flat record verifies the hash under the wallet's public key.
  static void expect_signature(const Json& record, const std::string& hash) {
    // The signature is stored as hexadecimal text and has to be decoded before it is verified. The
    // message that was signed is the hash in its text form.
    auto signature = core::hex_decode(record.at("signature").get<std::string>());
    ASSERT_TRUE(signature);
    EXPECT_TRUE(core::verify_message(hash, *signature, testing::test_wallet_keys().public_key));
  }

  HeadlessPlatform platform_;
  CommandRegistry registry_;
};

// One save command with its arguments and the facts its view must report. The arguments hold no
// usable node address, because the port of the test node is known only at run time.
struct SaveCase {
  const char* command;
  Json args;
  std::uint8_t kind;
  const char* type_name;
  // Set for commands that ask the node for details before they can build, namely the loan payment,
  // the collateral claim and the token issue.
  bool needs_node = false;
  // Chooses the binary token reply over the text of the contract. It is read only when needs_node
  // is set.
  bool token_node = false;
};

// The list is built anew on each call, so a test may alter the arguments it gets without affecting
// another test.
std::vector<SaveCase> save_cases() {
  return {
      {"save_transfer_transaction",
       {{"broadcastNode", ""},
        {"receiver", kOtherAddress},
        {"coin", "BVTC"},
        {"nftSeries", 0},
        {"value", "1000"},
        {"txfee", "10"}},
       2,
       "Transfer"},
      {"save_marketing_transaction",
       {{"campaign", "1"},
        {"adType", "banner"},
        {"keyword", "k"},
        {"displayed", "d"},
        {"impression", 1},
        {"click", 2},
        {"impressionValue", 3},
        {"clickValue", 4},
        {"txfee", "100000000"}},
       5,
       "Marketing"},
      {"save_create_nft_transaction", create_nft_form(), 4, "Create NFT"},
      {"save_data_storage_transaction",
       {{"mode", "write"},
        {"valueType", "u8"},
        {"storageKey", std::string(64, 'c')},
        {"fieldKey", "f"},
        {"value", "7"},
        {"previousHash", ""},
        {"txfee", "100000000"}},
       102,
       "Data Storage U8"},
      {"save_data_storage_transaction", storage_key_form(), 100, "Data Storage Key"},
      {"save_loan_payment_transaction",
       {{"contractHash", kContractHash}, {"paybackAmount", "100"}},
       8,
       "Loan Payment",
       true},
      {"save_collateral_claim_transaction",
       {{"contractHash", kContractHash}},
       9,
       "Collateral Claim",
       true},
      {"save_issue_token_transaction",
       {{"ticker", "abc"}, {"number", "5"}, {"txfee", "10000000000"}},
       11,
       "Issue Token",
       true,
       true},
      {"save_create_token_transaction",
       {{"ticker", "  My Token 1 "},
        {"number", "1000"},
        {"allowMore", true},
        {"txfee", "50000000000"}},
       3,
       "Create Token"},
      {"save_burn_transaction",
       {{"coin", "GOLD"}, {"nftSeries", 0}, {"value", "5"}, {"txfee", "10000"}},
       10,
       "Burn"},
      {"save_vanity_address_transaction",
       {{"vanityName", " Alice "}, {"txfee", "500000000"}},
       12,
       "Vanity Address"},
  };
}

TEST_F(TransactionCommandsTest, EverySaveWritesAReadyFileThatReverifies) {
  TestNode node;
  // The case is taken by value because the node's address is written into its arguments below.
  for (auto c : save_cases()) {
    if (c.needs_node) {
      // The default script is replaced before each command that needs it, since the same node has
      // to answer with a contract for one and with a token for another.
      node.set_default_script(
          NodeScript{.payload = c.token_node ? token_reply() : bytes_of(contract_reply())});
      c.args["broadcastNode"] = node.address_text();
    }
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command << ": " << answer.error();
    const Json view = Json::parse(*answer);
    const std::string hash = view.at("txid").get<std::string>();
    // The transaction's hash doubles as its file name, so the name alone identifies the
    // transaction.
    EXPECT_EQ(view.at("file_name"), hash + ".json") << c.command;
    EXPECT_EQ(view.at("transaction_type"), c.kind) << c.command;
    EXPECT_EQ(view.at("type_name"), c.type_name) << c.command;
    EXPECT_EQ(view.at("status"), "ready") << c.command;
    EXPECT_EQ(view.at("status_message"), "Ready to broadcast.") << c.command;
    // The file already carries its signature, so there is nothing left to sign and it can go
    // straight to a node.
    EXPECT_EQ(view.at("can_sign"), false);
    EXPECT_EQ(view.at("can_broadcast"), true);

    const std::string text = read(folder() / (hash + ".json"));
    const Json& record = view.at("transaction");
    // The file must hold exactly the record shown in the view, indented by two spaces. The check
    // on the line below then shows that nothing changes when it is read back.
    EXPECT_EQ(text, record.dump(2)) << c.command;
    EXPECT_EQ(Json::parse(text), record);
    auto wire = core::transaction_to_bytes(record);
    ASSERT_TRUE(wire) << c.command << ": " << wire.error();
    // This closes the circle: the flat record is turned into bytes, the bytes are decoded again,
    // and the hash of the unsigned part must equal the txid. A member lost or altered on the way
    // would change the hash.
    EXPECT_EQ(hash_from_wire(*wire), hash) << c.command;
    expect_signature(record, hash);
  }
}

TEST_F(TransactionCommandsTest, SavesWithoutAWalletTouchNothing) {
  ASSERT_TRUE(clear_active_wallet(state_));
  TestNode node;
  for (auto c : save_cases()) {
    c.args["txfee"] = "1";  // a builder rule would fail too: the wallet comes first
    // An address that would answer is given to each command, so the connection count of zero below
    // shows that none of them tried it, and not that they had nowhere to go.
    c.args["broadcastNode"] = node.address_text();
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), "No wallet is loaded.") << c.command;
  }
  EXPECT_EQ(node.connection_count(), 0u);
  // The folder is created only when something is to be saved, so a refused command must not leave
  // even an empty one.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(TransactionCommandsTest, BuilderFailureLeavesNoFolder) {
  // The fee is one below the minimum of 10000, and everything else in the form is valid. The
  // failure therefore comes from the builder, before the folder is needed.
  auto answer = call("save_burn_transaction",
                     {{"coin", "GOLD"}, {"nftSeries", 0}, {"value", "5"}, {"txfee", "9999"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Burn transaction fee is below the minimum required fee of 10000.");
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(TransactionCommandsTest, AFailureAfterTheRequestWentOutNamesTheTransaction) {
  const Json burn = {{"coin", "gold"}, {"nftSeries", 7}, {"value", "5"}, {"txfee", "10000"}};
  const std::string label = "Burn transaction broadcast failed: ";
  {
    // The node read the whole frame, then the connection failed: it may hold the transaction.
    TestNode node(NodeScript{.reply = ReplyScript::kCloseImmediately});
    Json args = burn;
    args["broadcastNode"] = node.address_text();
    auto answer = call("broadcast_burn_transaction", args);
    ASSERT_FALSE(answer);
    // The node works on its own side of the connection, so the test waits until the connection is
    // recorded before it reads the frame.
    ASSERT_TRUE(node.wait_for_connections(1));
    const auto frame = node.connections().at(0).frame;
    ASSERT_TRUE(frame);
    // A failed broadcast returns no txid member, so the hash in the message is compared with the
    // one worked out from the bytes the node received. With it the user can look the transaction
    // up before sending it again.
    EXPECT_EQ(answer.error(), label + "early eof (transaction " + hash_from_wire(frame->payload) +
                                  " may already have reached the node)");
  }
  {
    // Refused before the frame: nothing reached the node, so nothing is named.
    TestNode node(NodeScript{.handshake = testing::HandshakeScript::kCloseImmediately});
    Json args = burn;
    args["broadcastNode"] = node.address_text();
    auto answer = call("broadcast_burn_transaction", args);
    ASSERT_FALSE(answer);
    // Only the label is fixed here. The reason after it comes from the failed connection and is
    // not compared.
    EXPECT_TRUE(answer.error().starts_with(label)) << answer.error();
    EXPECT_EQ(answer.error().find("(transaction"), std::string::npos) << answer.error();
  }
}

TEST_F(TransactionCommandsTest, BroadcastSendsTheBinaryRecordAndWritesNothing) {
  // The reply is given outer spaces and a line break on purpose: the response below must come out
  // as plain "ok".
  TestNode node(NodeScript{.payload = bytes_of("  ok\n")});
  const Json burn = {{"broadcastNode", node.address_text()},
                     {"coin", "gold"},
                     {"nftSeries", 7},
                     {"value", "5"},
                     {"txfee", "10000"}};
  auto answer = call("broadcast_burn_transaction", burn);
  ASSERT_TRUE(answer) << answer.error();
  const Json view = Json::parse(*answer);
  EXPECT_EQ(testing::keys_of(view), (std::vector<std::string>{"response", "txid"}));
  EXPECT_EQ(view["response"], "ok");
  ASSERT_TRUE(node.wait_for_connections(1));
  const auto frame = node.connections().at(0).frame;
  ASSERT_TRUE(frame);
  // The code is the same for the other kinds broadcast in these tests. What tells them apart is
  // the first byte of the payload, which is 10 for a burn.
  EXPECT_EQ(frame->code, 8);
  ASSERT_FALSE(frame->payload.empty());
  EXPECT_EQ(frame->payload[0], 10);
  EXPECT_EQ(hash_from_wire(frame->payload), view["txid"].get<std::string>());
  auto decoded = core::decode_transaction(frame->payload);
  ASSERT_TRUE(decoded);
  // The form asked for 5, but its series is 7, so the amount was replaced before signing. The
  // bytes sent must carry the replaced amount.
  EXPECT_EQ(decoded->at("unsigned_burn").at("value"), 100000000);  // a whole NFT
  EXPECT_FALSE(fs::exists(folder()));
}

// The reply is trimmed and then tested for a leading "error:" in lower case only. "Error: x" and
// "x error: y" are ordinary responses, and so is an empty reply. Bytes that are not UTF-8 become
// the replacement character, three bytes long, so that the answer remains valid JSON text.
TEST_F(TransactionCommandsTest, BroadcastReplies) {
  const Json transfer = {{"receiver", kOtherAddress},
                         {"coin", "BVTC"},
                         {"nftSeries", 0},
                         {"value", "1000"},
                         {"txfee", "10"}};
  struct Case {
    NodeScript script;
    bool ok;
    std::string text;  // the response, or the failure
  } cases[] = {
      {{.payload = bytes_of("  error: bad fee\n")}, false, "error: bad fee"},
      {{.payload = bytes_of("error:")}, false, "error:"},
      {{.payload = bytes_of("Error: x")}, true, "Error: x"},
      {{.payload = bytes_of("ERROR: x")}, true, "ERROR: x"},
      {{.payload = bytes_of("x error: y")}, true, "x error: y"},
      {{.payload = bytes_of("")}, true, ""},
      {{.payload = bytes_of(" \t\n")}, true, ""},
      {{.payload = {'o', 0xFF, 'k'}}, true, "o\xEF\xBF\xBDk"},
      {{.payload = {'e', 'r', 'r', 'o', 'r', ':', ' ', 0xC0}}, false, "error: \xEF\xBF\xBD"},
      {{.reply = ReplyScript::kCloseImmediately}, false, "Transaction broadcast failed: "},
  };
  TestNode node;
  for (const auto& c : cases) {
    // One script is queued for each call, so the replies are used up in the order of the table. A
    // case that made no connection would leave its script to the next one.
    node.push_script(c.script);
    Json args = transfer;
    args["broadcastNode"] = node.address_text();
    auto answer = call("broadcast_transfer_transaction", args);
    if (c.ok) {
      ASSERT_TRUE(answer) << c.text << ": " << answer.error();
      EXPECT_EQ(Json::parse(*answer).at("response"), c.text);
    } else {
      ASSERT_FALSE(answer) << c.text;
      // Only the beginning is compared, because the dropped connection adds its own reason after
      // the label.
      EXPECT_TRUE(answer.error().starts_with(c.text)) << answer.error();
    }
  }
  EXPECT_FALSE(fs::exists(folder()));
}

// The token and NFT commands share the general label, while the others name their kind. The texts
// differ by command, so each one in the table has its own expectation.
TEST_F(TransactionCommandsTest, BroadcastLabelsAndCheckOrder) {
  // A dropped connection carries each command's own label. A node of its own per command, so
  // that no failure before holds the next request back.
  struct Case {
    const char* command;
    Json args;
    const char* label;
  } cases[] = {
      {"broadcast_marketing_transaction",
       {{"campaign", "1"},
        {"adType", "text"},
        {"keyword", "k"},
        {"displayed", "d"},
        {"impression", 255},
        {"click", 0},
        {"impressionValue", 0},
        {"clickValue", 65535},
        {"txfee", "100000000"}},
       "Marketing transaction broadcast failed: "},
      {"broadcast_delete_storage_transaction",
       {{"storageKey", std::string(64, 'C')}, {"fieldKey", "f"}, {"txfee", "100000000"}},
       "Storage delete transaction broadcast failed: "},
      {"broadcast_vanity_address_transaction",
       {{"vanityName", "alice"}, {"txfee", "500000000"}},
       "Vanity address transaction broadcast failed: "},
      {"broadcast_create_token_transaction",
       {{"ticker", "gold"}, {"number", "1"}, {"allowMore", false}, {"txfee", "50000000000"}},
       "Transaction broadcast failed: "},
      {"broadcast_data_storage_transaction", storage_key_form(),
       "Data storage transaction broadcast failed: "},
      {"broadcast_create_nft_transaction", create_nft_form(), "Transaction broadcast failed: "},
  };
  // The loop makes two calls per command: one to a node that drops the connection, which shows the
  // label, and one with an empty address, which must fail without connecting.
  for (auto& c : cases) {
    TestNode node(NodeScript{.reply = ReplyScript::kCloseImmediately});
    Json args = c.args;
    args["broadcastNode"] = node.address_text();
    auto answer = call(c.command, args);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_TRUE(answer.error().starts_with(c.label)) << c.command << ": " << answer.error();
    // The builder runs first: with a valid form, an empty node is reported after signing.
    args["broadcastNode"] = "";
    EXPECT_EQ(call(c.command, args).error(), "Broadcast node cannot be empty.") << c.command;
    ASSERT_TRUE(node.wait_for_connections(1));
    // The count is still one after the second call, so the empty address was refused before any
    // connection was tried.
    ASSERT_EQ(node.connection_count(), 1u);
    ASSERT_TRUE(node.connections()[0].frame);
    // The frame arrived although the broadcast failed: the node closes after reading it, so the
    // command is known to have got as far as sending.
    EXPECT_EQ(node.connections()[0].frame->code, 8);
  }
  // A builder failure wins over a bad node.
  EXPECT_EQ(call("broadcast_create_nft_transaction", {{"broadcastNode", ""},
                                                      {"series", 2},
                                                      {"ownershipType", 0},
                                                      {"nftName", "artwork"},
                                                      {"itemIpfs", kCid},
                                                      {"count", 1},
                                                      {"description", ""},
                                                      {"txfee", "50000000"}})
                .error(),
            "NFT type must be standalone or collection.");
}

// An accepted vanity broadcast has two effects, one on the session's wallet and one on the wallet
// file. The helpers read each of them separately, because some cases change the first and not the
// second.
class VanityUpdateTest : public TransactionCommandsTest {
 protected:
  fs::path wallet_file() const { return dir() / "own.wallet"; }

  // The key members are fixed filler text, so two wallets made here differ only in address and
  // vanity name. That lets a test compare whole files.
  static core::SavedWallet saved(std::string address, std::optional<std::string> vanity) {
    return {std::move(address), std::move(vanity), std::string(1794, 'a'), "aW1hZ2U="};
  }

  // The name has capitals by default, so an accepted broadcast also shows that the lower-cased
  // form is the one recorded.
  Answer broadcast(const TestNode& node, const std::string& name = "Alice") {
    return call(
        "broadcast_vanity_address_transaction",
        {{"broadcastNode", node.address_text()}, {"vanityName", name}, {"txfee", "500000000"}});
  }

  // A wallet must be active when this is called, since it takes the value of the snapshot. An
  // empty result means that the wallet has no vanity name.
  std::optional<std::string> session_vanity() {
    return active_wallet_snapshot(state_).value().vanity_address;
  }
};

TEST_F(VanityUpdateTest, AcceptedBroadcastRewritesOnlyTheVanityMember) {
  write(wallet_file(), serialize_saved_wallet(saved(kOwnAddress, "old.bvtc")));
  TestNode node(NodeScript{.payload = bytes_of("accepted")});
  auto answer = broadcast(node);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(Json::parse(*answer).at("response"), "accepted");
  // The record holds the name with 15 leading spaces, while the session and the file get it
  // trimmed.
  EXPECT_EQ(session_vanity(), "alice.bvtc");
  EXPECT_EQ(read(wallet_file()), serialize_saved_wallet(saved(kOwnAddress, "alice.bvtc")));
  // The wallet file holds key material, so after the rewrite it must be readable and writable by
  // its owner alone.
  EXPECT_EQ(fs::status(wallet_file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Members the reader does not know stay where they are, with their values.
  const std::string extra =
      "{\n  \"note\": \"keep\",\n  \"short_address\": \"" + std::string(kOwnAddress) +
      "\",\n  \"vanity_address\": null,\n  \"public_key\": \"ab\",\n  \"private_key\": "
      "\"aW1n\",\n  \"n\": 18446744073709551615\n}";
  // The file now has a member before the address and another at the end. The last one is the
  // largest unsigned 64-bit number, which would lose digits if it passed through floating point.
  write(wallet_file(), extra);
  ASSERT_TRUE(broadcast(node, "bob"));
  std::string expected = extra;
  // The first "null" in the text is the vanity member, so replacing these four characters gives
  // the whole expected file. Order, spacing and the other values must be unchanged.
  expected.replace(expected.find("null"), 4, "\"bob.bvtc\"");
  EXPECT_EQ(read(wallet_file()), expected);
}

TEST_F(VanityUpdateTest, RefusedOrForeignChangesNothingItShouldNot) {
  const std::string original = serialize_saved_wallet(saved(kOwnAddress, std::nullopt));
  write(wallet_file(), original);
  TestNode refusing(NodeScript{.payload = bytes_of("error: name taken")});
  // The node's refusal is passed on as it stands, and neither the session nor the file may take a
  // name that was not accepted.
  EXPECT_EQ(broadcast(refusing).error(), "error: name taken");
  EXPECT_EQ(session_vanity(), std::nullopt);
  EXPECT_EQ(read(wallet_file()), original);

  TestNode node(NodeScript{.payload = bytes_of("ok")});
  // A wallet file that now belongs to another address is left alone; the session still learns.
  const std::string foreign = serialize_saved_wallet(saved(kOtherAddress, std::nullopt));
  write(wallet_file(), foreign);
  ASSERT_TRUE(broadcast(node));
  EXPECT_EQ(session_vanity(), "alice.bvtc");
  // The address in the file is compared with the session's before writing. Without that, the name
  // would end up in someone else's wallet.
  EXPECT_EQ(read(wallet_file()), foreign);

  // A deleted wallet file is not brought back.
  fs::remove(wallet_file());
  // A new name is used so that the session's change can be told from the one made by the previous
  // broadcast.
  ASSERT_TRUE(broadcast(node, "carol"));
  EXPECT_EQ(session_vanity(), "carol.bvtc");
  EXPECT_FALSE(fs::exists(wallet_file()));
}

TEST_F(VanityUpdateTest, OnlyAVanityRecordOfTheActiveWalletCounts) {
  const std::string original = serialize_saved_wallet(saved(kOwnAddress, std::nullopt));
  write(wallet_file(), original);
  // A record that would be accepted as it is. The space before the address is deliberate: the last
  // part of the test shows that it does not prevent the match.
  const Json base = {{"txtype", 12},
                     {"timestamp", 1},
                     {"address", std::string(" ") + kOwnAddress},
                     {"vanity_address", std::string(15, ' ') + "alice.bvtc"},
                     {"txfee", 500000000}};
  // Each row replaces one member of the valid record, so that member alone is the reason for the
  // refusal. The comparison of addresses respects case, and a name that is blank before its dot
  // does not count.
  struct Case {
    const char* what;
    const char* key;
    Json value;
  } cases[] = {
      {"another kind", "txtype", 2},
      {"kind as text", "txtype", "12"},
      {"another wallet", "address", kOtherAddress},
      {"upper-case address", "address", core::ascii_upper(kOwnAddress)},
      {"address not text", "address", 5},
      {"no name", "vanity_address", "      .bvtc"},
      {"no dot", "vanity_address", "alice"},
  };
  for (const auto& c : cases) {
    Json record = base;
    record[c.key] = c.value;
    // The function reports nothing back, so the session and the file are the only places where a
    // wrong acceptance would show.
    record_broadcast_vanity_address(state_, record);
    EXPECT_EQ(session_vanity(), std::nullopt) << c.what;
    EXPECT_EQ(read(wallet_file()), original) << c.what;
  }
  Json wrapped = base;
  // 268 is 256 + 12, so its low byte is 12, the vanity kind, and the record is accepted.
  wrapped["txtype"] = 268;  // the low byte is the kind
  record_broadcast_vanity_address(state_, wrapped);
  EXPECT_EQ(session_vanity(), "alice.bvtc");
  ASSERT_TRUE(clear_active_wallet(state_));
  record_broadcast_vanity_address(state_, base);  // no wallet: nothing to do, nothing fails
}

}  // namespace
}  // namespace brevane::app
