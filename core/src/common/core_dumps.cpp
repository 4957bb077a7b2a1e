#include "common/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <system_error>

namespace brevane::core {

std::expected<void, std::string> forbid_core_dumps() {
#ifndef BREVANE_ENGINE_CORE_DUMPS
  // The limit passes to the child processes (the web engine's), which are dumpable again once
  // they have started their own program.
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) {
    return std::unexpected(std::generic_category().message(errno));
  }
#endif
  // A build for debugging the web engine only (BREVANE_ENGINE_CORE_DUMPS, never on in a build
  // that is handed out) leaves the limit as the session set it: the engine's processes may leave
  // core files, this one does not.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    return std::unexpected(std::generic_category().message(errno));
  }
  return {};
}

}  // namespace brevane::core
