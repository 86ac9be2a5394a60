/*
 * Turns argv into Options, or into a NoRun that carries help, version or a usage error instead of
 * a run. ParseOptions registers each option with CLI11 and parses. It then checks, in order: help,
 * version, the twelve --matrix numbers (ParseMatrix, whose axes CheckAxes tests for volume), the
 * --check tolerance and its clash with -o, empty names, descriptors shared by two documents
 * (DocumentsApart), and options that need an INPUT. The help text is fixed head and tail strings
 * around --select's text, which OptionHelp fills to the help width from the named-set kind table.
 * Nothing is printed here; the caller reports the NoRun.
 */
#include "runner/cli/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/base/failure.h"
#include "runner/measures/matrix_range.h"
#include "runner/mesh/named_set_kinds.h"
#include "runner/obj/obj_text.h"
#include "runner/output/output_file.h"
#include "runner/base/version.h"

namespace runner {

namespace {

// Shared by the help text and UsageHint, so both show the same usage line.
constexpr const char* kUsage = "Usage: flatten-run [options] [INPUT.obj]\n";

// The help before --select's text.
constexpr const char* kHelpHead =
    "\n"
    "Flattens every connected region of selected faces of a mesh into its own\n"
    "plane, by loading the flatten module into the stand-in host and running its\n"
    "command as the host application does. Without INPUT it runs on a built-in\n"
    "demo mesh; INPUT - reads standard input. Faces of more than four corners reach\n"
    "the command as triangles made by ear clipping on the face's own plane.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     write the flattened mesh as OBJ. A regular file (may be\n"
    "                        the input) is written to a temporary file and renamed,\n"
    "                        keeping its owner, group, mode, ACL and user attributes,\n"
    "                        so a failure never leaves a half-written file; - (or\n"
    "                        /dev/stdout, /dev/fd/N, a file that is stdout) is\n"
    "                        written in place through the descriptor (the text report\n"
    "                        then goes to stderr); a FIFO or character device is\n"
    "                        written in place; other kinds, and files the runner\n"
    "                        could not replace as they are, are refused before any\n"
    "                        work\n";

// After it.
constexpr const char* kHelpTail =
    "  --matrix 12 numbers   the object's global matrix: offset, axisX, axisY, axisZ\n"
    "                        (default identity); the axes must span a volume\n"
    "  --module PATH         the module to load (default: flatten.so beside the runner)\n"
    "  --report FILE         write the report as one self-contained HTML page: the\n"
    "                        mesh before and after in 3D, the regions in colour,\n"
    "                        the distances to the plane as a heat map; written as\n"
    "                        -o writes (one document per descriptor)\n"
    "  --json                machine-readable report on stdout; on failure a JSON\n"
    "                        object with the exit code and the message\n"
    "  --check TOL           write no mesh; check that every selected face's corners\n"
    "                        lie within TOL of their least-squares plane and that\n"
    "                        the command moves no point of a region by more than\n"
    "                        TOL (a length > 0 in world units, after --matrix);\n"
    "                        list what is beyond TOL, and end with exit code 3 if any\n"
    "  --check-undo          undo the step afterwards and verify every point comes\n"
    "                        back bit for bit\n"
    "  -q, --quiet           no progress and no report\n"
    "  -h, --help            show this text\n"
    "  --version             show the runner's version\n"
    "\n"
    "Exit codes: 0 done; 1 the module failed (refused the host, failed to register,\n"
    "Execute returned false, or the stand-in host saw a leak or misuse), or its\n"
    "result cannot be written (a point is not a finite number); 2 usage or input\n"
    "error; 3 --check found a face or region beyond TOL; 4 the output (the mesh,\n"
    "the page, or the text or JSON report) could not be written, or its\n"
    "destination is refused.\n";

// The fixed help strings use the same width and text column, so the generated --select text lines
// up with them.
constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpIndent = 24;  // where an option's text starts

// An option's text, its words filled into lines of at most kHelpWidth
// characters, the first after the option's name.
std::string OptionHelp(const std::string& option, const std::string& text) {
  // Pads the name out to the text column: "  --select SPEC" is 15 characters, so 9 spaces bring
  // its first word to column 24.
  std::string help = "  " + option;
  help.append(kHelpIndent - help.size(), ' ');
  size_t column = kHelpIndent, begin = 0;
  bool lineStart = true;
  while (begin < text.size()) {
    size_t end = text.find(' ', begin);
    // A "|" between alternatives starts a line rather than ending one.
    if (end == begin + 1 && text[begin] == '|') end = text.find(' ', end + 1);
    // The last word has no space after it, so npos is clamped to the text's end.
    if (end == std::string::npos) end = text.size();
    const size_t length = end - begin;
    // A word that would pass column 80 starts a new indented line. The first word on a line is
    // placed whatever its length, so a word is never split. For example, at column 75 a 5-letter
    // word needs 75 + 1 + 5 = 81 > 80 and wraps.
    if (!lineStart && column + 1 + length > kHelpWidth) {
      help += "\n" + std::string(kHelpIndent, ' ');
      column = kHelpIndent;
      lineStart = true;
    }
    if (!lineStart) help += ' ', ++column;
    help.append(text, begin, length);
    column += length;
    lineStart = false;
    // Steps past the space that ended the word; after the last word begin lands one past the end,
    // which ends the loop.
    begin = end + 1;
  }
  return help + "\n";
}

// --select's text: the forms of a spec, a named set's for each kind.
std::string SelectHelp() {
  std::string text = "all (default) | none | face ranges such as 0-99,250,300-310 (0-based, in "
                     "file order)";
  std::string keywords;
  for (size_t k = 0; k < kNamedSetKinds; ++k) {
    const NamedSetKindInfo& info = kNamedSetKindInfo[k];
    text += " | " + std::string(info.prefix) + std::string(info.argument);
    // Joins the keywords as an English list: with three kinds, k=0 adds nothing, k=1 adds ", " and
    // k=2 adds " and ", giving "a, b and c".
    keywords += (k == 0 ? "" : k + 1 == kNamedSetKinds ? " and " : ", ") + std::string(info.keyword);
  }
  text += " (" + keywords + " lines); repeatable, the union is selected";
  return OptionHelp("--select SPEC", text);
}

// The --select part is built at call time from the kind table, so every kind in the table appears
// in the help.
std::string Help() { return kHelpHead + SelectHelp() + kHelpTail; }

// The command takes the flattened points back to object space through the
// matrix's inverse: axes that span no volume have none. Measured relative
// to the axes' lengths, the determinant is the volume of the box of unit
// axes: 1 for perpendicular axes, 0 when they lie in one plane. Below
// kSingularVolume the float inverse is mostly rounding. (Finite float axes
// cannot overflow these products in double precision.)
constexpr double kSingularVolume = 1e-6;

// Only the three axes are tested; the offset plays no part. Scaling all axes alike leaves the
// ratio unchanged. For example, axes (1,0,0), (0,1,0), (0,0,1e-7) have determinant 1e-7 and length
// product 1e-7, a ratio of 1, and are accepted. Axes (1,0,0), (0,1,0), (1,1,1e-7) have determinant
// 1e-7 and length product about 1.414, a ratio of about 7e-8 below 1e-6, and are refused.
bool CheckAxes(const Matrix& m, std::string* problem) {
  const double x[3] = {m.axisX.x, m.axisX.y, m.axisX.z};
  const double y[3] = {m.axisY.x, m.axisY.y, m.axisY.z};
  const double z[3] = {m.axisZ.x, m.axisZ.y, m.axisZ.z};
  // Cofactor expansion along the x axis, computed in double from the float components.
  const double determinant = x[0] * (y[1] * z[2] - y[2] * z[1]) -
                             x[1] * (y[0] * z[2] - y[2] * z[0]) +
                             x[2] * (y[0] * z[1] - y[1] * z[0]);
  const double lengths = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) *
                         std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]) *
                         std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", determinant);
  // Tested first so the ratio below never divides by zero; a zero-length axis also makes the
  // determinant zero.
  if (lengths == 0 || determinant == 0) {
    *problem = std::string("--matrix: the axes are singular (determinant ") + text +
               "): they span no volume, so no point can be taken back to object space";
    return false;
  }
  // fabs: a left-handed set of axes, with a negative determinant, is as invertible as a
  // right-handed one.
  if (std::fabs(determinant) < kSingularVolume * lengths) {
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.3g", std::fabs(determinant) / lengths);
    *problem = std::string("--matrix: the axes are nearly singular: determinant ") + text +
               " is " + ratio + " of the product of their lengths, below the 1e-06 that float "
               "arithmetic can invert";
    return false;
  }
  return true;
}

