// Framing the statements of one stretch of OBJ text: where each statement
// starts and ends, its lines joined where they continue, and its keyword;
// what the statement says is read elsewhere (obj_parser.cpp). Positions in
// a framed statement map back to their line and their offset in the file
// for messages and the writer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/base/progress.h"
#include "runner/obj/obj_parser.h"
#include "runner/obj/obj_text.h"

namespace runner {

// Thrown within a part's parse, caught at its end.
struct Stop {
  PartProblem problem;
};

// A statement as framed: its keyword [keyword, keywordEnd) and its rest
// [keywordEnd, end), in one stretch of text (for a statement of several
// lines, a copy in which each continuation is one blank).
struct FramedStatement {
  const char* keyword;
  const char* keywordEnd;
  const char* end;
};

class StatementFramer {
 public:
  // Frames [begin, end), which starts a statement; base is the file's
  // start, for offsets. progress may be null.
  StatementFramer(const char* base, const char* begin, const char* end, Progress* progress)
      : base_(base),
        begin_(begin),
        p_(begin),
        end_(end),
        // Most files end their lines with "\n" alone and hold no NUL byte:
        // then the line ends are found with memchr.
        newlinesOnly_(std::memchr(begin, '\r', size_t(end - begin)) == nullptr &&
                      std::memchr(begin, '\0', size_t(end - begin)) == nullptr),
        progress_(progress) {}

  // Frames the next statement that has a keyword (blank lines and comments
  // are passed over); false at the text's end. Throws Stop at a NUL byte.
  bool Next(FramedStatement* statement) {
    while (p_ < end_) {
      ++line_;
      const char* e = EndOf(p_);
      if (progress_ != nullptr && (line_ & 0xFFFF) == 0) progress_->Update(size_t(p_ - begin_));
      const char* p = p_;
      const char* text;
      const char* textEnd;
      if (Continues(p, e, end_)) {
        Join(p, e);
        text = joined_.data();
        textEnd = text + joined_.size();
      } else {
        pieces_.clear();
        statementLine_ = line_;
        p_ = e < end_ ? PastLineEnd(e, end_) : end_;
        text = p;
        textEnd = e;
      }
      const char* s = SkipBlanks(text, textEnd);
      if (s == textEnd || *s == '#') continue;
      *statement = FramedStatement{s, TokenEnd(s, textEnd), textEnd};
      return true;
    }
    return false;
  }

  // The lines framed so far.
  size_t Lines() const { return line_; }

  // The line and the offset in the file of a position in the statement
  // last framed.
  size_t LineAt(const char* q) const { return pieces_.empty() ? statementLine_ : PieceAt(q).line; }
  size_t OffsetAt(const char* q) const {
    if (pieces_.empty()) return size_t(q - base_);
    const Piece& piece = PieceAt(q);
    return size_t(piece.source - base_) + size_t(q - joined_.data()) - piece.at;
  }

 private:
  // A statement of several lines is read from a copy in which each
  // continuation is one blank; each piece of the copy remembers where in
  // the file it came from and its line.
  struct Piece {
    size_t at;  // in the copy
    const char* source;
    size_t line;
  };

  // The end of the line's content at p: its line end, or the text's end.
  const char* EndOf(const char* p) const {
    if (newlinesOnly_) {
      const void* e = std::memchr(p, '\n', size_t(end_ - p));
      return e == nullptr ? end_ : static_cast<const char*>(e);
    }
    const char* e = p;
    while (e < end_ && *e != '\n' && *e != '\r' && *e != '\0') ++e;
    if (e < end_ && *e == '\0')
      throw Stop{PartProblem{line_, "contains a NUL byte: not an OBJ text file"}};
    return e;
  }

  // Joins the statement whose first line [p, e) ends in a continuation, up
  // to the first line that does not continue or whose comment ends it, and
  // moves past it; line_ becomes the statement's last line.
  void Join(const char* p, const char* e) {
    joined_.clear();
    pieces_.clear();
    ContinuedStatement statement;
    for (;;) {
      bool continues = false;
      const char* content = statement.Line(p, e, end_, &continues);
      pieces_.push_back(Piece{joined_.size(), p, line_});
      joined_.append(p, size_t((continues ? content : e) - p));
      const char* next = e < end_ ? PastLineEnd(e, end_) : e;
      if (!continues || next == end_) {
        p_ = next;
        return;
      }
      joined_ += ' ';
      p = next;
      ++line_;
      e = EndOf(p);
    }
  }

  [[gnu::noinline]] const Piece& PieceAt(const char* q) const {
    const size_t at = size_t(q - joined_.data());
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                  [](size_t value, const Piece& piece) { return value < piece.at; });
    return *(after - 1);
  }

  const char* base_;
  const char* begin_;
  const char* p_;  // the next statement's start
  const char* end_;
  bool newlinesOnly_;
  Progress* progress_;
  size_t line_ = 0;           // the last line framed
  size_t statementLine_ = 0;  // of a statement of one line
  std::string joined_;
  std::vector<Piece> pieces_;
};

}  // namespace runner
