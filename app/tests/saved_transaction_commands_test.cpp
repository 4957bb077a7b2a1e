// The commands on saved transactions end to end: offers saved by one wallet and countersigned
// by another, saved files broadcast and removed, imports through a scripted dialog, and the
// listing, loading and deleting of a folder with every kind of entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/commands_saved_transactions.h"
#include "commands/unbroadcast_files.h"
#include "commands/unbroadcast_verification.h"
#include "quiet_fork.h"
#include "saved_transaction_fixture.h"
#include "shell/headless_platform.h"
#include "wallet_app/vanity_update.h"
#include "wallets/wallet_file.h"

namespace brevane::app {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::Json;
using testing::kOtherAddress;
using testing::kOwnAddress;
using testing::NodeScript;

// Thin wrappers around the commands under test. Each one fills in the loopback node's address and
// ctx_, so a test names just the file or dialog answer that matters to it. Which wallet acts is
// not a parameter: it is the one last activated in state_, so a test must call activate() before
// it plays the other party.
class SavedCommandsTest : public testing::SavedTransactionFixture {
 protected:
  std::string node() const { return node_.address_text(); }

  // Saves a flat JSON as "<hash>.json" and answers the name.
  std::string save(const Json& tx) {
    // The expectation is not fatal: on failure the helper reports the error and answers an empty
    // name, and the calling test carries on.
    auto saved = write_unbroadcast_transaction_file(tx, std::nullopt);
    EXPECT_TRUE(saved) << saved.error();
    return saved ? saved->review.file.file_name : std::string();
  }

  // Parsing throws when the text is not whole JSON, so a damaged file ends the test at once
  // instead of being compared.
  Json file_json(const std::string& name) { return Json::parse(read(folder() / name)); }

  // The offer names kOtherAddress as sender2, so it always needs a signature from a second wallet.
  // The maker is the wallet active at the time of the call.
  std::expected<core::SavedOfferView, std::string> swap_offer() {
    SaveSwapOfferArgs a;
    a.broadcast_node = node();
    a.ticker1 = "abc";
    a.value1 = "10";
    a.ticker2 = "bvtc";
    a.value2 = "20";
    a.sender2 = kOtherAddress;
    a.tip1 = "0";
    a.tip2 = "0";
    a.expiration_hours = 24;
    return save_swap_offer(ctx_, a);
  }

  // The terms agree with each other: 4 payments of 250 make up the 1000 lent. As with the swap,
  // the second party is kOtherAddress, here in the role of borrower.
  std::expected<core::SavedOfferView, std::string> loan_offer() {
    SaveLoanOfferArgs a;
    a.broadcast_node = node();
    a.loan_coin = "bvtc";
    a.loan_amount = "1000";
    a.borrower = kOtherAddress;
    a.collateral = "abc";
    a.collateral_amount = "5";
    a.payment_period = "d";
    a.payment_number = 4;
    a.payment_amount = "250";
    a.grace_period = 1;
    a.max_late_value = "100";
    a.start_timestamp = 1700000000;
    return save_loan_offer(ctx_, a);
  }

  // Adds the second signature with the active wallet. The file is rewritten under the same name,
  // so the caller reads the outcome back through file_json(name).
  std::expected<core::UnbroadcastTransactionView, std::string> countersign(
      const std::string& name) {
    return sign_unbroadcast_transaction(ctx_, {std::nullopt, node(), name});
  }

  std::expected<core::BroadcastResultView, std::string> broadcast(const std::string& name) {
    return broadcast_unbroadcast_transaction(ctx_, {node(), name});
  }

  // Pushes a dialog answer and imports.
  std::expected<std::optional<core::UnbroadcastTransactionView>, std::string> import_path(
      const fs::path& path) {
    // The command asks for its file while it runs, so the answer has to be queued before the call,
    // one for each import.
    platform_.push_dialogs({ScriptedDialog{DialogKind::kOpenFile, path, std::nullopt}});
    return import_unbroadcast_transaction(ctx_, {node()});
  }

