/*
 * Checks the command table, the registry of command bodies and the dispatcher by what they give
 * back. The table tests compare rows with a text list and with fixed numbers. The DispatchTest
 * cases fill a registry, send a name with a JSON or bytes payload, and compare the Answer: JSON
 * text on success, a message on failure. The dispatcher is built before a test adds its bodies, so
 * it has to see the registry as it stands at the time of the call. Window-thread commands answer
 * during the call and task commands from the pool, which is why most tests wait on a future.
 */
#include "command_contract/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "build_paths.h"
#include "command_contract/task_pool.h"
#include "main/all_command_args.h"
#include "shell/headless_platform.h"
#include "wallet_app/wallet_state.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;

// The words are those of command_table.txt and hold no spaces, because describe_row separates the
// parts of a row with spaces. A type without a case here yields "?", which shows up as a mismatch
// in the row comparison.
std::string_view type_word(ArgType type) {
  switch (type) {
    case ArgType::kText:
      return "text";
    case ArgType::kOptionalText:
      return "optional_text";
    case ArgType::kBoolean:
      return "boolean";
    case ArgType::kOptionalBoolean:
      return "optional_boolean";
    case ArgType::kU8:
      return "unsigned_8-bit";
    case ArgType::kU16:
      return "unsigned_16-bit";
    case ArgType::kU32:
      return "unsigned_32-bit";
    case ArgType::kTextList:
      return "list_of_text";
    case ArgType::kGuiSettings:
      return "GuiSettingsView";
    case ArgType::kOptionalGuiSettings:
      return "optional_GuiSettingsView";
  }
  return "?";
}

// One line per command: name, state, runs, then key:type in reading order.
std::string describe_row(std::size_t index) {
  // A command x that takes state, runs as a task and reads one u32 under the key series becomes "x
  // state task series:unsigned_32-bit". Without state the second word is "-", so the columns keep
  // their places.
  const auto& info = kCommandTable[index];
  std::string line(info.name);
  line += info.takes_state ? " state" : " -";
  line += info.runs == Runs::kWindowThread ? " window" : " task";
  // The order of the arguments counts, since the finished line is compared as a whole: two swapped
  // arguments make the row differ.
  for (const auto& arg : command_arguments(index)) {
    line += " ";
    line.append(arg.key).append(":").append(type_word(arg.type));
  }
  return line;
}

// Names of rows without a body are gathered first and printed together, so one run shows the whole
// gap and not just its first row.
TEST(CommandRegistry, EveryCommandOfTheTableHasABody) {
  CommandRegistry registry;
  register_all_commands(registry);
  std::vector<std::string_view> missing;
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (!registry.has(i)) missing.push_back(kCommandTable[i].name);
  }
  // The count is written out here and again in the uniqueness test below; adding or removing a
  // command means changing both, as well as the list file.
  EXPECT_EQ(kCommandCount, 92u);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Row i of the table must equal the i-th remaining line of the file, so the order of commands is
// part of the check.
TEST(CommandTable, MatchesTheCommandListRowForRow) {
  std::ifstream in(std::string(brevane::testing::test_data_dir()) + "/command_table.txt");
  // A file that can't be opened stops the test here; otherwise it would look like an empty list.
  ASSERT_TRUE(in);
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Trailing spaces are already gone, so a line of spaces counts as empty. Lines with # in the
    // first column are comments; a # after leading spaces is not.
    if (!line.empty() && line.front() != '#') expected.push_back(line);
  }
  // This has to be an assertion that stops the test, because the loop below indexes expected up to
  // kCommandCount.
  ASSERT_EQ(expected.size(), kCommandCount);
  for (std::size_t i = 0; i < kCommandCount; ++i) EXPECT_EQ(describe_row(i), expected[i]);
}

TEST(CommandTable, NamesAreUniqueWithinTheLengthBoundsAndFiveRunOnTheWindowThread) {
  std::set<std::string_view> names;
  std::set<std::string_view> window;
  // The start values lie outside the expected range of 8 to 38, so the first row replaces both.
  std::size_t shortest = 100, longest = 0;
  for (const auto& info : kCommandTable) {
    names.insert(info.name);
    shortest = std::min(shortest, info.name.size());
    longest = std::max(longest, info.name.size());
    if (info.runs == Runs::kWindowThread) window.insert(info.name);
  }
  // A set drops repeats, so 92 entries for 92 rows means that no name occurs twice.
  EXPECT_EQ(names.size(), 92u);
  EXPECT_EQ(shortest, 8u);
  EXPECT_EQ(longest, 38u);
  // Both sides are sorted sets: the order of the names in this list doesn't matter, but a sixth
  // window-thread command or a missing one fails.
  EXPECT_EQ(window,
            (std::set<std::string_view>{"clear_system_clipboard", "get_app_status", "lock_wallet",
                                        "open_external_url", "select_settings_path"}));
}

