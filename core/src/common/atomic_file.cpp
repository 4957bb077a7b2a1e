#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "common/secret.h"

namespace brevane::core {
namespace {

namespace fs = std::filesystem;

// A named temporary this old is left over from a write that was killed.
constexpr std::time_t kStaleTemporarySeconds = 300;
constexpr std::string_view kTemporaryMark = ".tmp-";

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  // Closes now and returns the close result (0 when there was nothing to close).
  int reset() {
    if (fd < 0) return 0;
    const int r = ::close(fd);
    fd = -1;
    return r;
  }
};

std::unexpected<AtomicWriteFailure> failure(int error, bool creating = false) {
  return std::unexpected(AtomicWriteFailure{creating, errno_text(error), error});
}

// ".<name>.tmp-": every named temporary of `name` starts so, and never ends in ".json".
std::string temporary_prefix(const fs::path& target) {
  return "." + target.filename().string() + std::string(kTemporaryMark);
}

// Unlinks the regular files of `folder` whose names `is_temporary` takes and that are older than
// kStaleTemporarySeconds (of any age with `any_age`); links and folders stay.
template <class Match>
void remove_temporaries(const fs::path& folder, bool any_age, Match is_temporary) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary(std::string_view(entry->d_name))) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || (!any_age && now - st.st_mtime < kStaleTemporarySeconds)) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

void remove_stale_temporaries(const fs::path& folder, const fs::path& target, bool any_age) {
  const std::string prefix = temporary_prefix(target);
  remove_temporaries(folder, any_age, [&](std::string_view name) {
    // mkstemp's suffix is six characters.
    return name.size() == prefix.size() + 6 && name.starts_with(prefix);
  });
}

std::expected<void, AtomicWriteFailure> write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(errno);
    if (n == 0) return failure(EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return failure(errno);
  return {};
}

void sync_folder(const fs::path& folder) {
  // The new directory entry is durable only once the folder is synced; a failure here still
  // leaves a complete file in place.
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// A named temporary beside the target, created with mkstemp (private until chmod).
std::expected<std::string, AtomicWriteFailure> make_named_temporary(const fs::path& folder,
                                                                    const fs::path& target,
                                                                    Fd& file) {
  std::string name = (folder / (temporary_prefix(target) + "XXXXXX")).string();
  file.fd = ::mkstemp(name.data());
  if (file.fd < 0) return failure(errno, true);
  return name;
}

// Puts the named temporary in place; removes it on failure.
std::expected<void, AtomicWriteFailure> place_named(const std::string& temp, const fs::path& target,
                                                    ExistingFile existing) {
  int error = 0;
  if (existing == ExistingFile::kFail) {
    // link() refuses an existing target, so a new file never replaces another one.
    if (::link(temp.c_str(), target.c_str()) != 0) error = errno;
    ::unlink(temp.c_str());
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
  }
  if (error != 0) return failure(error);
  return {};
}

}  // namespace

