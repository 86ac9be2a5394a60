/*
 * Writes a self-contained HTML report page. It copies a template found beside the runner's
 * executable and replaces the template's single data marker with two kinds of script element: one
 * JSON element describing every run, and one base64 element for each typed array.
 * CheckReportTemplate and CheckReportDestination only look at paths and file status, so they can
 * run before any mesh is loaded. WriteHtmlReport reads the template again, builds each run's
 * arrays with BuildPageRun, and streams the page through one Begin, Write and Commit sequence.
 * Blob ids come from one counter across all runs, and they are handed out in the same order when
 * the metadata is built and when the elements are written.
 */
#include "runner/html_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "runner/failure.h"
#include "runner/output_file.h"
#include "runner/plane_distance.h"
#include "runner/regions.h"
#include "runner/version.h"

namespace runner {

namespace {

// Where the template's data goes; it must appear exactly once.
constexpr const char* kDataMarker = "<!--flatten-report-data-->";

// Keeps the trailing slash so a file name can be appended directly. If the /proc/self/exe link
// cannot be read or holds no slash, it returns "./", the working folder.
std::string FolderOfRunner() {
  std::string self(4096, '\0');
  // readlink adds no terminating null and returns a byte count. One byte of the 4096 is held back
  // so the count fits, and the resize below trims the unused tail.
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return "./";
  self.resize(size_t(n));
  size_t slash = self.rfind('/');
  return slash == std::string::npos ? "./" : self.substr(0, slash + 1);
}

// On an fopen failure, error gets errno and the text comes back empty; a failed read sets EIO. An
// empty file also gives empty text, but with error 0, so callers must test error rather than the
// text.
std::string ReadWhole(const std::string& path, int* error) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = errno;
    return text;
  }
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  *error = std::ferror(file) ? EIO : 0;
  std::fclose(file);
  return text;
}

std::string MissingTemplate(const std::string& path, const std::string& why) {
  return "--report: the page template '" + path + "' is missing (" + why +
         "): the build makes it beside the runner from web/ when Node.js and npm are "
         "installed; install them and build again to write report pages";
}

// An absolute, lexically normal form of path whose folder exists; path
// itself otherwise.
std::string Canonical(const std::string& path) {
  // The path is split at its last slash. "out/page.html" gives folder "out", "page.html" gives
  // ".", and "/page.html" gives "/" rather than an empty folder.
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the folder is resolved, because the file itself may not exist yet.
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string canonical = resolved;
  std::free(resolved);
  return canonical + (canonical.back() == '/' ? "" : "/") + name;
}

// Device and inode see through links and relative forms when both files exist. When one does not
// exist yet, as a new report or output often does not, the canonical forms are compared instead,
// so "./out.html" still matches "out.html".
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return Canonical(a) == Canonical(b);
}

// ------------------------------------------------------------ page data

enum class Element { kF32, kU8, kU16, kU32 };

const char* ElementName(Element e) {
  switch (e) {
    case Element::kF32: return "f32";
    case Element::kU8: return "u8";
    case Element::kU16: return "u16";
    case Element::kU32: return "u32";
  }
  return "";
}

// A typed array for the page, as the bytes of its elements.
struct Blob {
  Element element;
  size_t count = 0;
  std::vector<unsigned char> bytes;
};

