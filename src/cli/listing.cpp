// The -l report: one line per model so the user can pick a number for -e.
#include <cmath>
#include <cstdio>

#include "bsp/bsp_file.h"
#include "cli/console.h"

namespace {

// One extent as glibc's "%.2f" writes it. mingw's printf drops the sign of a NaN (glibc
// writes "-nan" for the NaN of inf - inf), so a NaN is spelled here.
struct Extent {
    char text[64];  // the widest finite extent, twice the largest float, has 39 digits
    explicit Extent(double v) {
        if (std::isnan(v)) std::snprintf(text, sizeof text, "%snan", std::signbit(v) ? "-" : "");
        else std::snprintf(text, sizeof text, "%.2f", v);
    }
};

}  // namespace

void BspFile::listModels() const {
    lineWrite("Dump of models in this BSP...");
    for (std::int32_t i = 0; i < modelCount; ++i) {
        const BspModel& m = models[i];
        formattedWrite("# %d: \t", i);
        // Extents in map units as stored: scale and mirror do not apply here.
        formattedWrite("Faces: %d  \tApprox. size: %s x %s x %s\n", m.numFaces,
                       Extent(double(m.maxs.x) - double(m.mins.x)).text,
                       Extent(double(m.maxs.y) - double(m.mins.y)).text,
                       Extent(double(m.maxs.z) - double(m.mins.z)).text);
    }
    formattedWrite("-- %d models total.\n", modelCount);
}
