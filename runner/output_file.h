// Where the flattened mesh goes, decided before any work:
// - a regular file, or a path that does not exist yet: written through a
//   temporary file in the same folder that is renamed over the destination
//   at the end, so the destination is never left half-written (it may be
//   the file just read); the temporary file is removed on failure and on
//   SIGINT, SIGTERM and SIGHUP;
// - "-": standard output;
// - a FIFO or a character device (a terminal, /dev/null): written in place
//   as a stream, never replaced;
// - anything else (a folder, a socket, a block device): refused.
// Writes are buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runner/progress.h"

namespace runner {

enum class OutputKind {
  kFile,    // replaced through a temporary file
  kStdout,  // "-"
  kStream,  // a FIFO or character device, written in place
};

class OutputFile {
 public:
  // Checks the target and, for a file, creates the temporary file. Throws
  // Failure (kExitOutput) for a target of another kind or a folder where no
  // file can be created.
  explicit OutputFile(const std::string& path);
  // Without Commit, the temporary file is removed and the destination stays
  // as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OutputKind Kind() const { return kind_; }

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
  // Flushes; a file is closed and renamed over the destination, keeping an
  // existing file's permissions. Throws Failure (kExitOutput).
  void Commit();

 private:
  static constexpr size_t kBufferSize = size_t(1) << 20;
  void WriteSlow(const char* data, size_t size);
  void Flush();
  void Put(const char* data, size_t size);
  void RemoveTemporary();
  [[noreturn]] void Fail(const std::string& what, int error);

  OutputKind kind_;
  std::string path_;         // as given, for messages
  std::string destination_;  // where the bytes go (a symbolic link's target)
  std::string temporary_;    // kFile only
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  std::unique_ptr<Progress> progress_;
};

}  // namespace runner
