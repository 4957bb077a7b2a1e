/*
 * Runs the wallet commands for loading, creating, importing, listing, picking, backup and settings
 * through a real dispatcher and compares each JSON answer or error text. A call goes from the
 * fixture's helpers to the dispatcher; the tests then look at the effects, which are wallet files
 * and their permissions, the active wallet, recorded dialog events and two counters in the shared
 * state. The session generation starts at 1 and rises by one for each wallet opened, so an
 * unchanged number proves that a failed command left the session alone. Dialogs must be queued
 * before the commands that use them, and fixture wallets are used through copies because several
 * tests overwrite or delete wallet files.
 */
#include "commands/commands_wallet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include "capturing_log_sink.h"
#include "command_contract/task_pool.h"
#include "common/base64.h"
#include "dispatch_call.h"
#include "fixture_wallets.h"
#include "settings_env_fixture.h"
#include "shell/headless_platform.h"
#include "wallet_app/wallet_state.h"
#include "wallets/wallet_file.h"

namespace brevane::app {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Wallet commands through the dispatcher, with HOME in a temporary folder and scripted dialogs.
class WalletCommandsTest : public brevane::testing::SettingsEnvTest {
 protected:
  void SetUp() override {
    SettingsEnvTest::SetUp();
    // Fills the registry after dispatcher_ was constructed with it, but before a test makes its
    // first call, so the commands can be found by name.
    register_all_commands(registry_);
    fixtures_ = brevane::testing::load_fixture_wallets(brevane::testing::kFixtureWalletsDir);
    // The tests index fixtures 0, 1 and 2 directly, so a different count must stop here. An ASSERT
    // that fails in SetUp also keeps the test body from running.
    ASSERT_EQ(fixtures_.size(), 3u);
  }

  Answer call(std::string name, Json args = Json::object()) {
    return dispatch_and_wait(dispatcher_, std::move(name), std::move(args));
  }
  Json call_json(std::string name, Json args = Json::object()) {
    const Answer answer = call(std::move(name), std::move(args));
    // EXPECT is used because ASSERT needs a function returning void. On an error the caller gets a
    // null Json, and a later at() on that null throws, so the test still fails.
    EXPECT_TRUE(answer) << answer.error();
    return answer ? Json::parse(*answer) : Json();
  }

  fs::path wallet_dir(const std::string& network) const {
    // The wallet folders hang off HOME, which points at the "home" folder inside the test's
    // temporary folder, with one subfolder per network.
    return dir() / "home" / "gui-wallets" / network;
  }
  std::string fixture_path(std::size_t i) const {
    return brevane::testing::kFixtureWalletsDir + "/" + fixtures_[i].file;
  }
  // Copies fixture i to `to` (folders made).
  fs::path copy_fixture(std::size_t i, const fs::path& to) const {
    write(to, read(fixture_path(i)));
    return to;
  }
  // Loads fixture i from a copy in the testnet folder and answers its summary.
  Json load_fixture(std::size_t i) {
    // Works on a copy at the wallet's usual place, so tests can overwrite or remove the loaded
    // file without touching the fixture. It also means the fixture's file name is taken on testnet
    // from here on.
    const fs::path file = copy_fixture(i, wallet_dir("testnet") / fixtures_[i].file);
    return call_json("load_wallet",
                     {{"walletPath", file.string()}, {"walletKey", fixtures_[i].wallet_key}});
  }
  std::string active_address() {
    const Json active = call_json("active_wallet");
    // active_wallet answers null when no wallet is open. The empty string stands for that case
    // here, so comparing with a real address fails cleanly instead of throwing.
    return active.is_null() ? "" : active.at("short_address").get<std::string>();
  }
  // The wallet image PNG of fixture i, written to `to`.
  fs::path export_image(std::size_t i, const fs::path& to) const {
    const std::string text = read(fixture_path(i));
    const auto saved = core::deserialize_saved_wallet(core::as_bytes(text));
    // A wallet file's private_key field is base64 text of a PNG, not a raw key. Decoding it gives
    // the image bytes that the image backup and image import commands work with.
    const auto png = core::base64_decode(saved->private_key);
    write(to, std::string(png->begin(), png->end()));
    return to;
  }
  static mode_t file_mode(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    // The mask drops the file type bits that st_mode also carries, so a regular file with owner
    // read and write compares equal to 0600. If stat fails, the zeroed struct gives 0, which
    // matches no expected mode.
    return info.st_mode & 0777;
  }

