// ImageTable: bitmaps that really read TIFF files.
#include "hostsim/cells.h"
#include "hostsim/state.h"
#include "hostsim/tiff.h"

namespace hostsim {
namespace detail {

// The SimBitmap's own address is the handle the module gets, and the bitmaps map owns the object
// until ImageFree erases it. The call is recorded before the fault check, so injected failures are
// logged too.
HostBitmap* ImageAllocCell() {
  Record(Op::ImageAlloc, {});
  if (ShouldFail<Op::ImageAlloc>()) return nullptr;
  auto bitmap = std::make_unique<SimBitmap>();
  bitmap->info.live = true;
  SimBitmap* handle = bitmap.get();
  S().bitmaps[handle] = std::move(bitmap);
  return reinterpret_cast<HostBitmap*>(handle);
}

void ImageFreeCell(HostBitmap* bitmap) {
  Record(Op::ImageFree, {P(bitmap)});
  if (bitmap == nullptr) return;  // accepted and ignored
  // Erase finds no key both for a pointer never handed out and for a second free, since the first
  // free already removed that key.
  if (S().bitmaps.erase(bitmap) == 0)
    Violation("ImageFree of " + Hex(bitmap) + ", which ImageAlloc did not hand out (or freed twice)");
}

int32_t ImageLoadCell(HostBitmap* bitmap, const HostPath* file, int32_t frame, int32_t flags) {
  StorageEntry* path = FindStorage(file, StorageKind::Path, "ImageLoad");
  Record(Op::ImageLoad, {P(bitmap), P(file), frame, flags}, path != nullptr ? path->content : "");
  if (ShouldFail<Op::ImageLoad>()) return 0;
  auto found = S().bitmaps.find(bitmap);
  if (found == S().bitmaps.end()) {
    Violation("ImageLoad into " + Hex(bitmap) + ", which is not a live bitmap");
    return 0;
  }
  // Reached only after the fault and live-bitmap checks. A missing path or an unreadable TIFF
  // returns 0 and leaves the bitmap's earlier size and pixels as they were; frame and flags are
  // only recorded.
  if (path == nullptr) return 0;
  TiffImage image;
  std::string reason;
  if (!ReadTiffFile(path->content, &image, &reason)) return 0;
  BitmapInfo& info = found->second->info;
  info.loaded = true;
  info.width = image.width;
  info.height = image.height;
  info.rgba = std::move(image.rgba);
  return 1;
}

}  // namespace detail

using namespace detail;

BitmapInfo BitmapOf(const HostBitmap* bitmap) {
  auto found = S().bitmaps.find(bitmap);
  return found == S().bitmaps.end() ? BitmapInfo{} : found->second->info;
}

size_t LiveBitmapCount() { return S().bitmaps.size(); }

}  // namespace hostsim
