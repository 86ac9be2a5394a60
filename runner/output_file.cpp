#include "runner/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runner/failure.h"
#include "runner/interrupt_cleanup.h"

namespace runner {

namespace {

// Where the bytes really go: the target of a symbolic link, so that the link
// itself stays.
std::string Destination(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved != nullptr) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

mode_t NewFileMode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The kind of target path names (following links). A path that cannot be
// examined is taken as a file to create, whose creation then says why not.
OutputKind TargetKind(const std::string& path) {
  if (path == "-") return OutputKind::kStdout;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return OutputKind::kFile;
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return OutputKind::kStream;
  const char* what = S_ISDIR(info.st_mode)    ? "a folder"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                                              : "neither a file nor a stream";
  throw OutputError("cannot write '" + path + "': it is " + what +
                    "; -o takes a regular file (replaced), a FIFO or character device (written "
                    "in place) or - (standard output)");
}

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : kind_(TargetKind(path)), path_(path), buffer_(new char[kBufferSize]) {
  if (kind_ == OutputKind::kStdout) {
    fd_ = STDOUT_FILENO;
    return;
  }
  if (kind_ == OutputKind::kStream) return;  // opened by Begin
  destination_ = Destination(path);
  size_t slash = destination_.rfind('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : destination_.substr(0, slash);
  std::string name = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
  if (name.empty()) throw OutputError("cannot write '" + path + "': it names a folder, not a file");
  temporary_ = folder + "/." + name + ".XXXXXX";
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0)
    throw OutputError("cannot write '" + path + "': cannot create a temporary file in '" + folder +
                      "': " + std::strerror(errno));
  RemoveOnInterrupt(temporary_);
  if (fchmod(fd_, NewFileMode(destination_)) != 0) Fail("", errno);
}

OutputFile::~OutputFile() {
  if (kind_ == OutputKind::kFile && fd_ >= 0) {
    close(fd_);
    RemoveTemporary();
  }
  if (kind_ == OutputKind::kStream && fd_ >= 0) close(fd_);
}

void OutputFile::RemoveTemporary() {
  unlink(temporary_.c_str());
  DisarmInterruptCleanup();
}

void OutputFile::Begin(uint64_t expectedSize, bool showProgress) {
  progress_ = std::make_unique<Progress>(showProgress, "writing " + path_, expectedSize);
  if (kind_ != OutputKind::kStream) return;
  do fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw OutputError("cannot write '" + path_ + "': " + std::strerror(errno));
}

void OutputFile::Fail(const std::string& what, int error) {
  if (kind_ != OutputKind::kStdout) close(fd_);
  fd_ = -1;
  if (kind_ == OutputKind::kFile) RemoveTemporary();
  throw OutputError("cannot write '" + path_ + "': " + what + std::strerror(error));
}

void OutputFile::Put(const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd_, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail("", put < 0 ? errno : EIO);
    data += put;
    size -= size_t(put);
    written_ += uint64_t(put);
  }
  if (progress_) progress_->Update(written_);
}

void OutputFile::Flush() {
  Put(buffer_.get(), used_);
  used_ = 0;
}

void OutputFile::WriteSlow(const char* data, size_t size) {
  Flush();
  if (size >= kBufferSize / 2) {
    Put(data, size);  // large stretches go straight from the caller's memory
    return;
  }
  std::memcpy(buffer_.get(), data, size);
  used_ = size;
}

void OutputFile::Commit() {
  Flush();
  if (progress_) progress_->Finish();
  if (kind_ == OutputKind::kStdout) return;
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    int error = errno;
    if (kind_ == OutputKind::kFile) RemoveTemporary();
    throw OutputError("cannot write '" + path_ + "': " + std::strerror(error));
  }
  if (kind_ == OutputKind::kStream) return;
  if (rename(temporary_.c_str(), destination_.c_str()) != 0) {
    int error = errno;
    RemoveTemporary();
    throw OutputError("cannot write '" + path_ + "': cannot replace it with the finished file: " +
                      std::strerror(error));
  }
  DisarmInterruptCleanup();
}

}  // namespace runner