// The bytes are copied in the machine's own byte order. The copy is skipped for an empty vector,
// whose data() need not point anywhere.
template <typename T>
Blob MakeBlob(Element element, const std::vector<T>& values) {
  Blob blob;
  blob.element = element;
  blob.count = values.size();
  blob.bytes.resize(values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(blob.bytes.data(), values.data(), blob.bytes.size());
  return blob;
}

// Unsigned integers in the narrowest element that holds largest.
Blob IndexBlob(const std::vector<uint32_t>& values, uint32_t largest) {
  // The narrowing copies rely on no value exceeding largest. For example, largest 300 fails the
  // 0xff test but fits 0xffff, so each value takes two bytes instead of four.
  if (largest <= 0xff) {
    std::vector<uint8_t> narrow(values.begin(), values.end());
    return MakeBlob(Element::kU8, narrow);
  }
  if (largest <= 0xffff) {
    std::vector<uint16_t> narrow(values.begin(), values.end());
    return MakeBlob(Element::kU16, narrow);
  }
  return MakeBlob(Element::kU32, values);
}

struct PageRun {
  nlohmann::json meta;
  std::vector<Blob> blobs;  // before, after, corners, region, distance
};

// One run's geometry for the page: world positions before and after
// (relative to the centre of their bounds, so that float keeps the detail of
// far-off meshes), the polygons' corners, each polygon's region (0: none,
// r + 1: region r) and each point's distance to the least-squares plane of
// its region before flattening (the largest, for a point of several regions;
// 0 outside every region).
PageRun BuildPageRun(const Job& job, const JobResult& done, const RunReport& run) {
  const Mesh& mesh = *job.mesh;
  const size_t pointCount = mesh.points.size();
  std::vector<Point3> before(pointCount), after(pointCount);
  // The bounds start inverted so the first point sets them. They span the before and after points
  // together, so both arrays share one centre.
  Point3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (size_t i = 0; i < pointCount; ++i) {
    before[i] = WorldPoint(job.matrix, mesh.points[i]);
    after[i] = WorldPoint(job.matrix, done.points[i]);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min({low[k], before[i][k], after[i][k]});
      high[k] = std::max({high[k], before[i][k], after[i][k]});
    }
  }
  Point3 centre{0, 0, 0};
  // An empty mesh keeps the centre at the origin rather than at infinite bounds. Example: x from
  // 100000000 to 100000002 gives centre 100000001, and the stored floats run from -1 to 1. The raw
  // values would round to multiples of 8 in float.
  if (pointCount > 0)
    for (int k = 0; k < 3; ++k) centre[k] = 0.5 * (low[k] + high[k]);
  std::vector<float> beforeOut(3 * pointCount), afterOut(3 * pointCount);
  for (size_t i = 0; i < pointCount; ++i)
    for (int k = 0; k < 3; ++k) {
      beforeOut[3 * i + size_t(k)] = float(before[i][size_t(k)] - centre[size_t(k)]);
      afterOut[3 * i + size_t(k)] = float(after[i][size_t(k)] - centre[size_t(k)]);
    }

  std::vector<uint32_t> corners;
  corners.reserve(4 * mesh.polygons.size());
  for (const Polygon& p : mesh.polygons)
    for (int32_t c : {p.a, p.b, p.c, p.d}) corners.push_back(uint32_t(c));

  const size_t regionCount = done.regions.Count();
  // Region r's polygons are items[starts[r]] up to items[starts[r + 1]], so starts holds
  // regionCount + 1 entries.
  const Grouped byRegion = PolygonsByRegion(done.regions);
  std::vector<uint32_t> regionOf(mesh.polygons.size(), 0);
  std::vector<float> distance(pointCount, 0.0f);
  // stamp[point] holds the mark of the last region that took the point. Each region can therefore
  // collect its distinct corners without clearing the array, because mark r + 1 differs from every
  // earlier region's mark and from 0.
  std::vector<uint32_t> stamp(pointCount, 0);
  std::vector<int32_t> members;
  std::vector<Point3> memberPoints;
  for (size_t r = 0; r < regionCount; ++r) {
    const uint32_t mark = uint32_t(r + 1);
    members.clear();
    for (size_t k = byRegion.starts[r]; k < byRegion.starts[r + 1]; ++k) {
      const size_t polygon = size_t(byRegion.items[k]);
      regionOf[polygon] = mark;
      const Polygon& p = mesh.polygons[polygon];
      for (int32_t corner : {p.a, p.b, p.c, p.d}) {
        // Skips corners outside the point list and corners this region already took, such as a
        // repeated corner or one shared with a neighbouring polygon.
        if (corner < 0 || size_t(corner) >= pointCount || stamp[size_t(corner)] == mark) continue;
        stamp[size_t(corner)] = mark;
        members.push_back(corner);
      }
    }
    // Fewer than three distinct points define no plane. The distances of such a region's points
    // stay as earlier regions left them, or 0 if none did.
    if (members.size() < 3) continue;
    memberPoints.clear();
    for (int32_t m : members) memberPoints.push_back(before[size_t(m)]);
    const PlaneFit plane =
        FitPlane(memberPoints.size(), [&](size_t i) { return memberPoints[i]; });
    for (int32_t m : members) {
      const float d = float(std::fabs(SignedDistance(plane, before[size_t(m)])));
      distance[size_t(m)] = std::max(distance[size_t(m)], d);
    }
  }

  using nlohmann::json;
  json regionRows = json::array();
  for (const RegionReport& r : run.regions)
    regionRows.push_back({{"seed", r.seed},
                          {"polygons", r.polygons},
                          {"points", r.points},
                          {"pointsMoved", r.pointsMoved},
                          {"distanceBefore", r.distanceBefore},
                          {"distanceAfter", r.distanceAfter},
                          {"poorlyDeterminedPlane", r.poorlyDeterminedPlane}});
  const Matrix& m = run.matrix;
  PageRun page;
  page.meta = {{"name", run.name},
               {"polygons", run.polygons},
               {"points", run.points},
               {"selected", run.selected},
               {"segments", run.segments},
               {"matrix",
                {m.offset.x, m.offset.y, m.offset.z, m.axisX.x, m.axisX.y, m.axisX.z, m.axisY.x,
                 m.axisY.y, m.axisY.z, m.axisZ.x, m.axisZ.y, m.axisZ.z}},
               {"undoChecked", run.undoChecked},
               {"centre", {centre[0], centre[1], centre[2]}},
               {"regions", regionRows}};
  page.blobs.push_back(MakeBlob(Element::kF32, beforeOut));
  page.blobs.push_back(MakeBlob(Element::kF32, afterOut));
  // Corners are narrowed by the largest valid index, pointCount - 1, which is held at 0 for an
  // empty mesh so it cannot wrap. For example, 200 points give u8 corners. Region marks reach
  // regionCount.
  page.blobs.push_back(IndexBlob(corners, pointCount == 0 ? 0 : uint32_t(pointCount - 1)));
  page.blobs.push_back(IndexBlob(regionOf, uint32_t(regionCount)));
  page.blobs.push_back(MakeBlob(Element::kF32, distance));
  return page;
}

