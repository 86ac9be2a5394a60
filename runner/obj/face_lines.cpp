#include "runner/obj/face_lines.h"

#include <cstring>

#include "runner/obj/obj_text.h"
#include "runner/obj/statement_table.h"

namespace runner {

namespace {

class FaceWalk {
 public:
  FaceWalk(const char* begin, const char* end)
      : p_(begin), end_(end), newlinesOnly_(std::memchr(begin, '\r', size_t(end - begin)) == nullptr) {}

  // The next face statement's keyword line, or 0 at the text's end.
  size_t NextFace() {
    while (p_ < end_) {
      ++line_;
      const char* e = LineEnd(p_);
      const size_t keywordLine = Statement(e);
      if (keywordLine != 0) return keywordLine;
    }
    return 0;
  }

 private:
  const char* LineEnd(const char* p) const {
    if (newlinesOnly_) {
      const void* e = std::memchr(p, '\n', size_t(end_ - p));
      return e == nullptr ? end_ : static_cast<const char*>(e);
    }
    while (p < end_ && !IsLineEnd(*p)) ++p;
    return p;
  }

  // The statement that starts at p_ and whose first line ends at e: moves
  // p_ past it; returns its keyword's line when it is a face, else 0.
  size_t Statement(const char* e) {
    ContinuedStatement statement;
    size_t faceLine = 0;
    for (;;) {
      const bool keywordSeen = statement.keyword != nullptr;
      bool continues = false;
      statement.Line(p_, e, end_, &continues);
      if (!keywordSeen && statement.keyword != nullptr &&
          KindOf(statement.keyword, statement.keywordEnd) == StatementKind::kFace)
        faceLine = line_;
      p_ = e < end_ ? PastLineEnd(e, end_) : e;
      if (!continues || p_ == end_) return faceLine;
      ++line_;
      e = LineEnd(p_);
    }
  }

  const char* p_;
  const char* end_;
  bool newlinesOnly_;
  size_t line_ = 0;
};

}  // namespace

std::vector<size_t> FaceLines(const char* begin, const char* end, const std::vector<int32_t>& faces) {
  std::vector<size_t> lines(faces.size(), 0);
  FaceWalk walk(begin, end);
  int32_t face = -1;
  size_t line = 0;
  for (size_t i = 0; i < faces.size(); ++i) {
    while (face < faces[i]) {
      line = walk.NextFace();
      if (line == 0) return lines;  // the text has no such face
      ++face;
    }
    lines[i] = line;
  }
  return lines;
}

}  // namespace runner
