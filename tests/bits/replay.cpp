// flatten_bits MODULE MESHES RESULTS: runs the command of the module file on
// every mesh of a raw mesh set in the stand-in host, the way the runner does
// (start-up, per mesh a document with the enabling parameter, QueryState and
// Execute, then release, end and unload), and writes the points each run
// leaves as a raw result set. The same program is built for every variant,
// so that their results can be compared bit for bit; it uses nothing but the
// standard library and the stand-in host.
//
// Exit status 0 when every run succeeded and the stand-in host saw no misuse
// and no leak, 1 otherwise, 2 for a usage or file error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/constants.h"
#include "hostsim/hostsim.h"
#include "hostsim/session.h"
#include "tests/bits/raw_format.h"

namespace {

using bits_check::RawMesh;
using bits_check::RawResult;

struct RunFailure {
  std::string what;
};

RawResult RunOne(hostsim::Session& session, const RawMesh& mesh) {
  hostsim::ClearAdjacencyOverrides();
  for (const auto& [polygon, entries] : mesh.adjacency)
    hostsim::OverrideAdjacency(polygon, entries);
  hostsim::SimDocument* document = hostsim::NewDocument();
  document->parameters[kEnablingParameter] = kEnablingParameterValue;
  hostsim::SimObject* object =
      hostsim::NewPolygonObject(mesh.points, mesh.polygons, mesh.segments);
  object->matrix = mesh.matrix;
  document->active = object;
  if (uint32_t(session.QueryState(document)) != kCommandStateEnabled)
    throw RunFailure{mesh.name + ": the command does not report itself available"};
  if (session.Execute(document) == 0)
    throw RunFailure{mesh.name + ": Execute returned false" +
                     (hostsim::FirstViolation().empty()
                          ? std::string()
                          : " (the stand-in host saw: " + hostsim::FirstViolation() + ")")};
  RawResult result{mesh.name, {}};
  for (const Vector& p : hostsim::PointsOf(object))
    result.bits.push_back({hostsim::Bits(p.x), hostsim::Bits(p.y), hostsim::Bits(p.z)});
  return result;
}

std::vector<RawResult> RunAll(const std::string& modulePath, const std::vector<RawMesh>& meshes) {
  hostsim::Reset();
  hostsim::Session session(modulePath);
  if (!session.StartUp())
    throw RunFailure{modulePath + " did not start: " + session.Error()};
  if (session.Registered() == nullptr) throw RunFailure{modulePath + " registered no command"};
  std::vector<RawResult> results;
  for (const RawMesh& mesh : meshes) results.push_back(RunOne(session, mesh));
  session.ShutDown();
  if (!hostsim::FirstViolation().empty())
    throw RunFailure{"the stand-in host saw misuse: " + hostsim::FirstViolation()};
  if (!hostsim::LedgerBalanced())
    throw RunFailure{"the module still holds host resources: " + hostsim::LedgerReport()};
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: flatten_bits MODULE MESHES RESULTS\n");
    return 2;
  }
  std::vector<RawMesh> meshes;
  try {
    meshes = bits_check::ReadMeshes(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flatten_bits: %s\n", e.what());
    return 2;
  }
  std::vector<RawResult> results;
  try {
    results = RunAll(argv[1], meshes);
  } catch (const RunFailure& failure) {
    std::fprintf(stderr, "flatten_bits: %s\n", failure.what.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flatten_bits: the run stopped: %s\n", e.what());
    return 1;
  }
  try {
    bits_check::WriteResults(argv[3], results);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flatten_bits: %s\n", e.what());
    return 2;
  }
  return 0;
}
