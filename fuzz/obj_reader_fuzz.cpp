// libFuzzer target: the runner's OBJ reader on any bytes (see
// obj_reader_check.inc for what each input is checked for). A failed check
// or a sanitizer report ends the run; minimised findings go to
// fuzz/obj-findings, where the test suite replays them.
#include <cstdio>
#include <cstdlib>

#include "fuzz/obj_reader_check.inc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = obj_reader_check::Check(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "reader check failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
