// The statement reader of the OBJ parser: the framer (statement_framer.h)
// finds each statement and its keyword, and this reads it by the statement
// table. Numbers are read by the standard library's from_chars, which rounds
// every decimal to the nearest float; everything else an OBJ statement holds
// is simple enough to read here, where the framer tells each position's line
// for messages and each coordinate's place in the file for the writer.
#include "runner/obj/obj_parser.h"


#include <cstring>
#include <new>
#include <unordered_map>

#include "runner/obj/file_kind.h"
#include "runner/obj/obj_text.h"
#include "runner/obj/statement_framer.h"
#include "runner/obj/statement_table.h"
#include "runner/base/plural.h"
#include "runner/base/process_memory.h"

namespace runner {

namespace {

std::string Quoted(const char* begin, const char* end) {
  constexpr size_t kMax = 40;
  size_t n = size_t(end - begin);
  return "'" + std::string(begin, n > kMax ? kMax : n) + (n > kMax ? "...'" : "'");
}

// Room for the most lines the text can hold (a v or f line takes at least 8
// bytes), so that an array never moves while it fills; pages that stay
// untouched cost nothing.
template <typename T>
void ReserveLines(std::vector<T>& v, size_t bytes) {
  try {
    v.reserve(bytes / 8 + 1);
    // Large arrays are filled page by page: huge pages save most of the
    // page faults, which dominate filling them on some machines.
    AdviseHugePages(v.data(), v.capacity() * sizeof(T));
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
  const char* numeral = q;
  while (q < end && *q == '0') ++q;  // leading zeros: any number of them
  const char* digits = q;
  uint64_t v = 0;
  while (q < end && unsigned(*q - '0') < 10u) {
    v = v * 10 + unsigned(*q - '0');
    if (++q - digits > 10) return false;
  }
  if (q == numeral || v == 0 || v > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)))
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

bool IsPrintableAscii(char c) { return c > ' ' && c < 0x7F; }

// "EF BB BF" for the bytes [begin, end), at most 16 of them.
std::string HexBytes(const char* begin, const char* end) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char* q = begin; q < end && q - begin < 16; ++q) {
    if (!text.empty()) text += ' ';
    text += kDigits[(unsigned char)*q >> 4];
    text += kDigits[(unsigned char)*q & 15];
  }
  if (end - begin > 16) text += " ...";
  return text;
}

// Reads the statements the framer frames into the part.
class Parser {
 public:
  Parser(const StatementFramer& framer, bool first, ObjPart& part)
      : framer_(framer), first_(first), part_(part) {}

  void Read(const FramedStatement& statement) {
    const char* s = statement.keyword;
    const char* k = statement.keywordEnd;
    const char* e = statement.end;
    const StatementRule* rule = FindStatement(s, k);
    if (rule == nullptr) {
      Glued(s, k);
      Disguised(s, k);
      First(s, k, false);
      Tally(part_.unknown, unknown_, s, k, true);
      return;
    }
    First(s, k, true);
    switch (rule->kind) {
      case StatementKind::kData: return Vertex(s, k, e);
      case StatementKind::kFace: return Face(s, k, e);
      case StatementKind::kNamedSet: {
        const NamedSetKind kind = NamedSetKind(rule->which);
        return Switch(part_.switches[kind], k, e, InfoOf(kind));
      }
      case StatementKind::kCounted: ++Counter(StatementCount(rule->which)); return;
      case StatementKind::kSuperseded: return Tally(part_.superseded, superseded_, s, k, false);
      case StatementKind::kLeftAlone:
      case StatementKind::kUnknown: return;
    }
  }

 private:
  [[noreturn]] static void Fail(size_t line, std::string message) {
    throw Stop{PartProblem{line, std::move(message)}};
  }

  size_t LineAt(const char* q) const { return framer_.LineAt(q); }
  size_t OffsetAt(const char* q) const { return framer_.OffsetAt(q); }

  size_t& Counter(StatementCount count) {
    switch (count) {
      case StatementCount::kTexcoords: return part_.texcoords;
      case StatementCount::kNormals: return part_.normals;
      case StatementCount::kLineElements: return part_.lineElements;
      case StatementCount::kPointElements: break;
    }
    return part_.pointElements;
  }

  // The part's first statement: a file that starts with something else is
  // no OBJ file.
  void First(const char* s, const char* k, bool known) {
    if (part_.firstStatementLine == 0) NoteFirst(s, k, known);
  }
  [[gnu::noinline]] void NoteFirst(const char* s, const char* k, bool known) {
    part_.firstStatementLine = LineAt(s);
    part_.firstStatementKnown = known;
    part_.firstStatement = Quoted(s, k);
    // The first part stops here; a later one cannot tell yet.
    if (first_ && !known) throw Stop{PartProblem{part_.firstStatementLine, ""}};
  }

