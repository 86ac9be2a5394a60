#include "hostsim/large_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>

#include "hostsim/platform.h"
#include "hostsim/state.h"

namespace hostsim {
namespace detail {
namespace {

#if defined(HOSTSIM_ASAN)
constexpr bool kExactBlocks = true;
#else
constexpr bool kExactBlocks = false;
#endif

// From here on a block is mapped on its own, in whole huge pages: below it,
// the heap serves it faster than a mapping would.
constexpr size_t kLargeBlock = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
// Freed blocks kept at most, in bytes; a freed block beyond it is unmapped.
constexpr size_t kMaxKept = sizeof(void*) == 8 ? size_t(2) << 30 : size_t(256) << 20;

// HOSTSIM_HUGE_PAGES=0 maps without asking for huge pages: the figures of a
// kernel that offers none.
bool HugePagesWanted() {
  const char* value = std::getenv("HOSTSIM_HUGE_PAGES");
  return value == nullptr || std::strcmp(value, "0") != 0;
}

struct Pool {
  std::mutex mutex;
  std::unordered_map<void*, size_t> mapped;  // every mapped block, by length
  std::multimap<size_t, void*> kept;         // the freed ones, by length
  size_t keptBytes = 0;
  const bool hugePages = HugePagesWanted();
};

Pool& ThePool() {
  static Pool* pool = new Pool();  // never destroyed: arrays may go at exit
  return *pool;
}

size_t MappedLength(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A large block: a kept one of at least length bytes and at most twice
// that, else a fresh mapping (all zero); fresh tells which.
void* TakeLarge(size_t length, bool& fresh) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto found = pool.kept.lower_bound(length);
  if (found != pool.kept.end() && found->first / 2 <= length) {
    void* block = found->second;
    pool.keptBytes -= found->first;
    pool.kept.erase(found);
    fresh = false;
    return block;
  }
  // Starting on a huge page boundary, so that all of it can be backed by
  // huge pages.
  void* block = platform::MapPages(length, kHugePage, pool.hugePages);
  if (block == nullptr) return nullptr;
  pool.mapped[block] = length;
  fresh = true;
  return block;
}

void* Take(size_t bytes, bool zeroed) {
  if (bytes == 0) bytes = 1;
  if (kExactBlocks || bytes < kLargeBlock)
    return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  bool fresh = false;
  void* block = TakeLarge(MappedLength(bytes), fresh);
  if (block != nullptr && zeroed && !fresh) std::memset(block, 0, bytes);
  return block;
}

}  // namespace

void* TakeBlock(size_t bytes) {
  void* block = Take(bytes, false);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* TakeZeroedBlock(size_t bytes) {
  void* block = Take(bytes, true);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* TryTakeBlock(size_t bytes, bool zeroed) { return Take(bytes, zeroed); }

void GiveBackBlock(void* block) {
  if (block == nullptr) return;
  if (!kExactBlocks) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    auto found = pool.mapped.find(block);
    if (found != pool.mapped.end()) {
      if (pool.keptBytes + found->second <= kMaxKept) {
        pool.kept.emplace(found->second, block);
        pool.keptBytes += found->second;
      } else {
        platform::UnmapPages(block, found->second);
        pool.mapped.erase(found);
      }
      return;
    }
  }
  std::free(block);
}

}  // namespace detail

void ArrayRelease::operator()(void* block) const { detail::GiveBackBlock(block); }
void* TakeArrayMemory(size_t bytes) { return detail::TakeBlock(bytes); }

}  // namespace hostsim
