#include "runner/report/html_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "runner/base/failure.h"
#include "runner/obj/file_text.h"
#include "runner/report/json_report.h"
#include "runner/output/output_file.h"
#include "runner/base/paths.h"
#include "runner/measures/world_point.h"

namespace runner {

namespace {

// Where the template's data goes; it must appear exactly once.
constexpr const char* kDataMarker = "<!--flatten-report-data-->";

// The longest document the page embeds. The page reads it as one string,
// and browsers hold no longer one: Chromium's limit is 2^29 - 24 UTF-16
// units (about 512 MiB), and each byte of the document is one unit at
// most. The document takes about 415 bytes a region, so the limit lies
// near 1.25 million regions.
constexpr uint64_t kLongestPageDocument = uint64_t(500) << 20;

std::string MissingTemplate(const std::string& path, const std::string& why) {
  return "--report: the page template '" + path + "' is missing (" + why +
         "): the build makes it beside the runner from web/ when Node.js and npm are "
         "installed; install them and build again to write report pages";
}

// ------------------------------------------------------------ page data

// A typed array for the page, as the bytes of its elements.
struct Blob {
  const char* name;  // the run's key for it in "arrays"
  const char* type;  // its elements: f32, u8, u16 or u32
  size_t count = 0;
  std::vector<unsigned char> bytes;
};

template <typename T>
Blob MakeBlob(const char* name, const char* type, const std::vector<T>& values) {
  Blob blob{name, type, values.size(), std::vector<unsigned char>(values.size() * sizeof(T))};
  if (!values.empty()) std::memcpy(blob.bytes.data(), values.data(), blob.bytes.size());
  return blob;
}

// Unsigned integers in the narrowest element that holds largest.
Blob IndexBlob(const char* name, const std::vector<uint32_t>& values, uint32_t largest) {
  if (largest <= 0xff)
    return MakeBlob(name, "u8", std::vector<uint8_t>(values.begin(), values.end()));
  if (largest <= 0xffff)
    return MakeBlob(name, "u16", std::vector<uint16_t>(values.begin(), values.end()));
  return MakeBlob(name, "u32", values);
}

// One run's geometry for the page: world positions before and after
// (relative to the centre of their bounds, so that float keeps the detail of
// far-off meshes), the host polygons' corners, each host polygon's region
// (0: none, r + 1: region r) and each point's distance to its region's plane
// before flattening, from the record's measures; with --check, each host
// polygon's mark (1: its face is beyond the tolerance).
std::vector<Blob> PageArrays(const Job& job, const JobResult& done, const RunRecord& run,
                             Point3* centre) {
  const Mesh& mesh = *job.mesh;
  const size_t pointCount = mesh.points.size();
  std::vector<Point3> before(pointCount), after(pointCount);
  Point3 low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (size_t i = 0; i < pointCount; ++i) {
    before[i] = WorldPoint(job.matrix, mesh.points[i]);
    after[i] = WorldPoint(job.matrix, done.points[i]);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min({low[k], before[i][k], after[i][k]});
      high[k] = std::max({high[k], before[i][k], after[i][k]});
    }
  }
  *centre = Point3{0, 0, 0};
  if (pointCount > 0)
    for (size_t k = 0; k < 3; ++k) (*centre)[k] = 0.5 * (low[k] + high[k]);
  std::vector<float> beforeOut(3 * pointCount), afterOut(3 * pointCount);
  for (size_t i = 0; i < pointCount; ++i)
    for (size_t k = 0; k < 3; ++k) {
      beforeOut[3 * i + k] = float(before[i][k] - (*centre)[k]);
      afterOut[3 * i + k] = float(after[i][k] - (*centre)[k]);
    }
  std::vector<uint32_t> corners;
  corners.reserve(4 * mesh.polygons.size());
  for (const Polygon& p : mesh.polygons)
    for (int32_t c : {p.a, p.b, p.c, p.d}) corners.push_back(uint32_t(c));
  std::vector<uint32_t> regionOf(done.regions.of.size());
  for (size_t p = 0; p < regionOf.size(); ++p) regionOf[p] = uint32_t(done.regions.of[p] + 1);

