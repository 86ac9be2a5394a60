// The line parser of the OBJ reader. Numbers are read by the standard
// library's from_chars, which rounds every decimal to the nearest float;
// everything else an OBJ line holds is simple enough to read here, where
// each line's number is known for messages and each coordinate's place in
// the file for the writer.
#include "runner/obj_part.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "runner/obj_content.h"
#include "runner/obj_text.h"

namespace runner {

namespace {

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Quoted(const char* begin, const char* end) {
  constexpr size_t kMax = 40;
  size_t n = size_t(end - begin);
  return "'" + std::string(begin, n > kMax ? kMax : n) + (n > kMax ? "...'" : "'");
}

bool Is(const char* begin, const char* end, const char* word) {
  size_t n = std::strlen(word);
  return size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
}

// Large arrays are filled page by page: huge pages save most of the page
// faults, which dominate filling them on some machines. Only a hint.
template <typename T>
void AdviseHugePages(const std::vector<T>& v) {
  constexpr uintptr_t kHuge = uintptr_t(1) << 21;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(v.data() + v.capacity()) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Room for the most lines the text can hold (a v or f line takes at least 8
// bytes), so that an array never moves while it fills; pages that stay
// untouched cost nothing.
template <typename T>
void ReserveLines(std::vector<T>& v, size_t bytes) {
  try {
    v.reserve(bytes / 8 + 1);
    AdviseHugePages(v);
  } catch (const std::bad_alloc&) {
    // Not that much address space: the array grows as it fills instead.
  }
}

// One index of a face corner at p: an optional '-' and decimal digits, not
// 0 and within 32 bits; p is left after it. False when there is none.
inline bool ScanIndex(const char*& p, const char* end, int32_t* value) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  q += negative;
  const char* digits = q;
  uint64_t v = 0;
  while (q < end && unsigned(*q - '0') < 10u) {
    v = v * 10 + unsigned(*q - '0');
    if (++q - digits > 10) return false;
  }
  if (q == digits || v == 0 || v > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)))
    return false;
  *value = negative ? int32_t(-int64_t(v)) : int32_t(v);
  p = q;
  return true;
}

// A face corner at p: v, v/vt, v/vt/vn or v//vn, absent references 0,
// ending at a blank or the line end. The position after it, or nullptr.
inline const char* ScanCorner(const char* p, const char* end, int32_t out[3]) {
  out[1] = out[2] = 0;
  if (!ScanIndex(p, end, &out[0])) return nullptr;
  if (p < end && *p == '/') {
    ++p;
    if (p < end && *p == '/') {
      ++p;
      if (!ScanIndex(p, end, &out[2])) return nullptr;
    } else {
      if (!ScanIndex(p, end, &out[1])) return nullptr;
      if (p < end && *p == '/') {
        ++p;
        if (!ScanIndex(p, end, &out[2])) return nullptr;
      }
    }
  }
  return p == end || IsBlank(*p) ? p : nullptr;
}

const char* const kOne[3] = {"vertex", "texture coordinate", "normal"};
const char* const kMany[3] = {"vertices", "texture coordinates", "normals"};

// Thrown within the part's parse, caught at its end.
struct Stop {
  PartProblem problem;
};

class Parser {
 public:
  Parser(const char* base, bool first, ObjPart& part) : base_(base), first_(first), part_(part) {}

  void Statement(const char* p, const char* e, size_t line) {
    const char* s = SkipBlanks(p, e);
    if (s == e || *s == '#') return;
    const char* k = TokenEnd(s, e);
    if (part_.firstStatementLine == 0) {
      part_.firstStatementLine = line;
      part_.firstStatementKnown = IsObjKeyword(s, k);
      part_.firstStatement = Quoted(s, k);
      // The first part stops here; a later one cannot tell yet.
      if (first_ && !part_.firstStatementKnown) throw Stop{PartProblem{line, ""}};
    }
    if (k - s == 1) {
      switch (*s) {
        case 'v': return Vertex(k, e, line);
        case 'f': return Face(k, e, line);
        case 'g': return Switch(part_.groups, k, e, true);
        case 'o': return Switch(part_.objects, k, e, false);
        case 'l': ++part_.lineElements; return;
        case 'p': ++part_.pointElements; return;
        default: return;
      }
    }
    if (Is(s, k, "vt"))
      ++part_.texcoords;
    else if (Is(s, k, "vn"))
      ++part_.normals;
    else if (Is(s, k, "usemtl"))
      Switch(part_.materials, k, e, false);
  }

 private:
  [[noreturn]] static void Fail(size_t line, std::string message) {
    throw Stop{PartProblem{line, std::move(message)}};
  }

  void Vertex(const char* p, const char* end, size_t line) {
    Vector v{};
    float* out[3] = {&v.x, &v.y, &v.z};
    for (int k = 0; k < 3; ++k) {
      p = SkipBlanks(p, end);
      if (p == end || *p == '#')
        Fail(line, "vertex with " + Plural(size_t(k), "coordinate", "coordinates") +
                       "; three are needed");
      if (k == 0) part_.coordinateOffsets.push_back(size_t(p - base_));
      const char* t = ParseFloatAt(p, end, out[k]);
      if (t == nullptr)
        Fail(line, "vertex coordinate " + Quoted(p, TokenEnd(p, end)) +
                       " is not a finite number within float range");
      p = t;
    }
    part_.points.push_back(v);
  }

