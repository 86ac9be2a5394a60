/*
 * Sorts an output path into a descriptor the process already holds, a FIFO or character device
 * opened later by Begin, or a regular or missing file, and then writes to it. For a file, the
 * constructor checks that replacing it is allowed and creates a temporary file beside the
 * destination. Write fills a 1 MiB buffer that Put drains. Commit flushes and, for a file, closes
 * the temporary file and renames it over the destination. A failure, or destruction without
 * Commit, removes the temporary file.
 */
#include "runner/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runner/failure.h"
#include "runner/interrupt_cleanup.h"
#include "runner/paths.h"
#include "runner/plural.h"

namespace runner {

namespace {

// Linux follows at most 40 links in one path; a longer chain is a loop.
constexpr int kMaxLinkHops = 40;

// N of "PREFIXN" when N is a plain decimal number, else -1.
int NumberAfter(const std::string& path, const char* prefix) {
  const size_t length = std::strlen(prefix);
  // At most nine digits may follow the prefix, so N always fits in int: "/dev/fd/3" gives 3, while
  // "/dev/fd/", "/dev/fd/3x" and "/dev/fd/-3" give -1.
  if (!path.starts_with(prefix) || path.size() > length + 9) return -1;
  // Unsigned: no sign is taken, and an empty N is no number.
  unsigned n = 0;
  const char* end = path.data() + path.size();
  const std::from_chars_result r = std::from_chars(path.data() + length, end, n);
  return r.ec == std::errc() && r.ptr == end ? int(n) : -1;
}

std::string OctalMode(mode_t mode) {
  char text[16];
  // Only the permission and set-id bits are kept: st_mode 0100644 gives "0644".
  std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

// Where the bytes really go: the end of a chain of symbolic links, so that
// the links stay. A link whose target does not exist yet leads to that
// target, which is then created.
std::string Destination(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    // A missing path or a non-link ends the chain, so a dangling link yields the target it names.
    // At most 41 lstat calls are made.
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(size_t(info.st_size) + 1, '\0');
    ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) return current;  // changed under us: say so later
    target.resize(size_t(n));
    // A relative target is taken from the link's folder: link "out/a.obj" pointing to "b.obj"
    // gives "out/b.obj". A link path with no slash keeps its target as read.
    if (target[0] != '/' && current.find('/') != std::string::npos)
      target = current.substr(0, current.rfind('/') + 1) + target;
    current = target;
  }
  throw OutputError("cannot write '" + path + "': it is a loop of symbolic links");
}

// A hidden name beside the destination that fits the folder's name limit:
// ".NAME.XXXXXX", NAME shortened (at a character boundary) when needed.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  // Eight bytes go to the leading dot and ".XXXXXX", so under a 255-byte limit NAME keeps at most
  // 247 bytes.
  const size_t room = size_t(limit) > 8 ? size_t(limit) - 8 : 1;
  size_t keep = std::min(name.size(), room);
  // The cut moves back while it would fall on a UTF-8 continuation byte (10xxxxxx), so no
  // character is split.
  while (keep > 1 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80)
    --keep;
  return (folder == "/" ? "/" : folder + "/") + "." + name.substr(0, keep) + ".XXXXXX";
}

mode_t NewFileMode() {
  // umask can only be read by setting it, so it is restored at once; with umask 022 the mode is
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string KindName(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISSOCK(mode) ? "a socket"
         : S_ISBLK(mode)  ? "a block device"
                          : "neither a file nor a stream";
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

int DescriptorNamed(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    int n = NumberAfter(path, prefix);
    if (n >= 0) return n;
  }
  struct stat named {};
  if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
  // Standard input is not compared: a regular file read on descriptor 0 and named by -o is
  // replaced, not written in place.
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open {};
    if (fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino)
      return fd;
  }
  return -1;
}

OutputFile::OutputFile(const std::string& path) : path_(path), buffer_(new char[kBufferSize]) {
  const int descriptor = DescriptorNamed(path);
  if (descriptor >= 0) {
    kind_ = OutputKind::kDescriptor;
    const std::string which = "descriptor " + std::to_string(descriptor);
    const int flags = fcntl(descriptor, F_GETFL);
    // A descriptor filled with /dev/null at start counts as not open, even though fcntl succeeds
    // on it.
    if (flags < 0 || StandardDescriptorClosed(descriptor)) Refuse(which + " is not open");
    if ((flags & O_ACCMODE) == O_RDONLY) Refuse(which + " is open only for reading");
    fd_ = descriptor;
    return;
  }
  destination_ = Destination(path);
  struct stat info {};
  if (stat(destination_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      kind_ = OutputKind::kStream;  // opened by Begin
      return;
    }
    Refuse("it is " + KindName(info.st_mode) +
           "; -o takes a regular file (replaced), a FIFO or character device (written "
           "in place) or - (standard output)");
  }
  kind_ = OutputKind::kFile;
  CreateTemporary();
}

