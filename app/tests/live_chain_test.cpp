// The busy chain served as a node serves it (test_support's LiveChain): the history commands
// through the dispatcher, signature checks and broadcasts through the node client.
#include "live_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "blocks/collateral.h"
#include "blocks/fee_rules.h"
#include "blocks/loan_payment.h"
#include "blocks/record_binary.h"
#include "blocks/record_json.h"
#include "blocks/signing.h"
#include "blocks/swap.h"
#include "blocks/transfer.h"
#include "chain_scenario.h"
#include "command_contract/dispatcher.h"
#include "command_contract/task_pool.h"
#include "commands/commands_balance_registration.h"
#include "common/hex.h"
#include "dispatch_call.h"
#include "fixture_wallets.h"
#include "scheduler_clock.h"
#include "settings_env_fixture.h"
#include "shell/headless_platform.h"
#include "test_node.h"
#include "wallet_app/wallet_state.h"
#include "wallets/wallet_bytes.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;
using testing::ChainScenario;
using testing::ChainTransaction;
using testing::kChainCounterparty;
using testing::kChainHeight;

// Loaded on first use and kept for the life of the process, so the returned reference stays valid.
// An index past the loaded wallets throws.
const brevane::testing::FixtureWallet& fixture(std::size_t index) {
  static const auto wallets =
      brevane::testing::load_fixture_wallets(brevane::testing::kFixtureWalletsDir);
  return wallets.at(index);
}

// Built once, around the address of fixture wallet 0, and shared as const. What a test broadcasts
// shows up in its own chain_, not here, so busy() keeps giving the starting point to compare with.
const ChainScenario& busy() {
  static const ChainScenario scenario = testing::make_busy_chain_scenario(fixture(0).short_address);
  return scenario;
}

// Folds a failed request into a text of its own, so that one comparison covers both outcomes and a
// mismatch prints the reason.
std::string text_of(const std::expected<core::Bytes, std::string>& reply) {
  return reply ? std::string(reply->begin(), reply->end()) : "(failed " + reply.error() + ")";
}

// Each test gets a fresh chain, node and dispatcher, so a transaction mined in one test is not
// seen by the next. Commands go through call() and raw node requests through ask(); both reach the
// same node_.
class LiveChainTest : public brevane::testing::SettingsEnvTest {
 protected:
  void SetUp() override {
    SettingsEnvTest::SetUp();
    // The background lane's spacing passes on a clock of the test's own.
    use_test_settings_and_clock(dir(), state_, clock_);
    // The tests name commands by text, so the registry has to be filled before the first dispatch.
    register_all_commands(registry_);
    // The fixture wallet's own keys: the node refuses a broadcast signed under any other.
    ASSERT_TRUE(set_active_wallet(
        state_, ActiveWallet{"alpha.wallet", (dir() / "alpha.wallet").string(),
                             core::WalletKeys{fixture(0).short_address, fixture(0).public_key,
                                              core::SecretString(fixture(0).private_key)},
                             std::nullopt, core::SecretString(std::string("wallet key"))}));
    // From here on node_ answers out of chain_, which is why tests can send to the one and inspect
    // the other.
    chain_.serve(node_);
  }

  // Points the command at the test node and parses its answer. A failure is recorded but does not
  // stop the test: the caller gets a null Json, and its own comparisons then fail as well.
  Json call(const std::string& name, Json args) {
    args["broadcastNode"] = node_.address_text();
    // The trip through text gives the arguments the types a parser gives. A limit written as the
    // int 5 is stored as a signed number, and comes back from the parser as an unsigned one.
    const Answer answer = dispatch_and_wait(dispatcher_, name, Json::parse(args.dump()));
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error());
    return answer ? Json::parse(*answer) : Json();
  }

  // Uses the node client without the dispatcher, so a test sees the node's raw reply and can send
  // input that no command would build. The connection runs under the test identity, whoever signed
  // the input.
  std::expected<core::Bytes, std::string> ask(core::NodeRequestCode code, std::string input) {
    return core::send_node_request(testing::test_wallet_identity(), code, std::move(input),
                                   node_.endpoint(), 7);
  }

  // Members are built in this order and destroyed in reverse. The dispatcher is made from the
  // state, platform, registry and pool, so it must come after them, and the node goes away before
  // the chain that it serves.
  testing::LiveChain chain_{busy()};
  testing::TestNode node_;
  std::atomic<RpcClock::rep> clock_{0};
  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

