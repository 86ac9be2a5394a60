// The statement table's lookup against a plain scan of the table, and what
// the file-kind check and the comment rule read from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/obj/file_kind.h"
#include "runner/obj/obj_text.h"
#include "runner/obj/statement_table.h"

namespace {

using runner::FindStatement;
using runner::StatementRule;
namespace table = runner::statement_table;

const StatementRule* Scan(const std::string& word) {
  for (const StatementRule& rule : table::kRules)
    if (rule.keyword == word) return &rule;
  return nullptr;
}

const StatementRule* Find(const std::string& word) {
  return FindStatement(word.data(), word.data() + word.size());
}

// Every keyword, and every word one byte away from one (cut at either end,
// or any byte added), is found exactly when the scan finds it: the hashed
// lookup neither misses a keyword nor takes a neighbour for it.
TEST(RunnerStatementTable, FindsWhatAScanOfTheTableFinds) {
  std::vector<std::string> words = {"", "V", "F", "USEMTL", "vx", "fake", "usemtl2",
                                    "shadow_objects", std::string(200, 'v')};
  for (const StatementRule& rule : table::kRules) {
    const std::string k(rule.keyword);
    words.push_back(k);
    words.push_back(k.substr(1));
    words.push_back(k.substr(0, k.size() - 1));
    for (int byte = 0; byte < 256; ++byte) {
      words.push_back(k + char(byte));
      words.push_back(char(byte) + k);
    }
  }
  for (const std::string& word : words) EXPECT_EQ(Find(word), Scan(word)) << "'" << word << "'";
}

struct WordCase {
  std::string word;
  bool objKeyword;
  bool commentAfterData;
  size_t gluedLength;  // GluedKeywordLength
};

TEST(RunnerStatementTable, TheChecksReadTheTable) {
  const WordCase cases[] = {
      {"v", true, true, 0},          {"vt", true, true, 0},        {"fo", true, true, 0},
      {"l", true, true, 0},          {"vp", true, false, 0},       {"g", true, false, 0},
      {"usemtl", true, false, 0},    {"s", true, false, 0},        {"bsp", true, false, 0},
      {"shadow_obj", true, false, 0}, {"v1", false, false, 1},     {"vt1", false, false, 2},
      {"vn-1", false, false, 2},     {"fo1", false, false, 2},     {"f\xC2\xA0", false, false, 1},
      {"vta", false, false, 0},      {"vx1", false, false, 0},     {"l1", false, false, 0},
      {"g1", false, false, 0},       {"xyz", false, false, 0},
  };
  for (const WordCase& c : cases) {
    const char* b = c.word.data();
    const char* e = b + c.word.size();
    EXPECT_EQ(runner::IsObjKeyword(b, e), c.objKeyword) << c.word;
    EXPECT_EQ(runner::IsDataKeyword(b, e), c.commentAfterData) << c.word;
    EXPECT_EQ(runner::GluedKeywordLength(b, e), c.gluedLength) << c.word;
  }
}

}  // namespace