// One document (the mesh, the page, the JSON report) per descriptor: two
// would be interleaved into something neither reader can use.
bool DocumentsApart(const Options& options, std::string* clash) {
  struct Document {
    const char* what;
    std::string name;
    int fd;
  };
  // Lists only the destinations the options name; --json always writes on STDOUT_FILENO.
  std::vector<Document> documents;
  if (!options.output.empty())
    documents.push_back({"-o", options.output, DescriptorNamed(options.output)});
  if (!options.report.empty())
    documents.push_back({"--report", options.report, DescriptorNamed(options.report)});
  if (options.json) documents.push_back({"--json", "", STDOUT_FILENO});
  for (size_t i = 0; i < documents.size(); ++i)
    for (size_t k = i + 1; k < documents.size(); ++k) {
      // Each pair is compared once (i < k). A pair clashes only when both share the same
      // descriptor of 0 or more; a negative descriptor is skipped.
      if (documents[i].fd < 0 || documents[i].fd != documents[k].fd) continue;
      auto named = [](const Document& d) {
        return d.name.empty() ? std::string(d.what) : std::string(d.what) + " '" + d.name + "'";
      };
      // If -o's name resolves to STDOUT_FILENO as --json does, the message begins "-o 'NAME' and
      // --json would both write to standard output".
      const int fd = documents[i].fd;
      *clash = named(documents[i]) + " and " + named(documents[k]) + " would both write to " +
               (fd == STDOUT_FILENO   ? std::string("standard output")
                : fd == STDERR_FILENO ? std::string("standard error")
                                      : "descriptor " + std::to_string(fd)) +
               "; the runner writes one document per descriptor: send one of them to a file "
               "(without --json the text report goes to stderr when stdout carries the mesh "
               "or the page)";
      // Only the first clashing pair found is reported.
      return false;
    }
  return true;
}

