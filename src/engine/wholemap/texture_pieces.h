// Cuts a brush polygon of the open space carver along the map faces that lie on it, so that
// each piece can carry the texture of the one face it lies on. For the whole-map writer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/wholemap/open_space.h"

namespace openspace {

// A face of the map as the map stores it: its points, and its plane facing the way the face is
// seen, which is into open space (the map's plane negated when the face is on its back side).
struct FacePolygon {
    std::vector<Vec3> points;
    Vec3 normal;
    double dist = 0;
    std::int64_t key = -1;  // the caller's: a texture, and later a sky flag
};

struct TexturePiece {
    std::vector<Vec3> points;  // the brush polygon's winding, at most maxPoints points
    std::int32_t face = -1;    // index into the faces given; -1: on no face
};

struct PieceSettings {
    double onPlane = 0.10;   // a face this near the polygon's plane lies on it (the editor's own)
    double minWidth = 1.0 / 64;  // a cut that would leave a piece thinner than this is not made
    double minEdge = 1.0 / 64;   // a cut meets an edge this near one of its ends at that end
    // A cut that would leave a piece of less area than this (or an edge under minEdge) is not
    // made: written at the default scale, 0.02 units², four times what the editor drops.
    double minArea = 0.011;
    std::size_t maxPoints = editorTraits(EditorGeneration::ue1).vertexLimit;
};

// The faces that lie on the polygon are those whose normal is within 8 degrees of the reverse of
// the polygon's outward normal, every point of the polygon within onPlane of the face's plane
// (the face's normal is a unit vector): a subtractive brush's
// polygon faces out of the open space, into the solid, while the wall's face looks into the open
// space, so the two look opposite ways; a face looking the polygon's own way belongs to the solid
// on the other side (the floor of a room above a thin slab, say) and is passed over.
// The polygon is cut by each such face in the order given: the part inside the face becomes a
// piece carrying it, what is outside goes on to the next face, as convex pieces; what no face
// covers comes out with face -1 (an inner wall between two open cells has no face). A cut that
// would leave a sliver thinner than minWidth on either side is not made, so that a face edge
// within the tolerance of the polygon's own edge leaves no strip behind, nor is one that would
// leave a piece under minArea or an edge under minEdge; a part left over that
// way carries the first face on the polygon whose outline holds its centre within minWidth. Cuts add points on the
// polygon's edges that its neighbours in the brush do not have: the pieces tile the polygon,
// the brush stays closed as a set, and the edges meet with T-junctions.
std::vector<TexturePiece> texturePieces(const BrushPolygon& polygon, std::span<const FacePolygon> faces,
                                        const PieceSettings& settings = {});

struct JoinSettings {
    double onEdge = 1e-6;         // a point this near an edge, between its ends, lies on it
    double minEdge = 1.0 / 64;    // a point nearer than this to an end of an edge stays out of it
    std::size_t maxPoints = 16;
};

// The pieces of one brush, of all its polygons together, made to meet edge to edge: each point
// of the brush lying on a piece's edge (within onEdge of it) goes into that edge, so that every
// edge has its reverse, point for point, in a neighbour. The editor's closure test otherwise
// runs a long edge back along the line through a short piece's edge, whose direction the
// written decimals (or a float) leave too rough that far out. A point nearer than minEdge to
// an end of the edge stays out of it, since the editor would weld the two. Pieces of fewer
// than 3 points go; a piece past maxPoints is cut along diagonals between points on different
// sides. `face` is kept.
void joinPieces(std::vector<TexturePiece>& pieces, const JoinSettings& settings = {});

}  // namespace openspace