TEST(CommandTable, MatchesNamesExactly) {
  for (const auto& info : kCommandTable) EXPECT_TRUE(find_command(info.name)) << info.name;
  // The near misses change case, spacing, separator or length by little. "nft_lis" has 7
  // characters, one below the shortest name, and the one ending in "transactions" has 39, one
  // above the longest, so both sides of the length bounds are tried.
  for (std::string_view near :
       {"Lock_wallet", "lock_wallet ", " lock_wallet", "lock-wallet", "LOCK_WALLET", "lock_walle",
        "lock_wallets", "nft_lis", "broadcast_collateral_claim_transactions", "", "x"}) {
    EXPECT_FALSE(find_command(near)) << "'" << near << "'";
  }
}

// A dispatcher over a headless platform whose registry the test fills.
class DispatchTest : public ::testing::Test {
 protected:
  // Sends one command and blocks until its answer arrives. The default payload is JSON null, as
  // from a call without arguments. The callback refers to locals of this function, so it must not
  // run after call has returned.
  Answer call(std::string name, Payload payload = Json()) {
    std::promise<Answer> answer;
    auto future = answer.get_future();
    // The counter is raised before the promise is set, so it is at least 1 once get() returns. A
    // repeated answer is seen here as a count above 1.
    std::atomic<int> answers{0};
    dispatcher_.dispatch({std::move(name), std::move(payload), [&](Answer a) {
                            ++answers;
                            answer.set_value(std::move(a));
                          }});
    Answer result = future.get();
    EXPECT_EQ(answers.load(), 1);
    return result;
  }
  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  // Members are built in the order of declaration and destroyed in reverse. The dispatcher is
  // given the four members above, so it has to stay last: they exist before it and go after it.
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
};

// Three refusals are kept apart: a name that isn't in the table, a table row whose body was not
// registered, and the false that dispatch_command returns.
TEST_F(DispatchTest, AnswersUnknownNamesAndRowsWithoutBody) {
  EXPECT_EQ(call("x").error(), "Command x not found");
  EXPECT_EQ(call("Lock_wallet").error(), "Command Lock_wallet not found");
  // The name is quoted as it came, so its trailing space and the space of the message give two in
  // a row.
  EXPECT_EQ(call("lock_wallet ").error(), "Command lock_wallet  not found");
  // A long name is quoted by its first 100 characters only, cut between characters.
  EXPECT_EQ(call(std::string(100, 'a')).error(), "Command " + std::string(100, 'a') + " not found");
  // Exactly 100 characters are quoted whole, as above; beyond that the text is cut and an ellipsis
  // marks the cut.
  EXPECT_EQ(call(std::string(1000000, 'a')).error(),
            "Command " + std::string(100, 'a') + "\u2026 not found");
  // Each of these characters takes two bytes in UTF-8. The limit counts characters, so 100 of the
  // 150 remain, which is the 200 bytes taken by substr.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\u00e9";
  EXPECT_EQ(call(wide).error(), "Command " + wide.substr(0, 200) + "\u2026 not found");
  // load_wallet is in the table, but this test leaves the registry empty, so the message differs
  // from that for an unknown name.
  EXPECT_EQ(call("load_wallet", Json::object()).error(), "Command load_wallet is not available.");
  // For an unknown name dispatch_command returns false and leaves the callback alone; the "not
  // found" answer seen above comes through dispatch.
  EXPECT_FALSE(dispatcher_.dispatch_command({"nft_lis", Json(), [](Answer) { FAIL(); }}));
}