  HeadlessPlatform platform_;
  WalletState state_;
  CommandRegistry registry_;
  TaskPool pool_;
  // Built from the four members above, so it must stay declared after them. Members are destroyed
  // in reverse order, which ends the dispatcher before the pool, registry, platform and state it
  // was given.
  Dispatcher dispatcher_{state_, platform_, registry_, pool_};
  std::vector<brevane::testing::FixtureWallet> fixtures_;
};

// Covers one good load, then a table of bad ones against that open session. The good load pads the
// path and the key with white space, and the summary must show the trimmed path.
TEST_F(WalletCommandsTest, LoadOpensTheTrimmedPathAndEveryFailureKeepsTheSession) {
  const fs::path file = copy_fixture(1, wallet_dir("testnet") / "savings.wallet");
  const Json summary = call_json("load_wallet", {{"walletPath", "  " + file.string() + "\t"},
                                                 {"walletKey", fixtures_[1].wallet_key + " "}});
  // The keys are collected into a vector so that their order is checked too. ordered_json keeps
  // the order of the answer's text, where the default json type would sort the names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : summary.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"wallet_name", "short_address", "short_address_hex",
                                            "vanity_address", "wallet_path", "private_key_image"}));
  const Json stored = Json::parse(read(file));
  EXPECT_EQ(summary.at("wallet_name"), "savings.wallet");
  EXPECT_EQ(summary.at("wallet_path"), file.string());
  EXPECT_EQ(summary.at("short_address"), fixtures_[1].short_address);
  EXPECT_EQ(summary.at("vanity_address"), stored.at("vanity_address"));
  EXPECT_EQ(summary.at("private_key_image"), stored.at("private_key"));
  // The first 40 characters of the address are already hex digits. What follows is the byte 2e,
  // the ASCII dot, and then 02, the network byte, in place of the readable suffix.
  EXPECT_EQ(summary.at("short_address_hex").get<std::string>(),
            fixtures_[1].short_address.substr(0, 40) + "2e02");
  // One successful load has moved the generation from 1 to 2.
  EXPECT_EQ(state_.session_generation.load(), 2u);

  // Just the eight signature bytes of a PNG. It exists and can be read, so the load gets as far as
  // parsing and fails there rather than at the missing file check.
  write(dir() / "not-a-wallet.png", "\x89PNG\r\n\x1a\n");
  fs::create_directories(dir() / "folder.wallet");
  const struct {
    std::string path, key, message;
  } cases[] = {
      {"   ", "", "Wallet path cannot be empty."},
      {file.string(), " \n ", "Wallet key cannot be empty."},
      {(dir() / "missing.wallet").string(), "k", "Wallet file was not found."},
      {(dir() / "folder.wallet").string(), "k", "Wallet loading failed: Wallet path did not exist"},
      {(dir() / "not-a-wallet.png").string(), "k",
       "Wallet loading failed: not-a-wallet.png is not a wallet file: its text is not JSON ("},
      {file.string(), fixtures_[0].wallet_key,
       "Wallet loading failed: Decryption of private key failed."},
  };
  // Compares by prefix because the JSON failure goes on with the parser's own detail after the
  // bracket. The first row has both path and key blank and expects the path message, which fixes
  // the order of those two checks.
  for (const auto& c : cases) {
    const Answer answer = call("load_wallet", {{"walletPath", c.path}, {"walletKey", c.key}});
    ASSERT_FALSE(answer) << c.path;
    EXPECT_TRUE(answer.error().starts_with(c.message)) << answer.error();
  }
  // Six failed loads, one of them a wrong key for the very file that is open, must leave both the
  // active wallet and the generation as they were.
  EXPECT_EQ(active_address(), fixtures_[1].short_address);
  EXPECT_EQ(state_.session_generation.load(), 2u);

  // Loading the active wallet again gives a fresh copy and a new generation.
  call_json("load_wallet", {{"walletPath", file.string()}, {"walletKey", fixtures_[1].wallet_key}});
  EXPECT_EQ(state_.session_generation.load(), 3u);
}

// A relative path is resolved against the process's current folder but is kept as typed. The
// summary therefore shows "a.wallet" rather than an absolute path.
TEST_F(WalletCommandsTest, LoadTakesARelativePathFromTheCurrentFolder) {
  copy_fixture(0, dir() / "here" / "a.wallet");
  fs::current_path(dir() / "here");
  const Json summary = call_json(
      "load_wallet", {{"walletPath", "a.wallet"}, {"walletKey", fixtures_[0].wallet_key}});
  EXPECT_EQ(summary.at("wallet_path"), "a.wallet");
  EXPECT_EQ(summary.at("wallet_name"), "a.wallet");
}

// Each row can break more than one rule, and the expected message shows which check comes first.
// The first row has a bad network, a bad name and a blank key, and the key is reported; the next
// four have a bad network as well as a bad name, and the name is reported.
TEST_F(WalletCommandsTest, CreateChecksInOrderAndNeverTouchesAnExistingName) {
  // These entries set up the taken names. A lower-case ".wallet" typed by the user is dropped
  // before the extension is added, so "Savings.wallet" and "Savings" both mean Savings.wallet.
  // "Savings.WALLET" keeps its ending and becomes Savings.WALLET.wallet, and a folder takes a name
  // just as a file does.
  const fs::path existing = copy_fixture(0, wallet_dir("testnet") / "Savings.wallet");
  copy_fixture(0, wallet_dir("testnet") / "Savings.WALLET.wallet");
  fs::create_directories(wallet_dir("testnet") / "Folder.wallet");
  const std::string before = read(existing);
  const struct {
    std::string network, name, key, message;
  } cases[] = {
      {"nowhere", "a/b", " \t", "Wallet key cannot be empty."},
      {"nowhere", " ", "k", "Wallet name cannot be empty."},
      {"nowhere", ".wallet", "k", "Wallet name cannot be empty."},
      {"nowhere", "a\\b", "k", "Wallet name cannot contain folders or path separators."},
      {"nowhere", "a*b", "k",
       "Wallet name can only use the ASCII letters A to Z and a to z (no accented letters such as "
       "é), digits, spaces, dots, dashes, and underscores."},
      {"testnet", std::string(237, 'n'), "k",
       "Wallet name can be at most 236 characters long: its file name must fit the file system's "
       "limit of 255 bytes."},
      {"main", "Savings", "k", "Network must be testnet or mainnet."},
      {" TestNet ", " Savings.wallet ", "k", "A wallet named Savings.wallet already exists."},
      {"testnet", "Savings", "k", "A wallet named Savings.wallet already exists."},
      {"testnet", "Savings.WALLET", "k", "A wallet named Savings.WALLET.wallet already exists."},
      {"testnet", "Folder", "k", "A wallet named Folder.wallet already exists."},
  };
  // Compares the complete message, not a prefix. The 237 letter name is one above the limit of
  // 236, and " TestNet " shows that the network is trimmed and matched without regard to case.
  for (const auto& c : cases) {
    EXPECT_EQ(call("create_wallet",
                   {{"network", c.network}, {"walletName", c.name}, {"walletKey", c.key}}),
              std::unexpected(c.message))
        << c.network << "|" << c.name;
  }
  // The refused creates must not have rewritten the wallet whose name they asked for, nor opened a
  // session.
  EXPECT_EQ(read(existing), before);
  EXPECT_EQ(state_.session_generation.load(), 1u);

  // The wallet folder is found through HOME, so even valid arguments must fail with a plain
  // message once it is unset.
  core::env_unset("HOME");
  EXPECT_EQ(
      call("create_wallet", {{"network", "testnet"}, {"walletName", "x"}, {"walletKey", "k"}}),
      std::unexpected(std::string("Unable to resolve user home directory.")));
}

