// The map input of the fuzz targets that convert (load_fuzz, kit_convert_fuzz): the bytes as a
// stream for load(), and the work a loaded map asks for.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bsp/bsp_file.h"

// A map file can ask for far more work than its size: faces may share one long edge loop and
// models may share faces. Past this many edge steps the input is skipped, not converted.
constexpr std::int64_t kEdgeStepLimit = 500'000;

// The bytes as a read stream: in memory, or through a tmpfile when fmemopen refuses (an empty
// input); null when neither can be had. `bytes` must outlive the stream.
inline std::FILE* openMapInput(const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = bytes.empty() ? nullptr : ::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (f) return f;
    f = std::tmpfile();
    if (!f) return nullptr;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

// Validation and conversion each take at most this many edge steps (sum over the models of
// the edges of the faces in their ranges, ranges clipped to the table); counting stops past
// the limit.
inline std::int64_t edgeSteps() {
    std::vector<std::int64_t> before(std::size_t(gBsp.faceCount) + 1, 0);
    for (std::int32_t f = 0; f < gBsp.faceCount; ++f) before[std::size_t(f) + 1] = before[std::size_t(f)] + gBsp.faces[f].numEdges;
    std::int64_t steps = 0;
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
        const BspModel& model = gBsp.models[m];
        const std::int64_t first = std::clamp<std::int64_t>(model.firstFace, 0, gBsp.faceCount);
        const std::int64_t last = std::clamp<std::int64_t>(std::int64_t(model.firstFace) + model.numFaces, first, gBsp.faceCount);
        steps += before[std::size_t(last)] - before[std::size_t(first)] + 1;
        if (steps > kEdgeStepLimit) return steps;
    }
    return steps;
}

// A run starts with a zero-filled map and frees the map's tables when it ends: balanced
// allocations spare libFuzzer its leak re-runs.
struct FreshMap {
    FreshMap() { gBsp = BspFile(); }
    ~FreshMap() { gBsp = BspFile(); }
};
