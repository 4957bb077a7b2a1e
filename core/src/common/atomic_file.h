#pragma once
// Whole-file writes that a reader or a crash never sees half done, and whole-file reads with a
// size cap.
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::core {

enum class ExistingFile {
  kFail,     // a new file is linked into place: an existing one makes the write fail
  kReplace,  // the new file is renamed over an existing one
};

struct AtomicWriteOptions {
  mode_t mode = 0600;  // the new file's mode, set exactly (the umask plays no part)
  ExistingFile existing = ExistingFile::kFail;
  // kReplace only: a replaced file keeps its own mode, and a path that is a symbolic link stays
  // one (the file it names is replaced).
  bool keep_existing_mode_and_link = false;
  // The caller holds the target's own lock, so no other write of it is under way: every named
  // temporary of the target is left over from a killed write and is removed whatever its age.
  bool sole_writer = false;
  // Whether the write first removes the target's stale named temporaries, which lists the whole
  // folder. A caller that writes many files of one folder sweeps it itself, once
  // (remove_stale_temporaries_in), and turns this off.
  bool sweep_stale_temporaries = true;
};

struct AtomicWriteFailure {
  bool creating = false;  // the temporary file could not be made
  std::string reason;     // the system's error text ("File exists", "No such file or directory")
  int error = 0;          // the errno value behind `reason`
};

// Writes `text` whole as the file at `path`: the bytes go to an unnamed temporary file in the
// same folder (a named one, ".<name>.tmp-XXXXXX", where the file system lacks unnamed ones),
// which is fsynced, put in place as `options.existing` says, and the folder fsynced. A failure
// or a kill leaves the old content and at most one named temporary behind; named temporaries of
// this target older than a few minutes (any age with `sole_writer`) are removed before a write
// (unless `sweep_stale_temporaries` is off).
std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& path,
                                                              std::string_view text,
                                                              const AtomicWriteOptions& options);

// Removes from `folder` the named temporaries that killed writes of its "*.<extension>" files
// left behind: regular files named ".<name>.<extension>.tmp-XXXXXX" (six letters or digits) and
// older than a few minutes. Nothing else is touched (no other name, no folder, no link), and
// nothing is reported: a temporary that cannot be removed stays.
void remove_stale_temporaries_in(const std::filesystem::path& folder, std::string_view extension);

// The whole content of a regular file. Fails with the system's error text: "Is a directory"
// for a folder, "No such file or directory", "Permission denied", ..., "<path> is not a regular
// file" for a FIFO, a device or a socket (or a link to one: the file is opened without waiting
// and looked at before a byte is read), and "File too large (more than <max_bytes> bytes)" when
// it holds more than `max_bytes`. The bytes are read straight into the result and the buffer is
// never regrown with a copy left behind, so a caller that wipes the result leaves none of the
// content in freed memory.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t max_bytes);

// As read_whole_file, but a file that is not there (it, or a folder on its path, is missing)
// gives nothing instead of a failure.
std::expected<std::optional<std::string>, std::string> read_whole_file_if_present(
    const std::filesystem::path& path, std::size_t max_bytes);

// The system's text for an errno value ("No such file or directory", "File exists").
std::string errno_text(int error);

}  // namespace brevane::core
