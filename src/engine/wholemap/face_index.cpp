#include <cmath>
#include <unordered_map>

#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/map_stages.h"

namespace {

// A face lies on a plane when its normal is within 1 % of the plane's (either way) and every
// point within 0.1 units of it.
constexpr double kNormalSlack = 0.01, kPointSlack = 0.1;

bool liesOn(const openspace::Plane& pl, Vec3 normal, std::span<const Vec3> points) {
    const Vec3 pn{pl.normal[0], pl.normal[1], pl.normal[2]};
    if (!(std::fabs(std::fabs(dot(pn, normal)) - 1) < kNormalSlack)) return false;
    for (const Vec3& p : points)
        if (!(std::fabs(dot(pn, p) - pl.dist) < kPointSlack)) return false;
    return true;
}

// The tree's planes by position, so that a face whose stored plane number does not name the
// plane it lies on still finds that plane without a search through all of them: a grid over
// the normal (either way round) and the distance, each plane in one cell, a face's neighbours
// looked at.
class PlaneGrid {
public:
    explicit PlaneGrid(std::span<const openspace::Plane> planes) : planes_(planes) {
        for (std::size_t i = 0; i < planes.size(); ++i) {
            const openspace::Plane& p = planes[i];
            const Vec3 n{p.normal[0], p.normal[1], p.normal[2]};
            if (!std::isfinite(dot(n, n)) || !std::isfinite(p.dist)) continue;
            cells_[key(cellOf(n, p.dist))].push_back(std::int32_t(i));
        }
    }

    // The lowest-numbered plane the face lies on, or -1; `tests` counts the planes tried.
    std::int32_t find(Vec3 normal, std::span<const Vec3> points, double dist, std::uint64_t& tests) const {
        std::int32_t best = -1;
        for (const double sign : {1.0, -1.0}) {
            const Cell c = cellOf(sign * normal, sign * dist);
            for (int d0 = -1; d0 <= 1; ++d0)
                for (int d1 = -1; d1 <= 1; ++d1)
                    for (int d2 = -1; d2 <= 1; ++d2)
                        for (int d3 = -1; d3 <= 1; ++d3) {
                            const auto it = cells_.find(key({c[0] + d0, c[1] + d1, c[2] + d2, c[3] + d3}));
                            if (it == cells_.end()) continue;
                            for (const std::int32_t i : it->second) {
                                ++tests;
                                if ((best < 0 || i < best) && liesOn(planes_[std::size_t(i)], normal, points)) best = i;
                            }
                        }
        }
        return best;
    }

private:
    using Cell = std::array<std::int64_t, 4>;
    // Cells wider than the slacks: a plane and a face on it are at most one cell apart.
    static Cell cellOf(Vec3 n, double dist) {
        const auto at = [](double v, double width) { return std::int64_t(std::floor(v / width)); };
        return {at(n.x, 0.05), at(n.y, 0.05), at(n.z, 0.05), at(dist, 1.0)};
    }
    static std::uint64_t key(const Cell& c) {
        std::uint64_t h = 0;
        for (const std::int64_t v : c) h = (h ^ std::uint64_t(v)) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
        return h;
    }
    std::span<const openspace::Plane> planes_;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> cells_;
};

}  // namespace

void facePoints(const Map& map, const MapFace& face, std::vector<Vec3>& out) {
    const FaceCorners corners(map, face);
    out.clear();
    out.reserve(std::size_t(corners.size()));
    for (int k = 0; k < corners.size(); ++k) {
        const Vector3& v = map.vertices[corners[k]];
        out.push_back({v.x, v.y, v.z});
    }
}

FaceIndex indexWorldFaces(const Map& map, const openspace::Tree& tree, const std::vector<TextureEntry>& textures) {
    FaceIndex index;
    index.byPlane.resize(tree.planes.size());
    const PlaneGrid grid(tree.planes);
    // Each plane stands for the lowest-numbered plane at its place, so that the faces on
    // planes stored twice come together.
    index.samePlane.resize(tree.planes.size());
    for (std::size_t i = 0; i < tree.planes.size(); ++i) {
        const openspace::Plane& p = tree.planes[i];
        const Vec3 n{p.normal[0], p.normal[1], p.normal[2]};
        const Vec3 onIt = double(p.dist) * n;
        const std::int32_t first = grid.find(n, std::span<const Vec3>(&onIt, 1), double(p.dist), index.work);
        index.samePlane[i] = first >= 0 ? first : std::int32_t(i);
    }
    // The box's sides as planes, outward.
    openspace::Plane box[6];
    for (int k = 0; k < 6; ++k) {
        const int axis = k / 2;
        const float sign = k % 2 ? 1.0f : -1.0f;
        box[k] = {{axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0},
                  sign * (k % 2 ? tree.maxs[axis] : tree.mins[axis])};
        const Vec3 n{box[k].normal[0], box[k].normal[1], box[k].normal[2]};
        const Vec3 onIt = double(box[k].dist) * n;
        const std::int32_t at = grid.find(n, std::span<const Vec3>(&onIt, 1), double(box[k].dist), index.work);
        index.boxPlane[std::size_t(k)] = at >= 0 ? index.samePlane[std::size_t(at)] : -1;
    }
    const MapModel& world = map.models[0];
    index.faces.reserve(std::size_t(world.numFaces));
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        WorldFace wf;
        facePoints(map, face, wf.points);
        openspace::FacePolygon fp{wf.points, {}, 0, -1};
        // Stored clockwise seen from the open space: the right-handed normal looks away from it.
        const Vec3 n = areaNormal(fp.points);
        if (!(length(n) > 0)) continue;
        fp.normal = -1.0 * normalized(n);
        fp.dist = dot(fp.normal, centroid(fp.points));
        const BspTexInfo& ti = map.texInfos[face.texInfo];
        wf.texInfo = &ti;
        const std::size_t mip = static_cast<std::uint32_t>(ti.mipTex);
        if (mip < textures.size()) wf.texture = &textures[mip];
        wf.sky = isSkyFace(map, ti, true) != 0;
        fp.key = std::int64_t(index.faces.size());
        index.faces.push_back(std::move(wf));
        // On the plane it names, or else the plane found where it lies, or a side of the box; a
        // face on none of them is looked for on every polygon.
        const std::uint32_t named = static_cast<std::uint32_t>(face.plane);
        ++index.work;
        std::int32_t plane = named < tree.planes.size() && liesOn(tree.planes[named], fp.normal, fp.points)
                                 ? std::int32_t(named)
                                 : grid.find(fp.normal, fp.points, fp.dist, index.work);
        if (plane >= 0) {
            index.byPlane[std::size_t(index.samePlane[std::size_t(plane)])].push_back(std::move(fp));
            continue;
        }
        int side = 0;
        while (side < 6 && !liesOn(box[side], fp.normal, fp.points)) ++side;
        (side < 6 ? index.onBox[std::size_t(side)] : index.loose).push_back(std::move(fp));
    }
    return index;
}