// Starts with another wallet open to show that create replaces the active wallet, and uses a name
// taken on the other network to show that names are checked per network folder.
TEST_F(WalletCommandsTest, CreateWritesAPrivateFileThatLoadsAndBecomesActive) {
  load_fixture(0);
  // The same name is taken on testnet only; mainnet is free.
  copy_fixture(0, wallet_dir("testnet") / "Savings.wallet");
  const Json summary = call_json(
      "create_wallet",
      {{"network", "mainnet"}, {"walletName", " Savings.wallet "}, {"walletKey", " new key "}});
  const fs::path file = wallet_dir("mainnet") / "Savings.wallet";
  EXPECT_EQ(summary.at("wallet_name"), "Savings.wallet");
  EXPECT_EQ(summary.at("wallet_path"), file.string());
  EXPECT_TRUE(summary.at("vanity_address").is_null());
  const std::string address = summary.at("short_address");
  EXPECT_TRUE(address.ends_with(".bvtc")) << address;  // network byte 2 on mainnet as well
  EXPECT_EQ(active_address(), address);
  // Starts at 1, the fixture load makes it 2 and the create makes it 3.
  EXPECT_EQ(state_.session_generation.load(), 3u);

  // The file holds key material, so nobody but its owner may read or write it.
  EXPECT_EQ(file_mode(file), 0600u);
  const Json stored = Json::parse(read(file));
  // The four fields are short_address, vanity_address, public_key and private_key. A new field in
  // the file format has to be reflected here.
  EXPECT_EQ(stored.size(), 4u);
  EXPECT_TRUE(stored.at("vanity_address").is_null());
  // The wallet key must never reach the file in plain text. The search uses the trimmed key, which
  // is a part of the padded one, so it would find either form.
  EXPECT_EQ(read(file).find("new key"), std::string::npos);
  EXPECT_EQ(stored.at("private_key"), summary.at("private_key_image"));

  // Loading with "new key" after creating with " new key " proves that the key was trimmed before
  // it was used to encrypt. An untrimmed key would make the file impossible to open with what the
  // user believes they typed.
  const Json loaded =
      call_json("load_wallet", {{"walletPath", file.string()}, {"walletKey", "new key"}});
  EXPECT_EQ(loaded.at("short_address"), address);
}

// A wallet being made counts from its name's check to the command's end (the window's close
// question says such a wallet is still saved); a name refused is never counted.
TEST_F(WalletCommandsTest, AWalletBeingMadeCountsUntilItsCommandEnds) {
  for (const char* name : {"counted", "counted"}) {  // made, then refused as taken
    // The callback holds a reference to this promise, so the promise must outlive the command. The
    // polling loop below ensures that by not ending until the answer has arrived.
    std::promise<Answer> answered;
    dispatcher_.dispatch(
        CommandCall{"create_wallet",
                    Payload{Json{{"network", "testnet"}, {"walletName", name}, {"walletKey", "k"}}},
                    [&answered](Answer a) { answered.set_value(std::move(a)); }});
    auto answer = answered.get_future();
    bool seen = false;
    // Polls every millisecond while the command runs and remembers whether the counter was ever
    // seen at 1. The counter is back at 0 afterwards, so it can be observed only during the run.
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      seen = seen || state_.wallets_in_making.load() == 1;
    }
    // Read as soon as the answer is ready, so the command has to lower the counter before it hands
    // over its answer. Lowering it afterwards would make this check fail at times.
    EXPECT_EQ(state_.wallets_in_making.load(), 0);
    // Only the first round makes a wallet and must have been seen. The refused second round is not
    // held to this, because a refused name is not counted.
    if (answer.get()) {
      EXPECT_TRUE(seen) << "never counted while it ran";
    }
  }
  EXPECT_TRUE(fs::exists(wallet_dir("testnet") / "counted.wallet"));
}

TEST_F(WalletCommandsTest, CreateNeverWritesThroughANameTakenAfterTheCheck) {
  // A dangling link names nothing, so it passes the existence check; the new file is linked
  // into place and must not replace it.
  fs::create_directories(wallet_dir("testnet"));
  fs::create_symlink(dir() / "target.wallet", wallet_dir("testnet") / "race.wallet");
  EXPECT_EQ(
      call("create_wallet", {{"network", "testnet"}, {"walletName", "race"}, {"walletKey", "k"}}),
      std::unexpected(std::string("A wallet named race.wallet already exists.")));
  // The link's target must not appear. If it did, the write would have followed the link and put a
  // wallet outside the network folder.
  EXPECT_FALSE(fs::exists(dir() / "target.wallet"));
  EXPECT_EQ(state_.session_generation.load(), 1u);
}