  HeadlessPlatform platform_;
  // Declared after platform_ because members are initialised in declaration order and this
  // initialiser uses platform_. Swapping the two would bind the context to an object that does not
  // exist yet.
  CommandContext ctx_{state_, platform_};
};

TEST_F(SavedCommandsTest, OffersAreCountersignedThenBroadcast) {
  for (const bool swap : {true, false}) {
    // The first pass ends with the counterparty's wallet active, so the maker has to be activated
    // again before the loan is made.
    activate(kOwnAddress);
    auto saved = swap ? swap_offer() : loan_offer();
    ASSERT_TRUE(saved) << saved.error();
    const auto& review = saved->review.file;
    EXPECT_EQ(review.type_name, swap ? "Swap" : "Loan");
    EXPECT_EQ(review.status, "needs_other_signature");
    EXPECT_EQ(review.file_name, *review.txid + ".json");
    EXPECT_EQ(saved->file_path, folder().string() + "/" + review.file_name);
    const std::string name = review.file_name;
    // A fresh offer already has the signature2 key, with an empty value. Its presence therefore
    // does not mean that the second party has signed.
    EXPECT_EQ(file_json(name)["signature2"], "");

    // The maker cannot add the second signature.
    const std::string needs = swap ? "This swap needs sender2 signature from "
                                   : "This loan needs borrower signature from ";
    EXPECT_EQ(countersign(name).error(), needs + kOtherAddress + ".");
    // The refusal must come before the write: the file still shows an empty second signature.
    EXPECT_EQ(file_json(name)["signature2"], "");

    // The counterparty sees it waiting for them, signs, and the file is ready.
    activate(kOtherAddress);
    auto loaded = load_unbroadcast_transaction(ctx_, {name});
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->file.status, "needs_active_signature");
    EXPECT_TRUE(loaded->file.can_sign);
    auto signed_view = countersign(name);
    ASSERT_TRUE(signed_view) << signed_view.error();
    EXPECT_EQ(signed_view->file.status, "ready");
    const Json both = file_json(name);
    EXPECT_EQ(both["signature2"].get<std::string>().size(), 1332u);
    EXPECT_EQ(testing::keys_of(both).back(), "signature2");
    // The counter covers the whole life of the node, earlier steps included, so the checks below
    // work with differences from this point.
    const std::size_t before = node_.connection_count();
    auto verified = verify_unbroadcast_transaction(node(), state_, both);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(node_.connection_count(), before + 2);  // both signatures asked about

    // A second countersign fails only after the node confirmed both signatures.
    EXPECT_EQ(countersign(name).error(),
              std::string(swap ? "Swap" : "Loan") + " already has both signatures.");
    // Two connections from the explicit verification above plus two from the refused countersign
    // make four. A refusal issued before asking the node would leave the count at two.
    EXPECT_EQ(node_.connection_count(), before + 4);

    // Replies are used up in order: one for each of the two signature checks, then one for the
    // broadcast. With the last one alone in the queue, the first signature check would receive it.
    // The blanks and line break around "accepted" show that the response is trimmed.
    node_.push_script(NodeScript{.payload = bytes_of("valid")});
    node_.push_script(NodeScript{.payload = bytes_of("valid")});
    node_.push_script(NodeScript{.payload = bytes_of(" accepted \n")});
    auto sent = broadcast(name);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->response, "accepted");
    EXPECT_EQ(sent->txid, review.txid);
    // The file goes away once the node has accepted the transaction; BroadcastFailuresKeepTheFile
    // holds the opposite case.
    EXPECT_FALSE(fs::exists(folder() / name));
  }
}

TEST_F(SavedCommandsTest, CountersignEdges) {
  auto saved = swap_offer();
  ASSERT_TRUE(saved) << saved.error();
  const std::string name = saved->review.file.file_name;
  const Json offer = file_json(name);
  // A transfer has a single signer, which makes it the plain case of a kind that cannot be
  // countersigned. It is built before the switch to the other wallet.
  const std::string transfer = save(build(2));
  activate(kOtherAddress);
  // Each change starts from the untouched offer and overwrites the same file, so edits never add
  // up from one case to the next.
  auto with = [&](auto change) {
    Json tx = offer;
    change(tx);
    write(folder() / name, unbroadcast_file_text(tx).value());
  };

  with([](Json& tx) { tx.erase("signature1"); });
  EXPECT_EQ(countersign(name).error(), "Missing or invalid signature1.");
  with([](Json& tx) { tx["signature1"] = ""; });
  EXPECT_EQ(countersign(name).error(), "Swap sender1 signature is missing or malformed.");
  // The kind must be a number: the text "6" is not taken for code 6, the swap, and the file is
  // refused as a kind without a second signature.
  with([](Json& tx) { tx["txtype"] = "6"; });
  EXPECT_EQ(countersign(name).error(), "Only swaps and loans support adding a second signature.");
  // A kind that cannot be countersigned is refused before the node is contacted, so the count must
  // stand still.
  const std::size_t asked = node_.connection_count();
  EXPECT_EQ(countersign(transfer).error(),
            "Only swaps and loans support adding a second signature.");
  EXPECT_EQ(node_.connection_count(), asked);

  // Letter case of the second party counts.
  with([](Json& tx) {
    // Only the case of the letters changes; the address is otherwise that of the active wallet.
    // The hash is computed again afterwards, because a stale one could stop the command before it
    // compares the parties.
    std::string upper = tx["sender2"];
    for (auto& c : upper) c = static_cast<char>(std::toupper(c));
    tx["sender2"] = upper;
    tx["hash"] = check_saved_transaction_fields(tx, testing::kFixedNow)->hash;
  });
  EXPECT_TRUE(countersign(name).error().starts_with("This swap needs sender2 signature from "));

  // Blank signature2 is replaced in place; a stored hash with blanks is written back trimmed.
  with([](Json& tx) {
    tx["signature2"] = "   ";
    tx["hash"] = " " + tx["hash"].get<std::string>() + " ";
  });
  ASSERT_TRUE(countersign(name));
  Json done = file_json(name);
  // The comparison includes the order of the keys, so the filled signature2 must stay where the
  // blank one stood.
  EXPECT_EQ(testing::keys_of(done), testing::keys_of(offer));
  EXPECT_EQ(done["hash"], offer["hash"]);
  EXPECT_EQ(done["signature2"].get<std::string>().size(), 1332u);

  // Without a signature2 key the new one is appended.
  with([](Json& tx) {
    tx.erase("signature2");
    // The note is added after the erase and so becomes the last key. The new signature2 must then
    // come after it, which tells appending apart from putting the key back in its old place.
    tx["note"] = "x";
  });
  ASSERT_TRUE(countersign(name));
  EXPECT_EQ(testing::keys_of(file_json(name)).back(), "signature2");
}