// Each body answers its arguments back, so a case shows what was read.
void register_echo_bodies(CommandRegistry& registry) {
  // Commands whose cases end in a read error need a body too: without one the answer would be "is
  // not available" and the arguments would not be reported.
  registry.add<LoadWalletArgs>([](CommandContext&, LoadWalletArgs a) {
    return std::expected<Json, std::string>(
        Json{{"walletPath", a.wallet_path}, {"walletKey", a.wallet_key.str()}});
  });
  registry.add<SaveTransferTransactionArgs>([](CommandContext&, SaveTransferTransactionArgs a) {
    // An optional key that is absent or null reads as no value and is echoed as null, so the two
    // can't be told apart in the answer.
    return std::expected<Json, std::string>(
        Json{{"walletKey", a.wallet_key ? Json(a.wallet_key->str()) : Json()},
             {"nftSeries", a.nft_series}});
  });
  registry.add<NftDetailsArgs>([](CommandContext&, NftDetailsArgs a) {
    return std::expected<std::uint32_t, std::string>(a.series);
  });
  registry.add<SaveCreateNftTransactionArgs>([](CommandContext&, SaveCreateNftTransactionArgs a) {
    return std::expected<Json, std::string>(Json{{"series", a.series}});
  });
  registry.add<PruneNftCacheArgs>([](CommandContext&, PruneNftCacheArgs a) {
    return std::expected<std::vector<std::string>, std::string>(a.keep_keys);
  });
  registry.add<BroadcastCreateTokenTransactionArgs>(
      [](CommandContext&, BroadcastCreateTokenTransactionArgs a) {
        return std::expected<bool, std::string>(a.form.allow_more);
      });
  // This body takes the platform as its first parameter where the others take a command context;
  // add accepts both forms.
  registry.add<SaveGuiSettingsArgs>([](Platform&, SaveGuiSettingsArgs a) {
    return std::expected<std::vector<std::string>, std::string>(a.settings.saved_nodes);
  });
  registry.add<BroadcastUnbroadcastTransactionArgs>(
      [](CommandContext&, BroadcastUnbroadcastTransactionArgs) {
        // A body with no result still answers, with the JSON text null.
        return std::expected<void, std::string>();
      });
}

