// flatten-run --report: the page's data read back against the input and the
// output meshes and the JSON report, names that could break the page, and
// the template and destination checks. (The page in a browser is tested by
// web/test/report_page.test.mjs.)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "tests/support/runner_fixture.h"

namespace {

using test_support::Exists;
using test_support::Outcome;
using test_support::ReadFile;
using test_support::RunnerTest;
using test_support::Said;
using test_support::WriteFile;

const std::string kRunner = FLATTEN_RUNNER_PATH;
// Keeps everything up to and including the last '/', so the template is looked for beside the
// runner; with no '/', rfind gives npos and npos + 1 wraps to 0, leaving an empty folder.
const std::string kRunnerFolder = kRunner.substr(0, kRunner.rfind('/') + 1);
const std::string kTemplate = kRunnerFolder + "report-template.html";
const std::string kExample = std::string(FLATTEN_SOURCE_DIR) + "/examples/noisy_panels.obj";

// Each digit found in the alphabet adds 6 bits, and a byte is emitted once 8 are pending. Example:
// "AAEC" gives 0,0,4,2, which is 24 bits 000000 000000 000100 000010, which is 0x00, 0x01, 0x02.
std::vector<unsigned char> Base64(const std::string& text) {
  std::vector<unsigned char> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // strchr would match the string's terminating NUL, so a '\0' in the text is treated as not a
    // digit; any other character outside the alphabet (padding, whitespace) is skipped as well.
    const char* at = c == '\0' ? nullptr : std::strchr(digits, c);
    if (at == nullptr) continue;  // '=' padding
    bits = bits << 6 | uint32_t(at - digits);
    // count is the number of bits waiting in bits; only its low count+8 bits matter, so bits
    // shifting past 32 loses nothing that is still needed.
    if ((count += 6) >= 8) {
      count -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> count & 0xff));
    }
  }
  return bytes;
}

// The text of the page's element with id, from its '>' to the next
// "</script>" (as a browser ends it).
std::string ElementText(const std::string& page, const std::string& id) {
  // The id attribute must come directly before the tag's '>', or the element is not found and ""
  // is returned, which json::parse then refuses.
  size_t open = page.find("id=\"" + id + "\">");
  if (open == std::string::npos) return "";
  open = page.find('>', open) + 1;
  // With no "</script>" after the element, find gives npos and substr takes the rest of the page.
  return page.substr(open, page.find("</script>", open) - open);
}

// Holds the JSON document embedded in the page (meta) beside the whole page text, which Array
// reads its data elements from.
struct Page {
  nlohmann::json meta;
  std::string html;
};

Page ReadPage(const std::string& path) {
  Page page;
  page.html = ReadFile(path);
  // parse throws on an empty or cut-short element, so a page whose script ended early fails here.
  page.meta = nlohmann::json::parse(ElementText(page.html, "flatten-report"));
  return page;
}

// Decodes the element named by spec["id"] and checks its byte length is spec["count"] values of T;
// the bytes are copied as they are, in the test machine's byte order.
template <typename T>
std::vector<T> Array(const Page& page, const nlohmann::json& spec) {
  std::vector<unsigned char> bytes = Base64(ElementText(page.html, spec["id"].get<std::string>()));
  EXPECT_EQ(bytes.size(), spec["count"].get<size_t>() * sizeof(T)) << spec.dump();
  std::vector<T> values(bytes.size() / sizeof(T));
  // The guard keeps memcpy from being given data() of an empty vector.
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// An unsigned array of whichever width the page chose.
std::vector<uint32_t> Indices(const Page& page, const nlohmann::json& spec) {
  const std::string type = spec["type"];
  if (type == "u8") {
    auto v = Array<uint8_t>(page, spec);
    return {v.begin(), v.end()};
  }
  if (type == "u16") {
    auto v = Array<uint16_t>(page, spec);
    return {v.begin(), v.end()};
  }
  // Any type other than u8 or u16 fails this expectation but is still read as 32-bit values.
  EXPECT_EQ(type, "u32");
  return Array<uint32_t>(page, spec);
}

struct ObjMesh {
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<uint32_t, 4>> polygons;  // a triangle repeats its last corner
};

// Reads only v and f lines; a face corner is its leading integer made 0-based (stoul stops at
// '/'), and corners past the fourth are dropped.
ObjMesh ParseObj(const std::string& text) {
  ObjMesh mesh;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      std::string x, y, z;
      words >> x >> y >> z;
      mesh.points.push_back({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                             std::strtof(z.c_str(), nullptr)});
    } else if (kind == "f") {
      std::vector<uint32_t> corners;
      std::string corner;
      while (words >> corner) corners.push_back(uint32_t(std::stoul(corner)) - 1);
      // A triangle gets its third corner again, so every polygon has four corners, the layout the
      // page's corners array is checked against.
      if (corners.size() == 3) corners.push_back(corners[2]);
      mesh.polygons.push_back({corners[0], corners[1], corners[2], corners[3]});
    }
  }
  return mesh;
}