// A countersign killed at any moment leaves the offer or the countersigned offer, whole.
TEST_F(SavedCommandsTest, KilledCountersignLeavesOneWholeFile) {
  auto saved = swap_offer();
  ASSERT_TRUE(saved) << saved.error();
  const std::string name = saved->review.file.file_name;
  // Kept as raw bytes, not as parsed JSON, so that an unsigned outcome can be compared byte for
  // byte with what was there before the child ran.
  const std::string original = read(folder() / name);
  activate(kOtherAddress);
  int old_seen = 0, new_seen = 0;
  // The delays run from an immediate kill to 0.3 seconds, to catch the child before, during and
  // after its write. Where each one lands depends on the machine.
  for (const int delay_us : {0, 200, 1000, 3000, 10000, 30000, 100000, 300000}) {
    // The previous round may have left a signed file. Without this reset the next child would be
    // refused for having both signatures and would write nothing.
    write(folder() / name, original);
    const pid_t child = brevane::testing::fork_with_other_threads_asleep();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child leaves through _exit, which runs no destructors or exit handlers. A normal
      // return would carry on with the test in a second process and clean up the temporary folder
      // that the parent still uses.
      const bool ok = static_cast<bool>(countersign(name));
      ::_exit(ok ? 0 : 1);
    }
    // The child may already have finished when the kill comes. That does no harm: until waitpid
    // collects it, its process id cannot pass to another process.
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    // Waiting for the child's end comes before reading the file, so nothing is still writing to
    // it. The status is not checked, since both a kill and a normal exit are valid outcomes.
    int status = 0;
    ::waitpid(child, &status, 0);
    const Json now = file_json(name);  // throws on a half-written file
    const std::string second = now["signature2"];
    if (second.empty()) {
      ++old_seen;
      EXPECT_EQ(read(folder() / name), original);
    } else {
      ++new_seen;
      EXPECT_EQ(second.size(), 1332u);
    }
    // A write killed midway may leave its temporary (".<name>.tmp-…", swept once stale); the
    // folder holds no other saved transaction.
    std::vector<std::string> saved = saved_names();
    // Leftover temporaries of this very file are dropped from the names first. What remains must
    // be the one saved transaction, so a temporary with another form of name would fail the
    // comparison.
    std::erase_if(
        saved, [&](const std::string& entry) { return entry.starts_with("." + name + ".tmp-"); });
    EXPECT_EQ(saved, std::vector<std::string>{name});
  }
  // Only the sum is fixed, one outcome for each of the eight delays. How many fall on either side
  // is a matter of timing and must not be asserted.
  EXPECT_EQ(old_seen + new_seen, 8);
}

TEST_F(SavedCommandsTest, EveryBuiltKindIsBroadcastAndRemoved) {
  for (const int code : built_codes()) {
    if (code == 6 || code == 7) continue;  // offers: above, once countersigned
    const Json tx = build(code);
    const std::string name = save(tx);
    // Read after build(), because the builders for codes 8, 9 and 11 make requests of their own,
    // which must not count towards the broadcast.
    const std::size_t before = node_.connection_count();
    // Codes up to 12 have a signature check before the broadcast and need a reply for it. For code
    // 102 this extra reply would be taken by the broadcast itself, and the response would read
    // "valid" instead of "ok".
    if (code <= 12) node_.push_script(NodeScript{.payload = bytes_of("valid")});
    node_.push_script(NodeScript{.payload = bytes_of("ok")});
    // The blanks around the name show that the command trims it before looking for the file.
    auto sent = broadcast(" " + name + " ");
    ASSERT_TRUE(sent) << code << ": " << sent.error();
    EXPECT_EQ(sent->response, "ok");
    EXPECT_EQ(sent->txid, tx["hash"]);
    EXPECT_FALSE(fs::exists(folder() / name)) << code;
    // Storage kinds skip the verification: one request, the broadcast.
    ASSERT_TRUE(node_.wait_for_connections(before + (code <= 12 ? 2 : 1)));
    // The wait above ends as soon as enough connections are there; this exact comparison then
    // catches one too many.
    EXPECT_EQ(node_.connection_count(), before + (code <= 12 ? 2 : 1)) << code;
    EXPECT_EQ(node_.connections().back().frame->code, 8);
  }
}

