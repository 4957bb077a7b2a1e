/*
 * Temporary copies of fixture wallets exercise reading, summarizing, importing and decrypting
 * wallet files on disk. The fixture class loads three known wallets, copies their files into a
 * per-test folder and can install one as the active wallet in a WalletState. Tests then damage,
 * swap or remove the copies and check which results still come from memory and which need the
 * file. Decryption depends on both: the active wallet held in the session and the file it points
 * to.
 */
#include "wallet_app/wallet_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "fixture_wallets.h"
#include "wallets/load_wallets.h"

namespace brevane::app {
namespace {

const std::string kFixtures = brevane::testing::kFixtureWalletsDir;

class WalletFilesTest : public brevane::testing::TempFolderTest {
 protected:
  // The base SetUp runs first because the test folder must be ready before path() is used. Tests
  // index fixtures 0 to 2 directly, and a failed count here stops the test body from running.
  void SetUp() override {
    TempFolderTest::SetUp();
    fixtures_ = brevane::testing::load_fixture_wallets(kFixtures);
    ASSERT_EQ(fixtures_.size(), 3u);
  }
  std::string fixture_path(std::size_t i) const { return kFixtures + "/" + fixtures_[i].file; }
  // Tests overwrite and delete wallet files, so they work on a copy and leave the shared fixture
  // untouched.
  std::string copy_fixture(std::size_t i, const std::string& name) {
    brevane::testing::write_text_file(path(name),
                                      brevane::testing::read_text_file(fixture_path(i)));
    return path(name);
  }
  // Makes fixture i the active wallet, its file copied to `name`.
  std::string activate(WalletState& state, std::size_t i, const std::string& name) {
    const std::string file = copy_fixture(i, name);
    auto record = core::load_wallets(file, core::SecretString(fixtures_[i].wallet_key));
    // ASSERT macros cannot be used here because they return void and this function returns a
    // string.
    EXPECT_TRUE(record);
    // The active wallet is filled from the decrypted record, so its addresses and keys match the
    // file at the moment it was loaded.
    EXPECT_TRUE(set_active_wallet(
        state, ActiveWallet{name, file, record->keys.short_address, record->keys.public_key,
                            record->keys.private_key, record->vanity_address, record->wallet_key}));
    return file;
  }

  std::vector<brevane::testing::FixtureWallet> fixtures_;
};

TEST_F(WalletFilesTest, ReadsTheImageTextOrNothing) {
  const std::string text = brevane::testing::read_text_file(fixture_path(0));
  const auto saved = core::deserialize_saved_wallet(core::as_bytes(text));
  ASSERT_TRUE(saved);
  EXPECT_EQ(read_wallet_key_image(fixture_path(0)), saved->private_key);

  // An image made only of whitespace counts as absent, even though the file itself is well formed.
  brevane::testing::write_text_file(path("blank.wallet"),
                                    core::serialize_saved_wallet({"s", std::nullopt, "p", " \n "}));
  brevane::testing::write_text_file(path("bad.wallet"), "{");
  // A blank image, broken text, a missing file and a directory all give the same empty result,
  // with no error to tell them apart.
  EXPECT_FALSE(read_wallet_key_image(path("blank.wallet")));
  EXPECT_FALSE(read_wallet_key_image(path("bad.wallet")));
  EXPECT_FALSE(read_wallet_key_image(path("missing.wallet")));
  EXPECT_FALSE(read_wallet_key_image(dir_.string()));
}

TEST_F(WalletFilesTest, SummaryTakesAddressesFromTheRecordAndImageFromTheFile) {
  const std::string file = copy_fixture(1, "bravo.wallet");
  const auto record = core::load_wallets(file, core::SecretString(fixtures_[1].wallet_key));
  ASSERT_TRUE(record);

  const auto summary = build_wallet_summary("bravo", file, *record);
  EXPECT_EQ(summary.wallet_name, "bravo");
  EXPECT_EQ(summary.wallet_path, file);
  EXPECT_EQ(summary.short_address, fixtures_[1].short_address);
  // The vanity address keeps its left padding: 11 spaces and the 9 letters of the name make 20
  // characters before the suffix.
  EXPECT_EQ(summary.vanity_address, "           annabelle.bvtc");
  ASSERT_EQ(summary.short_address_hex.size(), 44u);
  // The first 40 characters of the address are kept, and its text suffix is replaced by the four
  // digits 2e02, giving 44 in all.
  EXPECT_EQ(summary.short_address_hex, fixtures_[1].short_address.substr(0, 40) + "2e02");
  EXPECT_EQ(summary.private_key_image, read_wallet_key_image(file));
  EXPECT_TRUE(summary.private_key_image);

  // With the file gone, the addresses still come from the record and only the image is lost, so a
  // summary can be built without the file.
  std::filesystem::remove(file);
  const auto gone = build_wallet_summary("bravo", file, *record);
  EXPECT_EQ(gone.short_address, fixtures_[1].short_address);
  EXPECT_FALSE(gone.private_key_image);

  core::WalletRecord odd;
  odd.keys.short_address = "not an address";
  // An address that cannot be converted gives an empty hex field and does not make the summary
  // fail.
  EXPECT_EQ(build_wallet_summary("x", file, odd).short_address_hex, "");
  EXPECT_TRUE(core::serialize_wallet_summary(gone).ends_with(",\"private_key_image\":null}"));
}

TEST_F(WalletFilesTest, ImportWritesANewWalletAndOpensIt) {
  const auto& f = fixtures_[2];
  const std::string file = path("imported.wallet");
  // The key is wrapped in spaces and newlines to show that pasted text is trimmed before use.
  const auto record =
      write_wallet_from_private_key(file, "import key", "  \n" + f.private_key + "\n ");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->keys.private_key.str(), f.private_key);
  EXPECT_EQ(record->keys.public_key, f.public_key);
  EXPECT_EQ(record->keys.short_address, f.short_address);
  EXPECT_FALSE(record->vanity_address);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask keeps the permission bits only. The file holds a private key, so just its owner may
  // read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An existing wallet file is never replaced.
  const std::string before = brevane::testing::read_text_file(file);
  // The second import uses a valid key, so the existing file is the sole reason for failure, and
  // the bytes are compared afterwards to show nothing was written.
  EXPECT_EQ(write_wallet_from_private_key(file, "other key", f.private_key).error(),
            "Failed to write imported wallet file: File exists");
  EXPECT_EQ(brevane::testing::read_text_file(file), before);