// Import by hex key shares the name rules of create, then adds its own checks on the key. The last
// row pairs a taken name with the text "zz", which is not hex, and expects the name message.
TEST_F(WalletCommandsTest, HexImportChecksTheKeyAfterTheNameAndKeepsTheSessionOnFailure) {
  // Puts charlie.wallet in the testnet folder, which makes that name taken, and gives the failing
  // imports an open session that they must not disturb.
  load_fixture(2);
  const auto& f = fixtures_[0];
  const fs::path testnet = wallet_dir("testnet");
  const struct {
    std::string name, key, message;
  } cases[] = {
      {"blank", " \n ", "Private key import failed: Private key cannot be empty."},
      {"odd", "abc", "Private key import failed: Invalid hex string for private key"},
      {"short", f.private_key.substr(0, 2560),
       "Private key import failed: Invalid FN-DSA signing key length. Expected 1281 bytes, got "
       "1280 bytes."},
      // Taken names are refused without looking at the key.
      {fixtures_[2].file, "zz", "A wallet named charlie.wallet already exists."},
  };
  // The "short" row cuts the key to 2560 hex digits. Two digits make a byte, so that is 1280
  // bytes, one less than the 1281 required.
  for (const auto& c : cases) {
    EXPECT_EQ(call("import_private_key_wallet", {{"network", "testnet"},
                                                 {"walletName", c.name},
                                                 {"walletKey", "k"},
                                                 {"privateKey", c.key}}),
              std::unexpected(c.message))
        << c.name;
  }
  // A key that fails its check must not leave a half-made wallet file behind.
  EXPECT_FALSE(fs::exists(testnet / "blank.wallet"));
  EXPECT_EQ(active_address(), fixtures_[2].short_address);
  EXPECT_EQ(state_.session_generation.load(), 2u);

  // Upper-case digits give the same wallet; the same key imports again under another name.
  std::string upper = f.private_key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Both rounds import the same key, once per letter case, with a leading space that has to be
  // trimmed. The names differ because the second import would otherwise be refused as taken.
  for (const auto& [name, key] : {std::pair{"lower", f.private_key}, std::pair{"upper", upper}}) {
    const Json summary = call_json("import_private_key_wallet", {{"network", "testnet"},
                                                                 {"walletName", name},
                                                                 {"walletKey", " import key "},
                                                                 {"privateKey", " " + key}});
    EXPECT_EQ(summary.at("short_address"), f.short_address);
    EXPECT_EQ(summary.at("wallet_name"), std::string(name) + ".wallet");
    EXPECT_EQ(file_mode(testnet / (std::string(name) + ".wallet")), 0600u);
  }
  EXPECT_EQ(active_address(), f.short_address);
  // The fixture load gave 2 and the two imports add one each; the failed rows in between added
  // nothing.
  EXPECT_EQ(state_.session_generation.load(), 4u);
  const Json loaded = call_json("load_wallet", {{"walletPath", (testnet / "upper.wallet").string()},
                                                {"walletKey", "import key"}});
  EXPECT_EQ(loaded.at("short_address"), f.short_address);
}

TEST_F(WalletCommandsTest, ANameTakenBetweenTheCheckAndTheWriteIsNotReplaced) {
  // A dangling link passes the existence check (it names nothing) but the write, which links
  // the new file into place, must not go through it.
  fs::create_directories(wallet_dir("testnet"));
  fs::create_symlink(dir() / "target.wallet", wallet_dir("testnet") / "race.wallet");
  EXPECT_EQ(call("import_private_key_wallet", {{"network", "testnet"},
                                               {"walletName", "race"},
                                               {"walletKey", "k"},
                                               {"privateKey", fixtures_[0].private_key}}),
            std::unexpected(std::string("A wallet named race.wallet already exists.")));
  EXPECT_FALSE(fs::exists(dir() / "target.wallet"));
  // The link itself must survive too, which rules out a write that replaces whatever stands at the
  // name.
  EXPECT_TRUE(fs::is_symlink(wallet_dir("testnet") / "race.wallet"));

  // Two imports racing for one name: one wallet, one refusal.
  std::vector<std::future<Answer>> answers;
  for (std::size_t i = 0; i < 2; ++i) {
    // Each task takes its own copy of i, since the loop variable changes while the first task may
    // still be starting. The launch policy asks for real threads; deferred tasks would run one
    // after the other and there would be no race.
    answers.push_back(std::async(std::launch::async, [&, i] {
      return call("import_private_key_wallet", {{"network", "testnet"},
                                                {"walletName", "twice"},
                                                {"walletKey", "k"},
                                                {"privateKey", fixtures_[i].private_key}});
    }));
  }
  int opened = 0;
  for (auto& a : answers) {
    // The loser may be stopped by the existence check or by the final linking step, depending on
    // timing. Both must give the same message, so the test does not need to know which one it was.
    const Answer answer = a.get();
    if (answer) {
      ++opened;
    } else {
      EXPECT_EQ(answer.error(), "A wallet named twice.wallet already exists.");
    }
  }
  EXPECT_EQ(opened, 1);
  // The two imports use different keys, so the address tells them apart. The file and the active
  // wallet must come from the same winner; a mix would mean that the loser had overwritten one of
  // them.
  EXPECT_EQ(Json::parse(read(wallet_dir("testnet") / "twice.wallet")).at("short_address"),
            active_address());
}

