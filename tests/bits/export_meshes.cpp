// flatten_bits_export OUT OBJ...: writes the raw mesh set every variant's
// flatten_bits replays. Each OBJ file is read by the runner's own reader and
// gets what a runner run without options gives it (every face selected, the
// identity matrix); a file the runner refuses is left out with a note, since
// no variant runs the command on it. Then come the lane meshes of the
// command's bit test, with the neighbour overrides that fix their walk
// order.
//
// Exit status 0 when the set was written, 1 otherwise.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "runner/base/failure.h"
#include "runner/obj/obj_reader.h"
#include "runner/mesh/selection.h"
#include "tests/bits/raw_format.h"
#include "tests/support/lane_meshes.h"

namespace {

using bits_check::RawMesh;

RawMesh FromObj(const std::string& path) {
  const runner::ObjFile file = runner::ReadObj(path, false);
  RawMesh raw;
  raw.name = path;
  raw.matrix = runner::IdentityMatrix();
  raw.points = file.mesh.points;
  raw.polygons = file.mesh.polygons;
  raw.segments = runner::SelectFaces({}, file.mesh, path);
  return raw;
}

RawMesh FromLane(const test_support::NamedLaneMesh& lane) {
  const test_support::LaneWalk walk = test_support::WalkOf(lane.mesh);
  return RawMesh{std::string("lane: ") + lane.what, lane.mesh.matrix, lane.mesh.points,
                 lane.mesh.polygons, walk.segments, walk.adjacency};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flatten_bits_export OUT [OBJ...]\n");
    return 1;
  }
  try {
    std::vector<RawMesh> meshes;
    for (int i = 2; i < argc; ++i) {
      try {
        meshes.push_back(FromObj(argv[i]));
      } catch (const runner::Failure& refused) {
        std::printf("left out %s: the runner refuses it (%s)\n", argv[i], refused.what());
      }
    }
    for (const test_support::NamedLaneMesh& lane : test_support::LaneMeshes())
      meshes.push_back(FromLane(lane));
    bits_check::WriteMeshes(argv[1], meshes);
    size_t points = 0;
    for (const RawMesh& m : meshes) points += m.points.size();
    std::printf("%zu meshes, %zu points\n", meshes.size(), points);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flatten_bits_export: %s\n", e.what());
    return 1;
  }
  return 0;
}
