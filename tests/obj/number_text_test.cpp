// How the reader reads the numbers of OBJ text (ParseFloatToken).
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "runner/obj/obj_text.h"

namespace {

// Numbers read as the nearest float, and those too small for one as a zero
// of the sign written, however small.
TEST(RunnerNumberText, ReadsTheNearestFloatOrASignedZero) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t bits;
  } cases[] = {
      {"1e-50", true, 0x00000000u},          {"-1e-50", true, 0x80000000u},
      {"1e-400", true, 0x00000000u},         {"-1e-400", true, 0x80000000u},
      {"+1e-400", true, 0x00000000u},        {"-0.000001e-99999999999", true, 0x80000000u},
      {"1e-45", true, 0x00000001u},          {"-1.4e-45", true, 0x80000001u},
      {"3.4028235e38", true, 0x7F7FFFFFu},   {"3.5e38", false, 0},
      {"-1e400", false, 0},                  {"0.0001e42", true, 0x7E967699u},
      {"1e39", false, 0},                    {"00012.5", true, 0x41480000u},
  };
  for (const Case& c : cases) {
    float value = 1;
    const bool accepted = runner::ParseFloatToken(c.text, c.text + std::strlen(c.text), &value);
    EXPECT_EQ(accepted, c.accepted) << c.text;
    if (!accepted || !c.accepted) continue;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, c.bits) << c.text;
  }
}

}  // namespace
