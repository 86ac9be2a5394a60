// How the runner's process takes its memory. A first touch of a fresh 4 KiB
// page costs about as much as writing a megabyte to memory already mapped,
// and a run over a large mesh touches hundreds of megabytes: the file's
// text, the reader's arrays, the stand-in host's copies, tables and
// snapshots, the measures. So the process keeps what it frees for the next
// array of the run instead of handing it back to the kernel, and the heap
// the run will need is reserved once, untouched, and advised for huge pages
// (2 MiB, one fault each) where the kernel offers them. Nothing is touched
// ahead of its use: a page is still made when the run first writes it.
#pragma once

#include <cstddef>

namespace runner {

// From here on, memory freed within the process stays in its heap for
// reuse (one heap for all threads, large blocks from it as well, no
// trimming). Call before anything large is allocated.
void KeepFreedMemory();

// Whether the kernel may give this process transparent huge pages.
bool HugePagesOffered();

// Grows the heap by about bytes without touching it, advises the stretch
// for huge pages, and leaves it to the allocator. Skipped when the memory
// is not to be had, or huge pages are not offered: it is only a layout
// hint.
void ReserveHeap(size_t bytes);

// Advises the 2 MiB-aligned stretch inside [data, data + size) for huge
// pages; a hint only.
void AdviseHugePages(void* data, size_t size);

}  // namespace runner