// A tolerance is a length: a finite decimal number above 0, in world units.
bool ParseTolerance(const std::string& text, double* tolerance, std::string* problem) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // Skips one leading '+', which from_chars does not accept. "+-1" keeps its '+' and fails as not
  // a number, and a lone "+" is left for from_chars to refuse.
  if (end - begin > 1 && *begin == '+' && begin[1] != '-') ++begin;  // as --matrix reads
  const std::from_chars_result r = std::from_chars(begin, end, *tolerance);
  const char* why = nullptr;
  // from_chars reports out of range for a fully read number that double cannot hold, such as
  // "1e-400" or "1e400"; BelowOne chooses which of the two messages applies.
  if (r.ec == std::errc::result_out_of_range && r.ptr == end)
    why = BelowOne(begin, end) ? "is not greater than 0 (it rounds to 0 in double precision)"
                               : "is beyond the range of double precision";
  else if (r.ec != std::errc() || r.ptr != end)
    why = "is not a number";
  else if (!std::isfinite(*tolerance))
    why = "is not a finite number";
  else if (!(*tolerance > 0))
    why = "is not greater than 0";
  if (why == nullptr) return true;
  *problem = "--check: '" + text + "' " + why +
             "; TOL is a length in world units (after --matrix), greater than 0, such as 0.001";
  return false;
}

// Reads texts[0] to texts[11] without a size check. ParseOptions calls it only when --matrix
// collected values, and that option is registered with expected(12).
bool ParseMatrix(const std::vector<std::string>& texts, Matrix* matrix, std::string* problem) {
  float values[12];
  for (size_t i = 0; i < 12; ++i) {
    const std::string& t = texts[i];
    // A refused token is named with its 1-based place; for example, a bad sixth word reads
    // "(number 6 of 12)".
    if (!ParseFloatToken(t.data(), t.data() + t.size(), &values[i])) {
      *problem = "--matrix: '" + t + "' (number " + std::to_string(i + 1) +
                 " of 12) is not a finite number";
      return false;
    }
  }
  Vector* axes[4] = {&matrix->offset, &matrix->axisX, &matrix->axisY, &matrix->axisZ};
  // Consecutive triples: numbers 1-3 are the offset, 4-6 axisX, 7-9 axisY and 10-12 axisZ, the
  // order --help gives.
  for (int k = 0; k < 4; ++k) *axes[k] = Vector{values[3 * k], values[3 * k + 1], values[3 * k + 2]};
  // *matrix already holds the values here; on failure ParseOptions returns a usage error, so they
  // are not run.
  if (!CheckAxes(*matrix, problem)) return false;
  *problem = FloatInverseProblem(*matrix);
  return problem->empty();
}

}  // namespace

std::string UsageHint() {
  return std::string(kUsage) + "Run 'flatten-run --help' for the options.\n";
}