// The two overloads take the ids from a command's answer and from a slice of the scenario. Both
// keep order and duplicates, so a page can be compared with the expected entries as a plain
// vector.
std::vector<std::string> txids(const Json& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry["txid"].get<std::string>());
  return out;
}

std::vector<std::string> txids(std::vector<ChainTransaction>::const_iterator from,
                               std::vector<ChainTransaction>::const_iterator to) {
  std::vector<std::string> out;
  for (; from != to; ++from) out.push_back(from->txid);
  return out;
}

// Checks the shared scenario without a node. The tests below rely on this shape, such as the
// single repeated entry, so a change to the scenario shows here first.
TEST(BusyChain, HoldsTheKindsStatusesAndDuplicateThePageShows) {
  const ChainScenario& chain = busy();
  std::set<std::string> distinct;
  std::set<std::uint8_t> kinds;
  // An entry with block 0 is unmined. A mined one is shallow when it lies fewer than 20 blocks
  // below kChainHeight and deep otherwise: 19 below is shallow, 20 below is deep.
  int unmined = 0, shallow = 0, deep = 0, repeats = 0;
  for (std::size_t i = 0; i < chain.history.size(); ++i) {
    const ChainTransaction& tx = chain.history[i];
    distinct.insert(tx.txid);
    // The first byte of a transaction is its type.
    kinds.insert(tx.bytes.front());
    if (i > 0 && chain.history[i - 1].txid == tx.txid) ++repeats;
    (tx.block == 0 ? unmined : kChainHeight - tx.block < 20 ? shallow : deep) += 1;
    // Blocks may stay equal or rise from one entry to the next but not fall. Unmined entries are
    // left out, since their 0 would look like a fall.
    if (i > 0 && tx.block != 0) {
      EXPECT_GE(tx.block, chain.history[i - 1].block) << i;
    }
    // Each loan payment names the contract that the contract lookup answers.
    if (tx.bytes.front() == 8) {
      // The type byte is not part of the record, so parsing starts at the second byte.
      const auto payment =
          core::from_bytes<core::ContractPaymentTransaction>(core::ByteView(tx.bytes).subspan(1));
      ASSERT_TRUE(payment);
      EXPECT_TRUE(chain.loan_contracts.contains(payment->unsigned_contract_payment.contract_hash));
    }
  }
  EXPECT_GE(distinct.size(), 250u);
  EXPECT_GE(kinds.size(), 10u);
  EXPECT_EQ(repeats, 1);
  // With one adjacent repeat counted above, this sum leaves no room for a second duplicate
  // elsewhere in the list.
  EXPECT_EQ(distinct.size() + 1, chain.history.size());
  EXPECT_EQ(unmined, 3);
  EXPECT_EQ(shallow, 10);
  EXPECT_GT(deep, 200);
}

