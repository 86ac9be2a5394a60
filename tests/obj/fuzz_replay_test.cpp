// Replays the OBJ reader's fuzzing seeds and minimised findings through the
// checks its fuzz target makes, in every build variant: one pass against
// every cut, the head's refusal against the whole read, the text written
// back, and the lines messages name.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/obj_reader_check.inc"
#include "tests/support/files.h"

namespace {

std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix = "") {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || name == "README") continue;
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Replays every file; returns how many the reader accepted.
int Replay(const std::vector<std::string>& files) {
  int accepted = 0;
  for (const std::string& file : files) {
    const std::string bytes = test_support::ReadFile(file);
    EXPECT_EQ("", obj_reader_check::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << file;
    accepted += obj_reader_check::Read(bytes, {}).error.empty() ? 1 : 0;
  }
  return accepted;
}

const std::string kSource = FLATTEN_SOURCE_DIR;

// The seeds: the real files and the examples, read whole, and the cases of
// fuzz/obj-corpus, most of which are accepted, so that fuzzing starts from
// texts that get through the writer too.
TEST(RunnerObjFuzzReplay, Seeds) {
  const std::vector<std::string> real = FilesIn(kSource + "/tests/data/real-obj", ".obj");
  const std::vector<std::string> examples = FilesIn(kSource + "/examples", ".obj");
  const std::vector<std::string> cases = FilesIn(kSource + "/fuzz/obj-corpus");
  ASSERT_FALSE(cases.empty()) << "no seeds in fuzz/obj-corpus";
  EXPECT_GE(Replay(real), 5);
  EXPECT_EQ(Replay(examples), int(examples.size()));
  EXPECT_GE(Replay(cases), int(cases.size()) - 7);  // the refused seeds: 7
}

TEST(RunnerObjFuzzReplay, Findings) { Replay(FilesIn(kSource + "/fuzz/obj-findings")); }

TEST(RunnerObjFuzzReplay, EmptyInput) {
  EXPECT_EQ("", obj_reader_check::Check(nullptr, 0));
}

}  // namespace
