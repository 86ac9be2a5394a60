#include "runner/output/standard_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace runner {

namespace {

// Writes all of size, or returns -1 with errno set by the write that
// failed. The stream's error flag then tells the runner the report was
// lost, as with any failed write.
ssize_t WriteWaitingForRoom(void* cookie, const char* data, size_t size) {
  const int fd = int(reinterpret_cast<intptr_t>(cookie));
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
      continue;
    }
    if (put < 0) return -1;
    if (put == 0) {
      errno = EIO;
      return -1;
    }
    done += size_t(put);
  }
  return ssize_t(done);
}

FILE* StreamOver(int fd, int buffering) {
  cookie_io_functions_t functions{};
  functions.write = WriteWaitingForRoom;
  FILE* stream = fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "w", functions);
  if (stream != nullptr) setvbuf(stream, nullptr, buffering, buffering == _IONBF ? 0 : BUFSIZ);
  return stream;
}

}  // namespace

void WaitForRoomOnStandardStreams() {
  // The C library lets stdout and stderr be assigned; the originals stay
  // open (nothing was written through them) and their descriptors are
  // shared with the new streams.
  if (FILE* out = StreamOver(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF))
    stdout = out;
  if (FILE* err = StreamOver(STDERR_FILENO, _IONBF)) stderr = err;
}

}  // namespace runner