TEST_F(LiveChainTest, HistoryPagesCountFromTheOldestAndLatestFromTheNewest) {
  const auto& history = busy().history;
  // Stops at the end of the history, so a position past it gives end() and not an iterator out of
  // range.
  const auto at = [&](std::size_t i) {
    return history.begin() + long(std::min(i, history.size()));
  };
  struct Window {
    std::uint32_t skip, limit;
    std::size_t from, to;  // the history entries answered
  };
  // Pages are cut by position with duplicates kept. A skip equal to the length gives an empty
  // page, and so does a limit of 0. The third row expects everything from entry 200 on in one page
  // of 100, so it holds as long as the history has at most 300 entries.
  const std::vector<Window> windows = {
      {0, 100, 0, 100},
      {100, 100, 100, 200},  // the repeated entry: 99 distinct transactions
      {200, 100, 200, history.size()},
      {199, 2, 199, 201},  // skipping the distinct count after two pages repeats one entry
      {std::uint32_t(history.size()), 100, history.size(), history.size()},
      {0, 0, 0, 0},
  };
  for (const Window& w : windows) {
    const Json page = call("paged_address_history", {{"skip", w.skip}, {"limit", w.limit}});
    EXPECT_EQ(txids(page), txids(at(w.from), at(w.to))) << w.skip << "/" << w.limit;
  }
  const auto second = txids(call("paged_address_history", {{"skip", 100}, {"limit", 100}}));
  // The page has 100 entries, so 99 distinct ids put the repeat inside it. A caller that advanced
  // by distinct ids would ask for 199 next and see one entry again.
  EXPECT_EQ(std::set<std::string>(second.begin(), second.end()).size(), 99u);

  const Json latest = call("latest_address_transactions", {{"limit", 5}});
  // The scenario runs from oldest to newest and the command answers newest first, so the last five
  // entries are turned round.
  std::vector<std::string> newest = txids(at(history.size() - 5), at(history.size()));
  std::ranges::reverse(newest);
  EXPECT_EQ(txids(latest), newest);
  // The newest entry is an unmined one, reported with height 0.
  EXPECT_EQ(latest[0]["block_height"], 0);
}

TEST_F(LiveChainTest, SignatureChecksAnswerValidOnlyUnderTheSignersKey) {
  // Any 64 hex digits will do as a hash: the node checks the signature over them and needs no
  // transaction behind them.
  const std::string hash(64, 'c');
  const std::string alpha_signature =
      core::sign_transaction_hash(hash, fixture(0).private_key).value();
  // The second row is valid just as long as kChainCounterparty is the address that belongs to
  // these test keys.
  const std::string counterparty_signature =
      core::sign_transaction_hash(hash, testing::test_wallet_keys().private_key_hex.view()).value();
  struct Case {
    std::string message, signer, signature, want;
  };
  // Each invalid row is the first row with one part changed, either the signer or the message, so
  // a wrong "valid" points to the part that was not checked. An unregistered signer also gives
  // "invalid" and not an error.
  const std::vector<Case> cases = {
      {hash, fixture(0).short_address, alpha_signature, "valid"},
      {hash, std::string(kChainCounterparty), counterparty_signature, "valid"},
      {hash, fixture(1).short_address, alpha_signature, "invalid"},  // another fixture's key
      {std::string(64, 'd'), fixture(0).short_address, alpha_signature, "invalid"},
      {hash, std::string(kChainCounterparty), alpha_signature, "invalid"},
      // An address no one has registered.
      {hash, "fedcba9876543210fedcba9876543210fedcba98.bvtc", alpha_signature, "invalid"},
  };
  for (const Case& c : cases) {
    // The request is one text of three parts joined by bars: message, signer, signature.
    EXPECT_EQ(text_of(ask(core::NodeRequestCode::kVerifySignedMessage,
                          c.message + "|" + c.signer + "|" + c.signature)),
              c.want)
        << c.signer << " " << c.message.substr(0, 4);
  }
}

// The flat JSON a broadcast command sends: the unsigned record's members, then the rest.
template <class Signed>
std::string flat_json(const Signed& record) {
  // Opens nested objects by one level and keeps the order of the record: {"a":{"b":1},"c":2}
  // becomes {"b":1,"c":2}. Two members of the same name would collapse into one, with the later
  // value.
  const Json nested = core::record_to_value_infallible(record);
  Json flat = Json::object();
  for (const auto& [key, value] : nested.items()) {
    if (value.is_object()) {
      for (const auto& [inner, member] : value.items()) flat[inner] = member;
    } else {
      flat[key] = value;
    }
  }
  return flat.dump();
}

