// Memory for the stand-in's large arrays (an object's points and polygons,
// undo snapshots, neighbour tables and their scratch, the module's large
// blocks). A first touch of a fresh 4 KiB page costs far more than writing
// it, so large blocks are mapped in 2 MiB steps with transparent huge pages
// asked for, and a freed block is kept for the next request of about its
// size, as a host keeps the memory it frees.
//
// Under AddressSanitizer every block is an exact heap allocation, freed at
// once: the sanitizer then still sees an access past a block's end and a
// use after free.
#pragma once

#include <cstddef>

namespace hostsim {
namespace detail {

// A block of at least bytes (16-byte aligned) with unspecified contents;
// throws std::bad_alloc when the system has no memory.
void* TakeBlock(size_t bytes);
// The same, all zero.
void* TakeZeroedBlock(size_t bytes);
// The same without throwing: null when the system has no memory.
void* TryTakeBlock(size_t bytes, bool zeroed);
// Gives back a block of TakeBlock or TakeZeroedBlock; null is ignored.
void GiveBackBlock(void* block);

}  // namespace detail
}  // namespace hostsim
