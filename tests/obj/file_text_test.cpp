// How the runner reads a file's bytes (FileText).
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "runner/base/failure.h"
#include "runner/obj/file_text.h"

namespace runner_test {

// A file another program writes while it is read is refused, not taken as
// whatever part of it was read: here a line is appended once the head is in,
// for a file that ends within the head and for one that does not.
TEST(RunnerFileText, FileChangedWhileReadIsRefused) {
  for (size_t lines : {size_t(3), size_t(20000)}) {
    const std::string path = testing::TempDir() + "changing_" + std::to_string(lines) + ".obj";
    {
      std::ofstream out(path, std::ios::binary);
      for (size_t k = 0; k < lines; ++k) out << "v 0 0 0\n";
    }
    const auto append = [&](const char*, size_t, uint64_t) {
      std::ofstream(path, std::ios::binary | std::ios::app) << "f 1 2 3\n";
    };
    try {
      runner::FileText::Read(path, false, append);
      ADD_FAILURE() << lines << " lines: a file changed while read was taken";
    } catch (const runner::Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("changed while it was read"), std::string::npos)
          << lines << " lines: " << failure.what();
    }
    // Unchanged, the same file is read whole.
    EXPECT_EQ(runner::FileText::Read(path, false).size(), lines * 8 + 8) << lines << " lines";
    std::remove(path.c_str());
  }
}

}  // namespace runner_test