std::string signed_by(const std::string& hash, std::string_view private_key) {
  // value() throws when signing fails, which ends the test as a failure and keeps an empty
  // signature from being sent.
  return core::sign_transaction_hash(hash, private_key).value();
}

// The busy chain's balance of an asset (code 23), which the node answers for every wallet.
std::uint64_t chain_balance(std::string_view asset) {
  const core::Bytes& rows = busy().replies.at(23);
  // A row is 27 bytes, with the asset's name at its start and the balance in the eight bytes from
  // offset 19. A rest shorter than a row is not read.
  for (std::size_t at = 0; at + 27 <= rows.size(); at += 27) {
    // Compares as many bytes as `asset` has, so "BVTC" matches its padded form in the row. The
    // first match wins, so the name passed in should not be the beginning of another asset's name.
    if (std::string(rows.begin() + long(at), rows.begin() + long(at + asset.size())) != asset)
      continue;
    std::uint64_t balance = 0;
    // The lowest byte comes first in the row, so the loop starts from the highest: bytes 01 02
    // followed by zeros give 0x0201, or 513.
    for (int i = 7; i >= 0; --i) balance = balance << 8 | rows[at + 19 + std::size_t(i)];
    return balance;
  }
  return 0;
}

// The node checks every broadcast as a node does: each signature over the transaction's hash
// under the key it knows for the signer, the claim's fixed fee, and the signers' balances. A
// refusal leaves the chain as it was; the last row shows the same checks let a good one through.
TEST_F(LiveChainTest, TheNodeRefusesABadSignatureAFeeBelowTheChainsAndAnOverdraft) {
  const std::string alpha = fixture(0).short_address;
  const std::string other(kChainCounterparty);
  const std::string alpha_key = fixture(0).private_key;
  const std::string other_key(testing::test_wallet_keys().private_key_hex.view());
  const std::uint64_t coins = chain_balance("BVTC");
  // A missing row gives a balance of 0 and stops the test here. Without this check, coins -
  // 1000000 below could wrap round to a huge value.
  ASSERT_GT(coins, 2000000u);
  // Raised for each record built. Two rows use the same value and fee, and would otherwise
  // describe the same transaction with the same hash.
  std::uint32_t time = testing::kChainTime;
  const auto transfer = [&](std::uint64_t value, std::uint64_t fee, std::string_view key,
                            bool other_digest = false) {
    const auto record =
        core::new_unsigned_transfer(2, ++time, value, "BVTC           ", 0, alpha, other, fee);
    const std::string hash = core::hash_unsigned_transfer(record);
    // A well-formed signature over the digest of another transaction.
    const std::string signed_hash = other_digest ? std::string(64, 'c') : hash;
    return flat_json(core::new_signed_transfer(record, signed_by(signed_hash, key)));
  };
  // The first party's signature is good in both uses, so second_key alone decides whether the swap
  // is valid.
  const auto swap = [&](std::string_view second_key) {
    const std::uint32_t at = ++time;
    const auto record =
        core::new_unsigned_swap(6, at, at + 3600, "TOKA           ", 0, 10, "BVTC           ", 0,
                                100000000, alpha, other, 1, 1000000, 100000000, 100000000);
    const std::string hash = core::hash_unsigned_swap(record);
    return flat_json(
        core::new_signed_swap(record, signed_by(hash, alpha_key), signed_by(hash, second_key)));
  };
  // The signature covers whatever fee is passed in and is good in itself, so a refusal can come
  // from the fee alone.
  const auto claim = [&](std::uint64_t fee) {
    const auto record =
        core::new_unsigned_collateral_claim(9, ++time, busy().claimable_loan.txid, alpha, fee);
    const std::string hash = core::hash_unsigned_collateral_claim(record);
    return flat_json(core::new_signed_collateral_claim(record, signed_by(hash, alpha_key)));
  };
  struct Case {
    std::string what, input, answer;
  };
  // The overdraft rows sit right at the edge. A value of coins - 1000000 with a fee of 1000001
  // comes to coins + 1 and is refused; with a fee of 1000000 it comes to exactly coins and passes.
  // The inputs are built and signed before the first one is sent.
  const std::vector<Case> cases = {
      {"signed over another digest", transfer(1000, 1000000, alpha_key, true),
       "error: invalid signature"},
      {"signed under another wallet's key", transfer(1000, 1000000, other_key),
       "error: invalid signature"},
      {"a swap countersigned under the first party's key", swap(alpha_key),
       "error: invalid signature"},
      {"a claim below the chain's fixed fee", claim(core::kCollateralClaimFee - 1),
       "error: fee too low"},
      {"more coins than the balance", transfer(coins, 1, alpha_key), "error: insufficient balance"},
      {"the whole balance and a fee on top", transfer(coins - 1000000, 1000001, alpha_key),
       "error: insufficient balance"},
      {"a swap countersigned by the second party", swap(other_key), "accepted"},
      {"the whole balance with its fee", transfer(coins - 1000000, 1000000, alpha_key), "accepted"},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, because accepted rows make the history longer.
    const std::size_t before = chain_.history().size();
    EXPECT_EQ(text_of(ask(core::NodeRequestCode::kBroadcastTransaction, c.input)), c.answer)
        << c.what;
    EXPECT_EQ(chain_.history().size(), before + (c.answer == "accepted" ? 1 : 0)) << c.what;
  }
}

