// Per-model values the polygon writer reads, set by the export before each model.
#pragma once

#include <cstdint>

#include "bsp/records.h"

class T3dStream;

extern float mirrorFactor;        // -1 mirrors X (the default), +1 keeps it
extern int reverseVertexOrder;    // nonzero: each face's vertices last to first

// While one lives, the PolyLists written share their caches of formed lines: an export's
// settings and tables stay the same from model to model. Lists written without one, or after
// a change of scale, mirror or water setting, start their caches afresh.
class SharedLineCaches {
public:
    SharedLineCaches();
    ~SharedLineCaches();
    SharedLineCaches(const SharedLineCaches&) = delete;
    SharedLineCaches& operator=(const SharedLineCaches&) = delete;
};

// The point transform and its Vertex triple (the label is written by the caller).
void writeVertexLine(T3dStream& out, const Vector3& point);

// 1 when the face is sky: a special face whose texture name starts with lower-case "sky".
// A directory entry or name that does not lie in the texture lump counts as not sky.
int isSkyFace(const BspTexInfo& ti);