  // Upper-case hex is kept as typed; the public key is written in lower case.
  std::string upper = f.private_key;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const auto up = write_wallet_from_private_key(path("upper.wallet"), "k", upper);
  ASSERT_TRUE(up) << up.error();
  EXPECT_EQ(up->keys.private_key.str(), upper);
  EXPECT_EQ(up->keys.public_key, f.public_key);
}

TEST_F(WalletFilesTest, ImportFailures) {
  // The rows follow the path of an import: blank key, text that is not hex, then a write into a
  // folder that does not exist and is not created.
  const struct {
    std::string path;
    std::string key;
    std::string message;
  } cases[] = {
      {path("a.wallet"), " \n\t ", "Private key cannot be empty."},
      {path("a.wallet"), "zz", "Invalid hex string for private key"},
      {path("none/a.wallet"), fixtures_[0].private_key,
       "Failed to write imported wallet file: No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto got = write_wallet_from_private_key(c.path, "wallet key", c.key);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.message);
  }
  // Both bad keys were aimed at this path, so its absence shows that the key is checked before any
  // file is created.
  EXPECT_FALSE(std::filesystem::exists(path("a.wallet")));
}

TEST_F(WalletFilesTest, DecryptActiveWallet) {
  WalletState state;
  // No wallet is loaded yet, but a blank key is reported first. The next call, with a non-blank
  // key, reaches the wallet check.
  EXPECT_EQ(decrypt_active_wallet(state, "   ").error(), "Wallet encryption key cannot be empty.");
  EXPECT_EQ(decrypt_active_wallet(state, "some key").error(), "No wallet is loaded.");

  const std::string file = activate(state, 1, "bravo.wallet");
  // Surrounding whitespace is trimmed from the typed key before it is tried.
  const auto decrypted = decrypt_active_wallet(state, "  " + fixtures_[1].wallet_key + "\n");
  ASSERT_TRUE(decrypted) << decrypted.error();
  EXPECT_EQ(decrypted->wallet_name, "bravo.wallet");
  EXPECT_EQ(decrypted->keys.short_address, fixtures_[1].short_address);
  EXPECT_EQ(decrypted->keys.public_key, fixtures_[1].public_key);
  EXPECT_EQ(decrypted->vanity_address, "           annabelle.bvtc");
  EXPECT_EQ(decrypted->keys.private_key.str(), fixtures_[1].private_key);

  ::testing::internal::CaptureStdout();
  // Standard output is captured around this call and thrown away, which keeps anything printed by
  // the failed attempt out of the test log.
  EXPECT_EQ(decrypt_active_wallet(state, "wrong key").error(),
            "Wallet encryption key did not decrypt this wallet.");
  ::testing::internal::GetCapturedStdout();

  // Another wallet's file in its place does not pass, even with that file's own key.
  brevane::testing::write_text_file(file, brevane::testing::read_text_file(fixture_path(0)));
  // Fixture 0's file opens with its own key, but the session still holds fixture 1, so the result
  // must match the active wallet and not merely decrypt.
  EXPECT_EQ(decrypt_active_wallet(state, fixtures_[0].wallet_key).error(),
            "Wallet encryption key did not decrypt this wallet.");

  std::filesystem::remove(file);
  // A missing file gives the same message as a wrong key, so callers cannot tell the two apart by
  // text.
  EXPECT_EQ(decrypt_active_wallet(state, fixtures_[1].wallet_key).error(),
            "Wallet encryption key did not decrypt this wallet.");

  (void)state.session.with_lock(
      [](std::optional<ActiveWallet>&) -> int { throw std::runtime_error("broken"); });
  // The exception thrown inside with_lock does not reach the test, but it marks the session as
  // poisoned. Later calls then report that state, so this check comes last.
  EXPECT_EQ(decrypt_active_wallet(state, "some key").error(), "Wallet session lock was poisoned.");
}

}  // namespace
}  // namespace brevane::app