// The decoded fields of a broadcast are the record's own, in atomic units and padded texts.
TEST(DecodedBroadcast, GivesTheRecordsFieldsAndWhatEachSignerSpends) {
  const auto record =
      core::new_unsigned_transfer(2, testing::kChainTime, 125000000, "KITTY          ", 3,
                                  fixture(0).short_address, fixture(1).short_address, 1000000);
  const std::string hash = core::hash_unsigned_transfer(record);
  const auto bytes = core::record_to_bytes(
      core::new_signed_transfer(record, signed_by(hash, fixture(0).private_key)));
  ASSERT_TRUE(bytes);
  const auto decoded = testing::decode_broadcast(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->txid, hash);
  // The whole object is compared, so a missing or an extra member fails too. The coin's name keeps
  // its padding here, while the spends below give it without.
  EXPECT_EQ(decoded->fields,
            Json::parse(R"({"txtype":2,"time":)" + std::to_string(testing::kChainTime) +
                        R"(,"value":125000000,"coin":"KITTY          ","nft_series":3,"sender":")" +
                        fixture(0).short_address + R"(","receiver":")" + fixture(1).short_address +
                        R"(","txfee":1000000,"txid":")" + hash + R"("})"));
  // The sender gives up two things: the NFT units being sent and the fee, which is paid in BVTC
  // whatever asset is transferred.
  ASSERT_EQ(decoded->spends.size(), 2u);
  EXPECT_EQ(decoded->spends[0].asset, "KITTY");
  EXPECT_EQ(decoded->spends[0].series, 3u);
  EXPECT_EQ(decoded->spends[0].amount, 125000000u);
  EXPECT_EQ(decoded->spends[1].asset, "BVTC");
  EXPECT_EQ(decoded->spends[1].amount, 1000000u);
  // A type byte of 2 followed by three bytes is far too short for a transfer, so the result is
  // empty.
  EXPECT_FALSE(testing::decode_broadcast(core::Bytes{2, 1, 2, 3}));
}