TEST_F(WalletCommandsTest, ImageImportOpensAnExportedImageWithItsKey) {
  const auto& f = fixtures_[0];  // its wallet key is exactly 16 bytes long
  // The length matters for the last part of this test: text added to a key of exactly 16 bytes
  // falls wholly beyond the part the cipher uses.
  ASSERT_EQ(f.wallet_key.size(), 16u);
  const fs::path image = export_image(0, dir() / "alpha.png");
  // Has a correct PNG signature but no image after it, so looking at the signature alone would not
  // be enough to refuse it.
  write(dir() / "plain.png", "\x89PNG\r\n\x1a\nnot really");
  write(dir() / "notes.txt", "hello");
  fs::create_directories(dir() / "folder.png");
  load_fixture(1);
  const struct {
    std::string name, key, path, message;
  } cases[] = {
      {"a", " ", "", "Wallet key cannot be empty."},
      {"a", "k", " ", "Private key image path cannot be empty."},
      {"a/b", "k", image.string(), "Wallet name cannot contain folders or path separators."},
      {"a", "k", (dir() / "missing.png").string(), "Private key image file was not found."},
      {"a", "k", (dir() / "folder.png").string(),
       "Failed to read private key image: Is a directory"},
      {"a", "k", (dir() / "plain.png").string(), "Failed to decode private key image."},
      {"a", "k", (dir() / "notes.txt").string(), "Failed to decode private key image."},
      {"a", "wrong key", image.string(), "Private key image decryption failed."},
  };
  // The first row leaves key and path both blank and expects the key message. The later rows go
  // deeper one step at a time: name, file present, file readable, image decodable, and last the
  // decryption.
  for (const auto& c : cases) {
    EXPECT_EQ(call("import_private_key_image_wallet", {{"network", "testnet"},
                                                       {"walletName", c.name},
                                                       {"walletKey", c.key},
                                                       {"imagePath", c.path}}),
              std::unexpected(c.message))
        << c.path;
  }
  EXPECT_FALSE(fs::exists(wallet_dir("testnet") / "a.wallet"));
  EXPECT_EQ(active_address(), fixtures_[1].short_address);

  // The text cipher uses only the first 16 bytes of the key.
  const Json summary =
      call_json("import_private_key_image_wallet", {{"network", "mainnet"},
                                                    {"walletName", "restored"},
                                                    {"walletKey", f.wallet_key + " and more"},
                                                    {"imagePath", " " + image.string() + " "}});
  // The address and public key are rebuilt from the image and the key alone, and must equal those
  // of the wallet the image came from.
  EXPECT_EQ(summary.at("short_address"), f.short_address);
  EXPECT_EQ(Json::parse(read(wallet_dir("mainnet") / "restored.wallet")).at("public_key"),
            f.public_key);
  EXPECT_EQ(active_address(), f.short_address);
}

// The first call also shows that listing creates the network folder when it is missing and answers
// an empty array instead of an error.
TEST_F(WalletCommandsTest, ListKeepsWalletEntriesInCaseFreeNameOrder) {
  EXPECT_EQ(call("list_wallets", {{"network", "mainnet"}}), Answer("[]"));
  EXPECT_TRUE(fs::is_directory(wallet_dir("mainnet")));

  for (const char* name : {"savings.wallet", "Main.WALLET", "notes.txt", "backup.wallet.bak",
                           "wallet", ".wallet", "archive.tar.wallet", "savings.wallet.",
                           "aB.wallet", "a_.wallet", "cold2.wallet", "cold.wallet"}) {
    // The files are empty, so being listed depends on the name and not on the content. Names such
    // as "wallet", ".wallet", "savings.wallet." and "backup.wallet.bak" must be left out.
    write(wallet_dir("testnet") / name, "");
  }
  // A folder with a wallet name is listed as well, in line with create treating such a name as
  // taken.
  fs::create_directories(wallet_dir("testnet") / "old.wallet");
  std::vector<std::string> names;
  for (const auto& row : call_json("list_wallets", {{"network", " TESTNET "}})) {
    EXPECT_EQ(row.at("wallet_path"), (wallet_dir("testnet") / row.at("wallet_name")).string());
    names.push_back(row.at("wallet_name"));
  }
  // Names are compared in lower case. "a_" comes before "aB" because the underscore sorts below a
  // lower-case b, while it sorts above a capital B. "cold.wallet" precedes "cold2.wallet" because
  // the dot sorts below the digit 2.
  EXPECT_EQ(names, (std::vector<std::string>{"a_.wallet", "aB.wallet", "archive.tar.wallet",
                                             "cold.wallet", "cold2.wallet", "Main.WALLET",
                                             "old.wallet", "savings.wallet"}));

  EXPECT_EQ(call("list_wallets", {{"network", "devnet"}}),
            std::unexpected(std::string("Network must be testnet or mainnet.")));
  core::env_set("HOME", (dir() / "home2").string());
  // A plain file stands where the wallet folder should be, so the network folder cannot be made
  // beneath it. The rest of the message comes from the system, hence the prefix check.
  write(dir() / "home2" / "gui-wallets", "a file");
  const Answer blocked = call("list_wallets", {{"network", "testnet"}});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Unable to create wallet directory: "))
      << blocked.error();
  core::env_set("HOME", (dir() / "home").string());

  // An entry whose name is not UTF-8 is logged and left out; every other wallet is listed.
  write(wallet_dir("testnet") / "bad\xff.wallet", "");
  // Created after the earlier calls so that it holds just the records of the listing below, where
  // exactly one is expected.
  brevane::testing::CapturingLogSink log;
  EXPECT_EQ(call_json("list_wallets", {{"network", "testnet"}}).size(), names.size());
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "brevane::wallet_app::list_wallets");
  EXPECT_TRUE(records[0].message.ends_with(": Wallet path does not contain a valid filename."))
      << records[0].message;
}

