/* Preloaded into the runner by a test, this library makes every request
 * for an unnamed file (O_TMPFILE) fail as it does on a file system without
 * them, so that the runner's named temporary files can be tried on any
 * file system. Everything else reaches the C library unchanged. */
#define _GNU_SOURCE
/* open and open64 are both defined here: the 32-bit build's 64-bit file
 * offsets would make the one a name of the other. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*OpenAt)(int, const char*, int, ...);

/* The mode argument is there only when the flags create a file. */
static int Mode(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
}

static int Refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

#define FORWARD_OPEN(name)                                              \
  int name(const char* path, int flags, ...) {                         \
    va_list arguments;                                                  \
    va_start(arguments, flags);                                         \
    const int mode = Mode(flags, arguments);                            \
    va_end(arguments);                                                  \
    if (Refused(flags)) return -1;                                      \
    static int (*next)(const char*, int, ...);                         \
    if (next == 0) next = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    return next(path, flags, mode);                                     \
  }

#define FORWARD_OPENAT(name)                                            \
  int name(int folder, const char* path, int flags, ...) {             \
    va_list arguments;                                                  \
    va_start(arguments, flags);                                         \
    const int mode = Mode(flags, arguments);                            \
    va_end(arguments);                                                  \
    if (Refused(flags)) return -1;                                      \
    static OpenAt next;                                                 \
    if (next == 0) next = (OpenAt)dlsym(RTLD_NEXT, #name);              \
    return next(folder, path, flags, mode);                             \
  }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