void remove_stale_temporaries_in(const fs::path& folder, std::string_view extension) {
  std::string dot_extension = "." + std::string(extension);
  for (char& c : dot_extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t ending = dot_extension.size() + kTemporaryMark.size() + 6;
  remove_temporaries(folder, false, [&](std::string_view name) {
    // "." + at least one character of the name + "." + extension + ".tmp-" + mkstemp's six
    // letters or digits; the extension in any letter case, as the listings take it.
    if (name.size() < 2 + ending || name.front() != '.') return false;
    const std::string_view tail = name.substr(name.size() - ending);
    const bool same_extension = std::ranges::equal(
        tail.substr(0, dot_extension.size()), dot_extension,
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    const bool random = std::ranges::all_of(tail.substr(ending - 6), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    return same_extension && tail.substr(dot_extension.size()).starts_with(kTemporaryMark) &&
           random;
  });
}

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

std::expected<void, AtomicWriteFailure> write_file_atomically(const fs::path& path,
                                                              std::string_view text,
                                                              const AtomicWriteOptions& options) {
  fs::path target = path;
  mode_t mode = options.mode;
  if (options.existing == ExistingFile::kReplace && options.keep_existing_mode_and_link) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
      const fs::path link = fs::read_symlink(path, ec);
      if (!ec) target = link.is_absolute() ? link : path.parent_path() / link;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (options.sweep_stale_temporaries) {
    remove_stale_temporaries(folder, target, options.sole_writer);
  }

  // An unnamed temporary vanishes with the process, so a kill never leaves one behind.
  Fd file{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
  if (file.fd >= 0) {
    if (::fchmod(file.fd, mode) != 0) return failure(errno);
    if (auto written = write_all(file.fd, text); !written) return written;
    const std::string proc_name = "/proc/self/fd/" + std::to_string(file.fd);
    if (options.existing == ExistingFile::kFail) {
      if (::linkat(AT_FDCWD, proc_name.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (file.reset() != 0) return failure(errno);
        sync_folder(folder);
        return {};
      }
      if (errno == EEXIST) return failure(EEXIST);
    } else {
      // A name is needed for the rename; it lives only between these two calls.
      for (int attempt = 0; attempt < 16; ++attempt) {
        Fd probe;
        auto temp = make_named_temporary(folder, target, probe);
        if (!temp) break;
        probe.reset();
        ::unlink(temp->c_str());
        if (::linkat(AT_FDCWD, proc_name.c_str(), AT_FDCWD, temp->c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
          if (errno == EEXIST) continue;
          break;
        }
        if (auto placed = place_named(*temp, target, ExistingFile::kReplace); !placed) {
          return placed;
        }
        if (file.reset() != 0) return failure(errno);
        sync_folder(folder);
        return {};
      }
    }
    // No /proc to name the file through: write it again through a named temporary.
    file.reset();
  }

  auto temp = make_named_temporary(folder, target, file);
  if (!temp) return std::unexpected(temp.error());
  const auto fail = [&](int error) {
    ::unlink(temp->c_str());
    return failure(error);
  };
  if (::fchmod(file.fd, mode) != 0) return fail(errno);
  if (auto written = write_all(file.fd, text); !written) {
    ::unlink(temp->c_str());
    return written;
  }
  if (file.reset() != 0) return fail(errno);
  if (auto placed = place_named(*temp, target, options.existing); !placed) return placed;
  sync_folder(folder);
  return {};
}

namespace {

// Opening never waits (a FIFO with no writer would hold the open for ever) and never makes a
// terminal the process's own; for a regular file O_NONBLOCK changes nothing.
int open_for_reading(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

std::expected<std::string, std::string> read_open_file(Fd& file, const fs::path& path,
                                                       std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(errno_text(EISDIR));
  // A FIFO would wait for a writer, a device may never end (/dev/zero).
  if (!S_ISREG(st.st_mode)) return std::unexpected(path.string() + " is not a regular file");
  const auto too_large = [max_bytes] {
    return std::unexpected("File too large (more than " + std::to_string(max_bytes) + " bytes)");
  };
  const auto stated = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
  if (stated > max_bytes) return too_large();

  // One byte more than the stated size, so that reaching the end needs no regrowth.
  std::string out(std::min(stated, max_bytes) + 1, '\0');
  std::size_t size = 0;
  while (true) {
    if (size == out.size()) {
      if (size > max_bytes) {
        wipe(out);
        return too_large();
      }
      // The file grew while being read: move to a larger buffer and wipe the old one.
      std::string larger(std::min(out.size() * 2, max_bytes + 1), '\0');
      std::memcpy(larger.data(), out.data(), size);
      wipe(out);
      out.swap(larger);
    }
    const ssize_t n = ::read(file.fd, out.data() + size, out.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      wipe(out);
      return std::unexpected(errno_text(error));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > max_bytes) {
    wipe(out);
    return too_large();
  }
  // Shrinking keeps the buffer: no copy is made.
  wipe(out.data() + size, out.size() - size);
  out.resize(size);
  return out;
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const fs::path& path,
                                                        std::size_t max_bytes) {
  Fd file{open_for_reading(path)};
  if (file.fd < 0) return std::unexpected(errno_text(errno));
  return read_open_file(file, path, max_bytes);
}

std::expected<std::optional<std::string>, std::string> read_whole_file_if_present(
    const fs::path& path, std::size_t max_bytes) {
  Fd file{open_for_reading(path)};
  if (file.fd < 0 && errno == ENOENT) return std::nullopt;
  if (file.fd < 0) return std::unexpected(errno_text(errno));
  return read_open_file(file, path, max_bytes);
}

}  // namespace brevane::core