  std::vector<Blob> blobs;
  blobs.push_back(MakeBlob("before", "f32", beforeOut));
  blobs.push_back(MakeBlob("after", "f32", afterOut));
  blobs.push_back(IndexBlob("corners", corners, pointCount == 0 ? 0 : uint32_t(pointCount - 1)));
  blobs.push_back(IndexBlob("region", regionOf, uint32_t(done.regions.Count())));
  blobs.push_back(MakeBlob("distance", "f32", run.measures.pointDistanceBefore));
  if (run.check) {
    std::vector<uint8_t> beyond(mesh.polygons.size(), 0);
    for (const FaceBeyond& f : run.check->facesBeyond)
      for (int32_t p = mesh.FirstPolygon(f.location.face); p < mesh.PolygonEnd(f.location.face); ++p)
        beyond[size_t(p)] = 1;
    blobs.push_back(MakeBlob("beyond", "u8", beyond));
  }
  return blobs;
}

// ------------------------------------------------------------ writing

void WriteText(OutputFile& out, const std::string& text) { out.Write(text.data(), text.size()); }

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

}  // namespace

std::string ReportTemplatePath() { return RunnerFolder() + "report-template.html"; }

void CheckReportTemplate(const std::string& templatePath) {
  struct stat info {};
  if (stat(templatePath.c_str(), &info) != 0)
    throw InputError(MissingTemplate(templatePath, std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) throw InputError(MissingTemplate(templatePath, "not a file"));
  if (access(templatePath.c_str(), R_OK) != 0)
    throw InputError(MissingTemplate(templatePath, std::strerror(errno)));
}

void WriteHtmlReport(OutputFile& out, const std::string& templatePath, const Record& record,
                     const std::vector<Job>& jobs,
                     const ModuleRunResult& result, bool showProgress) {
  FileText text;
  try {
    text = FileText::Read(templatePath, false);
  } catch (const Failure& failure) {
    throw InputError(MissingTemplate(templatePath, failure.what()));
  }
  const std::string_view page(text.data(), text.size());
  const size_t marker = page.find(kDataMarker);
  if (marker == std::string::npos || page.find(kDataMarker, marker + 1) != std::string::npos)
    throw InputError("--report: the page template '" + templatePath + "' is damaged: it must hold " +
                     kDataMarker + " exactly once");

  // Each run's arrays, and their part of the document.
  std::vector<std::vector<Blob>> runs;
  std::vector<nlohmann::json> arrays;
  uint64_t size = page.size();
  size_t blobId = 0;
  for (size_t i = 0; i < record.runs.size(); ++i) {
    Point3 centre;
    runs.push_back(PageArrays(jobs[i], result.jobs[i], record.runs[i], &centre));
    nlohmann::json& specs = arrays.emplace_back(nlohmann::json{{"centre", centre}});
    for (const Blob& blob : runs.back()) {
      specs[blob.name] = {{"id", "flatten-blob-" + std::to_string(blobId++)},
                          {"type", blob.type},
                          {"count", blob.count}};
      size += blob.bytes.size() / 3 * 4 + 80;
    }
  }

  out.Begin(size, showProgress);
  out.Write(page.data(), marker);
  WriteText(out, "<script type=\"application/json\" id=\"flatten-report\">");
  // The record's document as --json prints it, compact, each run with its
  // arrays; '<' escaped, so that no string in it (a file name, say) can
  // close the element.
  uint64_t documentSize = 0;
  JsonWriter json(JsonWriter::Layout::kCompact, true, [&](const char* data, size_t n) {
    if ((documentSize += n) > kLongestPageDocument)
      throw OutputError("--report: the page was not written: its data would be more than " +
                        std::to_string(kLongestPageDocument >> 20) + " MiB of text (" +
                        std::to_string(record.totals.regions) +
                        " regions), longer than a browser reads as one string; --json writes "
                        "the record at any size");
    out.Write(data, n);
  });
  WriteRecordJson(record, json, [&](size_t run, JsonWriter& writer) { writer.Value(arrays[run]); });
  WriteText(out, "</script>\n");
  blobId = 0;
  for (const std::vector<Blob>& run : runs)
    for (const Blob& blob : run) {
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
