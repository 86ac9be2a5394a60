// The bytes of an input file, read with read(2) into the runner's own
// memory. A file is never mapped: a mapping is no snapshot, so another
// program truncating the file would make reading it fail with SIGBUS, and
// one rewriting it would change the text between the parse and the write.
// What the runner parses and writes back is what it read, whatever happens
// to the file meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace runner {

class FileText {
 public:
  // The first bytes of a file, checked before the rest is read: size is
  // at most kHeadBytes; total is the file's size when known (a regular
  // file, or a stream that ended within the head), else kUnknownSize. It
  // may throw to refuse the file.
  using HeadCheck = std::function<void(const char* head, size_t size, uint64_t total)>;
  static constexpr size_t kHeadBytes = size_t(64) << 10;
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  // path "-" is standard input. Throws Failure (kExitInput) when path
  // cannot be opened or read, or what checkHead throws.
  static FileText Read(const std::string& path, bool showProgress, const HeadCheck& checkHead = {});
  // A copy of bytes in memory (tests and the fuzzer).
  static FileText Copy(const char* data, size_t size);

  const char* data() const { return buffer_ ? buffer_.get() : ""; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
};

}  // namespace runner
