#include "runner/obj/file_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runner/base/failure.h"
#include "runner/base/process_memory.h"
#include "runner/base/progress.h"

namespace runner {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// errno, saved before the message is built, in the error that names the file.
[[noreturn]] void Fail(const char* what, const std::string& name) {
  const int why = errno;
  throw InputError(std::string(what) + " '" + name + "': " + std::strerror(why));
}

// The runner holds a file's whole text in memory, in one piece, and
// several times its size besides: a 32-bit process has at most 4 GiB of
// addresses, so it refuses a file of 2 GiB or more (more than half of
// them), saying so.
constexpr uint64_t kLargestFile = SIZE_MAX / 2;

[[noreturn]] void TooLarge(const std::string& name, const char* what, uint64_t bytes) {
  char size[32];
  std::snprintf(size, sizeof size, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
  throw InputError("cannot read '" + name + "': " + what + " " + size + ", more than " +
                   (sizeof(void*) == 4 ? "a 32-bit runner" : "this runner") +
                   " can hold (it reads the whole text into memory)" +
                   (sizeof(void*) == 4 ? "; use the 64-bit runner" : ""));
}

// The file's status. A file of 2 GiB or more has a size that a 32-bit
// build's struct stat without 64-bit offsets cannot hold (EOVERFLOW): its
// size is then taken from statx, whose fields are 64 bits in every build.
void StatusOf(int fd, const std::string& name, struct stat* info) {
  if (fstat(fd, info) == 0) return;
  if (errno == EOVERFLOW) {
    struct statx extended {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &extended) == 0)
      TooLarge(name, "the file is", extended.stx_size);
    errno = EOVERFLOW;
  }
  Fail("cannot read", name);
}

// Reads until size bytes are in or the input ends; returns how many.
size_t ReadUpTo(int fd, char* out, size_t size, const std::string& name) {
  size_t used = 0;
  while (used < size) {
    // Pieces of at most 1 GiB: one read(2) moves at most about 2 GiB.
    const size_t want = size - used < (size_t(1) << 30) ? size - used : size_t(1) << 30;
    ssize_t got = read(fd, out + used, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor handed over non-blocking (the parent's choice, which
      // the runner leaves as it is): wait until there is more.
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) Fail("cannot read", name);
      continue;
    }
    if (got < 0) Fail("cannot read", name);
    if (got == 0) break;
    used += size_t(got);
  }
  return used;
}


// A regular file that another program writes while it is read gives a mix
// of its old and new text, or a prefix of it that may still parse: it is
// refused once its size or its times differ from those it was opened with.
void CheckUnchanged(int fd, const struct stat& before, const std::string& name) {
  struct stat after {};
  // EOVERFLOW: it grew past what struct stat holds here, so it changed.
  if (fstat(fd, &after) != 0 && errno != EOVERFLOW) Fail("cannot read", name);
  const bool same = after.st_size == before.st_size &&
                    after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                    after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                    after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                    after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
  if (!same)
    throw InputError("'" + name + "' changed while it was read (another program is writing it); "
                     "read it again once that program is done");
}

}  // namespace

FileText FileText::Copy(const char* data, size_t size) {
  FileText text;
  text.buffer_.reset(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(text.buffer_.get(), data, size);
  text.size_ = size;
  return text;
}

FileText FileText::Read(const std::string& path, bool showProgress, const HeadCheck& checkHead) {
  // "-" is standard input, which is read but never closed.
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "stdin" : path;
  // O_LARGEFILE: a file of 2 GiB or more opens in a 32-bit build without
  // 64-bit offsets too, to be refused with its size.
  Descriptor in{standardInput ? dup(STDIN_FILENO)
                              : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE)};
  if (in.fd < 0) Fail("cannot open", name);
  struct stat info {};
  StatusOf(in.fd, name, &info);
  if (S_ISDIR(info.st_mode)) throw InputError("cannot read '" + name + "': it is a directory");
  const bool regular = S_ISREG(info.st_mode);
  const uint64_t expected = regular && info.st_size > 0 ? uint64_t(info.st_size) : 0;

  // The head first, so that a file of another kind is refused before the
  // memory for all of it is taken and the whole of it read.
  FileText text;
  std::unique_ptr<char[]> head(new char[kHeadBytes]);
  const size_t headSize = ReadUpTo(in.fd, head.get(), kHeadBytes, name);
  const bool ended = headSize < kHeadBytes;
  if (checkHead)
    checkHead(head.get(), headSize, ended ? headSize : regular ? expected : kUnknownSize);
  if (ended) {
    if (regular) CheckUnchanged(in.fd, info, name);
    text.buffer_ = std::move(head);
    text.size_ = headSize;
    return text;
  }

  // The rest. A regular file's buffer has room for one byte more than its
  // size, so that its end is seen without growing; a file that grows while
  // it is read, and a stream, make the buffer grow.
  if (expected >= kLargestFile) TooLarge(name, "the file is", expected);
  size_t capacity = expected + 1 > 2 * kHeadBytes ? size_t(expected) + 1 : size_t(1) << 20;
  Progress progress(showProgress, "reading " + name, regular ? capacity - 1 : 0);
  std::unique_ptr<char[]> buffer(new char[capacity]);
  AdviseHugePages(buffer.get(), capacity);
  std::memcpy(buffer.get(), head.get(), headSize);
  head.reset();
  size_t used = headSize;
  constexpr size_t kPiece = size_t(64) << 20;  // between progress updates
  for (;;) {
    if (used == capacity) {
      if (capacity > kLargestFile / 2) TooLarge(name, "it holds more than", capacity);
      std::unique_ptr<char[]> grown(new char[2 * capacity]);
      AdviseHugePages(grown.get(), 2 * capacity);
      std::memcpy(grown.get(), buffer.get(), used);
      buffer = std::move(grown);
      capacity *= 2;
    }
    const size_t want = capacity - used < kPiece ? capacity - used : kPiece;
    const size_t got = ReadUpTo(in.fd, buffer.get() + used, want, name);
    used += got;
    progress.Update(used);
    if (got < want) break;
  }
  if (regular) CheckUnchanged(in.fd, info, name);
  text.buffer_ = std::move(buffer);
  text.size_ = used;
  return text;
}

}  // namespace runner
