// The classic program's polygon writer: the per-model values the export sets before each
// model, and the two record operations (BspModel::writePolyList, BspFace::writePolygon) that
// write gBsp's records under gOptions and those values through the engine's writer.
#pragma once

#include <cstdint>

#include "bsp/records.h"
#include "engine/t3d/export_settings.h"
#include "engine/t3d/poly_writer.h"

extern float mirrorFactor;        // -1 mirrors X (the default), +1 keeps it
extern int reverseVertexOrder;    // nonzero: each face's vertices last to first

using ClassicWriter = PolyListWriter<ClassicRecords>;
extern template class PolyListWriter<ClassicRecords>;

// gOptions and mirrorFactor as one settings value.
ExportSettings classicSettings();

// While an export is open, its lists share one writer, and so one cache, made for gBsp at the
// first list (and again should the settings change); a list or polygon written with no export
// open gets a writer of its own. convertModels opens one for the models it writes.
class ClassicExport {
public:
    ClassicExport();
    ~ClassicExport();
    ClassicExport(const ClassicExport&) = delete;
    ClassicExport& operator=(const ClassicExport&) = delete;
};

// The point transform and its Vertex triple with the line end, at p (the label is the
// caller's); returns the end.
char* writeVertexLine(char* p, const Vector3& point);

// 1 when the projection of gBsp is sky by its texture name (see isSkyFace in the engine).
int isSkyFace(const BspTexInfo& ti);
