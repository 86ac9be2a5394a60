/*
 * Replaces whatever in a name is not well-formed UTF-8 with U+FFFD, one byte at a time.
 * DisplayName walks the string, and SequenceLength measures each sequence against the RFC 3629
 * byte ranges. A length of 0 consumes one byte and emits one replacement.
 */
#include "runner/display_name.h"

#include <cstddef>

namespace runner {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range (RFC 3629)
  // 0xc0 and 0xc1 are excluded because they could only start overlong two-byte forms.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the string's end is invalid; this test comes before any byte past i is
  // read.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return length;
}

}  // namespace

std::string DisplayName(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t length = SequenceLength(name, i);
    if (length == 0) {
      // The UTF-8 for U+FFFD. A trailing "\xe2\x82" gives two replacements, because each byte is
      // retried on its own.
      shown += "\xef\xbf\xbd";
      ++i;
    } else {
      shown.append(name, i, length);
      i += length;
    }
  }
  return shown;
}

}  // namespace runner
