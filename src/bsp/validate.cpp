// Structural check of every model and of the faces in its range, run before any output so
// that listing and export can follow indices without checking them again.
#include <cstdint>

#include "bsp/bsp_file.h"

namespace {

int edgeInside(std::int32_t s) { return surfEdgeIndex(s) < static_cast<std::uint32_t>(gBsp.edgeCount); }

}  // namespace

int BspFace::isValid() const {
    if (firstEdge < 0) return 0;
    if (numEdges < 3) return 0;
    if (std::int64_t(firstEdge) + numEdges > gBsp.surfEdgeCount) return 0;
    if (texInfo >= gBsp.texInfoCount) return 0;
    if (static_cast<std::uint32_t>(gBsp.texInfos[texInfo].mipTex) >= gBsp.textureCount()) return 0;

    const std::int32_t* refs = &gBsp.surfEdges[firstEdge];
    if (!edgeInside(refs[0])) return 0;
    std::uint32_t prev = surfEdgeEndVertex(refs[0]);
    if (prev >= static_cast<std::uint32_t>(gBsp.vertexCount)) return 0;
    for (int k = 1; k < numEdges; ++k) {
        const std::int32_t e = refs[k];
        if (!edgeInside(e)) return 0;
        if (surfEdgeEndVertex(e) >= static_cast<std::uint32_t>(gBsp.vertexCount)) return 0;
        if (surfEdgeStartVertex(e) != prev) return 0;  // each edge starts where the last one ended
        prev = surfEdgeEndVertex(e);
    }
    return surfEdgeStartVertex(refs[0]) == prev;  // and the loop closes
}

int BspModel::isValid() const {
    if (firstFace < 0 || numFaces < 0) return 0;
    if (std::int64_t(firstFace) + numFaces > gBsp.faceCount) return 0;
    for (std::int32_t f = firstFace; f < firstFace + numFaces; ++f)
        if (!gBsp.faces[f].isValid()) return 0;
    return 1;
}

int BspFile::validate() const {
    for (std::int32_t m = 0; m < modelCount; ++m)
        if (!models[m].isValid()) return 0;
    return 1;
}
