// What a destination named by -o or --report is: the object the path names,
// found before the runner opens anything of its own, so that a descriptor
// it names (/dev/fd/3) is the caller's and not a file of the runner's. Links
// are followed as the kernel follows them, except a link in a sticky folder
// open to all that belongs neither to the user nor to the folder's owner
// (the kernel's protected-symlinks rule, which the runner applies itself
// because it reads links on its own): that one is refused, by name.
//
// Destinations are compared as objects (device and inode), never as names:
// with the input (for input "-", what descriptor 0 is) and with each other.
// Character devices (a terminal, /dev/null) hold nothing to lose and are
// never the same as anything.
#pragma once

#include <sys/stat.h>

#include <string>

namespace runner {

enum class OutputKind {
  kFile,        // replaced through a temporary file
  kDescriptor,  // an open descriptor of the runner, written in place
  kStream,      // a FIFO or character device, opened and written in place
};

// What a path is as an object: an existing object's device and inode, or,
// for a file still to be made, its folder's device and inode and its name.
struct ObjectId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for an existing object
  bool operator==(const ObjectId& other) const {
    return known && other.known && device == other.device && inode == other.inode &&
           name == other.name;
  }
};

struct Destination {
  std::string path;  // as given, for messages
  OutputKind kind = OutputKind::kFile;
  int fd = -1;          // kDescriptor: the descriptor written through
  std::string target;   // kFile, kStream: where the bytes go (the end of a chain of links)
  bool exists = false;  // kFile: target exists, and info is its status
  struct stat info {};
  ObjectId id;          // unknown for a character device
};

// The descriptor path writes through when it names one ("-" is 1, or a
// regular file that is descriptor 1 or 2), else -1. Nothing is opened.
int DescriptorNamed(const std::string& path);

// Examines path as -o or --report names it. Throws Failure (kExitOutput)
// for a destination that is refused, or that cannot be examined for any
// reason but "it does not exist", saying why.
Destination ExamineDestination(const std::string& path);

// The object input names ("-": descriptor 0); unknown when it cannot be
// examined (reading it will say why) or is a character device.
ObjectId InputObject(const std::string& input);

// Throws Failure (kExitInput) when the page is the input or the mesh, or
// when the mesh is the input and would be written in place (a descriptor or
// a stream; a file replaced by rename may be the input). Either may be null.
void CheckDestinationsApart(const std::string& input, const Destination* mesh,
                            const Destination* page);

// Whether standard output is the input's own regular file, as
// `flatten-run in.obj >> in.obj` makes it: a report written there would end
// up inside the user's mesh.
bool StandardOutputIsInput(const std::string& input);

// Throws Failure (kExitInput) when a destination is one of the files the
// runner itself is made of: the runner, the module it loads or the page
// template. Replacing one would break every later run. Either may be null.
void CheckToolsSpared(const Destination* mesh, const Destination* page,
                      const std::string& modulePath, const std::string& templatePath);

}  // namespace runner