// ------------------------------------------------------------ writing

void WriteText(OutputFile& out, const std::string& text) { out.Write(text.data(), text.size()); }

// Standard base64 with '=' padding: three bytes become four digits, so a final group of two bytes
// ends in one '='. Digits are buffered in 4096-byte pieces; 4096 is a multiple of four, so the
// buffer fills exactly at a group boundary.
void WriteBase64(OutputFile& out, const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char chunk[4096];
  size_t used = 0;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; i += 3) {
    const uint32_t b0 = bytes[i];
    const uint32_t b1 = i + 1 < n ? bytes[i + 1] : 0;
    const uint32_t b2 = i + 2 < n ? bytes[i + 2] : 0;
    const uint32_t triple = b0 << 16 | b1 << 8 | b2;
    chunk[used++] = kDigits[triple >> 18 & 63];
    chunk[used++] = kDigits[triple >> 12 & 63];
    chunk[used++] = i + 1 < n ? kDigits[triple >> 6 & 63] : '=';
    chunk[used++] = i + 2 < n ? kDigits[triple & 63] : '=';
    if (used == sizeof chunk) {
      out.Write(chunk, used);
      used = 0;
    }
  }
  out.Write(chunk, used);
}

// JSON as the text of a script element: '<' escaped, so that no string in it
// (a file name, say) can close the element.
std::string ScriptSafe(const std::string& json) {
  std::string safe;
  safe.reserve(json.size());
  for (char c : json) {
    if (c == '<')
      safe += "\\u003c";
    else
      safe += c;
  }
  return safe;
}

}  // namespace

std::string ReportTemplatePath() { return FolderOfRunner() + "report-template.html"; }

