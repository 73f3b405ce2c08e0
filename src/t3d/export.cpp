// -a and -e: one T3D file per model, named after the input file and the model number.
#include "t3d/export.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bsp/bsp_file.h"
#include "cli/console.h"
#include "cli/options.h"
#include "platform/output_guard.h"
#include "engine/t3d/t3d_stream.h"
#include "t3d/writer.h"

void splitPath(const char* path, std::string* directoryOut, std::string* baseOut) {
    const char* slash = std::strrchr(path, '\\');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (directoryOut) directoryOut->assign(path, name);
    if (baseOut) {
        if (dot) baseOut->assign(name, dot);
        else baseOut->clear();
    }
}

std::string outputName(const char* inputPath, int modelNumber) {
    std::string name;
    splitPath(inputPath, nullptr, &name);
    char number[16];
    std::snprintf(number, sizeof number, "%03d", modelNumber);
    return name + number + ".t3d";
}

void setExportValues(std::int32_t index) {
    mirrorFactor = gOptions.mirrorX ? -1.0f : 1.0f;
    reverseVertexOrder = (index == 0) != (gOptions.insideOut != 0);
}

int BspFile::exportModel(std::int32_t index) const {
    const std::string name = outputName(gOptions.inputPath, index);
    // Binary mode: the line ends are written as CR LF by the writer on every platform.
    std::FILE* file = openGuardedOutput(name.c_str());
    if (!file) {
        formattedWrite("Couldn't open output file '%s'.\n", name.c_str());
        return 0;
    }
    // The writer buffers for itself; the stream's own buffer would only split its writes.
    std::setvbuf(file, nullptr, _IONBF, 0);
    setExportValues(index);
    int written = 0;
    try {
        T3dStream out(file);
        models[index].writePolyList(out);
        written = out.flush();
    } catch (const std::bad_alloc&) {
        // Out of memory for the output buffer or the line caches: as a write that failed.
    }
    if (!closeGuardedOutput(file, name.c_str(), written != 0)) {
        // A partial brush would paste as a broken one: leave no file rather than a wrong one.
        formattedWrite("Couldn't write output file '%s'.\n", name.c_str());
        return 0;
    }
    return 1;
}

int BspFile::convertModels() const {
    const ClassicExport exportScope;  // one writer, one cache, for every model of the export
    if (gOptions.modelNumber == -1) {
        for (std::int32_t m = 0; m < modelCount; ++m)
            if (!exportModel(m)) return 0;
        formattedWrite("Converted %d model(s).\n", modelCount);
        return 1;
    }
    if (gOptions.modelNumber < 0 || gOptions.modelNumber >= modelCount) {
        lineWrite("Model number out of range.");
        return 0;
    }
    if (!exportModel(gOptions.modelNumber)) return 0;
    formattedWrite("Converted model #%d.\n", gOptions.modelNumber);
    return 1;
}