TEST_F(WalletCommandsTest, PickersOpenInTheirFoldersAndAnswerTheChoice) {
  const fs::path chosen = wallet_dir("testnet") / "savings.wallet";
  // Scripted answers are used up in order, one per dialog: a chosen path, a cancel with neither
  // path nor error, or an error text. The order must match the picker calls that follow.
  platform_.push_dialogs({{DialogKind::kOpenFile, chosen, std::nullopt},
                          {DialogKind::kOpenFile, std::nullopt, std::nullopt},
                          {DialogKind::kOpenFile, std::nullopt, "it broke"},
                          {DialogKind::kOpenFile, fs::path("/pics/key.png"), std::nullopt},
                          {DialogKind::kOpenFile, std::nullopt, "it broke"},
                          {DialogKind::kOpenFile, fs::path("/pics/bad\xff.png"), std::nullopt}});
  EXPECT_EQ(call_json("select_wallet_file", {{"network", "Testnet"}}),
            Json({{"wallet_name", "savings.wallet"}, {"wallet_path", chosen.string()}}));
  EXPECT_EQ(call("select_wallet_file", {{"network", "testnet"}}), Answer("null"));
  EXPECT_EQ(call("select_wallet_file", {{"network", "testnet"}}),
            std::unexpected(std::string("Unable to open wallet file picker: it broke")));
  EXPECT_EQ(call_json("select_private_key_image", {{"network", "mainnet"}}),
            Json({{"file_name", "key.png"}, {"file_path", "/pics/key.png"}}));
  EXPECT_EQ(call("select_private_key_image", {{"network", "mainnet"}}),
            std::unexpected(std::string("Unable to open private key image picker: it broke")));
  // The chosen path is returned as JSON text, so a file name that is not valid UTF-8 has to be
  // refused.
  EXPECT_EQ(call("select_private_key_image", {{"network", "mainnet"}}),
            std::unexpected(std::string("Wallet path does not contain a valid filename.")));
  EXPECT_EQ(call("select_private_key_image", {{"network", "nope"}}),
            std::unexpected(std::string("Network must be testnet or mainnet.")));

  const Json events = platform_.events();
  ASSERT_EQ(events.size(), 6u);  // the bad network opened nothing
  const auto expected = [](const fs::path& folder, const char* label, const char* ext) {
    return Json({{"event", "dialog"},
                 {"kind", "open"},
                 {"filter", {{"label", label}, {"extensions", {ext}}}},
                 {"folder", folder.string()},
                 {"force_folder", true},
                 {"default_name", nullptr}});
  };
  EXPECT_EQ(events[0], expected(wallet_dir("testnet"), "Brevane Wallet", "wallet"));
  // A key image opens where the key backups are saved (the platform's choice for no folder).
  EXPECT_EQ(events[3], Json({{"event", "dialog"},
                             {"kind", "open"},
                             {"filter", {{"label", "PNG Image"}, {"extensions", {"png"}}}},
                             {"folder", nullptr},
                             {"force_folder", false},
                             {"default_name", nullptr}}));
  // The folder of the network named to the image picker exists afterwards, even though its dialog
  // was not told to open there.
  EXPECT_TRUE(fs::is_directory(wallet_dir("mainnet")));
}

// The summary mixes two sources: the wallet's identity stays with the session, while
// private_key_image is read from the file again on each call.
TEST_F(WalletCommandsTest, ActiveWalletFollowsTheSessionAndReadsTheImageNow) {
  EXPECT_EQ(call("active_wallet"), Answer("null"));
  const Json opened = load_fixture(1);
  const Answer active = call("active_wallet");
  ASSERT_TRUE(active);
  EXPECT_EQ(Json::parse(*active), opened);
  // None of these values may show up in the answer, which is searched as raw text so that a new
  // field holding one of them would be caught as well.
  for (const auto& secret :
       {fixtures_[1].public_key, fixtures_[1].private_key, fixtures_[1].wallet_key}) {
    EXPECT_EQ(active->find(secret), std::string::npos);
  }

  const fs::path file = opened.at("wallet_path").get<std::string>();
  const std::string text = read(file);
  fs::remove(file);
  // A wallet file that has gone missing gives a null image, not an error, and the wallet stays
  // active.
  EXPECT_TRUE(call_json("active_wallet").at("private_key_image").is_null());
  // The fields are address, vanity address, public key and image. Only the image text is taken
  // from the replaced file, spaces included; it is not checked or decoded at this point.
  write(file, core::serialize_saved_wallet({"s", std::nullopt, "p", " text "}));
  EXPECT_EQ(call_json("active_wallet").at("private_key_image"), " text ");
  write(file, text);
  EXPECT_EQ(call_json("active_wallet"), opened);

  EXPECT_EQ(call("lock_wallet"), Answer("null"));
  EXPECT_EQ(call("active_wallet"), Answer("null"));
}