TEST_F(SavedCommandsTest, BroadcastFailuresKeepTheFile) {
  auto saved = swap_offer();
  ASSERT_TRUE(saved) << saved.error();
  const std::string offer = saved->review.file.file_name;
  // With the maker still active, the message speaks of "your" signature and names the party that
  // is awaited. Nothing reaches the broadcast step.
  EXPECT_EQ(broadcast(offer).error(),
            "Your sender1 signature is present. Awaiting sender2 signature from " +
                std::string(kOtherAddress) + ".");

  const std::string transfer = save(build(2));
  node_.push_script(NodeScript{.payload = bytes_of("valid")});
  // The exchange itself succeeds here, but a reply that reads as an error after trimming becomes
  // the command's error, and the file must not be removed.
  node_.push_script(NodeScript{.payload = bytes_of("  error: rejected \n")});
  EXPECT_EQ(broadcast(transfer).error(), "error: rejected");

  // A storage kind skips the signature verification, so this shows that the broadcast asks for a
  // wallet on its own account.
  const std::string storage = save(build(102));
  ASSERT_TRUE(clear_active_wallet(state_));
  EXPECT_EQ(broadcast(storage).error(), "No wallet is loaded.");
  // The offer, the transfer and the storage transaction: each failed broadcast left its file in
  // place.
  EXPECT_EQ(saved_names().size(), 3u);
}

TEST_F(SavedCommandsTest, ImportFromTheDialog) {
  const Json tx = build(2);
  const std::string hash = tx["hash"];
  // Blanks, accented letters and an upper-case extension in the path make sure that it passes
  // through the import unharmed.
  const fs::path outside = dir() / "Mes Dépenses ü";
  fs::create_directories(outside);
  // The picked file is copied, byte for byte: it stays where it was, unchanged.
  const fs::path source = outside / "tx été 2.JSON";
  // The added line break is not part of the usual file text. It survives a copy of the bytes but
  // would be lost if the import parsed the file and wrote it out again.
  const std::string text = unbroadcast_file_text(tx).value() + "\n";
  write(source, text);

  auto imported = import_path(source);
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_TRUE(*imported);
  // The saved name comes from the transaction's hash, not from the name of the picked file.
  EXPECT_EQ((*imported)->file.file_name, hash + ".json");
  EXPECT_EQ((*imported)->file.status, "ready");
  EXPECT_EQ(read(source), text);
  EXPECT_EQ(saved_names(), std::vector<std::string>{hash + ".json"});
  EXPECT_EQ(read(folder() / (hash + ".json")), text);
  const auto events = platform_.events();
  EXPECT_EQ(events.back()["filter"],
            (Json{{"label", "Brevane Transaction"}, {"extensions", {"json"}}}));

  // Cancel answers null.
  platform_.push_dialogs({ScriptedDialog{DialogKind::kOpenFile, std::nullopt, std::nullopt}});
  // Two layers have to be told apart: the outer result holds success, while the optional inside it
  // is empty because no file was chosen. An error from the dialog fills the outer layer instead.
  auto cancelled = import_unbroadcast_transaction(ctx_, {node()});
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  platform_.push_dialogs({ScriptedDialog{DialogKind::kOpenFile, std::nullopt, "no display"}});
  EXPECT_EQ(import_unbroadcast_transaction(ctx_, {node()}).error(),
            "Unable to open transaction file picker: no display");

  // The destination itself: nothing changes.
  const fs::path destination = folder() / (hash + ".json");
  // Source and destination are the same file here, so the import must not treat its own source as
  // a conflict or damage it.
  ASSERT_TRUE(import_path(destination));
  EXPECT_TRUE(fs::exists(destination));

  // The same file again, and a second copy with other key order and spacing, are the saved
  // transaction: the answer is its review, and the person's copy stays.
  auto again = import_path(source);
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->file.file_name, hash + ".json");
  EXPECT_EQ(read(source), text);
  Json reordered = Json::object();
  // Walking the members backwards gives the same values in the opposite key order, and the indent
  // of 4 changes the spacing too. Only a comparison by content can still see the same transaction.
  for (auto it = tx.rbegin(); it != tx.rend(); ++it) reordered[it.key()] = it.value();
  write(source, reordered.dump(4));
  ASSERT_TRUE(import_path(source));
  EXPECT_EQ(read(source), reordered.dump(4));
  EXPECT_EQ(read(destination), text);

  // 1 against 1.0 is a different transaction; nothing moves.
  Json float_fee = tx;
  // The fee is 100000000 in the source and 100000000.0 in the destination: equal as numbers, but
  // not the same JSON type. The comparison has to look at the type as well as the value.
  float_fee["txfee"] = 100000000.0;
  write(destination, float_fee.dump());
  write(source, tx.dump());
  EXPECT_EQ(import_path(source).error(),
            "A different transaction already exists at " + destination.string() + ".");
  EXPECT_TRUE(fs::exists(source));

  // None of these files exists, so the answer must come from the name alone. ".json" is refused
  // because a name that merely starts with a dot has no extension.
  for (const char* bad : {"offer.json.txt", "offer", ".json"}) {
    EXPECT_EQ(import_path(outside / bad).error(), "Imported transaction must be a JSON file.")
        << bad;
  }
  // A file that is not a saved transaction says which, and why.
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } broken[] = {
      {"broken.json", "{", "its text is not JSON (at line 1, column 2)"},
      {"garbage.json", "{\"a\": 1}\ngarbage", "its text is not JSON (at line 2, column 1)"},
      {"empty.json", " \n", "it is empty"},
      {"huge.json", "[1e999]", "it holds a number too large to read"},
  };
  for (const auto& b : broken) {
    write(outside / b.name, b.text);
    EXPECT_EQ(import_path(outside / b.name).error(),
              std::string(b.name) + " is not a saved transaction file: " + b.error);
  }
}