class ReportPageTest : public RunnerTest {
 protected:
  // Page tests are skipped, not failed, when the template was not built beside the runner.
  void SetUp() override {
    RunnerTest::SetUp();
    if (!Exists(kTemplate))
      GTEST_SKIP() << "no page template beside the runner (" << kTemplate
                   << "): the build had no Node.js and npm";
  }
};

// The object is turned a quarter turn about z and moved far off, so every page position must equal
// offset plus x·axisX + y·axisY + z·axisZ, measured from the page's centre. The page's document
// without its arrays must equal the --json report. The region arrays must agree with the report's
// per-region largest distances.
TEST_F(ReportPageTest, PageHoldsTheMeshBeforeAndAfterInWorldSpaceAndTheReportsRegions) {
  // The object turned a quarter about z and moved far off.
  const double offset[3] = {1000.5, -250.25, 20}, axisX[3] = {0, 1, 0}, axisY[3] = {-1, 0, 0},
               axisZ[3] = {0, 0, 1};
  // The twelve --matrix numbers are the offset followed by the three axis columns given in offset
  // and axisX/Y/Z above.
  Outcome o = Run({kExample, "--select", "0-1,4-5", "-o",
                   Path("flat.obj"), "--report", Path("page.html"), "--json", "--matrix", "1000.5",
                   "-250.25", "20", "0", "1", "0", "-1", "0", "0", "0", "0", "1"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const nlohmann::json report = nlohmann::json::parse(o.out);
  const Page page = ReadPage(Path("page.html"));
  EXPECT_EQ(page.meta["input"], kExample);
  EXPECT_EQ(page.meta["output"], Path("flat.obj"));
  ASSERT_EQ(page.meta["runs"].size(), 1u);
  const nlohmann::json& run = page.meta["runs"][0];
  ASSERT_EQ(run["regions"].size(), 2u) << "two separate patches of the left roof's first row";
  // The page's document is the --json document, each run with its arrays.
  nlohmann::json withoutArrays = page.meta;
  // Only the arrays are removed; every other field of each run must match --json exactly.
  for (nlohmann::json& r : withoutArrays["runs"]) r.erase("arrays");
  EXPECT_EQ(withoutArrays, report);

  const ObjMesh input = ParseObj(ReadFile(kExample)), output = ParseObj(ReadFile(Path("flat.obj")));
  const nlohmann::json& arrays = run["arrays"];
  const std::vector<float> before = Array<float>(page, arrays["before"]);
  const std::vector<float> after = Array<float>(page, arrays["after"]);
  const std::vector<float> distance = Array<float>(page, arrays["distance"]);
  const std::vector<uint32_t> corners = Indices(page, arrays["corners"]);
  const std::vector<uint32_t> region = Indices(page, arrays["region"]);
  ASSERT_EQ(before.size(), 3 * input.points.size());
  ASSERT_EQ(after.size(), before.size());
  ASSERT_EQ(distance.size(), input.points.size());
  ASSERT_EQ(corners.size(), 4 * input.polygons.size());
  ASSERT_EQ(region.size(), input.polygons.size());

  // World positions, less the page's centre, to float precision.
  const std::vector<double> centre = arrays["centre"];
  auto expectWorld = [&](const std::vector<float>& shown, const ObjMesh& mesh, const char* which) {
    for (size_t i = 0; i < mesh.points.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const auto& p = mesh.points[i];
        // Example: input point (1, 0, 0) lands at (1000.5, -249.25, 20), since x maps along axisX
        // = (0, 1, 0).
        double world = offset[k] + p[0] * axisX[k] + p[1] * axisY[k] + p[2] * axisZ[k];
        // Subtracting the centre keeps values near 1000 representable in float to the 1e-5
        // tolerance.
        ASSERT_NEAR(shown[3 * i + size_t(k)], world - centre[size_t(k)], 1e-5)
            << which << " point " << i << " axis " << k;
      }
  };
  expectWorld(before, input, "before");
  expectWorld(after, output, "after");
  for (size_t p = 0; p < input.polygons.size(); ++p)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(corners[4 * p + size_t(k)], input.polygons[p][size_t(k)]) << p;

  // Regions by polygon: 0-1 and 4-5; each region's largest distance is the
  // table's.
  std::vector<double> largest(3, 0.0);
  std::vector<bool> inRegion(input.points.size(), false);
  for (size_t p = 0; p < region.size(); ++p) {
    // Polygons 0-1 form region 1 and 4-5 region 2; every other polygon is 0, meaning unselected.
    const uint32_t expected = p <= 1 ? 1 : p == 4 || p == 5 ? 2 : 0;
    ASSERT_EQ(region[p], expected) << "polygon " << p;
    if (region[p] == 0) continue;
    for (uint32_t c : input.polygons[p]) {
      inRegion[c] = true;
      // A triangle's repeated corner is visited twice, which does not change the maximum.
      largest[region[p]] = std::max(largest[region[p]], double(distance[c]));
    }
  }
  for (size_t r = 1; r <= 2; ++r)
    EXPECT_NEAR(largest[r], run["regions"][r - 1]["max_distance_before"].get<double>(), 1e-6) << r;
  // A point touched by no selected polygon must not have moved.
  for (size_t i = 0; i < distance.size(); ++i)
    EXPECT_TRUE(inRegion[i] || distance[i] == 0.0f) << "point " << i << " is in no region";
}

// 65538 points do not fit in 16 bits, so corners must be u32. Region ids 0 to 301 need more than 8
// bits but fit in 16, so region must be u16.
TEST_F(ReportPageTest, IndicesPastSixteenBitsAndHundredsOfRegionsKeepTheirValues) {
  // A strip of 32768 quads over 65538 points; every other quad of the first
  // 602 selected: 301 regions of one quad each.
  const int quads = 32768;
  std::string obj;
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i <= quads; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(row) + " " + (i % 2 ? "0.1\n" : "0\n");
  for (int i = 1; i <= quads; ++i)
    obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + quads + 2) + " " +
           std::to_string(i + quads + 1) + "\n";
  WriteFile(Path("strip.obj"), obj);
  std::string every;
  // Builds "0,2,...,600": 301 polygon indices, none sharing a point with another.
  for (int i = 0; i <= 600; i += 2) every += (every.empty() ? "" : ",") + std::to_string(i);
  Outcome o = Run({Path("strip.obj"), "--select", every, "--report", Path("page.html"), "-q"});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  const Page page = ReadPage(Path("page.html"));
  const nlohmann::json& arrays = page.meta["runs"][0]["arrays"];
  EXPECT_EQ(arrays["corners"]["type"], "u32");
  EXPECT_EQ(arrays["region"]["type"], "u16");
  const std::vector<uint32_t> corners = Indices(page, arrays["corners"]);
  const std::vector<uint32_t> region = Indices(page, arrays["region"]);
  ASSERT_EQ(corners.size(), 4u * quads);
  const uint32_t last = quads - 1;
  // The last quad's third corner is 1-based 65538, which is 0-based 65537 = 2·quads + 1.
  EXPECT_EQ(corners[4 * last + 2], 2u * quads + 1) << "the last point, 65537";
  EXPECT_EQ(corners[4 * last + 3], 2u * quads);
  ASSERT_EQ(region.size(), size_t(quads));
  for (uint32_t p = 0; p < 700; ++p)
    ASSERT_EQ(region[p], p <= 600 && p % 2 == 0 ? p / 2 + 1 : 0) << "polygon " << p;
  EXPECT_EQ(page.meta["runs"][0]["regions"].size(), 301u);
}

TEST_F(ReportPageTest, NamesCannotEndThePagesScriptEarly) {
  // A path holding "</script>": the folder "a</" and the file "script>.obj".
  ASSERT_EQ(mkdir(Path("a<").c_str(), 0755), 0);
  // The slash in "</script>" makes the path a file inside the folder made above.
  const std::string mesh = Path("a</script>.obj");
  WriteFile(mesh, "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\nf 1 2 3 4\n");
  Outcome o = Run({mesh, "--report", Path("page.html")});
  ASSERT_EQ(o.exitCode, 0) << Said(o);
  EXPECT_NE(o.out.find("wrote the report page " + Path("page.html")), std::string::npos) << o.out;
  const Page page = ReadPage(Path("page.html"));  // throws when the element was cut short
  EXPECT_EQ(page.meta["input"], mesh);
  EXPECT_EQ(page.meta["runs"][0]["name"], mesh);
}

// Both documents are written piece by piece as the record is walked; their
// text must be exactly what nlohmann::json makes of the value they hold:
// --json indented, the page's compact with every '<' as \u003c (and U+2028
// as it is, which JSON allows), and the page's value the --json value with
// each run's arrays. Names and keywords that need escaping, numbers of every
// size, notes and listed faces.
TEST_F(ReportPageTest, BothDocumentsAreTheTextNlohmannJsonMakesOfTheirValue) {
  const std::string hostile = Path("hostile.obj");
  // The mesh holds coordinates from 1e-30 to 3e30, and a group name with a closing script tag,
  // quotes, a backslash, a control byte, invalid UTF-8 and U+2028. It also has an object name with
  // an escape sequence, a material name with <>&, a triangle, and two lines of unknown statements.
  WriteFile(hostile,
            "v 0 0 0\nv 1 0 1e-30\nv 1 1 0\nv 0 1 3e-7\n"
            "v 2e30 0 0\nv 3e30 0 1e29\nv 3e30 1e30 0\nv 2e30 1e30 3e28\n"
            "v 0 0 5\nv 1 0 5.125\nv 1 1 5\nv 0 1 5.0625\nv 2 1 5\nv 2 0 5.5\n"
            "g a</script>b \"quoted\" back\\slash \x01" "ctl \xff\xfe" "bad sep\xe2\x80\xa8" "x\n"
            "f 1 2 3 4\n"
            "o obj\x1b[31m\nusemtl m<>&\n"
            "f 5 6 7 8\n"
            "g tri\nf 9 10 11\nf 11 10 14 13\n"
            "xyz\x07 1 2\nq</script> 3\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  // The first case passes no mesh, so the runner's demo is what gets reported.
  const Case cases[] = {
      {"the demo, undo checked", {"--check-undo"}},
      {"a selection, a matrix, a mesh written", {hostile, "--select", "0,2", "-o", Path("flat.obj"),
                                                "--matrix", "1", "2", "3", "0.1", "0", "0", "0",
                                                "3", "0", "0", "0", "1e-3"}},
      {"names and keywords to escape, faces listed", {hostile, "--check", "1e-9"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--json", "--report", Path("page.html")});
    Outcome o = Run(args);
    ASSERT_TRUE(o.exitCode == 0 || o.exitCode == 3) << c.what << ": " << Said(o);
    const nlohmann::json report = nlohmann::json::parse(o.out);
    EXPECT_EQ(o.out, report.dump(2) + "\n") << c.what;
    const std::string text = ElementText(ReadFile(Path("page.html")), "flatten-report");
    const nlohmann::json page = nlohmann::json::parse(text);
    std::string expected;
    for (char ch : page.dump()) expected += ch == '<' ? std::string("\\u003c") : std::string(1, ch);
    EXPECT_EQ(text, expected) << c.what;
    nlohmann::json withoutArrays = page;
    for (nlohmann::json& run : withoutArrays["runs"]) run.erase("arrays");
    EXPECT_EQ(withoutArrays, report) << c.what;
  }
  // The last case's page: its names in the listed faces.
  const std::string hostileText = ElementText(ReadFile(Path("page.html")), "flatten-report");
  // The last case's element text is checked here, so the mesh names in its listed faces have no
  // '<' left either.
  EXPECT_EQ(hostileText.find('<'), std::string::npos);
  // U+2028 ends a line in some viewers: names show it escaped, as every
  // view of a name does.
  EXPECT_NE(hostileText.find("sep\\\\xE2\\\\x80\\\\xA8x"), std::string::npos) << hostileText;
}

TEST_F(ReportPageTest, WithoutTheTemplateTheRunnerWorksAndReportSaysTheTemplateIsMissing) {
  // The runner alone in a folder, without the template beside it.
  ASSERT_EQ(mkdir(Path("bin").c_str(), 0755), 0);
  const std::string lone = Path("bin/flatten-run");
  // A copy of the runner in a fresh folder, so the template looked for beside it is absent.
  WriteFile(lone, ReadFile(kRunner));
  ASSERT_EQ(chmod(lone.c_str(), 0755), 0);
  WriteFile(Path("quad.obj"), "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\nf 1 2 3 4\n");

  auto runLone = [&](std::vector<std::string> args) {
    // The module path is passed explicitly, since the copy does not sit in the build folder.
    args.insert(args.begin(), {"--module", FLATTEN_MODULE_PATH});
    std::string command = "'" + lone + "'";
    // Arguments are wrapped in single quotes for the shell; none of the paths used here contains
    // one.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
    int status = std::system(command.c_str());
    Outcome outcome;
    // A runner ended by a signal reports -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadFile(Path("out.txt"));
    outcome.err = ReadFile(Path("err.txt"));
    return outcome;
  };
  Outcome plain = runLone({Path("quad.obj"), "-o", Path("flat.obj")});
  EXPECT_EQ(plain.exitCode, 0) << Said(plain);
  Outcome page = runLone({Path("quad.obj"), "--report", Path("page.html")});
  // A missing template is refused with code 2 before the run, so nothing is printed and no page is
  // made.
  EXPECT_EQ(page.exitCode, 2) << Said(page);
  EXPECT_NE(page.err.find("page template"), std::string::npos) << page.err;
  EXPECT_NE(page.err.find("is missing"), std::string::npos) << page.err;
  EXPECT_NE(page.err.find(Path("bin/report-template.html")), std::string::npos) << page.err;
  EXPECT_EQ(page.out, "") << "stopped before the run";
  EXPECT_FALSE(Exists(Path("page.html")));
}

TEST_F(ReportPageTest, ThePageNeverReplacesTheMeshAndAFailedWriteLeavesNothing) {
  const std::string mesh = "v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\nf 1 2 3 4\n";
  WriteFile(Path("quad.obj"), mesh);
  // "./quad.obj" spells the input differently, yet the runner still refuses to write the page over
  // it.
  Outcome onInput = Run({Path("quad.obj"), "--report", Path("./quad.obj")});
  EXPECT_EQ(onInput.exitCode, 2) << Said(onInput);
  EXPECT_NE(onInput.err.find("input"), std::string::npos) << onInput.err;
  Outcome onOutput = Run({Path("quad.obj"), "-o", Path("flat.obj"), "--report", Path("flat.obj")});
  EXPECT_EQ(onOutput.exitCode, 2) << Said(onOutput);
  EXPECT_NE(onOutput.err.find("is also the -o mesh"), std::string::npos) << onOutput.err;
  EXPECT_EQ(ReadFile(Path("quad.obj")), mesh);
  // The refusal comes before any output, so the -o mesh is not written either.
  EXPECT_FALSE(Exists(Path("flat.obj")));

  Outcome noFolder = Run({Path("quad.obj"), "--report", Path("missing/page.html")});
  // A destination in a missing folder fails with code 4, and the input stays as it was.
  EXPECT_EQ(noFolder.exitCode, 4) << Said(noFolder);
  EXPECT_NE(noFolder.err.find(Path("missing/page.html")), std::string::npos) << noFolder.err;
  EXPECT_EQ(ReadFile(Path("quad.obj")), mesh);
}

// Uses the plain fixture, so this runs even when the template was not built.
TEST_F(RunnerTest, HelpNamesTheReportPage) {
  Outcome help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0) << Said(help);
  EXPECT_NE(help.out.find("--report FILE"), std::string::npos) << help.out;
}

}  // namespace