  // A keyword behind bytes that are not printable ASCII (a byte-order mark
  // where two files were joined, a control character) would silently drop
  // the statement: an error.
  void Disguised(const char* s, const char* k) {
    const char* q = s;
    while (q < k && !IsPrintableAscii(*q)) ++q;
    if (q == s || q == k || !IsObjKeyword(q, k)) return;
    const bool mark = q - s == 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0;
    Fail(LineAt(s), "the keyword " + Quoted(q, k) + " follows the bytes " + HexBytes(s, q) +
                        (mark ? " (a byte-order mark, as where two files were joined)" : "") +
                        ", which are not OBJ text; remove them");
  }

  // A keyword run into the next byte is a damaged statement, never an
  // unknown one (GluedKeywordLength).
  void Glued(const char* s, const char* k) {
    const size_t n = GluedKeywordLength(s, k);
    if (n == 0) return;
    const unsigned char next = static_cast<unsigned char>(s[n]);
    const char* run = s + n;  // a character that is not ASCII: all its bytes
    while (run < k && run - (s + n) < 4 && static_cast<unsigned char>(*run) >= 0x80) ++run;
    const std::string what =
        unsigned(next - '0') < 10u ? "the digit '" + std::string(1, char(next)) + "'"
        : next < 0x20 || next == 0x7f ? "the control byte " + HexBytes(s + n, s + n + 1)
        : next >= 0x80 ? std::string("the ") + Plural(size_t(run - (s + n)), "byte ", "bytes ") +
                             HexBytes(s + n, run) + " (not ASCII)"
                       : "'" + std::string(1, char(next)) + "'";
    const std::string keyword(s, n);
    Fail(LineAt(s), "the statement starts with " + Quoted(s, k) + ": the keyword '" + keyword +
                        "' directly followed by " + what +
                        ", not by a space or a tab: a damaged statement; put a space after '" +
                        keyword + "'");
  }

  void Tally(StatementTallies& tallies, std::unordered_map<std::string, size_t>& index,
             const char* s, const char* k, bool bounded) {
    std::string keyword(s, size_t(k - s) < kTallyKeywordMax ? size_t(k - s) : kTallyKeywordMax);
    auto [it, added] = index.try_emplace(std::move(keyword), tallies.size());
    if (added) {
      if (bounded && tallies.size() == kUnknownKindsMax) Fail(LineAt(s), TooManyKinds(it->first));
      tallies.push_back(StatementTally{it->first, 0, LineAt(s)});
    }
    ++tallies[it->second].count;
  }

  void Vertex(const char* s, const char* p, const char* end) {
    Vector v{};
    float* out[3] = {&v.x, &v.y, &v.z};
    for (int k = 0; k < 3; ++k) {
      p = SkipBlanks(p, end);
      if (p == end || *p == '#')
        Fail(LineAt(s), "vertex with " + Counted(size_t(k), "coordinate", "coordinates") +
                            "; three are needed");
      if (k == 0) part_.coordinateOffsets.push_back(OffsetAt(p));
      const char* t = ParseFloatAt(p, end, out[k]);
      if (t == nullptr)
        Fail(LineAt(p), "vertex coordinate " + Quoted(p, TokenEnd(p, end)) +
                            " is not a finite number within float range");
      p = t;
    }
    part_.points.push_back(v);
  }

  // A relative reference: within the part, or (a later part) above it,
  // checked at the join. Returns the index within the part, negative when
  // above it.
  int32_t Relative(int32_t raw, size_t above, int kind, const char* at) {
    const int64_t index = int64_t(above) + raw;
    if (index < 0) {
      if (first_)
        Fail(LineAt(at), "relative " + std::string(kOne[kind]) + " index " + std::to_string(raw) +
                             " is out of range: " + Counted(above, kOne[kind], kMany[kind]) +
                             " defined above this line");
      part_.reachAbove.push_back(ReachAbove{LineAt(at), raw, above, kind});
    }
    return int32_t(index);
  }

  void Note(int32_t raw, int kind, const char* at) {
    LargestReference& largest = part_.largest[kind];
    if (raw > largest.value) largest.value = raw, largest.line = LineAt(at);
  }