// The campaign answer is the one asked for: the advertiser's campaign, its page by skip and limit.
TEST_F(LiveChainTest, CampaignHistoryAnswersTheQuery) {
  const std::string agency(kChainCounterparty);
  // `total` counts the campaign's matching records, not the rows of the page: skipping 100 of 150
  // answers 50 rows and still a total of 150.
  struct Case {
    std::string advertiser, campaign;
    std::uint32_t skip, limit;
    std::string total;
    std::vector<std::string> keywords;  // first and last of the rows, or none
    std::size_t rows;
  };
  // Keywords count from 1 and skip from 0, so a skip of 148 with a limit of 1 answers page-149.
  // The last row asks for campaign 8 under another advertiser and gets nothing, so both parts of
  // the query must match.
  const std::vector<Case> cases = {
      {agency, "7", 0, 100, "1", {"wallet", "wallet"}, 1},
      {agency, "8", 0, 100, "150", {"page-001", "page-100"}, 100},
      {agency, "8", 100, 100, "150", {"page-101", "page-150"}, 50},
      {agency, "8", 148, 1, "150", {"page-149", "page-149"}, 1},
      {agency, "9", 0, 100, "0", {}, 0},
      {fixture(0).short_address, "8", 0, 100, "0", {}, 0},
  };
  for (const Case& c : cases) {
    const Json answer = call("marketing_campaign_history", {{"advertiser", c.advertiser},
                                                            {"campaign", c.campaign},
                                                            {"skip", c.skip},
                                                            {"limit", c.limit}});
    // Adds the query to each failure message below, up to the end of this round of the loop.
    SCOPED_TRACE(c.advertiser + " " + c.campaign + " " + std::to_string(c.skip));
    EXPECT_EQ(answer["total_records"], c.total);
    ASSERT_EQ(answer["rows"].size(), c.rows);
    // `keywords` is empty for these rows, and front() on an empty vector is undefined.
    if (c.rows == 0) continue;
    EXPECT_EQ(answer["rows"].front()["keyword"], c.keywords.front());
    EXPECT_EQ(answer["rows"].back()["keyword"], c.keywords.back());
  }
}

TEST_F(LiveChainTest, ABroadcastIsMinedAtTheNextHeightAndListedNewest) {
  const auto record = core::new_unsigned_transfer(2, testing::kChainTime, 300000000,
                                                  "BVTC           ", 0, fixture(0).short_address,
                                                  std::string(kChainCounterparty), 1000000);
  const std::string hash = core::hash_unsigned_transfer(record);
  const std::string input = flat_json(core::new_signed_transfer(
      record, core::sign_transaction_hash(hash, fixture(0).private_key).value()));

  EXPECT_EQ(text_of(ask(core::NodeRequestCode::kBroadcastTransaction, input)), "accepted");
  // The very same text sent again has the same hash, and the node refuses it as known.
  EXPECT_EQ(text_of(ask(core::NodeRequestCode::kBroadcastTransaction, input)),
            "error: transaction already known");
  // Up by one after two sends, so the refused repeat added no block.
  EXPECT_EQ(chain_.height(), kChainHeight + 1);
  EXPECT_EQ(call("current_block_height", Json::object()), kChainHeight + 1);

  // The scenario's own length used as the skip passes over its entries and leaves just what this
  // test added.
  const std::size_t held = busy().history.size();
  const Json page = call("paged_address_history", {{"skip", held}, {"limit", 100}});
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["txid"], hash);
  EXPECT_EQ(page[0]["block_height"], kChainHeight + 1);
  // The scenario ends in unmined entries, yet the broadcast is listed before them: newest goes by
  // place in the history, not by block height.
  const Json latest = call("latest_address_transactions", {{"limit", 1}});
  EXPECT_EQ(txids(latest), std::vector<std::string>{hash});
  EXPECT_EQ(call("transaction_by_txid", {{"txid", hash}})["block_height"], kChainHeight + 1);
}

