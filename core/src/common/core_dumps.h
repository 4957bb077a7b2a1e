#pragma once
// Keeps the keys a running wallet holds out of core files and away from other processes of the
// same user.
#include <expected>
#include <string>

namespace brevane::core {

// Makes the process non-dumpable (no core file, no ptrace attach, /proc files owned by root) and
// sets its core-file size limit to zero. Fails with the system's error text of the step that
// failed; the caller starts anyway.
std::expected<void, std::string> forbid_core_dumps();

}  // namespace brevane::core
