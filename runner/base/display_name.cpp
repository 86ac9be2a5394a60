#include "runner/base/display_name.h"

#include <cstddef>
#include <string_view>

namespace runner {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t SequenceLength(const std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range (RFC 3629)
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
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return length;
}

// Whether the well-formed sequence [text[i], text[i + length]) is a code
// point that acts on a terminal or on the line it is in.
bool ActsOnTerminal(const std::string_view text, size_t i, size_t length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  if (length == 1) return byte(i) < 0x20 || byte(i) == 0x7f;  // C0, DEL
  if (length == 2) return byte(i) == 0xc2 && byte(i + 1) < 0xa0;  // C1: U+0080..U+009F
  if (length != 3 || byte(i) != 0xe2) return false;
  const unsigned code = 0x2000u | (byte(i + 1) & 0x3fu) << 6 | (byte(i + 2) & 0x3fu);
  return (code >= 0x2028 && code <= 0x202e) ||  // line and paragraph separators,
                                                // bidirectional embeddings and overrides
         (code >= 0x2066 && code <= 0x2069);    // bidirectional isolates
}

// Walks text by the rule, handing each piece to emit as it is to be shown.
template <typename Emit>
void Show(const std::string_view text, Emit emit) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto escape = [&](size_t i, size_t length) {
    for (size_t k = i; k < i + length; ++k) {
      const unsigned char b = static_cast<unsigned char>(text[k]);
      const char escaped[4] = {'\\', 'x', kDigits[b >> 4], kDigits[b & 15]};
      emit(escaped, 4);
    }
  };
  size_t plain = 0;  // the start of the run of text shown as it is
  for (size_t i = 0; i < text.size();) {
    size_t length = SequenceLength(text, i);
    const bool escaped = length == 0 || ActsOnTerminal(text, i, length);
    if (length == 0) length = 1;
    if (escaped) {
      if (i > plain) emit(text.data() + plain, i - plain);
      escape(i, length);
      plain = i + length;
    }
    i += length;
  }
  if (text.size() > plain) emit(text.data() + plain, text.size() - plain);
}

}  // namespace

std::string DisplayName(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  Show(name, [&](const char* piece, size_t size) { shown.append(piece, size); });
  return shown;
}

void PrintShown(std::FILE* out, const char* text) {
  Show(text, [&](const char* piece, size_t size) { std::fwrite(piece, 1, size, out); });
}

}  // namespace runner
