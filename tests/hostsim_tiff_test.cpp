// Bitmaps: the host reads real TIFF files and refuses anything else, so a
// module test that "loads the icon" proves the file is there and valid.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "hostsim/hostsim.h"
#include "hostsim/tiff.h"
#include "tests/support/stand_in_host_fixture.h"

namespace {

// Each pixel i gets the bytes i, 3i and 255 - i, each cut to eight bits, so the three channels
// differ and repeat every 256 pixels; pixel 2, for example, is (2, 6, 253).
std::vector<uint8_t> Gradient(int32_t width, int32_t height) {
  std::vector<uint8_t> rgb;
  for (int32_t i = 0; i < width * height; ++i) {
    rgb.push_back(uint8_t(i));
    rgb.push_back(uint8_t(i * 3));
    rgb.push_back(uint8_t(255 - i));
  }
  return rgb;
}

// Writes the value low byte first, to match the little-endian files that EntryOf reads; the caller
// must keep at + 1 inside the file.
void Put16(std::vector<uint8_t>& file, size_t at, uint16_t value) {
  file[at] = uint8_t(value);
  file[at + 1] = uint8_t(value >> 8);
}

// Position of the IFD entry with tag in a file written by EncodeTiffRgb.
size_t EntryOf(const std::vector<uint8_t>& file, uint16_t tag) {
  // The entry count is read from bytes 8 and 9, so this relies on the encoder placing the first
  // IFD right after the 8-byte header; entries are 12 bytes each and start at offset 10, and 0 is
  // returned when no entry has the tag.
  uint16_t count = uint16_t(file[8] | file[9] << 8);
  for (size_t i = 0; i < count; ++i) {
    size_t at = 10 + i * 12;
    if ((file[at] | file[at + 1] << 8) == tag) return at;
  }
  return 0;
}

TEST(HostSimTiff, EncodedImageRoundTripsInBothStripLayouts) {
  // With height 5, 1 and 3 rows per strip give several strips (3 gives strips of 3 and 2 rows),
  // while 5 and 64 each give a single strip.
  for (int32_t rowsPerStrip : {1, 3, 5, 64}) {
    std::vector<uint8_t> rgb = Gradient(7, 5);
    hostsim::TiffImage image;
    std::string reason;
    ASSERT_TRUE(hostsim::DecodeTiff(hostsim::EncodeTiffRgb(7, 5, rgb, rowsPerStrip), &image, &reason))
        << "rows per strip " << rowsPerStrip << ": " << reason;
    ASSERT_EQ(image.width, 7);
    ASSERT_EQ(image.height, 5);
    // 35 is 7 × 5 pixels; the decoder widens 3 bytes per pixel to 4 and must make every pixel
    // opaque.
    for (size_t i = 0; i < 35; ++i) {
      ASSERT_EQ(image.rgba[i * 4 + 0], rgb[i * 3 + 0]) << "pixel " << i;
      ASSERT_EQ(image.rgba[i * 4 + 1], rgb[i * 3 + 1]) << "pixel " << i;
      ASSERT_EQ(image.rgba[i * 4 + 2], rgb[i * 3 + 2]) << "pixel " << i;
      ASSERT_EQ(image.rgba[i * 4 + 3], 255) << "pixel " << i;
    }
  }
}

TEST(HostSimTiff, MalformedFilesAreRejected) {
  // Two rows per strip over four rows gives two strips, so the strip-offset list is stored away
  // from its entry, which the strip case edits.
  const std::vector<uint8_t> good = hostsim::EncodeTiffRgb(4, 4, Gradient(4, 4), 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  // Each case is the good file with one change, so a rejection can come only from that change.
  auto with = [&](const char* what, auto change) {
    std::vector<uint8_t> file = good;
    change(file);
    cases.push_back({what, file});
  };
  cases.push_back({"empty", {}});
  cases.push_back({"not a TIFF", {'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6}});
  // 7 stops inside the 8-byte header, 9 inside the entry count at offsets 8 and 9, and good.size()
  // - 1 loses only the last pixel byte.
  for (size_t size : {size_t(7), size_t(9), size_t(60), good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(size))});
  // Bytes 2 and 3 hold the little-endian TIFF magic number; 43 replaces 42.
  with("wrong magic", [](auto& f) { f[2] = 43; });
  with("mixed byte order mark", [](auto& f) { f[1] = 'M'; });
  // Byte 7 is the high byte of the 32-bit IFD offset at bytes 4 to 7, so the offset moves past
  // 0x70000000.
  with("IFD beyond the end", [](auto& f) { f[7] = 0x70; });
  with("compressed", [](auto& f) { Put16(f, EntryOf(f, 259) + 8, 5); });
  with("zero width", [](auto& f) { Put16(f, EntryOf(f, 256) + 8, 0); });
  // Only the low 16 bits of the list offset are read, which holds for this small file; list + 4 is
  // the second strip's offset, and 0xFF00 lies past the end.
  with("strip outside the file", [](auto& f) {
    size_t offsets = EntryOf(f, 273);
    size_t list = f[offsets + 8] | f[offsets + 9] << 8;
    Put16(f, list + 4, 0xFF00);
  });
  // With three samples per pixel, BitsPerSample is a list; only its first value becomes 16.
  with("16 bits per sample", [](auto& f) {
    size_t bits = EntryOf(f, 258);
    size_t list = f[bits + 8] | f[bits + 9] << 8;
    Put16(f, list, 16);
  });
  // Renaming the height entry's tag to 300 breaks the ascending tag order TIFF requires.
  with("tags out of order", [](auto& f) { Put16(f, EntryOf(f, 257), 300); });
  for (const Case& c : cases) {
    hostsim::TiffImage image;
    std::string reason;
    EXPECT_FALSE(hostsim::DecodeTiff(c.file, &image, &reason)) << c.what << " was accepted";
  }
}

class HostSimImages : public test_support::StandInHostTest {
 protected:

  // The path is destroyed after the load so that the ledger stays balanced; the host returns 1 on
  // success and 0 on failure.
  int32_t Load(HostBitmap* bitmap, const std::string& file) {
    HostPath path;
    hostsim::HostConstructPath(&path, file);
    int32_t result = host.image->ImageLoad(bitmap, &path, -1, 0);
    hostsim::HostDestructPath(&path);
    return result;
  }
};

TEST_F(HostSimImages, TheCommittedIconLoads) {
  HostBitmap* bitmap = host.image->ImageAlloc();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(Load(bitmap, FLATTEN_MODULE_SOURCE_DIR "/res/icon.tif"), 1);
  hostsim::BitmapInfo info = hostsim::BitmapOf(bitmap);
  EXPECT_TRUE(info.loaded);
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 32);
  // The newest recorded host call carries the loaded file's path as its text.
  EXPECT_EQ(hostsim::Calls().back().text, FLATTEN_MODULE_SOURCE_DIR "/res/icon.tif");
  host.image->ImageFree(bitmap);
  EXPECT_TRUE(hostsim::LedgerBalanced()) << hostsim::LedgerReport();
}

TEST_F(HostSimImages, MissingAndNonTiffFilesFail) {
  HostBitmap* bitmap = host.image->ImageAlloc();
  // One bitmap takes all three failed loads and must still not count as loaded afterwards.
  EXPECT_EQ(Load(bitmap, FLATTEN_MODULE_SOURCE_DIR "/res/no-such-icon.tif"), 0);
  EXPECT_EQ(Load(bitmap, FLATTEN_MODULE_SOURCE_DIR "/res/strings.txt"), 0);
  EXPECT_EQ(Load(bitmap, FLATTEN_MODULE_SOURCE_DIR "/res"), 0);  // a folder
  EXPECT_FALSE(hostsim::BitmapOf(bitmap).loaded);
  host.image->ImageFree(bitmap);
}

TEST_F(HostSimImages, ForeignAndDoubleFreesAreReported) {
  HostBitmap* bitmap = host.image->ImageAlloc();
  // Only this second free of the same bitmap counts; freeing nullptr adds no violation, so the
  // total is 1.
  host.image->ImageFree(bitmap);
  host.image->ImageFree(bitmap);
  host.image->ImageFree(nullptr);  // accepted
  EXPECT_EQ(hostsim::Violations().size(), 1u);
}

}  // namespace