TEST_F(DispatchTest, ReadsArgumentsWithTheBridgeTexts) {
  register_echo_bodies(registry_);
  const std::string_view tx = "save_transfer_transaction";
  // The members common to the transfer cases, without braces, so that each case can append its own
  // nftSeries and walletKey.
  const std::string base =
      R"("broadcastNode":"n","receiver":"r","coin":"c","value":"1","txfee":"1")";
  struct Case {
    std::string name;
    std::string args;
    Answer answer;
  };
  // Keys match by exact case and extra members are ignored. A payload of null counts as having no
  // members, so the first argument read is reported missing. For u32, 4294967295 passes and
  // 4294967296 is an invalid value, while 1.0 is an invalid type although it is whole, and 1e2 is
  // reported as 100.0. Null is refused for required text but accepted for an optional one.
  const std::vector<Case> cases = {
      {"load_wallet", R"({"walletPath":"/w","walletKey":"k","extra":1})",
       R"({"walletPath":"/w","walletKey":"k"})"},
      {"load_wallet", R"({"walletKey":"k"})",
       std::unexpected("invalid args `walletPath` for command `load_wallet`: command load_wallet "
                       "missing required key walletPath")},
      {"load_wallet", "{}",
       std::unexpected("invalid args `walletPath` for command `load_wallet`: command load_wallet "
                       "missing required key walletPath")},
      {"load_wallet", "null",
       std::unexpected("invalid args `walletPath` for command `load_wallet`: command load_wallet "
                       "missing required key walletPath")},
      {"load_wallet", R"({"walletpath":"/w","walletKey":"k"})",
       std::unexpected("invalid args `walletPath` for command `load_wallet`: command load_wallet "
                       "missing required key walletPath")},
      {"load_wallet", R"({"walletPath":null,"walletKey":"k"})",
       std::unexpected("invalid args `walletPath` for command `load_wallet`: invalid type: null, "
                       "expected a string")},
      {"load_wallet", R"({"walletPath":"/w","walletKey":7})",
       std::unexpected("invalid args `walletKey` for command `load_wallet`: invalid type: "
                       "integer `7`, expected a string")},
      {std::string(tx), "{" + base + R"(,"nftSeries":0})", R"({"walletKey":null,"nftSeries":0})"},
      {std::string(tx), "{" + base + R"(,"nftSeries":4294967295,"walletKey":null})",
       R"({"walletKey":null,"nftSeries":4294967295})"},
      {std::string(tx), "{" + base + R"(,"nftSeries":1,"walletKey":" k "})",
       R"({"walletKey":" k ","nftSeries":1})"},
      {std::string(tx), "{" + base + R"(,"nftSeries":1,"walletKey":5})",
       std::unexpected("invalid args `walletKey` for command `save_transfer_transaction`: "
                       "invalid type: integer `5`, expected a string")},
      {"nft_details", R"({"broadcastNode":"n","nftName":"a","series":"1"})",
       std::unexpected("invalid args `series` for command `nft_details`: invalid type: string "
                       "\"1\", expected u32")},
      {"nft_details", R"({"broadcastNode":"n","nftName":"a","series":-1})",
       std::unexpected("invalid args `series` for command `nft_details`: invalid value: integer "
                       "`-1`, expected u32")},
      {"nft_details", R"({"broadcastNode":"n","nftName":"a","series":4294967296})",
       std::unexpected("invalid args `series` for command `nft_details`: invalid value: integer "
                       "`4294967296`, expected u32")},
      {"nft_details", R"({"broadcastNode":"n","nftName":"a","series":1.0})",
       std::unexpected("invalid args `series` for command `nft_details`: invalid type: floating "
                       "point `1.0`, expected u32")},
      {"nft_details", R"({"broadcastNode":"n","nftName":"a","series":1e2})",
       std::unexpected("invalid args `series` for command `nft_details`: invalid type: floating "
                       "point `100.0`, expected u32")},
      {"nft_details", R"({"broadcastNode":"n","nftName":"a","series":true})",
       std::unexpected("invalid args `series` for command `nft_details`: invalid type: boolean "
                       "`true`, expected u32")},
      {"save_create_nft_transaction",
       R"({"series":256,"ownershipType":0,"nftName":"a","itemIpfs":"i","count":1,)"
       R"("description":"d","txfee":"1"})",
       std::unexpected("invalid args `series` for command `save_create_nft_transaction`: invalid "
                       "value: integer `256`, expected u8")},
      {"prune_nft_cache", R"({"keepKeys":["a","b"]})", R"(["a","b"])"},
      {"prune_nft_cache", R"({"keepKeys":[]})", "[]"},
      {"prune_nft_cache", R"({"keepKeys":["a",3]})",
       std::unexpected("invalid args `keepKeys` for command `prune_nft_cache`: invalid type: "
                       "integer `3`, expected a string")},
      {"prune_nft_cache", R"({"keepKeys":"a"})",
       std::unexpected("invalid args `keepKeys` for command `prune_nft_cache`: invalid type: "
                       "string \"a\", expected a sequence")},
      {"broadcast_create_token_transaction",
       R"({"broadcastNode":"n","ticker":"t","number":"1","allowMore":1,"txfee":"1"})",
       std::unexpected("invalid args `allowMore` for command `broadcast_create_token_transaction`"
                       ": invalid type: integer `1`, expected a boolean")},
      {"save_gui_settings",
       R"({"settings":{"wallet_path":"","unbroadcast_transactions_path":"","address_book_path":"",)"
       R"("default_node":"","saved_nodes":["a:1"],"ipfs_gateway":"","auto_load_trusted_nft_images":)"
       R"(false,"auto_lock_timeout":"","clipboard_clear_timeout":"","require_key_before_signing":)"
       R"(true,"settings_path":""}})",
       R"(["a:1"])"},
      {"save_gui_settings", R"({"settings":{"wallet_path":""}})",
       std::unexpected("invalid args `settings` for command `save_gui_settings`: missing field "
                       "`unbroadcast_transactions_path`")},
      {"broadcast_unbroadcast_transaction",
       R"({"broadcastNode":"n","fileName":"f","hash":"ignored"})", "null"},
      // The first bad member in document order, not in alphabetical order.
      {"save_gui_settings", R"({"settings":{"wallet_path":1,"address_book_path":2}})",
       std::unexpected("invalid args `settings` for command `save_gui_settings`: invalid type: "
                       "integer `1`, expected a string")},
  };
  // Answers are compared as text, so the order of members counts; ordered_json keeps them as
  // inserted instead of sorting them.
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.name, Json::parse(c.args)), c.answer) << c.name << " " << c.args;
  }
}

TEST_F(DispatchTest, RefusesABytesPayloadAtTheFirstArgumentRead) {
  register_echo_bodies(registry_);
  // The payload's kind is noticed only when an argument is read, so the error names walletPath,
  // the first one of this command.
  EXPECT_EQ(call("load_wallet", BytesPayload{{1, 2}}).error(),
            "invalid args `walletPath` for command `load_wallet`: command load_wallet expected a "
            "value for key walletPath but the IPC call used a bytes payload");
  // A command that reads nothing never looks at the payload.
  register_all_commands(registry_);
  EXPECT_EQ(call("lock_wallet", BytesPayload{{1}}), Answer("null"));
}