// A destination that appears between the check and the move is never replaced.
TEST_F(SavedCommandsTest, ImportNeverReplacesAFileThatAppeared) {
  const Json tx = build(2);
  const fs::path destination = folder() / (tx["hash"].get<std::string>() + ".json");
  const fs::path source = dir() / "offer.json";
  write(source, tx.dump());
  Json other = tx;
  other["note"] = "written meanwhile";
  // The hook runs after the import has found the destination free and before it puts its file
  // there. The file written here has the same name but an extra member, so it counts as a
  // different transaction.
  state_.saved_transaction_hooks.before_import_move = [&] { write(destination, other.dump()); };
  EXPECT_EQ(import_path(source).error(),
            "A different transaction already exists at " + destination.string() + ".");
  EXPECT_EQ(Json::parse(read(destination)), other);
  EXPECT_TRUE(fs::exists(source));

  // The same transaction appearing meanwhile is the import: both files stay as they are.
  state_.saved_transaction_hooks.before_import_move = [&] { write(destination, tx.dump(2)); };
  // The file from the first half has to go, or the import would meet it in its early check and
  // never reach the case that the hook sets up. The two-space indent of the new file and the
  // compact source then show by their bytes that neither was rewritten.
  fs::remove(destination);
  ASSERT_TRUE(import_path(source));
  EXPECT_EQ(read(source), tx.dump());
  EXPECT_EQ(read(destination), tx.dump(2));
}

TEST_F(SavedCommandsTest, ImportAcrossFileSystemsCopies) {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || fs::status(shm).permissions() == fs::perms::none) {
    GTEST_SKIP() << "no second file system";
  }
  const Json tx = build(2);
  // The process id keeps test runs side by side from sharing one file in a folder that belongs to
  // the whole system.
  const fs::path source = shm / ("brevane-import-" + std::to_string(::getpid()) + ".json");
  write(source, unbroadcast_file_text(tx).value());
  auto imported = import_path(source);
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(read(source), unbroadcast_file_text(tx).value());
  // The source lies outside the test's temporary folder, so the test has to remove it itself.
  fs::remove(source);
  EXPECT_EQ(read(folder() / (tx["hash"].get<std::string>() + ".json")),
            unbroadcast_file_text(tx).value());
}

