#include "runner/output/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "runner/base/failure.h"
#include "runner/output/output_file.h"
#include "runner/base/paths.h"

namespace runner {

namespace {

// Linux follows at most 40 links in one path; a longer chain is a loop.
constexpr int kMaxLinkHops = 40;

// N of "PREFIXN" when N is a plain decimal number, else -1.
int NumberAfter(const std::string& path, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (!path.starts_with(prefix) || path.size() > length + 9) return -1;
  // Unsigned: no sign is taken, and an empty N is no number.
  unsigned n = 0;
  const char* end = path.data() + path.size();
  const std::from_chars_result r = std::from_chars(path.data() + length, end, n);
  return r.ec == std::errc() && r.ptr == end ? int(n) : -1;
}

// The descriptor a path names by its spelling, else -1.
int DescriptorSpelt(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    int n = NumberAfter(path, prefix);
    if (n >= 0) return n;
  }
  return -1;
}

// Descriptor 1 or 2 when a regular file is what it writes to, else -1.
int StandardDescriptorOf(const struct stat& named) {
  if (!S_ISREG(named.st_mode)) return -1;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open {};
    if (fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino)
      return fd;
  }
  return -1;
}

ObjectId IdOf(const struct stat& info) {
  if (S_ISCHR(info.st_mode)) return {};
  return ObjectId{true, info.st_dev, info.st_ino, ""};
}

std::string KindName(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISSOCK(mode) ? "a socket"
         : S_ISBLK(mode)  ? "a block device"
                          : "neither a file nor a stream";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw OutputError("cannot write '" + path + "': " + why);
}

// The mount id of path: from name_to_handle_at, which every file system
// that can be exported answers, else from statx (user-mode emulation may
// claim STATX_MNT_ID yet leave it 0); 0 when neither tells.
uint64_t MountId(const std::string& path) {
  struct {
    file_handle head;
    unsigned char bytes[MAX_HANDLE_SZ];
  } handle{};
  handle.head.handle_bytes = MAX_HANDLE_SZ;
  int id = 0;
  if (name_to_handle_at(AT_FDCWD, path.c_str(), &handle.head, &id, AT_SYMLINK_FOLLOW) == 0)
    return uint64_t(id);
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID))
    return info.stx_mnt_id;
  return 0;
}

// Whether a and b lie on different mounts: by mount id where both are told
// (a bind mount from the same file system keeps the device number), else
// by device.
bool OnOtherMounts(const std::string& a, const std::string& b) {
  const uint64_t idA = MountId(a), idB = MountId(b);
  if (idA != 0 && idB != 0) return idA != idB;
  struct stat infoA {}, infoB {};
  return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 &&
         infoA.st_dev != infoB.st_dev;
}

// A file mounted over a name (a single-file bind mount, as containers
// make) cannot be renamed over: refused before any work rather than
// failing at the end.
void CheckNotMountPoint(const std::string& path, const std::string& target) {
  const std::string folder = FolderOf(target);
  if (OnOtherMounts(target, folder))
    Refuse(path, "it is a mount point (a file mounted over '" + target +
                     "'), which cannot be replaced by rename; write to another name, or copy "
                     "the result over it");
}

// Refuses to follow link (whose status is info) when the kernel's
// protected-symlinks rule would: it lies in a sticky folder open to all,
// and neither the user nor the folder's owner owns it.
void CheckLinkOwner(const std::string& path, const std::string& link, const struct stat& info) {
  const std::string folder = FolderOf(link);
  struct stat above {};
  if (stat(folder.c_str(), &above) != 0)
    Refuse(path, "cannot examine the folder '" + folder + "': " + std::strerror(errno));
  const bool shared = (above.st_mode & S_ISVTX) && (above.st_mode & S_IWOTH);
  if (shared && info.st_uid != geteuid() && info.st_uid != above.st_uid)
    Refuse(path, "'" + link + "' is a symbolic link of another user (uid " +
                     std::to_string(info.st_uid) + ") in the sticky folder '" + folder +
                     "' open to all; the runner does not follow such a link");
}

// Applies CheckLinkOwner to every folder of current that is a link (the
// kernel follows those on its own, with its own rule, which may be off).
void CheckFolderLinks(const std::string& path, const std::string& current) {
  for (size_t slash = current.find('/', 1); slash != std::string::npos;
       slash = current.find('/', slash + 1)) {
    const std::string folder = current.substr(0, slash);
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
      CheckLinkOwner(path, folder, info);
  }
}

// Follows the chain of links from path: where the bytes go, so that the
// links stay. A link whose target does not exist yet leads to that target,
// which is then created. *info is the end's status, *exists whether it is
// there; anything but "it does not exist" that keeps a step from being
// examined is a refusal.
std::string FollowLinks(const std::string& path, struct stat* info, bool* exists) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    CheckFolderLinks(path, current);
    if (lstat(current.c_str(), info) != 0) {
      if (errno != ENOENT)
        Refuse(path, (current == path ? "cannot examine it: " : "cannot examine '" + current + "': ") +
                         std::strerror(errno));
      *exists = false;
      return current;
    }
    if (!S_ISLNK(info->st_mode)) {
      *exists = true;
      return current;
    }
    CheckLinkOwner(path, current, *info);
    std::string target(size_t(info->st_size) + 1, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size())
      Refuse(path, "the link '" + current + "' changed while it was read");
    target.resize(size_t(n));
    if (target[0] != '/' && current.find('/') != std::string::npos)
      target = current.substr(0, current.rfind('/') + 1) + target;
    current = target;
  }
  Refuse(path, "it is a loop of symbolic links");
}

}  // namespace

