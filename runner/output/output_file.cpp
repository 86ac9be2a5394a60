#include "runner/output/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runner/base/failure.h"
#include "runner/output/file_attributes.h"
#include "runner/output/interrupt_cleanup.h"
#include "runner/base/paths.h"
#include "runner/base/plural.h"

namespace runner {

namespace {

std::string OctalMode(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

// A hidden name beside the destination that fits the folder's name limit:
// ".NAME.XXXXXX", NAME shortened (at a character boundary) when needed.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const size_t room = size_t(limit) > 8 ? size_t(limit) - 8 : 1;
  size_t keep = std::min(name.size(), room);
  while (keep > 1 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80)
    --keep;
  return (folder == "/" ? "/" : folder + "/") + "." + name.substr(0, keep) + ".XXXXXX";
}

// Six characters for the end of a temporary name, different at each call.
void FillRandomSuffix(std::string* name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    static unsigned counter = 0;
    const uint64_t mixed = uint64_t(getpid()) * 0x9E3779B97F4A7C15u ^ uint64_t(time(nullptr)) ^
                           uint64_t(++counter) << 40;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  for (size_t i = 0; i < sizeof bytes; ++i)
    (*name)[name->size() - sizeof bytes + i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

// An unnamed file in folder, linked into it once complete; -1 where the
// file system does not make one (or /proc, through which it is linked, is
// missing).
int OpenUnnamed(const std::string& folder) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// The attribute flags of path that forbid replacing it, or a file in it
// (chattr +i, +a), in words; empty when it has none or they cannot be read
// (a file system without them, a file the user may not open).
std::string ForbiddingFlags(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  int flags = 0;
  const bool read = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  if (!read) return "";
  if (flags & FS_IMMUTABLE_FL) return "immutable (chattr +i)";
  if (flags & FS_APPEND_FL) return "append-only (chattr +a)";
  return "";
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool closedAtStart[3] = {false, false, false};

}  // namespace

void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    const int held = open("/dev/null", O_RDONLY);  // the lowest free number: fd
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

bool StandardDescriptorClosed(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

OutputFile::OutputFile(const Destination& destination)
    : kind_(destination.kind),
      path_(destination.path),
      destination_(destination.target),
      buffer_(new char[kBufferSize]) {
  if (kind_ == OutputKind::kDescriptor) fd_ = destination.fd;
  if (kind_ == OutputKind::kFile) CreateTemporary(destination);
}

void OutputFile::CreateTemporary(const Destination& destination) {
  const std::string folder = FolderOf(destination_);
  const std::string name = NameOf(destination_);
  const bool exists = destination.exists;
  const struct stat& existing = destination.info;
  // Neither the file nor its folder may be marked so that the rename at
  // the end fails: found now, before any work.
  if (const std::string flags = exists ? ForbiddingFlags(destination_) : ""; !flags.empty())
    Refuse("it is " + flags + ", so it cannot be replaced");
  if (const std::string flags = ForbiddingFlags(folder); !flags.empty())
    Refuse("its folder '" + folder + "' is " + flags + ", so no file in it can be replaced");
  if (exists) {
    if (faccessat(AT_FDCWD, destination_.c_str(), W_OK, AT_EACCESS) != 0)
      Refuse(std::string("you may not write it (mode ") + OctalMode(existing.st_mode) + ": " +
             std::strerror(errno) + "); the runner replaces only files you may write");
    if (existing.st_nlink > 1)
      Refuse("it has " +
             Counted(size_t(existing.st_nlink - 1), "other hard link", "other hard links") +
             "; replacing it would leave the other names with the old "
             "content. Write to a new name, or copy the result over it");
    struct stat above {};
    const uid_t self = geteuid();
    if (stat(folder.c_str(), &above) != 0)
      Refuse("cannot examine its folder '" + folder + "': " + std::strerror(errno));
    if ((above.st_mode & S_ISVTX) && self != 0 && above.st_uid != self && existing.st_uid != self)
      Refuse("its folder '" + folder +
             "' is sticky and neither the folder nor the file is yours, so the file cannot be "
             "replaced there");
  }
  temporary_ = TemporaryName(folder, name);
  fd_ = OpenUnnamed(folder);
  unnamed_ = fd_ >= 0;
  if (!unnamed_) {
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0)
      Refuse("cannot create a temporary file in '" + folder + "': " + std::strerror(errno));
    cleanupSlot_ = RemoveOnFatalSignal(temporary_);
  }
  // The owner first: changing it clears the set-user and set-group bits,
  // which the mode then restores; the ACL last, as it sets the group bits.
  if (exists && fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
    const int error = errno;
    Discard();
    Refuse("its owner (uid " + std::to_string(existing.st_uid) + ") and group (gid " +
           std::to_string(existing.st_gid) + ") cannot be kept (" + std::strerror(error) +
           "); the runner never changes a file's owner or group");
  }
  if (fchmod(fd_, exists ? existing.st_mode & 07777 : NewFileMode()) != 0) Fail("", errno);
  if (!exists) return;
  const std::string lost = CopyAccessAttributes(destination_, fd_);
  if (!lost.empty()) {
    Discard();
    Refuse(lost + "; the runner replaces a file only with all its access rules and attributes");
  }
}

OutputFile::~OutputFile() {
  const bool open = kind_ != OutputKind::kDescriptor && fd_ >= 0;
  if (open) close(fd_);
  if (open && kind_ == OutputKind::kFile) RemoveTemporary();
}

void OutputFile::RemoveTemporary() {
  if (!unnamed_) unlink(temporary_.c_str());  // an unnamed one went with its descriptor
  ForgetTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  RemoveTemporary();
}

void OutputFile::LinkTemporary() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    FillRandomSuffix(&temporary_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      cleanupSlot_ = RemoveOnFatalSignal(temporary_);
      return;
    }
    if (errno != EEXIST) break;
  }
  Fail("cannot give the finished file a name in its folder: ", errno);
}

void OutputFile::Begin(uint64_t expectedSize, bool showProgress) {
  progress_ = std::make_unique<Progress>(showProgress, "writing " + path_, expectedSize);
  if (kind_ != OutputKind::kStream) return;
  do fd_ = open(destination_.c_str(), O_WRONLY | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw OutputError("cannot write '" + path_ + "': " + std::strerror(errno));
}

void OutputFile::Refuse(const std::string& why) const {
  throw OutputError("cannot write '" + path_ + "': " + why);
}

void OutputFile::Fail(const std::string& what, int error) {
  if (kind_ != OutputKind::kDescriptor && fd_ >= 0) close(fd_);
  fd_ = -1;
  if (kind_ == OutputKind::kFile) RemoveTemporary();
  throw OutputError("cannot write '" + path_ + "': " + what + std::strerror(error));
}

void OutputFile::Put(const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd_, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever opened it: wait for room.
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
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
  if (kind_ == OutputKind::kDescriptor) {
    committed_ = true;
    return;
  }
  // An unnamed file is named only now, just before the rename.
  if (kind_ == OutputKind::kFile && unnamed_) LinkTemporary();
  // Closed once, whatever close says: Fail must not close it again.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("", errno);
  if (kind_ == OutputKind::kFile && rename(temporary_.c_str(), destination_.c_str()) != 0)
    Fail("cannot replace it with the finished file: ", errno);
  if (kind_ == OutputKind::kFile) {
    ForgetTemporary(cleanupSlot_);
    cleanupSlot_ = -1;
  }
  committed_ = true;
}

}  // namespace runner
