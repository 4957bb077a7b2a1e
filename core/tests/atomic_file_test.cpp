/*
 * Exercises write_file_atomically and read_whole_file on real files in a temporary folder. The
 * write tests look at the target's text and at the folder's sorted listing, where a forgotten
 * temporary would show up. One lets a forked child die halfway through a write, and another plants
 * aged files to see which of them the next write clears away. The read test runs a table of files,
 * caps and failures.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_wallets.h"

namespace brevane::core {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

class AtomicFileTest : public testing::TempFolderTest {
 protected:
  // Directory iteration has no fixed order, so the names are sorted to compare with a literal
  // list. Names starting with a dot are included, which makes leftover temporaries visible.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The mask drops the file type bits, so the result compares with plain permission bits such as
  // 0640.
  mode_t mode_of(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(path(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
};

TEST_F(AtomicFileTest, NewFilesAreLinkedInAndExistingOnesReplacedOnlyWhenAsked) {
  // Umask 077 would cut a plainly created 0640 file down to 0600. The old umask comes back before
  // the first assertion, since a failing ASSERT returns at once and would leave it changed for
  // later tests.
  const mode_t old_umask = ::umask(077);
  const auto made = write_file_atomically(path("a.txt"), "first", {.mode = 0640});
  ::umask(old_umask);
  ASSERT_TRUE(made);
  EXPECT_EQ(read_text_file(path("a.txt")), "first");
  EXPECT_EQ(mode_of("a.txt"), 0640u);  // exactly as asked, whatever the umask

  // With no `existing` given, a present target makes the write fail. `creating` is false here but
  // true for the missing folder below, which tells the two failures apart.
  const auto again = write_file_atomically(path("a.txt"), "second", {.mode = 0600});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().reason, "File exists");
  EXPECT_FALSE(again.error().creating);
  EXPECT_EQ(read_text_file(path("a.txt")), "first");

  ASSERT_TRUE(write_file_atomically(path("a.txt"), "x",
                                    {.mode = 0600, .existing = ExistingFile::kReplace}));
  EXPECT_EQ(read_text_file(path("a.txt")), "x");  // no tail of the longer old text
  EXPECT_EQ(mode_of("a.txt"), 0600u);
  EXPECT_EQ(entries(), std::vector<std::string>{"a.txt"});

  const auto missing = write_file_atomically(path("none/b.txt"), "t", {.mode = 0600});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().creating);
  EXPECT_EQ(missing.error().reason, "No such file or directory");
}

TEST_F(AtomicFileTest, AKilledWriteLeavesTheOldContentAndNoTemporary) {
  write_text_file(path("settings.ini"), "old");
  for (const auto existing : {ExistingFile::kReplace, ExistingFile::kFail}) {
    // The limit and the signal stay in the child. Its 1 MiB write passes the 4096-byte limit; if
    // it survived, _exit(0) would end it normally and the WIFSIGNALED check would fail.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Passing the file size limit kills the process in the middle of the write.
      const rlimit small{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &small);
      (void)write_file_atomically(
          path(existing == ExistingFile::kFail ? "new.ini" : "settings.ini"),
          std::string(1 << 20, 's'), {.mode = 0600, .existing = existing});
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(read_text_file(path("settings.ini")), "old");
  }
}

TEST_F(AtomicFileTest, StaleTemporariesOfTheTargetAreRemoved) {
  // Sets both access and modification time back by `age` seconds. The ASSERT inside returns from
  // the lambda only, not from the test.
  const auto make = [&](const std::string& name, std::time_t age) {
    write_text_file(path(name), "password = secret");
    const timespec times[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
  };
  make(".settings.ini.tmp-Ab12Cd", 3600);       // left by a killed write
  make(".settings.ini.tmp-Xy34Zw", 0);          // a write still under way elsewhere
  make(".other.ini.tmp-Ab12Cd", 3600);          // another file's
  make(".settings.ini.tmp-Ab12Cd.keep", 3600);  // not of our naming
  ASSERT_TRUE(write_file_atomically(path("settings.ini"), "new",
                                    {.mode = 0600, .existing = ExistingFile::kReplace}));
  EXPECT_EQ(entries(),
            (std::vector<std::string>{".other.ini.tmp-Ab12Cd", ".settings.ini.tmp-Ab12Cd.keep",
                                      ".settings.ini.tmp-Xy34Zw", "settings.ini"}));
  // The sole writer of a file knows that no other write of it is under way.
  ASSERT_TRUE(write_file_atomically(
      path("settings.ini"), "newer",
      {.mode = 0600, .existing = ExistingFile::kReplace, .sole_writer = true}));
  // The fresh Xy34Zw temporary goes too, as a sole writer needs no age test. The name rule still
  // holds, so the other two stay.
  EXPECT_EQ(entries(), (std::vector<std::string>{".other.ini.tmp-Ab12Cd",
                                                 ".settings.ini.tmp-Ab12Cd.keep", "settings.ini"}));
}

TEST_F(AtomicFileTest, ReadsWholeRegularFilesUpToTheCap) {
  write_text_file(path("empty"), "");
  write_text_file(path("ten"), "0123456789");
  fs::create_directory(path("folder"));
  struct Case {
    std::string name;
    std::size_t cap;
    std::string result;  // the content, or the failure text after '!'
  };
  // The cap is inclusive: ten bytes pass with cap 10 and fail with cap 9.
  const std::vector<Case> cases = {
      {"empty", 0, ""},
      {"ten", 10, "0123456789"},
      {"ten", 9, "!File too large (more than 9 bytes)"},
      {"folder", 100, "!Is a directory"},
      {"missing", 100, "!No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto read = read_whole_file(path(c.name), c.cap);
    EXPECT_EQ(read ? *read : "!" + read.error(), c.result) << c.name;
  }
  // A file that reports no size (as /proc files do) is read to its end all the same.
  const auto proc = read_whole_file("/proc/self/cmdline", 1 << 20);
  ASSERT_TRUE(proc);
  EXPECT_FALSE(proc->empty());
  // Root may read a file whatever its mode, so this check only works for other users.
  if (::geteuid() != 0) {
    fs::permissions(path("ten"), fs::perms::none);
    EXPECT_EQ(read_whole_file(path("ten"), 100).error(), "Permission denied");
  }
}

}  // namespace
}  // namespace brevane::core