int DescriptorNamed(const std::string& path) {
  const int spelt = DescriptorSpelt(path);
  if (spelt >= 0) return spelt;
  struct stat named {};
  return stat(path.c_str(), &named) == 0 ? StandardDescriptorOf(named) : -1;
}

Destination ExamineDestination(const std::string& path) {
  Destination d;
  d.path = path;
  auto asDescriptor = [&](int fd) {
    d.kind = OutputKind::kDescriptor;
    d.fd = fd;
    const std::string which = "descriptor " + std::to_string(fd);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || StandardDescriptorClosed(fd)) Refuse(path, which + " is not open");
    if ((flags & O_ACCMODE) == O_RDONLY) Refuse(path, which + " is open only for reading");
    if (fstat(fd, &d.info) != 0)
      Refuse(path, "cannot examine " + which + ": " + std::strerror(errno));
    d.id = IdOf(d.info);
    return d;
  };
  const int spelt = DescriptorSpelt(path);
  if (spelt >= 0) return asDescriptor(spelt);

  d.target = FollowLinks(path, &d.info, &d.exists);
  if (d.exists) {
    const int standard = StandardDescriptorOf(d.info);
    if (standard >= 0) return asDescriptor(standard);
    d.id = IdOf(d.info);
    if (S_ISFIFO(d.info.st_mode) || S_ISCHR(d.info.st_mode)) {
      d.kind = OutputKind::kStream;  // opened by OutputFile::Begin
      return d;
    }
    if (!S_ISREG(d.info.st_mode))
      Refuse(path, "it is " + KindName(d.info.st_mode) +
                       "; -o takes a regular file (replaced), a FIFO or character device "
                       "(written in place) or - (standard output)");
    CheckNotMountPoint(path, d.target);
    return d;
  }
  // A file to be made: it is its folder and its name.
  const std::string folder = FolderOf(d.target), name = NameOf(d.target);
  if (name.empty()) Refuse(path, "it names a folder, not a file");
  struct stat above {};
  if (stat(folder.c_str(), &above) != 0) {
    // A missing folder: making the temporary file there says so.
    if (errno == ENOENT) return d;
    Refuse(path, "cannot examine its folder '" + folder + "': " + std::strerror(errno));
  }
  if (!S_ISDIR(above.st_mode)) Refuse(path, "'" + folder + "' is not a folder");
  d.id = ObjectId{true, above.st_dev, above.st_ino, name};
  return d;
}

ObjectId InputObject(const std::string& input) {
  if (input.empty()) return {};
  struct stat info {};
  const bool found = input == "-" ? fstat(STDIN_FILENO, &info) == 0 && !StandardDescriptorClosed(0)
                                  : stat(input.c_str(), &info) == 0;
  return found ? IdOf(info) : ObjectId{};
}

void CheckDestinationsApart(const std::string& input, const Destination* mesh,
                            const Destination* page) {
  const ObjectId in = InputObject(input);
  const std::string inputName = input == "-" ? "standard input" : "'" + input + "'";
  if (mesh != nullptr && mesh->kind != OutputKind::kFile && mesh->id == in)
    throw InputError("-o '" + mesh->path + "' is the input " + inputName +
                     ", which it would write in place; name the input's file to replace it, "
                     "or write the mesh elsewhere");
  if (page == nullptr) return;
  if (page->id == in)
    throw InputError("--report '" + page->path + "' is the input " + inputName +
                     "; the page needs a file of its own");
  if (mesh != nullptr && page->id == mesh->id)
    throw InputError("--report '" + page->path + "' is also the -o mesh '" + mesh->path +
                     "'; give the page a file of its own");
}

bool StandardOutputIsInput(const std::string& input) {
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  return InputObject(input) == IdOf(out);
}

void CheckToolsSpared(const Destination* mesh, const Destination* page,
                      const std::string& modulePath, const std::string& templatePath) {
  const struct {
    const char* what;
    std::string path;
  } tools[] = {{"the runner itself", RunnerPath()},
               {"the module the runner loads", modulePath},
               {"the runner's page template", templatePath}};
  const struct {
    const char* option;
    const Destination* to;
  } destinations[] = {{"-o", mesh}, {"--report", page}};
  for (const auto& tool : tools) {
    struct stat info {};
    if (stat(tool.path.c_str(), &info) != 0) continue;
    const ObjectId id = IdOf(info);
    for (const auto& d : destinations)
      if (d.to != nullptr && d.to->id == id)
        throw InputError(std::string(d.option) + " '" + d.to->path + "' is " + tool.what +
                         "; writing there would break every later run, so write elsewhere");
  }
}

}  // namespace runner
