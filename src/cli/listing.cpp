// The -l report: one line per model so the user can pick a number for -e.
#include "bsp/bsp_file.h"
#include "cli/console.h"

void BspFile::listModels() const {
    lineWrite("Dump of models in this BSP...");
    for (std::int32_t i = 0; i < modelCount; ++i) {
        const BspModel& m = models[i];
        formattedWrite("# %d: \t", i);
        // Extents in map units as stored: scale and mirror do not apply here.
        formattedWrite("Faces: %d  \tApprox. size: %.2f x %.2f x %.2f\n", m.numFaces,
                       double(m.maxs.x) - double(m.mins.x), double(m.maxs.y) - double(m.mins.y),
                       double(m.maxs.z) - double(m.mins.z));
    }
    formattedWrite("-- %d models total.\n", modelCount);
}
