// The structural check of a loaded map: every model's face range and every face of it lies
// inside its tables, names a projection and a texture entry, and walks a closed loop of edges.
// Run before any output, so that listing and writing can follow indices without checking them
// again. Nothing is printed: the result says where the map first went wrong.
#pragma once

#include <cstdint>

#include "engine/map/map.h"

// Why a model or face is unusable; `none` when it is sound.
enum class MapFault { none, faceRange, edgeRange, tooFewEdges, projection, texture, edgeOutside, vertexOutside, openLoop };

struct MapCheck {
    bool sound = true;
    std::int32_t model = -1;  // the first model that is not, or -1
    std::int32_t face = -1;   // its first face that is not, or -1 when the model's range is the fault
    MapFault fault = MapFault::none;
};

template <class Records>
MapFault checkFace(const MapTables<Records>& map, const typename Records::Face& face) {
    if (face.firstEdge < 0) return MapFault::edgeRange;
    if (face.numEdges < 3) return MapFault::tooFewEdges;
    if (std::int64_t(face.firstEdge) + face.numEdges > map.surfEdgeCount) return MapFault::edgeRange;
    const std::uint32_t texInfo = static_cast<std::uint32_t>(face.texInfo);
    if (texInfo >= static_cast<std::uint32_t>(map.texInfoCount)) return MapFault::projection;
    if (static_cast<std::uint32_t>(map.texInfos[texInfo].mipTex) >= map.textureCount()) return MapFault::texture;

    const FaceCorners corners(map, face);
    const auto edgeInside = [&](int k) {
        return surfEdgeIndex(corners.edgeRef(k)) < static_cast<std::uint32_t>(map.edgeCount);
    };
    const std::uint32_t vertices = static_cast<std::uint32_t>(map.vertexCount);
    if (!edgeInside(0)) return MapFault::edgeOutside;
    std::uint32_t prev = corners.end(0);
    if (prev >= vertices) return MapFault::vertexOutside;
    for (int k = 1; k < corners.size(); ++k) {
        if (!edgeInside(k)) return MapFault::edgeOutside;
        if (corners.end(k) >= vertices) return MapFault::vertexOutside;
        if (corners[k] != prev) return MapFault::openLoop;  // each edge starts where the last one ended
        prev = corners.end(k);
    }
    return corners[0] == prev ? MapFault::none : MapFault::openLoop;  // and the loop closes
}

// `none` when the model's face range and every face in it are sound; `firstBad` is set to
// the first face that is not (-1 when the range itself is the fault).
template <class Records>
MapFault checkModel(const MapTables<Records>& map, const typename Records::Model& model, std::int32_t& firstBad) {
    firstBad = -1;
    if (model.firstFace < 0 || model.numFaces < 0) return MapFault::faceRange;
    if (std::int64_t(model.firstFace) + model.numFaces > map.faceCount) return MapFault::faceRange;
    for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
        const MapFault fault = checkFace(map, map.faces[f]);
        if (fault != MapFault::none) {
            firstBad = f;
            return fault;
        }
    }
    return MapFault::none;
}

template <class Records>
MapCheck checkMap(const MapTables<Records>& map) {
    for (std::int32_t m = 0; m < map.modelCount; ++m) {
        std::int32_t face = -1;
        const MapFault fault = checkModel(map, map.models[m], face);
        if (fault != MapFault::none) return {false, m, face, fault};
    }
    return {};
}