std::optional<NoRun> ParseOptions(int argc, char** argv, Options* options) {
  CLI::App app("flatten-run", "flatten-run");
  // With no name, CLI11's own -h/--help is removed, so -h,--help can be a plain flag and the text
  // come from Help().
  app.set_help_flag();  // the help text is ours, below
  bool help = false, version = false;
  std::vector<std::string> matrix;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  CLI::Option* output = app.add_option("-o,--output", options->output);
  // Each --select takes exactly one value, so a bare word after it is INPUT; repeated uses add to
  // the vector.
  app.add_option("--select", options->select)->allow_extra_args(false);
  // The twelve numbers follow as separate words: "--matrix 0 0 0 1 0 0 0 1 0 0 0 1" is the
  // identity.
  app.add_option("--matrix", matrix)->expected(12)->allow_extra_args(true);
  CLI::Option* module = app.add_option("--module", options->module);
  CLI::Option* report = app.add_option("--report", options->report);
  CLI::Option* json = app.add_flag("--json", options->json);
  // Kept as text, so ParseTolerance words its own message rather than CLI11 reporting a conversion
  // error.
  std::string tolerance;
  CLI::Option* check = app.add_option("--check", tolerance)->allow_extra_args(false);
  app.add_flag("--check-undo", options->checkUndo);
  CLI::Option* quiet = app.add_flag("-q,--quiet", options->quiet);
  // CLI11 refuses --json together with -q as a parse error, which becomes a usage error below.
  json->excludes(quiet);
  app.add_option("INPUT", options->input);

  // A command line that asks for JSON has even its usage error answered in
  // JSON, though it may not parse.
  bool jsonAsked = false;
  // Scans the raw words before parsing, so a line that CLI11 rejects can still be answered in
  // JSON. Only the exact word --json counts.
  for (int i = 1; i < argc; ++i) jsonAsked = jsonAsked || std::strcmp(argv[i], "--json") == 0;
  const auto usageError = [&](const std::string& message) {
    return NoRun{kExitInput, message, jsonAsked};
  };
  // Help leaves NoRun's json flag false, so help is always plain text on stdout with code 0.
  const auto helpText = [] { return NoRun{kExitDone, std::string(kUsage) + Help()}; };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 has exit codes of its own; every parse failure is a usage error.
    if (help) return helpText();
    return usageError(e.what());
  }
  // Help outranks version, and both outrank every check below, so "--help --check abc" prints the
  // help.
  if (help) return helpText();
  if (version) return NoRun{kExitDone, std::string("flatten-run ") + kVersion + "\n"};
  if (!matrix.empty()) {
    std::string problem;
    if (!ParseMatrix(matrix, &options->matrix, &problem)) return usageError(problem);
    options->matrixGiven = true;
  }
  // count() tells whether --check appeared, so "--check ''" still reaches ParseTolerance and is
  // refused as not a number.
  if (check->count() > 0) {
    std::string problem;
    if (!ParseTolerance(tolerance, &options->checkTolerance, &problem)) return usageError(problem);
    // Tested after TOL has been parsed, so a bad TOL is reported before the clash with -o.
    if (!options->output.empty())
      return usageError("--check writes no mesh: it tells whether the faces are flat "
                        "within TOL and leaves the file as it is; drop -o '" +
                        options->output + "', or flatten without --check");
  }
  // Refuses -o, --report and --module when given as an empty string; the message uses CLI11's name
  // for the option.
  for (const auto& [option, value] : {std::pair{output, &options->output},
                                      std::pair{report, &options->report},
                                      std::pair{module, &options->module}})
    if (option->count() > 0 && value->empty())
      return usageError(option->get_name() + " was given an empty name");
  std::string clash;
  // Runs after the empty-name check, so DocumentsApart never sees an option that was given as ''.
  if (!DocumentsApart(*options, &clash)) return usageError(clash);
  // The demo mesh has its own selection and matrices. So -o, --select and --matrix are refused
  // without INPUT, and the first one given, in that order, is named; --report and --check are
  // allowed.
  if (options->input.empty()) {
    const char* needsInput = !options->output.empty()  ? "--output"
                             : !options->select.empty() ? "--select"
                             : options->matrixGiven     ? "--matrix"
                                                        : nullptr;
    if (needsInput != nullptr)
      return usageError(std::string(needsInput) +
                        " needs an INPUT file; without one the runner uses its built-in "
                        "demo mesh, which has its own selection and matrices");
  }
  // No NoRun: *options is complete and the run goes ahead.
  return std::nullopt;
}

}  // namespace runner