TEST_F(WalletCommandsTest, SettingsSaveDeduplicatesNodesAndReadsBackTheSame) {
  const fs::path settings = dir() / "exe" / "settings.ini";
  // The starting file has an old node to be replaced and two entries outside the saved view,
  // BLOCK_PATH and KEEP, which must come through the save untouched.
  write(settings,
        "[Paths]\nwallet_path = x\nBLOCK_PATH = /blocks\n\n[Piggyback]\n"
        "PIGGYBACK_1 = old:1\n\n[Settings]\nKEEP = 1\n");
  Json view = call_json("read_gui_settings");
  view["wallet_path"] = " /data/wallets/main.wallet ";
  view["unbroadcast_transactions_path"] = " ";
  view["address_book_path"] = "";
  view["default_node"] = " a:1 ";
  // The default node goes first and the saved ones follow. "A:1" repeats "a:1" when case is
  // ignored, the blank is dropped, and " b:2 " and "b:2" become one, which leaves a:1 and b:2.
  view["saved_nodes"] = {"A:1", " ", " b:2 ", "b:2"};
  view["ipfs_gateway"] = " https://gw/ipfs/ ";
  ASSERT_EQ(call("save_gui_settings", {{"settings", view}}), Answer("null"));

  const Json nodes = call_json("list_broadcast_nodes");
  EXPECT_EQ(nodes, Json::parse(R"([{"label":"PIGGYBACK_1","address":"a:1"},)"
                               R"({"label":"PIGGYBACK_2","address":"b:2"}])"));
  const Json read_back = call_json("read_gui_settings");
  EXPECT_EQ(read_back.at("wallet_path"), "/data/wallets/main.wallet");
  // The two blank paths read back as entries beside the wallet file: /data/wallets/main.wallet
  // gives /data/wallets/unbroadcast and /data/wallets/address_book.
  EXPECT_EQ(read_back.at("unbroadcast_transactions_path"), "/data/wallets/unbroadcast");
  EXPECT_EQ(read_back.at("address_book_path"), "/data/wallets/address_book");
  EXPECT_EQ(read_back.at("default_node"), "a:1");
  EXPECT_EQ(read_back.at("saved_nodes"), Json({"a:1", "b:2"}));
  // The gateway keeps its spaces, unlike the wallet path and the nodes.
  EXPECT_EQ(read_back.at("ipfs_gateway"), " https://gw/ipfs/ ");
  EXPECT_EQ(read_back.at("settings_path"), settings.string());
  const std::string saved = read(settings);
  EXPECT_NE(saved.find("BLOCK_PATH = /blocks\n"), std::string::npos);
  EXPECT_NE(saved.find("[Settings]\nKEEP = 1\n"), std::string::npos);

  // Saving what was read writes the same file again.
  ASSERT_EQ(call("save_gui_settings", {{"settings", read_back}}), Answer("null"));
  // Saving must be stable. Otherwise opening and closing the settings without a change would
  // slowly alter the file.
  EXPECT_EQ(read(settings), saved);

  // A line break inside a value could start a new line in the INI file and be read back as another
  // setting. The last case is the DEL character, which lies above the usual control range.
  for (const char* bad : {"a\nb", "a\rb", "a\tb", "a\x7f"}) {
    Json changed = read_back;
    changed["auto_lock_timeout"] = bad;
    EXPECT_EQ(call("save_gui_settings", {{"settings", changed}}),
              std::unexpected(std::string(
                  "Settings values cannot contain line breaks or control characters.")));
  }
  // The refusal comes before the write, so the file still holds the last good save.
  EXPECT_EQ(read(settings), saved);
}

// Follows one session through text backup and printable backup. The wallet key is asked for again
// and proved, even though the wallet is already open.
TEST_F(WalletCommandsTest, KeyBackupWritesTheSevenLinesOnlyForTheRightKey) {
  const Json opened = load_fixture(0);
  const auto& f = fixtures_[0];
  const std::string document =
      "Brevane Wallet Private Key Backup\n\nWallet: alpha.wallet\nAddress: " + f.short_address +
      "\nVanity Address: N/A\nPublic Key: " + f.public_key + "\nPrivate Key: " + f.private_key +
      "\n";

  // A wrong or blank key fails before any dialog opens.
  EXPECT_EQ(call("backup_active_wallet_private_key", {{"walletKey", "wrong"}}),
            std::unexpected(std::string("Wallet encryption key did not decrypt this wallet.")));
  EXPECT_EQ(call("backup_active_wallet_private_key", {{"walletKey", " "}}),
            std::unexpected(std::string("Wallet encryption key cannot be empty.")));
  EXPECT_TRUE(platform_.events().empty());

  const fs::path out = dir() / "out";
  fs::create_directories(out);
  write(out / "backup.dat", "old");
  // The four answers cover a name without an extension, which gets .txt, a name with its own
  // extension, which is kept, then a cancel and a failing dialog.
  platform_.push_dialogs({{DialogKind::kSaveFile, out / "backup", std::nullopt},
                          {DialogKind::kSaveFile, out / "backup.dat", std::nullopt},
                          {DialogKind::kSaveFile, std::nullopt, std::nullopt},
                          {DialogKind::kSaveFile, std::nullopt, "no display"}});
  const Json key = " " + f.wallet_key + "\n";
  EXPECT_EQ(call_json("backup_active_wallet_private_key", {{"walletKey", key}}),
            (out / "backup.txt").string());
  EXPECT_EQ(call_json("backup_active_wallet_private_key", {{"walletKey", key}}),
            (out / "backup.dat").string());
  EXPECT_EQ(call("backup_active_wallet_private_key", {{"walletKey", key}}), Answer("null"));
  EXPECT_EQ(
      call("backup_active_wallet_private_key", {{"walletKey", key}}),
      std::unexpected(std::string("Unable to open private key backup save dialog: no display")));
  // backup.dat held "old" beforehand, so this also shows that an existing file is replaced in full
  // and ends up with owner-only permissions.
  for (const char* name : {"backup.txt", "backup.dat"}) {
    EXPECT_EQ(read(out / name), document);
    EXPECT_EQ(file_mode(out / name), 0600u);
  }
  // Only the two backups may remain in the folder; a temporary file left behind would hold the
  // private key in plain text.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
  const Json events = platform_.events();
  EXPECT_EQ(events[0].at("default_name"), "alpha-private-key.txt");
  EXPECT_EQ(events[0].at("filter"), Json({{"label", "Text"}, {"extensions", {"txt"}}}));
  EXPECT_TRUE(events[0].at("folder").is_null());

  const Json printable = call_json("printable_wallet_backup", {{"walletKey", key}});
  EXPECT_EQ(printable, Json({{"wallet_name", "alpha.wallet"},
                             {"short_address", f.short_address},
                             {"vanity_address", nullptr},
                             {"public_key", f.public_key},
                             {"private_key", f.private_key},
                             {"encryption_key", f.wallet_key}}));

  // The key is proved against the file at the session's path, which must still be this wallet.
  const fs::path file = opened.at("wallet_path").get<std::string>();
  // Puts another wallet at the session's path. That wallet's own key does decrypt the file, yet
  // the call must fail, since the result would not belong to the active wallet.
  copy_fixture(1, file);
  EXPECT_EQ(call("printable_wallet_backup", {{"walletKey", fixtures_[1].wallet_key}}),
            std::unexpected(std::string("Wallet encryption key did not decrypt this wallet.")));
  fs::remove(file);
  EXPECT_EQ(call("printable_wallet_backup", {{"walletKey", key}}),
            std::unexpected(std::string("Wallet encryption key did not decrypt this wallet.")));
}

