// Where a document (the flattened mesh, the report page) goes, decided and
// checked before any work (see destination.h for what a path names):
// - a regular file, or a path that does not exist yet: written to a
//   temporary file in the same folder that is renamed over the destination
//   at the end, so the destination is never left half-written (it may be
//   the file just read). The temporary file is made unnamed (O_TMPFILE)
//   where the file system allows, and linked under a hidden name
//   (.NAME.XXXXXX) only once complete, just before the rename: a run ended
//   even by SIGKILL leaves nothing, except in the instant between the two
//   calls. Elsewhere it is made under that name from the start; it is
//   removed on failure and by any fatal signal, but SIGKILL leaves it. The
//   temporary file gets the destination's owner, group and mode, then its
//   access ACL and user.* extended attributes. A symbolic link's target is
//   written (and created when missing); the link stays.
// - an open descriptor: "-" (standard output), /dev/stdin, /dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a regular file that is
//   descriptor 1 or 2 (same device and inode): written in place through the
//   descriptor, never replaced (`-o /dev/stdout >> log` appends to the log);
// - a FIFO or a character device (a terminal, /dev/null): opened and
//   written in place as a stream, never replaced;
// - anything else (a folder, a socket, a block device): refused.
// A file is refused before any work, too, when replacing it would change
// more than its content: one the user may not write, one whose owner or
// group the user cannot give the new file, one whose ACL or user.*
// attributes cannot be given to it, one in a folder that forbids the rename
// (sticky, not the user's), one with other hard links, and one that is a
// mount point (a file mounted over its name cannot be renamed over; it is
// refused rather than written in place, so that what -o does to a file
// never depends on how it was mounted).
// Writes are buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runner/output/destination.h"
#include "runner/base/progress.h"

namespace runner {

// Called first in main: a standard descriptor (0, 1, 2) the runner was
// started without is filled with /dev/null opened for reading only, so that
// no file the runner opens takes its number (a report printed to a closed
// stdout must fail, not land in the mesh's temporary file). Writes to it
// then fail, and StandardDescriptorClosed says why.
void HoldClosedStandardDescriptors();
bool StandardDescriptorClosed(int fd);

class OutputFile {
 public:
  // For a file, checks what replacing it would change and creates the
  // temporary file. Throws Failure (kExitOutput) for a target that is
  // refused, saying why.
  explicit OutputFile(const Destination& destination);
  // Without Commit, the temporary file is removed and the destination stays
  // as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The descriptor written through (kDescriptor), else -1.
  int Descriptor() const { return kind_ == OutputKind::kDescriptor ? fd_ : -1; }
  bool Committed() const { return committed_; }

  // Before the first Write: expectedSize scales the progress. A stream is
  // opened here (opening a FIFO waits for its reader).
  void Begin(uint64_t expectedSize, bool showProgress);
  void Write(const char* data, size_t size) {
    if (size <= kBufferSize - used_) {
      std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return;
    }
    WriteSlow(data, size);
  }
  // Flushes; a file is closed and renamed over the destination. Throws
  // Failure (kExitOutput).
  void Commit();

 private:
  static constexpr size_t kBufferSize = size_t(1) << 20;
  void CreateTemporary(const Destination& destination);
  void LinkTemporary();
  void WriteSlow(const char* data, size_t size);
  void Flush();
  void Put(const char* data, size_t size);
  void RemoveTemporary();
  void Discard();  // closes and removes the temporary file
  [[noreturn]] void Refuse(const std::string& why) const;
  [[noreturn]] void Fail(const std::string& what, int error);

  OutputKind kind_;
  std::string path_;         // as given, for messages
  std::string destination_;  // where the bytes go (a symbolic link's target)
  std::string temporary_;    // kFile only: its name, empty while it is unnamed
  bool unnamed_ = false;     // kFile made with O_TMPFILE, not linked yet
  int cleanupSlot_ = -1;
  int fd_ = -1;
  bool committed_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  std::unique_ptr<Progress> progress_;
};

}  // namespace runner
