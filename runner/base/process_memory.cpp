#include "runner/base/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// Under AddressSanitizer its own allocator serves every block: mallopt
// changes nothing, and a reservation would be held in its quarantine, or
// abort the run where the allocator refuses so large a block.
#if defined(__SANITIZE_ADDRESS__)
#define FLATTEN_RUN_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLATTEN_RUN_OWN_ALLOCATOR 0
#endif
#endif
#ifndef FLATTEN_RUN_OWN_ALLOCATOR
#define FLATTEN_RUN_OWN_ALLOCATOR 1
#endif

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

bool HugePagesOffered() {
  if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) return false;
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  // Without the setting (another kernel), the hint costs nothing.
  if (!std::getline(setting, modes)) return true;
  return modes.find("[never]") == std::string::npos;
}

void ReserveHeap(size_t bytes) {
  // Without huge pages a reserved heap saves no first touch, and blocks the
  // host clears are then cleared from it page by page instead of coming
  // from fresh mappings, already zero.
  if (!FLATTEN_RUN_OWN_ALLOCATOR || !HugePagesOffered()) return;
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