void OutputFile::CreateTemporary() {
  const std::string folder = FolderOf(destination_);
  const std::string name = NameOf(destination_);
  if (name.empty()) Refuse("it names a folder, not a file");
  // A path that cannot be examined is taken as a file to create, whose
  // creation then says why not.
  struct stat existing {};
  const bool exists = stat(destination_.c_str(), &existing) == 0;
  if (exists) {
    // AT_EACCESS checks with the effective user and group, the ones the new file and the rename
    // will use.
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
    // In a sticky folder, only root, the folder's owner or the file's owner may rename over the
    // file.
    if (stat(folder.c_str(), &above) == 0 && (above.st_mode & S_ISVTX) && self != 0 &&
        above.st_uid != self && existing.st_uid != self)
      Refuse("its folder '" + folder +
             "' is sticky and neither the folder nor the file is yours, so the file cannot be "
             "replaced there");
  }
  temporary_ = TemporaryName(folder, name);
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0)
    Refuse("cannot create a temporary file in '" + folder + "': " + std::strerror(errno));
  // The file is registered at once, so a fatal signal before Commit removes it; RemoveTemporary
  // and Commit release the slot.
  cleanupSlot_ = RemoveOnFatalSignal(temporary_);
  // The owner first: changing it clears the set-user and set-group bits,
  // which the mode then restores.
  if (exists && fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
    const int error = errno;
    close(fd_);
    fd_ = -1;
    RemoveTemporary();
    Refuse("its owner (uid " + std::to_string(existing.st_uid) + ") and group (gid " +
           std::to_string(existing.st_gid) + ") cannot be kept (" + std::strerror(error) +
           "); the runner never changes a file's owner or group");
  }
  // mkstemp creates the file with mode 0600; it then gets the old file's bits, or 0666 less the
  // umask for a new file.
  if (fchmod(fd_, exists ? existing.st_mode & 07777 : NewFileMode()) != 0) Fail("", errno);
}

OutputFile::~OutputFile() {
  // A caller's descriptor is never closed. After Commit or Fail fd_ is -1, so nothing is closed or
  // removed twice.
  const bool open = kind_ != OutputKind::kDescriptor && fd_ >= 0;
  if (open) close(fd_);
  if (open && kind_ == OutputKind::kFile) RemoveTemporary();
}

void OutputFile::RemoveTemporary() {
  unlink(temporary_.c_str());
  ForgetTemporary(cleanupSlot_);
  cleanupSlot_ = -1;
}

void OutputFile::Begin(uint64_t expectedSize, bool showProgress) {
  progress_ = std::make_unique<Progress>(showProgress, "writing " + path_, expectedSize);
  if (kind_ != OutputKind::kStream) return;
  // Opening a FIFO blocks until a reader comes; a signal that interrupts that wait only causes a
  // retry.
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
    // A partial write continues from where it stopped, so all of size is written or Fail throws.
    ssize_t put = write(fd_, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever opened it: wait for room.
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    // A write returning 0 would loop forever, so it is reported as EIO.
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
  // Reached only when data overflows the room left. With 900 KiB buffered, 200 KiB more is copied
  // into the buffer after the flush; 600 KiB, at least half the buffer, is written directly.
  if (size >= kBufferSize / 2) {
    Put(data, size);  // large stretches go straight from the caller's memory
    return;
  }
  std::memcpy(buffer_.get(), data, size);
  used_ = size;
}

void OutputFile::Commit() {
  // Flushing first lets a write error throw while the temporary file still exists, so Fail removes
  // it.
  Flush();
  if (progress_) progress_->Finish();
  if (kind_ == OutputKind::kDescriptor) {
    committed_ = true;
    return;
  }
  // Closed once, whatever close says: Fail must not close it again.
  const int fd = fd_;
  fd_ = -1;
  // close can report an error from an earlier write; the destination is then left as it was.
  if (close(fd) != 0) Fail("", errno);
  if (kind_ == OutputKind::kFile && rename(temporary_.c_str(), destination_.c_str()) != 0)
    Fail("cannot replace it with the finished file: ", errno);
  if (kind_ == OutputKind::kFile) {
    // After the rename the temporary name no longer exists, so the signal cleanup forgets it.
    ForgetTemporary(cleanupSlot_);
    cleanupSlot_ = -1;
  }
  committed_ = true;
}

}  // namespace runner
