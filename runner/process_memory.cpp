#include "runner/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace runner {

void KeepFreedMemory() {
  // A block of its own mapping is unmapped when freed, and the next array
  // faults in fresh pages again; in the heap it is reused.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // The reader's and the measures' threads would each get an arena of
  // their own, whose freed memory the main thread cannot reuse.
  mallopt(M_ARENA_MAX, 1);
}

void ReserveHeap(size_t bytes) {
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  AdviseHugePages(block, bytes);
  // Back to the top of the heap, which is not trimmed: the run's arrays are
  // carved from it.
  std::free(block);
}

void AdviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t(1) << 21;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (start + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace runner