TEST_F(DispatchTest, RunsWindowThreadCommandsBeforeReturningAndTasksLater) {
  register_all_commands(registry_);
  std::optional<Answer> inline_answer;
  // inline_answer is read without any waiting, which works only because a window-thread command
  // runs on the calling thread before dispatch_command returns.
  ASSERT_TRUE(dispatcher_.dispatch_command(
      {"lock_wallet", Json(), [&](Answer a) { inline_answer = std::move(a); }}));
  EXPECT_EQ(inline_answer, Answer("null"));  // no argument object at all
  // The command worked on the fixture's own state_, whose session generation now stands at 2.
  EXPECT_EQ(state_.session_generation.load(), 2u);

  // A task command may block; it answers from the pool, not before dispatch_command returns.
  std::promise<void> release;
  // A shared future can be copied into the body below, where a plain one could only be moved.
  auto released = release.get_future().share();
  registry_.add<ActiveWalletArgs>([released](CommandContext&, ActiveWalletArgs) {
    released.wait();
    return std::expected<void, std::string>();
  });
  std::promise<Answer> answer;
  ASSERT_TRUE(dispatcher_.dispatch_command(
      {"active_wallet", Json(), [&](Answer a) { answer.set_value(std::move(a)); }}));
  // The body is let go only after dispatch_command has returned. If a task ran inside the call,
  // the test would hang before reaching this line.
  release.set_value();
  // Taking the future after the answer may have been set is allowed, since the promise's shared
  // state keeps the value.
  EXPECT_EQ(answer.get_future().get(), Answer("null"));
}

TEST_F(DispatchTest, ABlockedTaskNeverKeepsAnotherFromStarting) {
  // Each of 40 calls waits until all 40 have started: only a pool that grows lets them finish.
  constexpr int kCalls = 40;
  std::mutex mutex;
  std::condition_variable all_started;
  int started = 0;
  // The body uses the test's mutex, condition and counter by reference. They stay alive long
  // enough because the last loop waits for all 40 answers.
  registry_.add<ReadAddressBookArgs>([&](CommandContext&, ReadAddressBookArgs) {
    std::unique_lock lock(mutex);
    if (++started == kCalls) all_started.notify_all();
    // Waiting gives up the mutex, so the next call can enter and count itself. The condition is
    // checked again on each wake-up and is already true for the 40th call, which goes straight on.
    // With 39 threads at most, the count would stop at 39 and no call would finish.
    all_started.wait(lock, [&] { return started == kCalls; });
    return std::expected<std::string, std::string>("done");
  });
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < kCalls; ++i) {
    // The callback runs after this pass of the loop has ended, so it shares ownership of its
    // promise.
    auto promise = std::make_shared<std::promise<Answer>>();
    answers.push_back(promise->get_future());
    dispatcher_.dispatch(
        {"read_address_book", Json(), [promise](Answer a) { promise->set_value(std::move(a)); }});
  }
  for (auto& answer : answers) EXPECT_EQ(answer.get(), Answer("\"done\""));
}

TEST_F(DispatchTest, ABodyThatThrowsIsStillAnsweredOnce) {
  // The return type must be spelled out: a body that only throws would otherwise be deduced to
  // return void instead of std::expected.
  registry_.add<ActiveWalletArgs>(
      [](CommandContext&, ActiveWalletArgs) -> std::expected<void, std::string> {
        throw std::runtime_error("out of memory");
      });
  // The text of the exception follows the command's name in the answer, and call checks that just
  // one answer came.
  EXPECT_EQ(call("active_wallet").error(), "Command active_wallet failed: out of memory");
}

TEST_F(DispatchTest, WipesTheWalletKeyLeftInThePayload) {
  register_echo_bodies(registry_);
  Payload payload = Json::parse(R"({"walletPath":"/w","walletKey":"short key"})");
  // The arguments are read directly, without the dispatcher, so that the payload stays here to be
  // looked at afterwards.
  auto args = read_args<LoadWalletArgs>("load_wallet", payload);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->wallet_key.str(), "short key");
  // The member is still there with an empty string. Had it been removed, the index operator would
  // insert null, which is not equal to "". A key this short usually sits inside the string object
  // itself, where moving it out copies the characters.
  EXPECT_EQ(std::get<Json>(payload)["walletKey"], "");
}

}  // namespace
}  // namespace brevane::app