  // A relative reference: within the part, or (a later part) above it,
  // checked at the join. Returns the index within the part, negative when
  // above it.
  int32_t Relative(int32_t raw, size_t above, int kind, size_t line) {
    const int64_t index = int64_t(above) + raw;
    if (index < 0) {
      if (first_)
        Fail(line, "relative " + std::string(kOne[kind]) + " index " + std::to_string(raw) +
                       " is out of range: " + Plural(above, kOne[kind], kMany[kind]) +
                       " defined above this line");
      part_.reachAbove.push_back(ReachAbove{line, raw, above, kind});
    }
    return int32_t(index);
  }

  void Note(int32_t raw, int kind, size_t line) {
    LargestReference& largest = part_.largest[kind];
    if (raw > largest.value) largest.value = raw, largest.line = line;
  }

  void Face(const char* p, const char* end, size_t line) {
    // The first four corners in place; more go to corners_ as well.
    int32_t first[4];
    bool local[4] = {false, false, false, false};
    size_t n = 0;
    for (;;) {
      p = SkipBlanks(p, end);
      if (p == end || *p == '#') break;  // a comment ends the corners
      int32_t raw[3];
      const char* t = ScanCorner(p, end, raw);
      if (t == nullptr)
        Fail(line, "malformed face corner " + Quoted(p, TokenEnd(p, end)) +
                       " (expected v, v/vt, v/vt/vn or v//vn with non-zero indices)");
      int32_t corner;
      bool isLocal = false;
      if (raw[0] > 0) {
        Note(raw[0], 0, line);
        corner = raw[0] - 1;
      } else {
        corner = Relative(raw[0], part_.points.size(), 0, line);
        isLocal = !first_;
      }
      if (n < 4) {
        first[n] = corner;
        local[n] = isLocal;
      } else {
        if (n == 4) corners_.assign(first, first + 4), cornerLocal_.assign(local, local + 4);
        corners_.push_back(corner);
        cornerLocal_.push_back(isLocal);
      }
      ++n;
      if (raw[1] > 0) Note(raw[1], 1, line);
      if (raw[1] < 0) Relative(raw[1], part_.texcoords, 1, line);
      if (raw[2] > 0) Note(raw[2], 2, line);
      if (raw[2] < 0) Relative(raw[2], part_.normals, 2, line);
      p = t;
    }
    if (n < 3) Fail(line, "face with " + Plural(n, "corner", "corners") + "; a face needs at least 3");
    const size_t face = part_.polygons.size();
    if (face >= size_t(INT32_MAX)) Fail(line, "more faces than 32-bit indices can name");
    if (n <= 4) {
      part_.polygons.push_back(Polygon{first[0], first[1], first[2], first[n - 1]});
      for (size_t k = 0; k < n && !first_; ++k)
        if (local[k]) part_.localSlots.push_back(face * 4 + (k == n - 1 ? 3 : k));
      if (n == 3 && local[2] && !first_) part_.localSlots.push_back(face * 4 + 2);
      return;
    }
    part_.longFaces.push_back(LongFace{face, part_.cornerPool.size(), n});
    for (size_t k = 0; k < n; ++k)
      if (cornerLocal_[k]) part_.localSlots.push_back(ObjPart::kPoolSlot + part_.cornerPool.size() + k);
    part_.cornerPool.insert(part_.cornerPool.end(), corners_.begin(), corners_.end());
    part_.polygons.push_back(Polygon{-1, -1, -1, -1});  // replaced by its pieces
  }

  // A g line names each of its words; o and usemtl name their whole rest.
  void Switch(std::vector<NameSwitch>& switches, const char* p, const char* end, bool words) {
    NameSwitch change{int32_t(part_.polygons.size()), {}};
    for (;;) {
      p = SkipBlanks(p, end);
      if (p == end || *p == '#') break;
      const char* t = TokenEnd(p, end);
      if (!words) {
        while (t < end && *t != '#') ++t;
        while (t > p && IsBlank(t[-1])) --t;
      }
      change.names.emplace_back(p, t);
      if (!words) break;
      p = t;
    }
    switches.push_back(std::move(change));
  }

  const char* base_;
  bool first_;
  ObjPart& part_;
  std::vector<int32_t> corners_;
  std::vector<bool> cornerLocal_;
};

}  // namespace

void ParsePart(const char* base, const char* begin, const char* end, bool first, ObjPart& part,
               Progress* progress) {
  const size_t bytes = size_t(end - begin);
  // Most files end their lines with "\n" alone and hold no NUL byte: then
  // the line ends are found with memchr.
  const bool newlinesOnly =
      std::memchr(begin, '\r', bytes) == nullptr && std::memchr(begin, '\0', bytes) == nullptr;
  ReserveLines(part.points, bytes);
  ReserveLines(part.coordinateOffsets, bytes);
  ReserveLines(part.polygons, bytes);
  Parser parser(base, first, part);
  const char* p = begin;
  size_t line = 0;
  try {
    while (p < end) {
      ++line;
      const char* e = p;
      if (newlinesOnly) {
        e = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (e == nullptr) e = end;
      } else {
        while (e < end && *e != '\n' && *e != '\r' && *e != '\0') ++e;
        if (e < end && *e == '\0')
          throw Stop{PartProblem{line, "contains a NUL byte: not an OBJ text file"}};
      }
      if (progress != nullptr && (line & 0xFFFF) == 0) progress->Update(size_t(p - begin));
      parser.Statement(p, e, line);
      // Past the line end: "\n", "\r\n" or a lone "\r".
      p = e;
      if (e < end) {
        p = e + 1;
        if (*e == '\r' && p < end && *p == '\n') ++p;
      }
    }
  } catch (Stop& stop) {
    part.problem = std::move(stop.problem);
  }
  part.lines = line;
}

}  // namespace runner
