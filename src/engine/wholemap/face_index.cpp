#include <cmath>

#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/map_stages.h"

FaceIndex indexWorldFaces(const Map& map, const openspace::Tree& tree, const std::vector<TextureEntry>& textures) {
    FaceIndex index;
    index.byPlane.resize(tree.planes.size());
    const MapModel& world = map.models[0];
    index.faces.reserve(std::size_t(world.numFaces));
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        const FaceCorners corners(map, face);
        WorldFace wf;
        for (int k = 0; k < corners.size(); ++k) {
            const Vector3& v = map.vertices[corners[k]];
            wf.points.push_back({v.x, v.y, v.z});
        }
        openspace::FacePolygon fp{wf.points, {}, 0, -1};
        // Stored clockwise seen from the open space: the right-handed normal looks away from it.
        const Vec3 n = areaNormal(fp.points);
        const double length = std::sqrt(dot(n, n));
        if (!(length > 0)) continue;
        fp.normal = (-1.0 / length) * n;
        fp.dist = dot(fp.normal, centroid(fp.points));
        const BspTexInfo& ti = map.texInfos[face.texInfo];
        wf.texInfo = &ti;
        const std::size_t mip = static_cast<std::uint32_t>(ti.mipTex);
        if (mip < textures.size()) wf.texture = &textures[mip];
        wf.sky = isSkyFace(map, ti) != 0;
        fp.key = std::int64_t(index.faces.size());
        index.faces.push_back(std::move(wf));
        // A face lying on the plane it names is looked for only on that plane's polygons.
        const std::uint32_t plane = static_cast<std::uint32_t>(face.plane);
        bool onIt = plane < tree.planes.size();
        if (onIt) {
            const openspace::Plane& pl = tree.planes[plane];
            const Vec3 pn{pl.normal[0], pl.normal[1], pl.normal[2]};
            onIt = std::fabs(std::fabs(dot(pn, fp.normal)) - 1) < 0.01;
            for (const Vec3& p : fp.points)
                if (!(std::fabs(dot(pn, p) - pl.dist) < 0.1)) onIt = false;
        }
        (onIt ? index.byPlane[plane] : index.loose).push_back(std::move(fp));
    }
    return index;
}