  void Face(const char* s, const char* p, const char* end) {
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
        Fail(LineAt(p), "malformed face corner " + Quoted(p, TokenEnd(p, end)) +
                            " (expected v, v/vt, v/vt/vn or v//vn with non-zero indices)");
      int32_t corner;
      bool isLocal = false;
      if (raw[0] > 0) {
        Note(raw[0], 0, p);
        corner = raw[0] - 1;
      } else {
        corner = Relative(raw[0], part_.points.size(), 0, p);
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
      if (raw[1] > 0) Note(raw[1], 1, p);
      if (raw[1] < 0) Relative(raw[1], part_.texcoords, 1, p);
      if (raw[2] > 0) Note(raw[2], 2, p);
      if (raw[2] < 0) Relative(raw[2], part_.normals, 2, p);
      p = t;
    }
    if (n < 3)
      Fail(LineAt(s), "face with " + Counted(n, "corner", "corners") + "; a face needs at least 3");
    const size_t face = part_.polygons.size();
    if (face >= size_t(INT32_MAX)) Fail(LineAt(s), "more faces than 32-bit indices can name");
    if (n <= 4) {
      part_.polygons.push_back(Polygon{first[0], first[1], first[2], first[n - 1]});
      for (size_t k = 0; k < n && !first_; ++k)
        if (local[k]) part_.polygonSlots.push_back(face * 4 + (k == n - 1 ? 3 : k));
      if (n == 3 && local[2] && !first_) part_.polygonSlots.push_back(face * 4 + 2);
      // A quad whose last two corners are the same point has the polygon of
      // a triangle: its corners are kept as written. So is one whose last
      // two are named one relative to this part and one not, which only the
      // join can tell apart.
      if (n == 4 && (first[2] == first[3] || local[2] != local[3])) {
        part_.longFaces.push_back(LongFace{face, part_.cornerPool.size(), n});
        for (size_t k = 0; k < n; ++k)
          if (local[k]) part_.poolSlots.push_back(part_.cornerPool.size() + k);
        part_.cornerPool.insert(part_.cornerPool.end(), first, first + n);
      }
      return;
    }
    part_.longFaces.push_back(LongFace{face, part_.cornerPool.size(), n});
    for (size_t k = 0; k < n; ++k)
      if (cornerLocal_[k]) part_.poolSlots.push_back(part_.cornerPool.size() + k);
    part_.cornerPool.insert(part_.cornerPool.end(), corners_.begin(), corners_.end());
    part_.polygons.push_back(Polygon{-1, -1, -1, -1});  // replaced by its pieces
  }

  // A statement of several names (g) names each of its words, "#" or not;
  // the others (o, usemtl, s) name their whole rest, "#" included
  // ("Material #25"), without the blanks around it; each name stands for
  // the set its kind says.
  void Switch(std::vector<NameSwitch>& switches, const char* p, const char* end,
              const NamedSetKindInfo& kind) {
    const bool words = kind.severalNames;
    NameSwitch change{int32_t(part_.polygons.size()), {}};
    for (;;) {
      p = SkipBlanks(p, end);
      if (p == end) break;
      const char* t = TokenEnd(p, end);
      if (!words) {
        t = end;
        while (t > p && IsBlank(t[-1])) --t;
      }
      change.names.emplace_back(p, t);
      if (kind.setName != nullptr) change.names.back() = kind.setName(std::move(change.names.back()));
      if (!words) break;
      p = t;
    }
    switches.push_back(std::move(change));
  }

  const StatementFramer& framer_;
  bool first_;
  ObjPart& part_;
  std::vector<int32_t> corners_;
  std::vector<bool> cornerLocal_;
  std::unordered_map<std::string, size_t> unknown_, superseded_;
};

}  // namespace

std::string TooManyKinds(const std::string& keyword) {
  return "more than " + std::to_string(kUnknownKindsMax) +
         " kinds of statement that are not OBJ statements (this one " +
         Quoted(keyword.data(), keyword.data() + keyword.size()) + "): not an OBJ text file";
}

void ParsePart(const char* base, const char* begin, const char* end, bool first, ObjPart& part,
               Progress* progress) {
  const size_t bytes = size_t(end - begin);
  ReserveLines(part.points, bytes);
  ReserveLines(part.coordinateOffsets, bytes);
  ReserveLines(part.polygons, bytes);
  StatementFramer framer(base, begin, end, progress);
  Parser parser(framer, first, part);
  try {
    FramedStatement statement;
    while (framer.Next(&statement)) parser.Read(statement);
  } catch (Stop& stop) {
    part.problem = std::move(stop.problem);
  }
  part.lines = framer.Lines();
}

}  // namespace runner
