/*
 * Holds a whole input file in memory as one read-only span, either mapped from the file or read
 * into a heap buffer. Read opens the path, or a copy of standard input for "-", maps regular
 * non-empty files and otherwise reads until end of file, doubling the buffer as it fills. Release
 * and the move assignment keep data_ pointing at an empty string when nothing is held, so data_ is
 * never null.
 */
#include "runner/file_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runner/failure.h"
#include "runner/progress.h"

namespace runner {

FileText::~FileText() { Release(); }

void FileText::Release() {
  // Only a mapping is unmapped; a heap buffer is freed by resetting heap_.
  if (map_ != nullptr) munmap(map_, mapSize_);
  map_ = nullptr;
  mapSize_ = 0;
  heap_.reset();
  data_ = "";
  size_ = 0;
}

FileText& FileText::operator=(FileText&& other) noexcept {
  // Without this check a self-move would release the text and then copy the emptied fields back.
  if (this == &other) return *this;
  Release();
  map_ = other.map_;
  mapSize_ = other.mapSize_;
  heap_ = std::move(other.heap_);
  data_ = other.data_;
  size_ = other.size_;
  // The source is left empty, so its destructor unmaps or frees nothing the target now owns.
  other.map_ = nullptr;
  other.mapSize_ = 0;
  other.data_ = "";
  other.size_ = 0;
  return *this;
}

FileText FileText::Read(const std::string& path, bool showProgress) {
  // "-" is standard input, which is read but never closed.
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "stdin" : path;
  // Standard input is duplicated, so closing fd on every path below leaves descriptor 0 open.
  int fd = standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError("cannot open '" + name + "': " + std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    int why = errno;
    close(fd);
    throw InputError("cannot read '" + name + "': " + std::strerror(why));
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    throw InputError("cannot read '" + name + "': it is a directory");
  }
  FileText text;
  // An empty file cannot be mapped, so size zero takes the read path; the upper bound keeps the
  // size well inside size_t.
  if (S_ISREG(info.st_mode) && info.st_size > 0 && uint64_t(info.st_size) < SIZE_MAX / 2) {
    size_t size = size_t(info.st_size);
    // MAP_POPULATE fills the pages at once instead of faulting them in while the text is parsed.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      // The mapping stays valid after its descriptor is closed.
      close(fd);
      text.map_ = map;
      text.mapSize_ = size;
      text.data_ = static_cast<const char*>(map);
      text.size_ = size;
      return text;
    }
  }

  // Not mappable: read it, growing the buffer as needed.
  size_t capacity = S_ISREG(info.st_mode) && info.st_size > 0 ? size_t(info.st_size) + 1 : 1 << 20;
  // A regular file's total is known, so progress can show a share; for other inputs it gets zero.
  Progress progress(showProgress, "reading " + name, S_ISREG(info.st_mode) ? capacity : 0);
  std::unique_ptr<char[]> buffer(new char[capacity]);
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      std::unique_ptr<char[]> grown(new char[2 * capacity]);
      std::memcpy(grown.get(), buffer.get(), used);
      buffer = std::move(grown);
      capacity *= 2;
    }
    ssize_t got = read(fd, buffer.get() + used, capacity - used);
    // A read interrupted by a signal is simply retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int why = errno;
      close(fd);
      throw InputError("cannot read '" + name + "': " + std::strerror(why));
    }
    // Zero bytes means end of file; a regular file that grew since fstat is still read in full
    // through the doubling.
    if (got == 0) break;
    used += size_t(got);
    progress.Update(used);
  }
  close(fd);
  text.heap_ = std::move(buffer);
  text.data_ = text.heap_.get();
  text.size_ = used;
  return text;
}

}  // namespace runner