// The image backup needs no wallet key because the stored image is itself encrypted, as importing
// it again with the key shows.
TEST_F(WalletCommandsTest, ImageBackupSavesTheStoredImageByteForByte) {
  EXPECT_EQ(call("backup_active_wallet_image"),
            std::unexpected(std::string("No wallet is loaded.")));
  EXPECT_EQ(call("printable_wallet_backup", {{"walletKey", "k"}}),
            std::unexpected(std::string("No wallet is loaded.")));
  const Json opened = load_fixture(0);
  const fs::path out = dir() / "out";
  fs::create_directories(out);
  platform_.push_dialogs({{DialogKind::kSaveFile, out / "image", std::nullopt},
                          {DialogKind::kSaveFile, std::nullopt, std::nullopt}});
  EXPECT_EQ(call_json("backup_active_wallet_image"), (out / "image.png").string());
  EXPECT_EQ(call("backup_active_wallet_image"), Answer("null"));
  // The expected bytes are decoded straight from the fixture, so re-encoding the picture on the
  // way out would be noticed even if it looked the same.
  EXPECT_EQ(read(out / "image.png"), read(export_image(0, dir() / "expected.png")));
  EXPECT_EQ(file_mode(out / "image.png"), 0600u);
  const Json events = platform_.events();
  EXPECT_EQ(events[0].at("default_name"), "alpha-private-key-image.png");
  EXPECT_EQ(events[0].at("filter"), Json({{"label", "PNG Image"}, {"extensions", {"png"}}}));

  // Exported, then imported with the wallet's key: the same wallet.
  const Json imported =
      call_json("import_private_key_image_wallet", {{"network", "testnet"},
                                                    {"walletName", "again"},
                                                    {"walletKey", fixtures_[0].wallet_key},
                                                    {"imagePath", (out / "image.png").string()}});
  EXPECT_EQ(imported.at("short_address"), fixtures_[0].short_address);

  const fs::path file = opened.at("wallet_path").get<std::string>();
  write(file, core::serialize_saved_wallet({"s", std::nullopt, "p", "  "}));
  call_json("load_wallet", {{"walletPath", (wallet_dir("testnet") / "again.wallet").string()},
                            {"walletKey", fixtures_[0].wallet_key}});
  const fs::path again = wallet_dir("testnet") / "again.wallet";
  // Changed after the load, and the backup still notices, so it reads the image from the file when
  // called. An image of white space counts as missing.
  write(again, core::serialize_saved_wallet({"s", std::nullopt, "p", " "}));
  EXPECT_EQ(call("backup_active_wallet_image"),
            std::unexpected(std::string("This wallet does not contain a private key image.")));
  // The dash belongs to the URL form of base64 and is not accepted here. It is ASCII 45 and sits
  // at offset 2 of the text, counting from 0.
  write(again, core::serialize_saved_wallet({"s", std::nullopt, "p", "Zm-v"}));
  EXPECT_EQ(call("backup_active_wallet_image"),
            std::unexpected(std::string(
                "Private key image data was not valid base64: Invalid symbol 45, offset 2.")));
  // The two dialogs are the save and the cancel near the start. The failures before and after them
  // must be found before a dialog opens.
  EXPECT_EQ(platform_.events().size(), 2u);
}

// Removes ".wallet" from the end as often as it occurs, so "savings.wallet.wallet" gives
// "savings". The match is case-sensitive, unlike the one used for listing, and "savings.WALLET"
// keeps its ending.
TEST(BackupNames, DropEveryTrailingWalletExtension) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"savings.wallet", "savings-private-key.txt"},
      {"savings.wallet.wallet", "savings-private-key.txt"},
      {"savings.WALLET", "savings.WALLET-private-key.txt"},
      {"savings", "savings-private-key.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backup_file_name(c.name, "-private-key.txt"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace brevane::app
