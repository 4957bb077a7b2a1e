/*
 * Fills a buffer from the kernel's random source, trying the system call first and the device file
 * second.
 */
#include "common/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace brevane::core {
namespace {

bool fill_from_getrandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // May deliver fewer bytes than asked or be interrupted by a signal, so the loop continues from
    // what is already done.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool fill_from_urandom(std::span<std::uint8_t> out) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // An end of file counts as failure too; otherwise a read of 0 bytes would loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool os_random_bytes(std::span<std::uint8_t> out) {
  // The fallback refills the buffer from its first byte. After false the contents may be partly
  // written and must not be used.
  return fill_from_getrandom(out) || fill_from_urandom(out);
}

}  // namespace brevane::core
