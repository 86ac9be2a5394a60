// Character-level rules of the OBJ text shared by the reader and the writer,
// so that both agree on what a line and a token are: a line ends at "\n",
// at one or more "\r" directly followed by "\n" (one line end), or at a lone
// "\r"; tokens are separated by spaces and tabs; a "\" directly before a
// line end joins the next line, the pair acting as one blank.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/obj/statement_table.h"

namespace runner {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The start of the next line, for e at a line end character (e < end).
inline const char* PastLineEnd(const char* e, const char* end) {
  if (*e == '\n') return e + 1;
  const char* q = e + 1;
  while (q < end && *q == '\r') ++q;
  return q < end && *q == '\n' ? q + 1 : e + 1;  // else a lone "\r"
}

// Whether the line [p, e) continues on the next one: it ends in "\" and a
// line end follows (a "\" at the end of the text is an ordinary character).
inline bool Continues(const char* p, const char* e, const char* end) {
  return e > p && e < end && e[-1] == '\\';
}

// Whether the line starting at p (just past a line end, begin < p) starts
// a statement: the line before does not end in a continuation. (After a
// comment line that ends in "\" it does too; a cut there is merely never
// made.)
inline bool StartsStatement(const char* begin, const char* p) {
  const char* q = p - 1;  // the line end's last character
  if (*q == '\n')
    while (q > begin && q[-1] == '\r') --q;
  return !(q > begin && q[-1] == '\\');
}

// A "\" directly followed by a line end, at p.
inline bool IsContinuation(const char* p, const char* end) {
  return p + 1 < end && *p == '\\' && IsLineEnd(p[1]);
}

// The first position at or after p that is neither a blank nor a
// continuation: where the next token of a statement starts.
inline const char* SkipSeparators(const char* p, const char* end) {
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (!IsContinuation(p, end)) return p;
    p = PastLineEnd(p + 1, end);
  }
}

// The end of a number token at p within a statement that may continue: the
// next blank, line end or continuation.
inline const char* NumberEnd(const char* p, const char* end) {
  while (p < end && !IsBlank(*p) && !IsLineEnd(*p) && !IsContinuation(p, end)) ++p;
  return p;
}

// Statements whose data may be followed by a comment: there a "#" at the
// start of a token ends the statement's data and its line.
inline bool IsDataKeyword(const char* begin, const char* end) {
  const StatementRule* rule = FindStatement(begin, end);
  return rule != nullptr && rule->commentAfterData;
}

// The first position at or after p that is not a space or tab.
inline const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// The end of the token starting at p: the next blank or line end.
inline const char* TokenEnd(const char* p, const char* end) {
  while (p < end && !IsBlank(*p) && !IsLineEnd(*p)) ++p;
  return p;
}

// Whether a decimal number that from_chars found out of range is below 1
// in magnitude (it underflowed rather than overflowed): the power of ten of
// its first significant digit is negative. The exponent saturates, so
// "1e-400" and "1e-99999999999999999999" are both small.
inline bool BelowOne(const char* p, const char* end) {
  if (p < end && (*p == '-' || *p == '+')) ++p;
  int64_t power = -1;  // of the first significant digit, once found
  bool found = false;
  int64_t integerDigits = 0;
  for (; p < end && unsigned(*p - '0') < 10u; ++p) {
    if (!found && *p != '0') found = true, power = -1;
    if (found) ++integerDigits;
  }
  if (found) power = integerDigits - 1;
  if (p < end && *p == '.') {
    int64_t position = 0;
    for (++p; p < end && unsigned(*p - '0') < 10u; ++p) {
      --position;
      if (!found && *p != '0') found = true, power = position;
    }
  }
  int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    for (; p < end && unsigned(*p - '0') < 10u; ++p)
      if (exponent < (int64_t(1) << 40)) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return found && power + exponent < 0;
}

// Reads a whole token as a float, correctly rounded to nearest; a leading
// '+' is accepted as other OBJ writers produce it. False unless the token is
// exactly one finite decimal number.
inline bool ParseFloatToken(const char* begin, const char* end, float* value) {
  if (begin < end && *begin == '+') {
    ++begin;
    if (begin < end && *begin == '-') return false;
  }
  std::from_chars_result r = std::from_chars(begin, end, *value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range && r.ptr == end) {
    // Too small for a float rounds to a zero of the sign written (however
    // small: 1e-50 and 1e-400 alike); too large is an error.
    if (!BelowOne(begin, end)) return false;
    *value = *begin == '-' ? -0.0f : 0.0f;
    return true;
  }
  if (r.ec != std::errc() || r.ptr != end) return false;
  return *value - *value == 0.0f;  // rejects infinities and NaN
}

// Reads the number at p (p < end, end the line end) in place, without
// finding the token's end first: the position after it when it is a whole
// token (followed by a blank or the line end) that ParseFloatToken accepts,
// else nullptr.
inline const char* ParseFloatAt(const char* p, const char* end, float* value) {
  if (*p != '+') {
    std::from_chars_result r = std::from_chars(p, end, *value, std::chars_format::general);
    if (r.ec == std::errc() && (r.ptr == end || IsBlank(*r.ptr)))
      return *value - *value == 0.0f ? r.ptr : nullptr;
  }
  // The rare forms (a '+', a number out of float range): the whole token.
  const char* t = TokenEnd(p, end);
  return ParseFloatToken(p, t, value) ? t : nullptr;
}

// A statement read line by line where its lines continue ("\" before the
// line end): its keyword, once seen, and whether a comment ends it.
struct ContinuedStatement {
  const char* keyword = nullptr;  // [keyword, keywordEnd), once seen
  const char* keywordEnd = nullptr;
  bool data = false;  // IsDataKeyword

  // Reads the statement's next line [p, e) (end: the text's end). Returns
  // where its content ends, before a continuation mark, and sets *continues:
  // whether the next line belongs to the statement. A comment ends the
  // statement at its line, whatever the line ends in.
  const char* Line(const char* p, const char* e, const char* end, bool* continues) {
    *continues = Continues(p, e, end);
    const char* content = *continues ? e - 1 : e;
    const char* q = p;
    bool comment = false;
    if (keyword == nullptr) {
      q = SkipBlanks(q, content);
      if (q < content && *q == '#') {
        comment = true;
      } else if (q < content) {
        keyword = q;
        keywordEnd = q = TokenEnd(q, content);
        data = IsDataKeyword(keyword, keywordEnd);
      }
    }
    while (data && !comment && q < content) {
      q = SkipBlanks(q, content);
      if (q < content && *q == '#') comment = true;
      q = TokenEnd(q, content);
    }
    if (comment) *continues = false;
    return content;
  }
};

// Room for any float's shortest text (at most 15 characters, such as
// "-1.17549435e-38").
constexpr size_t kFloatTextMax = 24;

// Writes the shortest decimal text that reads back to exactly the same float
// into out (kFloatTextMax bytes) and returns the end of the text.
inline char* FormatFloat(char* out, float value) {
  return std::to_chars(out, out + kFloatTextMax, value).ptr;
}

}  // namespace runner
