#include "wallets/save_wallet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/log.h"

namespace brevane::core {
namespace {

constexpr const char* kTarget = "brevane::wallets::save_wallet";

std::string errno_text(int error) {
  return std::strerror(error);
}

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::string parent_folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::expected<void, WalletWriteFailure> write_wallet_file(const std::string& path,
                                                          std::string_view text,
                                                          WalletWriteMode mode) {
  std::string temp = path + ".tmp-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  FdCloser file{::mkstemp(name.data())};  // mkstemp creates the file with mode 0600
  if (file.fd < 0) return std::unexpected(WalletWriteFailure{true, errno_text(errno)});
  temp.assign(name.data());

  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return std::unexpected(WalletWriteFailure{false, errno_text(error)});
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) return fail(EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return fail(errno);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return fail(errno);

  if (mode == WalletWriteMode::kCreate) {
    // link() refuses an existing target, so a new wallet never replaces another one.
    if (::link(temp.c_str(), path.c_str()) != 0) return fail(errno);
    ::unlink(temp.c_str());
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    return fail(errno);
  }
  // Make the new directory entry durable too; a failure here leaves a complete file in place.
  FdCloser folder{::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) ::fsync(folder.fd);
  return {};
}

std::expected<void, std::string> save_wallet(const std::string& path, const SavedWallet& wallet,
                                             WalletWriteMode mode) {
  auto written = write_wallet_file(path, serialize_saved_wallet(wallet), mode);
  if (written) return {};
  if (written.error().creating) {
    log_error(kTarget, "Error creating wallet file");
  } else {
    log_error(kTarget, "Error writing wallet to file: " + written.error().reason);
  }
  return std::unexpected("Failed to save wallet: " + written.error().reason);
}

}  // namespace brevane::core