// An import from another file system killed at any moment leaves in the folder the whole file
// or none of it (a temporary that the listing skips may stay).
TEST_F(SavedCommandsTest, KilledCrossDeviceImportLeavesNoPartialFile) {
  const fs::path shm = "/dev/shm";
  struct stat shm_info {
  }, dir_info{};
  // Comparing the device numbers makes sure that the two folders really are on different file
  // systems; on a shared one this test would not cover a copy between devices.
  if (::stat(shm.c_str(), &shm_info) != 0 || ::stat(dir().c_str(), &dir_info) != 0 ||
      shm_info.st_dev == dir_info.st_dev || ::access(shm.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no second file system at " << shm;
  }
  const Json tx = build(2);
  const std::string name = tx["hash"].get<std::string>() + ".json";
  // Trailing white space makes the copy long enough to be cut.
  const std::string text = unbroadcast_file_text(tx).value() + std::string(24u << 20, ' ');
  const fs::path source = shm / ("brevane-killed-import-" + std::to_string(::getpid()) + ".json");
  int whole = 0;
  int none = 0;
  for (const int delay_us : {0, 2000, 10000, 30000, 60000, 100000, 150000, 250000, 400000}) {
    // A destination left by the round before would be recognised as the same transaction, and the
    // child would have nothing to copy.
    fs::remove(folder() / name);
    write(source, text);
    const pid_t child = brevane::testing::fork_with_other_threads_asleep();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(import_path(source) ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Besides the finished file, the folder may hold nothing but temporaries that carry its name.
    for (const std::string& entry : saved_names()) {
      if (entry != name) {
        EXPECT_TRUE(entry.starts_with("." + name + ".tmp-")) << entry;
      }
    }
    if (fs::exists(folder() / name)) {
      ++whole;
      // Compared inside EXPECT_TRUE so that a failure prints this short message and not two texts
      // of 24 MiB each.
      EXPECT_TRUE(read(folder() / name) == text) << "a partial " << name << " after " << delay_us;
    } else {
      ++none;
      EXPECT_TRUE(read(source) == text) << "the source changed after " << delay_us;
    }
  }
  fs::remove(source);
  EXPECT_EQ(whole + none, 9);
}

TEST_F(SavedCommandsTest, ImportWithoutWalletFailsInVerification) {
  const fs::path source = dir() / "offer.json";
  // The transaction needs a wallet to sign it, so it is built before the wallet is cleared.
  write(source, build(2).dump());
  ASSERT_TRUE(clear_active_wallet(state_));
  EXPECT_EQ(import_path(source).error(), "No wallet is loaded.");
  EXPECT_TRUE(fs::exists(source));
  // The failure comes before anything is copied, so the folder gains neither the file nor a
  // temporary.
  EXPECT_TRUE(saved_names().empty());
}

// A member 126 levels deep around a long list: indented level by level, each element of the
// list would take hundreds of bytes.
Json deep_member(std::size_t width) {
  Json inner = Json::array();
  for (std::size_t i = 0; i < width; ++i) inner.push_back(0);
  // The list itself is the first level and the loop adds 125 more, 126 in all. Even with an indent
  // of two, a zero at that depth would take 252 blanks, against two bytes for "0," in compact
  // form.
  for (int level = 1; level < 126; ++level) inner = Json::array({std::move(inner)});
  return inner;
}

TEST_F(SavedCommandsTest, RewritesOfOutsideDocumentsStayWithinFourTimesTheirCompactForm) {
  const Json extra = deep_member(20000);
  const auto expect_bounded = [&](const fs::path& path, const char* what) {
    SCOPED_TRACE(what);
    const std::string text = read(path);
    const Json value = Json::parse(text);
    EXPECT_EQ(value.at("extra"), extra);
    // The limit is relative to the compact size of the same document, so it holds for whatever an
    // outside program put into the file.
    EXPECT_LE(text.size(), 4 * value.dump().size());
  };

  // An offer countersigned.
  auto saved = swap_offer();
  ASSERT_TRUE(saved) << saved.error();
  const std::string name = saved->review.file.file_name;
  Json offer = file_json(name);
  offer["extra"] = extra;
  // The extra member is added without touching the hash, and the countersign still accepts the
  // offer: members that the transaction kind does not know are carried along, not rejected.
  write(folder() / name, offer.dump());
  activate(kOtherAddress);
  auto signed_view = countersign(name);
  ASSERT_TRUE(signed_view) << signed_view.error();
  expect_bounded(folder() / name, "countersigned offer");

  // A wallet file whose vanity address a broadcast set.
  activate(kOwnAddress);
  const fs::path wallet = dir() / "own.wallet";
  Json file = Json::parse(core::serialize_saved_wallet(
      {kOwnAddress, std::nullopt, testing::test_wallet_keys().public_key_hex, "image"}));
  // The extra member is in the file and nowhere in the wallet's own data. Finding it afterwards
  // shows that the update edits the document on disk and does not write a new one from memory.
  file["extra"] = extra;
  write(wallet, file.dump());
  record_broadcast_vanity_address(
      state_, {{"txtype", 12}, {"vanity_address", "Bob.BVTC"}, {"address", kOwnAddress}});
  EXPECT_EQ(Json::parse(read(wallet)).at("vanity_address"), "Bob.BVTC");
  expect_bounded(wallet, "wallet file with its vanity address");
}

TEST_F(SavedCommandsTest, ListLoadAndDeleteTheFolder) {
  // A missing folder is created and lists empty.
  auto empty = list_unbroadcast_transactions(ctx_, {});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());

  const std::string transfer = unbroadcast_file_text(build(2)).value();
  // Of these names just the first three count as saved transactions: the extension is matched
  // without regard to case, but it must end the name and have something before it. "a.json " fails
  // because of its trailing blank.
  for (const char* name :
       {"a.JSON", "b.Json", "C.json", "a.json.bak", "a.jsonx", "a", ".json", "a.json "}) {
    write(folder() / name, transfer);
  }
  // A folder with a fitting name is not a saved transaction and stays out of the list; it serves
  // again below for the failing delete.
  fs::create_directories(folder() / "old.json");
  write(folder() / "x.json", "{");
  write(folder() / "e.json", "[]");
  write(folder() / "bad.json", "{\"k\":\"\xff\"}");
  // The content is fine, but the name is not valid UTF-8, and the entry is left out of the list
  // altogether.
  write(folder() / "\xff.json", transfer);

  auto list = list_unbroadcast_transactions(ctx_, {});
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> names;
  for (const auto& row : *list) names.push_back(row.file_name);
  // Unreadable files are listed too, as unreadable (see the next test).
  EXPECT_EQ(names, (std::vector<std::string>{"C.json", "a.JSON", "b.Json", "bad.json", "e.json",
                                             "x.json"}));
  // Position 4 is e.json, since upper-case names sort before lower-case ones. Its "[]" is readable
  // JSON but no transaction, so it gets neutral values and "invalid_signature" rather than
  // "unreadable".
  const auto& array_row = list->at(4);
  EXPECT_EQ(array_row.type_name, "Unknown");
  EXPECT_EQ(array_row.transaction_type, 0);
  EXPECT_FALSE(array_row.txid);
  EXPECT_EQ(array_row.summary, "");
  EXPECT_EQ(array_row.status, "invalid_signature");
  EXPECT_EQ(list->front().type_name, "Transfer");

  auto loaded = load_unbroadcast_transaction(ctx_, {"  C.json  "});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->file.file_name, "C.json");
  EXPECT_EQ(loaded->transaction, Json::parse(transfer));
  EXPECT_EQ(load_unbroadcast_transaction(ctx_, {"x.json"}).error(),
            "x.json is not a saved transaction file: its text is not JSON (at line 1, column 2)");
  // The backslash is refused along with the slash, although it is an ordinary character in file
  // names on this platform.
  for (const char* bad : {"../x.json", "sub/x.json", "sub\\x.json"}) {
    EXPECT_EQ(load_unbroadcast_transaction(ctx_, {bad}).error(),
              "Transaction filename cannot contain path separators.");
  }
  EXPECT_EQ(load_unbroadcast_transaction(ctx_, {"x.txt"}).error(),
            "Transaction filename must end with .json.");

  // Deleting takes the platform alone, without wallet or state. The reason given by the system is
  // passed on, and a folder is never removed.
  EXPECT_EQ(delete_unbroadcast_transaction(ctx_.platform, {"old.json"}).error(),
            "Unable to delete unbroadcast transaction: Is a directory");
  EXPECT_TRUE(fs::is_directory(folder() / "old.json"));
  EXPECT_EQ(delete_unbroadcast_transaction(ctx_.platform, {"gone.json"}).error(),
            "Unable to delete unbroadcast transaction: No such file or directory");
  // x.json does not parse, yet it can be deleted: the command goes by the name and does not read
  // the content. The same holds for ".json", which the list leaves out.
  ASSERT_TRUE(delete_unbroadcast_transaction(ctx_.platform, {" x.json "}));
  ASSERT_TRUE(delete_unbroadcast_transaction(ctx_.platform, {".json"}));
  EXPECT_FALSE(fs::exists(folder() / "x.json"));
  EXPECT_FALSE(fs::exists(folder() / ".json"));
}

