/*
 * Runs wallet loading, saving and creation against real files. Each test starts with the fixture
 * wallets in memory and a temporary folder, alters a copy of a good wallet or writes a broken
 * file, then checks the result, the exact error text and, for failures, what was logged. Loading
 * is checked stage by stage, from the path through the JSON, the image and the private key to the
 * public key and address. Saving is checked for leaving either the whole new file or the untouched
 * old one.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "capturing_log_sink.h"
#include "common/log.h"
#include "decryption/text.h"
#include "encryption/images.h"
#include "encryption/text.h"
#include "fixture_wallets.h"
#include "wallets/create_wallet.h"
#include "wallets/load_wallets.h"
#include "wallets/save_wallet.h"

namespace brevane::core {
namespace {

const std::string kFixtures = brevane::testing::kFixtureWalletsDir;

class WalletsTest : public brevane::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fixtures_ = brevane::testing::load_fixture_wallets(kFixtures);
    // A fatal failure in SetUp keeps the test body from running, so the tests can index fixtures_
    // without checking its size.
    ASSERT_EQ(fixtures_.size(), 3u);
  }
  const brevane::testing::FixtureWallet& alpha() const { return fixtures_[0]; }
  // Gives the wallet as its file stores it, with the private key still hidden in the image,
  // whereas alpha().private_key is the decrypted text. The fixture file must parse, because the
  // result is dereferenced directly.
  SavedWallet alpha_saved() const {
    auto text = brevane::testing::read_text_file(kFixtures + "/" + alpha().file);
    return *deserialize_saved_wallet(as_bytes(text));
  }
  // Writes the file without save_wallet, so loader tests don't depend on the saver, and returns
  // the path so that a table row can create its own file.
  std::string write(const std::string& name, const SavedWallet& wallet) {
    brevane::testing::write_text_file(path(name), serialize_saved_wallet(wallet));
    return path(name);
  }
  std::string write_text(const std::string& name, const std::string& text) {
    brevane::testing::write_text_file(path(name), text);
    return path(name);
  }

  std::vector<brevane::testing::FixtureWallet> fixtures_;
};

TEST_F(WalletsTest, LoadsEveryFixtureWallet) {
  for (const auto& f : fixtures_) {
    const auto record = load_wallets(kFixtures + "/" + f.file, SecretString(f.wallet_key));
    ASSERT_TRUE(record) << f.file << ": " << record.error();
    EXPECT_EQ(record->keys.short_address, f.short_address);
    EXPECT_EQ(record->keys.public_key, f.public_key);
    // The file holds only the image, so a match with the fixture's plain key shows that both
    // decryption steps worked.
    EXPECT_EQ(record->keys.private_key.str(), f.private_key);
    EXPECT_EQ(record->wallet_key.str(), f.wallet_key);
    EXPECT_TRUE(record->keys.short_address.ends_with(".bvtc"));
  }
  const auto bravo =
      load_wallets(kFixtures + "/bravo.wallet", SecretString(fixtures_[1].wallet_key));
  ASSERT_TRUE(bravo);
  EXPECT_EQ(bravo->vanity_address, "           annabelle.bvtc");
}

// The first sixteen bytes of that key are "bravo-key-123456", so a key that differs only after
// them still opens the wallet.
TEST_F(WalletsTest, OnlyTheFirstSixteenKeyBytesCount) {
  // The fixture key is "bravo-key-1234567890".
  EXPECT_TRUE(
      load_wallets(kFixtures + "/bravo.wallet", SecretString(std::string("bravo-key-123456!!"))));
  // Fifteen bytes lack the final 6 of those sixteen, so this is a different key.
  EXPECT_FALSE(
      load_wallets(kFixtures + "/bravo.wallet", SecretString(std::string("bravo-key-12345"))));
}

TEST_F(WalletsTest, FailuresComeInTheirOrder) {
  const SavedWallet good = alpha_saved();
  const std::string key = alpha().wallet_key;

  // This fails at the image step, before the wallet key matters, which is why its row can pass
  // "any key".
  SavedWallet not_an_image = good;
  not_an_image.private_key = "AAAA";
  // Encrypted with the right key and put into a real image, so both decryptions succeed and the
  // failure comes only when the text is read as hex.
  SavedWallet not_a_key = good;
  not_a_key.private_key = *palette_lock::encrypt_image(
      *palette_lock::encrypt_text("not a private key", key), "h", "empty");
  // The same digits in upper case. The row expects a mismatch, so the stored public key must match
  // in letter case too.
  SavedWallet upper_public = good;
  std::transform(upper_public.public_key.begin(), upper_public.public_key.end(),
                 upper_public.public_key.begin(), ::toupper);
  SavedWallet other_public = good;
  other_public.public_key = fixtures_[1].public_key;
  // Changes only the four letters after the dot, to show that the address comparison is also
  // case-sensitive.
  SavedWallet upper_suffix = good;
  upper_suffix.short_address.replace(upper_suffix.short_address.size() - 4, 4, "BVTC");
  SavedWallet other_address = good;
  other_address.short_address = fixtures_[1].short_address;
  // A folder does exist at this path, yet it must give the same error as a missing file.
  std::filesystem::create_directory(path("folder.wallet"));
  brevane::testing::write_text_file(path("empty.wallet"), "");

  // Rows follow the loader's stages. Path and decryption failures are also logged, while a
  // malformed file or a mismatched field is reported only through the returned error.
  const struct {
    std::string path;
    std::string key;
    std::string message;
    bool logged;
  } cases[] = {
      {path("missing.wallet"), key, "Wallet path did not exist", true},
      {path("folder.wallet"), key, "Wallet path did not exist", true},
      {path("empty.wallet"), key, "empty.wallet is not a wallet file: it is empty", false},
      {write_text("garbage.wallet", "garbage"), key,
       "garbage.wallet is not a wallet file: its text is not JSON (expected value at line 1 "
       "column 1)",
       false},
      {write_text("list.wallet", "[1, 2]"), key,
       "list.wallet is not a wallet file: it is JSON, but not a wallet's (invalid type: integer "
       "`1`, expected a string at line 1 column 2)",
       false},
      {write("image.wallet", not_an_image), "any key", "Decryption of image failed.", true},
      {kFixtures + "/" + alpha().file, "wrong key", "Decryption of private key failed.", true},
      {write("notkey.wallet", not_a_key), key, "Invalid hex string for private key", false},
      {write("upper.wallet", upper_public), key,
       "Wallet public key does not match the decrypted private key.", false},
      {write("otherpub.wallet", other_public), key,
       "Wallet public key does not match the decrypted private key.", false},
      {write("suffix.wallet", upper_suffix), key,
       "Wallet short address does not match the decrypted private key.", false},
      {write("otheraddr.wallet", other_address), key,
       "Wallet short address does not match the decrypted private key.", false},
  };
  for (const auto& c : cases) {
    // A new sink for each row keeps one load's records apart from the next.
    brevane::testing::CapturingLogSink sink;
    const auto got = load_wallets(c.path, SecretString(c.key));
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error(), c.message) << c.path;
    // The cipher's own record of a wrong key aside, only the loader's failure is logged.
    std::vector<LogRecord> records;
    for (auto& r : sink.records()) {
      if (r.target != "brevane::palette_lock::decryption::text") records.push_back(std::move(r));
    }
    if (c.logged) {
      ASSERT_EQ(records.size(), 1u) << c.path;
      EXPECT_EQ(records[0],
                (LogRecord{LogLevel::kError, "brevane::wallets::load_wallets", c.message}));
    } else {
      EXPECT_TRUE(records.empty()) << c.path;
    }
  }
}

// Unlike the public key and the short address, the vanity address is not compared with anything
// derived from the private key, so an edited one loads as it stands.
TEST_F(WalletsTest, HandEditedVanityAddressLoads) {
  SavedWallet edited = alpha_saved();
  edited.vanity_address = "anything at all";
  const auto record =
      load_wallets(write("edited.wallet", edited), SecretString(alpha().wallet_key));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->vanity_address, "anything at all");
}

TEST_F(WalletsTest, SaveCreatesOnlyNewFilesAndReplacesWhole) {
  const SavedWallet wallet = alpha_saved();
  const std::string target = path("a.wallet");
  ASSERT_TRUE(save_wallet(target, wallet, WalletWriteMode::kCreate));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits. Only the owner may read or write a wallet file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto loaded = load_wallets(target, SecretString(alpha().wallet_key));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->keys.short_address, wallet.short_address);
  EXPECT_EQ(loaded->keys.public_key, wallet.public_key);
  EXPECT_EQ(loaded->vanity_address, wallet.vanity_address);
  EXPECT_EQ(loaded->keys.private_key.str(), alpha().private_key);

  // Creating over an existing wallet fails and leaves it as it was.
  SavedWallet other = wallet;
  other.vanity_address = "x";
  EXPECT_EQ(save_wallet(target, other, WalletWriteMode::kCreate).error(), kWalletFileExists);
  EXPECT_EQ(brevane::testing::read_text_file(target), serialize_saved_wallet(wallet));

  // Replacing with a shorter text leaves no tail of the old one.
  const SavedWallet tiny{"s", std::nullopt, "p", "k"};
  ASSERT_TRUE(save_wallet(target, tiny, WalletWriteMode::kReplace));
  EXPECT_EQ(brevane::testing::read_text_file(target), serialize_saved_wallet(tiny));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(WalletsTest, FailedSaveKeepsTheOldFileAndReports) {
  const SavedWallet wallet = alpha_saved();
  const std::string target = path("a.wallet");
  ASSERT_TRUE(save_wallet(target, wallet, WalletWriteMode::kCreate));
  const std::string before = brevane::testing::read_text_file(target);

  {
    // A file size limit makes the write fail even for root.
    brevane::testing::CapturingLogSink sink;
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error instead, which is the case under test.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowers only the soft limit, which an ordinary process may raise again. A generated public
    // key alone takes 1794 characters, so the wallet's text cannot fit in 1000 bytes.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored, since a
    // failed ASSERT returns at once and would leave both in force for later tests.
    const auto saved = save_wallet(target, wallet, WalletWriteMode::kReplace);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to save wallet: File too large");
    EXPECT_EQ(sink.records(),
              (std::vector<LogRecord>{{LogLevel::kError, "brevane::wallets::save_wallet",
                                       "Error writing wallet to file: File too large"}}));
  }
  EXPECT_EQ(brevane::testing::read_text_file(target), before);
  // The one entry is the old wallet, so the partly written file has been removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

  {
    brevane::testing::CapturingLogSink sink;
    // The folder "none" does not exist, and save_wallet reports that instead of creating it.
    const auto saved = save_wallet(path("none/b.wallet"), wallet, WalletWriteMode::kCreate);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to save wallet: No such file or directory");
    EXPECT_EQ(sink.records(),
              (std::vector<LogRecord>{{LogLevel::kError, "brevane::wallets::save_wallet",
                                       "Error creating wallet file"}}));
  }

  // Root passes folder permission checks, so this part would not fail as expected there.
  if (::geteuid() != 0) {
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The wallet file itself is still writable by its owner, so the refusal shows that replacing
    // needs write access to the folder, not just to the file.
    const auto saved = save_wallet(target, wallet, WalletWriteMode::kReplace);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Failed to save wallet: Permission denied");
    EXPECT_EQ(brevane::testing::read_text_file(target), before);
  }
}

// The one test that generates keys: it is slow.
TEST_F(WalletsTest, CreationSequenceGivesTheCheckedRecord) {
  WalletRecord request;
  // The wallet key is the only field set; with no vanity address requested, the result must have
  // none.
  request.wallet_key = SecretString(std::string("fresh wallet key"));
  const auto made = generate_wallet(request);
  ASSERT_TRUE(made) << made.error();
  // 1794 hex digits are 897 bytes. The lower case checked next matters because the loader refuses
  // the same key in upper case.
  EXPECT_EQ(made->keys.public_key.size(), 1794u);
  EXPECT_TRUE(std::all_of(made->keys.public_key.begin(), made->keys.public_key.end(),
                          [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }));
  EXPECT_TRUE(made->keys.short_address.ends_with(".bvtc"));
  EXPECT_FALSE(made->vanity_address);
  // The record carries both the image its file stores and the key that the image hides.
  const auto envelope = palette_lock::decrypt_image(made->wallet_image);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->size(), 3500u);

  const std::string target = path("fresh.wallet");
  ASSERT_TRUE(save_wallet(target, made->saved(), WalletWriteMode::kCreate));
  const std::string text = brevane::testing::read_text_file(target);
  // Neither the wallet key nor, as checked at the end, the private key's hex may appear in the
  // file as plain text.
  EXPECT_EQ(text.find("fresh wallet key"), std::string::npos);
  const auto loaded = load_wallets(target, SecretString(std::string("fresh wallet key")));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->keys.short_address, made->keys.short_address);
  EXPECT_EQ(loaded->keys.public_key, made->keys.public_key);
  EXPECT_EQ(loaded->keys.private_key, made->keys.private_key);
  EXPECT_EQ(loaded->keys.private_key.size(), 2562u);
  // Loading hands back the stored image unchanged, so a loaded record can be saved again without
  // encrypting anew.
  EXPECT_EQ(loaded->wallet_image, made->wallet_image);
  EXPECT_EQ(text.find(loaded->keys.private_key.str()), std::string::npos);
}

}  // namespace
}  // namespace brevane::core