// Tests existence, regular-file status and readability in turn, each with its own reason in the
// message.
void CheckReportTemplate(const std::string& templatePath) {
  struct stat info {};
  if (stat(templatePath.c_str(), &info) != 0)
    throw InputError(MissingTemplate(templatePath, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) throw InputError(MissingTemplate(templatePath, "not a file"));
  if (access(templatePath.c_str(), R_OK) != 0)
    throw InputError(MissingTemplate(templatePath, std::strerror(errno)));
}

void CheckReportDestination(const std::string& report, const std::string& input,
                            const std::string& output) {
  // An empty input means the demo mesh and an empty output means no mesh file, so neither can
  // collide with the report.
  if (!input.empty() && SameFile(report, input))
    throw InputError("--report '" + report + "' is the input mesh; the page needs a file of its own");
  if (!output.empty() && SameFile(report, output))
    throw InputError("--report '" + report + "' is also the --output mesh; give the page a file of its own");
}

void WriteHtmlReport(OutputFile& out, const std::string& templatePath, const Report& report,
                     const std::vector<Job>& jobs, const ModuleRunResult& result, bool showProgress) {
  int error = 0;
  const std::string page = ReadWhole(templatePath, &error);
  if (error != 0) throw InputError(MissingTemplate(templatePath, std::strerror(error)));
  const size_t marker = page.find(kDataMarker);
  // Searching again from one past the first match finds any second copy of the marker.
  if (marker == std::string::npos || page.find(kDataMarker, marker + 1) != std::string::npos)
    throw InputError("--report: the page template '" + templatePath + "' is damaged: it must hold " +
                     kDataMarker + " exactly once");

  using nlohmann::json;
  std::vector<PageRun> runs;
  uint64_t size = page.size();
  json runMeta = json::array();
  size_t blobId = 0;
  // Runs are paired by index across the report, the jobs and the module's results. Only as many as
  // all three hold go on the page.
  for (size_t i = 0; i < report.runs.size() && i < jobs.size() && i < result.jobs.size(); ++i) {
    runs.push_back(BuildPageRun(jobs[i], result.jobs[i], report.runs[i]));
    PageRun& run = runs.back();
    static const char* const kNames[] = {"before", "after", "corners", "region", "distance"};
    json arrays = json::object();
    for (size_t b = 0; b < run.blobs.size(); ++b) {
      arrays[kNames[b]] = {{"id", "flatten-blob-" + std::to_string(blobId++)},
                           {"type", ElementName(run.blobs[b].element)},
                           {"count", run.blobs[b].count}};
      // The size handed to Begin counts each blob's base64 length in whole groups, plus 80 bytes
      // for its tags.
      size += run.blobs[b].bytes.size() / 3 * 4 + 80;
    }
    run.meta["arrays"] = arrays;
    runMeta.push_back(run.meta);
  }
  json meta = {{"format", 1},
               {"version", kVersion},
               {"input", report.input.empty() ? json(nullptr) : json(report.input)},
               {"module", report.module},
               {"output", report.output.empty() ? json(nullptr) : json(report.output)},
               {"runs", runMeta},
               {"timesMs",
                {{"load", report.loadSeconds * 1e3},
                 {"moduleStart", report.startSeconds * 1e3},
                 {"execute", report.executeSeconds * 1e3},
                 {"neighbourBuild", report.adjacencyBuildSeconds * 1e3}}}};

  // Writes the template up to the marker, then the data elements, then the rest of the template.
  // The marker text itself is dropped.
  out.Begin(size, showProgress);
  out.Write(page.data(), marker);
  WriteText(out, "<script type=\"application/json\" id=\"flatten-report\">");
  // The names are valid UTF-8 already (DisplayName); should one slip
  // through, its bad bytes are replaced rather than the run aborted.
  WriteText(out, ScriptSafe(meta.dump(-1, ' ', false, json::error_handler_t::replace)));
  WriteText(out, "</script>\n");
  // Restarting the counter and walking runs and blobs in the same order as above gives each
  // element the id the metadata named for it.
  blobId = 0;
  for (const PageRun& run : runs)
    for (const Blob& blob : run.blobs) {
      WriteText(out, "<script type=\"application/octet-stream\" id=\"flatten-blob-" +
                         std::to_string(blobId++) + "\">");
      WriteBase64(out, blob.bytes);
      WriteText(out, "</script>\n");
    }
  const size_t rest = marker + std::strlen(kDataMarker);
  out.Write(page.data() + rest, page.size() - rest);
  out.Commit();
}

}  // namespace runner