// The two broadcast commands whose builders ask the node first, against the busy chain: the
// claim of the loan the wallet lent and the issue of more of its own token. Each row names what
// the node must have received and, for a refusal, the command's failure text.
TEST_F(LiveChainTest, BuildersThatAskTheNodeFirstBroadcastWhatTheChainAllows) {
  // Signing settings: the network comes from the node sections, no wallet key is asked for.
  write(dir() / "settings.ini",
        "[Paths]\nBLOCK_PATH = blocks\nTORRENT_PATH = torrents\nDB_PATH = state\nWALLET_PATH = \n"
        "WALLET_NAME = node.wallet\nBALANCE_SHEET = balance_sheet\n[Settings]\n"
        "PUBLIC_IP = 127.0.0.1\nRPC_PORT = 50050\nTESTNET_RPC_PORT = 50053\n"
        "INCOMING_CONNECTIONS = 1\nOUTGOING_CONNECTIONS = 2\n[Piggyback]\nPIGGYBACK_1 = " +
            node_.address_text() +
            "\n[Postgres-Testnet]\nuser = brevane_gui\ndbname = brevane_gui\n[GUI]\n"
            "REQUIRE_KEY_BEFORE_SIGNING = false\n");
  const std::string claimable = busy().claimable_loan.txid;
  const std::string borrowed = busy().loan_contract.txid;
  // An empty id would also be found in any transaction body by the search further down, so that
  // check would prove nothing.
  ASSERT_FALSE(claimable.empty());
  // Rows with a failure leave kind, named and mined at their defaults; the loop moves on before it
  // reads them.
  struct Case {
    std::string command;
    Json args;
    std::uint8_t asked;   // the lookup code the builder sends before the broadcast
    std::string failure;  // empty: accepted, a transaction of `kind` naming `named`
    std::uint8_t kind = 0;
    std::string named{};
    Json mined = Json::object();  // fields the node decoded, as typed (atomic units)
  };
  // Each row expects the lookup, the refused ones too, so even an amount of zero is turned down
  // after the node was asked. The issue row types its ticker in lower case and its amounts as
  // text, and expects the record to hold the padded upper-case name and real numbers.
  const std::vector<Case> cases = {
      {"broadcast_collateral_claim_transaction",
       {{"contractHash", claimable}},
       33,
       "",
       9,
       claimable},
      {"broadcast_collateral_claim_transaction",
       {{"contractHash", borrowed}},
       33,
       "This loan is not currently eligible for a collateral claim."},
      {"broadcast_collateral_claim_transaction",
       {{"contractHash", std::string(64, 'e')}},
       33,
       "error: loan contract not found"},
      {"broadcast_issue_token_transaction",
       {{"ticker", "toka"}, {"number", "2500"}, {"txfee", "10000000000"}},
       35,
       "",
       11,
       "TOKA",
       {{"ticker", "TOKA           "}, {"number", 2500}, {"txfee", 10000000000}}},
      {"broadcast_issue_token_transaction",
       {{"ticker", "TOKA"}, {"number", "0"}, {"txfee", "10000000000"}},
       35,
       "Issue token amount must be greater than zero."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const std::size_t before = chain_.history().size();
    // Connections of earlier rows stay in the node's list, so this count is the index of the first
    // one made by the current row.
    const std::size_t asked_before = node_.connections().size();
    Json args = c.args;
    args["broadcastNode"] = node_.address_text();
    const Answer answer = dispatch_and_wait(dispatcher_, c.command, Json::parse(args.dump()));
    // Waits up to five seconds for that connection to be recorded. Without it,
    // received[asked_before] below could lie past the end.
    ASSERT_TRUE(node_.wait_for_connections(asked_before + 1, std::chrono::seconds(5)))
        << (answer ? *answer : answer.error());
    const auto received = node_.connections();
    ASSERT_TRUE(received[asked_before].frame);
    EXPECT_EQ(received[asked_before].frame->code, c.asked);
    if (!c.failure.empty()) {
      ASSERT_FALSE(answer);
      // The expected text has to occur somewhere in the error, so words placed before it by the
      // command do no harm.
      EXPECT_NE(answer.error().find(c.failure), std::string::npos) << answer.error();
      EXPECT_EQ(chain_.history().size(), before);
      continue;
    }
    ASSERT_TRUE(answer) << answer.error();
    const Json result = Json::parse(*answer);
    EXPECT_EQ(result["response"], "accepted");
    // Holds the history in a local of its own, because `mined` refers to its last entry until the
    // end of the round.
    const auto history = chain_.history();
    ASSERT_EQ(history.size(), before + 1);
    const ChainTransaction& mined = history.back();
    EXPECT_EQ(result["txid"], mined.txid);
    EXPECT_EQ(mined.bytes.front(), c.kind);
    const std::string body(mined.bytes.begin(), mined.bytes.end());
    // A contract hash may sit in the record as raw bytes and a ticker sits there as text, so both
    // forms are searched. "TOKA" is not hex, so for that row the text search alone counts.
    const auto id = core::hex_decode(c.named);
    const bool names = body.find(c.named) != std::string::npos ||
                       (id && body.find(std::string(id->begin(), id->end())) != std::string::npos);
    EXPECT_TRUE(names) << "the transaction names " << c.named;
    const auto decoded = testing::decode_broadcast(mined.bytes);
    ASSERT_TRUE(decoded);
    // Compares the fields that the row lists and no others; a claim row lists none, so this loop
    // does nothing for it.
    for (const auto& [key, value] : c.mined.items()) EXPECT_EQ(decoded->fields[key], value) << key;
  }
  // The claim is on the chain now: the node reports the collateral claimed, the other not.
  EXPECT_EQ(call("collateral_status", {{"contractHash", claimable}}),
            Json::parse(R"({"claimed":true})"));
  EXPECT_EQ(call("collateral_status", {{"contractHash", borrowed}}),
            Json::parse(R"({"claimed":false})"));
}

// Each NFT series the wallet holds has its own details answer; an unknown one is an error.
TEST_F(LiveChainTest, NftDetailsAnswerTheSeriesAskedFor) {
  // The name and the series together pick the answer: BADGE with series 1 is reported as BADGE_1.
  const Json badge = call("nft_details", {{"nftName", "BADGE"}, {"series", 1}});
  EXPECT_EQ(badge["asset_name"], "BADGE_1");
  EXPECT_EQ(badge["creator"], fixture(0).short_address);
  EXPECT_EQ(badge["metadata_uri"], "ipfs://bafyBadge/metadata/1.json");
  const Json kitty = call("nft_details", {{"nftName", "KITTY"}, {"series", 3}});
  EXPECT_EQ(kitty["asset_name"], "KITTY_3");
  EXPECT_EQ(kitty["creator"], std::string(kChainCounterparty));
  // Dispatched directly because call() would record the expected error as a test failure.
  Json args{{"nftName", "KITTY"}, {"series", 4}, {"broadcastNode", node_.address_text()}};
  const Answer unknown = dispatch_and_wait(dispatcher_, "nft_details", Json::parse(args.dump()));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "error: NFT not found");
  // Balances count NFT items in atomic units: five BADGE items, one KITTY.
  const Json balances = call("get_active_wallet_balances", Json::object());
  std::map<std::string, std::string> held;
  // Keyed by the asset's text, so a later row with the same text would replace an earlier one.
  for (const auto& row : balances) held[row["asset"].get<std::string>()] = row["balance"];
  // One item is 100000000 atomic units, so five make 500000000. An asset that is not listed reads
  // as an empty text here and fails the comparison.
  EXPECT_EQ(held["BADGE"], "500000000");
  EXPECT_EQ(held["KITTY"], "100000000");
}

}  // namespace
}  // namespace brevane::app