// A file the page could neither open nor delete by its name, or one that cannot be read, is
// listed as unreadable with the reason, never as a row that nothing can be done with.
TEST_F(SavedCommandsTest, ListShowsUnactionableFilesAsUnreadable) {
  ASSERT_TRUE(list_unbroadcast_transactions(ctx_, {}));  // creates the folder
  const std::string transfer = unbroadcast_file_text(build(2)).value();
  const std::string separators = "Transaction filename cannot contain path separators.";
  // The reason is compared as a prefix, so a case may leave out details such as the position of a
  // JSON error.
  struct Case {
    std::string name;
    std::string text;
    std::string reason;
  } cases[] = {
      {"a..b.json", transfer, separators},
      {"..json", transfer, separators},
      {"a:b.json", transfer, separators},
      {"a\\b.json", transfer, separators},
      {"tab\tin.json", transfer, separators},
      {" lead.json", transfer, "Transaction filename cannot begin or end with white space."},
      {"\u00a0nbsp.json", transfer, "Transaction filename cannot begin or end with white space."},
      {"broken.json", "{\"txtype\":", "broken.json is not a saved transaction file: "},
      {"latin.json", "{\"k\":\"\xff\"}",
       "Unable to read unbroadcast transaction: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) write(folder() / c.name, c.text);
  write(folder() / "good.json", transfer);

  auto list = list_unbroadcast_transactions(ctx_, {});
  ASSERT_TRUE(list) << list.error();
  // One row for each case plus the good file: nothing is dropped and nothing is listed twice.
  ASSERT_EQ(list->size(), std::size(cases) + 1);
  for (const auto& c : cases) {
    // The row is found by the exact name on disk. A list that trimmed " lead.json" or replaced the
    // tab would fail here.
    const auto row = std::ranges::find(*list, c.name, &core::UnbroadcastFileView::file_name);
    ASSERT_NE(row, list->end()) << c.name;
    EXPECT_EQ(row->status, "unreadable") << c.name;
    EXPECT_TRUE(row->status_message.starts_with(c.reason)) << c.name << ": " << row->status_message;
    EXPECT_EQ(row->type_name, "Unknown") << c.name;
    EXPECT_FALSE(row->txid) << c.name;
    EXPECT_FALSE(row->can_sign || row->can_broadcast) << c.name;
    EXPECT_TRUE(fs::exists(folder() / c.name)) << c.name;  // listed, never touched
  }
  // Unreadable neighbours must not affect a file that is in order.
  const auto good = std::ranges::find(*list, "good.json", &core::UnbroadcastFileView::file_name);
  ASSERT_NE(good, list->end());
  EXPECT_EQ(good->status, "ready") << good->status_message;
}

TEST_F(SavedCommandsTest, ListSweepsOnlyStaleTemporariesOfKilledWrites) {
  ASSERT_TRUE(list_unbroadcast_transactions(ctx_, {}));  // creates the folder
  const std::string hash(64, 'a');
  const std::string transfer = unbroadcast_file_text(build(2)).value();
  // Moves the modification time back. It has to come after the last write to the file, because
  // writing sets the time to now again.
  const auto age = [](const fs::path& p, std::chrono::minutes minutes) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - minutes);
  };
  const fs::path stale = folder() / ("." + hash + ".json.tmp-Ab12Cd");
  const fs::path fresh = folder() / ("." + hash + ".json.tmp-Zz90aB");
  write(stale, transfer);
  // Ten minutes counts as abandoned, while the one minute of the next file might still belong to a
  // write in progress. The age limit lies somewhere between the two.
  age(stale, std::chrono::minutes(10));
  write(fresh, transfer);
  age(fresh, std::chrono::minutes(1));
  // An imported "x.JSON" copied across file systems writes through ".x.JSON.tmp-".
  const fs::path stale_upper = folder() / ".x.JSON.tmp-Ab12Cd";
  write(stale_upper, transfer);
  age(stale_upper, std::chrono::minutes(10));
  // Old, but not such a temporary, or not a plain file.
  const std::vector<std::string> others = {
      hash + ".json",      ".x.json.tmp-Ab12C", ".x.json.tmp-Ab12Cd7",
      "x.json.tmp-Ab12Cd", ".x.txt.tmp-Ab12Cd", ".x.json.tmp-Ab_2Cd",
      ".json.tmp-Ab12Cd",  ".x.json.tmp-",      ".x.json.tmp-Ab12Cd.json",
      ".x.json.TMP-Ab12Cd"};
  // Each name breaks the pattern in one way, such as five or seven characters after "tmp-" instead
  // of six, an underscore among them, no leading dot, nothing before ".json", or "TMP" in
  // capitals. Being old is not enough to be swept.
  for (const auto& name : others) {
    write(folder() / name, transfer);
    age(folder() / name, std::chrono::minutes(10));
  }
  const fs::path held = folder() / ".held.json.tmp-Ab12Cd";
  fs::create_directories(held);
  write(held / "inside", "x");
  // Creating the file inside updates the folder's own time, so the folder is aged last.
  age(held, std::chrono::minutes(10));
  const fs::path target = dir() / "outside";
  write(target, "kept");
  age(target, std::chrono::minutes(10));
  // The link is new, but asking for its time through the link gives that of its aged target. A
  // sweep that follows links would therefore take it for a stale file.
  const fs::path link = folder() / ".link.json.tmp-Ab12Cd";
  fs::create_symlink(target, link);

  auto list = list_unbroadcast_transactions(ctx_, {});
  ASSERT_TRUE(list) << list.error();
  // The saved transaction and the one other name ending in ".json"; temporaries are never listed.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(stale_upper));
  EXPECT_TRUE(fs::exists(fresh));
  for (const auto& name : others) EXPECT_TRUE(fs::exists(folder() / name)) << name;
  EXPECT_TRUE(fs::exists(held / "inside"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(target), "kept");
}

// Every command of this module answers through the registry with the table's argument reader.
TEST_F(SavedCommandsTest, CommandsAnswerThroughTheRegistry) {
  CommandRegistry registry;
  register_all_commands(registry);
  // Calls a command the way the registry does, by index and with JSON arguments, so argument names
  // and the text form of the answer are covered too.
  auto run = [&](std::size_t index, Json args) {
    Payload payload = std::move(args);
    return registry.run(index, ctx_, payload);
  };
  EXPECT_EQ(run(command_index<ListUnbroadcastTransactionsArgs>(), Json::object()).value(), "[]");
  EXPECT_EQ(run(command_index<LoadUnbroadcastTransactionArgs>(), {{"fileName", "a.txt"}}).error(),
            "Transaction filename must end with .json.");
  EXPECT_EQ(run(command_index<DeleteUnbroadcastTransactionArgs>(), {{"fileName", ""}}).error(),
            "Transaction filename cannot be empty.");
  // The node address is empty here, yet the error is about the name: the file name is checked
  // before the node is used.
  EXPECT_EQ(run(command_index<SignUnbroadcastTransactionArgs>(),
                {{"broadcastNode", ""}, {"fileName", "a.txt"}})
                .error(),
            "Transaction filename must end with .json.");
  EXPECT_EQ(run(command_index<BroadcastUnbroadcastTransactionArgs>(),
                {{"broadcastNode", ""}, {"fileName", "a.txt"}})
                .error(),
            "Transaction filename must end with .json.");
  platform_.push_dialogs({ScriptedDialog{DialogKind::kOpenFile, std::nullopt, std::nullopt}});
  EXPECT_EQ(run(command_index<ImportUnbroadcastTransactionArgs>(), {{"broadcastNode", ""}}).value(),
            "null");
  ASSERT_TRUE(clear_active_wallet(state_));
  for (const auto index :
       {command_index<SaveSwapOfferArgs>(), command_index<SaveLoanOfferArgs>()}) {
    // One object carries the arguments of both commands, so each reader must accept members that
    // it does not know. The empty values would not make a valid offer, which shows that the
    // missing wallet is reported first.
    Json args = {{"broadcastNode", ""},
                 {"ticker1", ""},
                 {"nftSeries1", 0u},
                 {"value1", ""},
                 {"ticker2", ""},
                 {"nftSeries2", 0u},
                 {"value2", ""},
                 {"sender2", ""},
                 {"tip1", ""},
                 {"tip2", ""},
                 {"expirationHours", 1u},
                 {"loanCoin", ""},
                 {"loanAmount", ""},
                 {"borrower", ""},
                 {"collateral", ""},
                 {"collateralAmount", ""},
                 {"paymentPeriod", ""},
                 {"paymentNumber", 1u},
                 {"paymentAmount", ""},
                 {"gracePeriod", 0u},
                 {"maxLateValue", ""},
                 {"startTimestamp", 0u}};
    EXPECT_EQ(run(index, args).error(), "No wallet is loaded.");
  }
}

}  // namespace
}  // namespace brevane::app
