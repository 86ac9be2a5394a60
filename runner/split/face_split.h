// Splits a face of more than four corners into triangles that tile it, as a
// host holds such a face: ear clipping on the face's own plane, correct for
// concave faces, in near-linear time for faces of millions of corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_types.h"

namespace runner {

class Progress;

// The progress line of all the splits of one file, counted in corners.
struct SplitProgress {
  Progress& shown;
  uint64_t done = 0;  // corners of the faces already split
};

// Appends the pieces of the face whose corners (point indices, in order)
// are given to out. Every piece keeps the face's winding, and a corner
// repeated right after itself is taken once. A face of n distinct corners
// gives n - 2 triangles (c == d); one that is left with three or four
// corners is passed as one triangle or quad.
//
// The plane is the face's Newell normal; the corners are projected onto it
// in double precision. An ear is clipped when its corner is convex, its
// angle not degenerate (sine above 1e-9) and no corner that was not convex
// at the start lies in it or on it; the search for the next ear starts
// after the last one clipped. When no such ear is left (a face that folds
// over itself or has collapsed to a line), the most convex corner is
// clipped, so every corner still ends up in a piece and the pieces stay
// joined by their shared sides.
//
// progress, when given, is advanced by the face's corners.
void SplitFace(const int32_t* corners, size_t count, const std::vector<Vector>& points,
               std::vector<Polygon>& out, SplitProgress* progress = nullptr);

}  // namespace runner
