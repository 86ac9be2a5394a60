#include "runner/check/face_location.h"

#include <algorithm>
#include <set>

#include "runner/obj/face_lines.h"

namespace runner {

namespace {

// Per face (ascending): the names of the sets holding it, in the sets'
// order. One sweep over the sets' ranges and the faces in ascending order,
// not a search per face and set: a file may have thousands of materials,
// and a check list every face.
void AddNames(const std::vector<NamedFaces>& sets, std::vector<FaceLocation>& faces,
              NamedSetKind kind) {
  // Where each range starts (its set comes in) and where it has ended (goes
  // out), in face order; at one face, the ends first.
  struct Edge {
    int64_t face;
    bool in;
    size_t set;
    bool operator<(const Edge& o) const {
      return face != o.face ? face < o.face : in != o.in ? !in : set < o.set;
    }
  };
  std::vector<Edge> edges;
  for (size_t s = 0; s < sets.size(); ++s)
    for (const FaceRange& r : sets[s].ranges) {
      edges.push_back(Edge{r.first, true, s});
      edges.push_back(Edge{int64_t(r.second) + 1, false, s});
    }
  std::sort(edges.begin(), edges.end());
  std::set<size_t> current;
  size_t next = 0;
  for (FaceLocation& location : faces) {
    for (; next < edges.size() && edges[next].face <= location.face; ++next) {
      if (edges[next].in)
        current.insert(edges[next].set);
      else
        current.erase(edges[next].set);
    }
    for (size_t s : current) location.sets[kind].push_back(sets[s].name);
  }
}

}  // namespace

std::vector<FaceLocation> LocateFaces(const Mesh& mesh, const char* begin, const char* end,
                                      const std::vector<int32_t>& faces) {
  std::vector<FaceLocation> located(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) located[i].face = faces[i];
  if (faces.empty()) return located;
  if (begin != nullptr) {
    const std::vector<size_t> lines = FaceLines(begin, end, faces);
    for (size_t i = 0; i < faces.size(); ++i) located[i].line = lines[i];
  }
  for (NamedSetKind kind : kAllNamedSetKinds)
    if (InfoOf(kind).located) AddNames(mesh.namedSets[kind], located, kind);
  return located;
}

}  // namespace runner
