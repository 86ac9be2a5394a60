// stdout and stderr as streams that wait for room: a descriptor the caller
// handed over non-blocking (a parent's O_NONBLOCK pipe, shared by every
// descriptor of it) makes a plain stream's write fail with EAGAIN as soon
// as the reader falls behind, and the report would be lost.
#pragma once

namespace runner {

// Puts streams over descriptors 1 and 2 in place of stdout and stderr,
// buffered as those were (stderr unbuffered, stdout by line on a terminal);
// a write that finds no room waits for it instead of failing. Called once,
// before anything is written. Where no stream can be made the standard
// ones stay.
void WaitForRoomOnStandardStreams();

}  // namespace runner
