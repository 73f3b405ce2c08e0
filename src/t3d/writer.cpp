// The classic record operations over the engine's writer: gBsp, gOptions and the two export
// values read here, and nowhere below.
#include "t3d/writer.h"

#include <optional>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "engine/t3d/poly_writer_impl.h"

template class PolyListWriter<ClassicRecords>;

float mirrorFactor = 0.0f;
int reverseVertexOrder = 0;

namespace {

struct ExportWriter {
    bool open = false;
    std::optional<ClassicWriter> writer;
};
ExportWriter gExport;  // the classic state's own, as gBsp and gOptions are

}  // namespace

ExportSettings classicSettings() {
    ExportSettings s;
    s.scale = gOptions.scale;
    s.mirror = mirrorFactor;
    s.insideOut = gOptions.insideOut != 0;
    s.textureCoords = gOptions.textureCoords != 0;
    s.includeWater = gOptions.includeWater != 0;
    return s;
}

ClassicExport::ClassicExport() { gExport.open = true; }

ClassicExport::~ClassicExport() {
    gExport.writer.reset();
    gExport.open = false;
}

char* writeVertexLine(char* p, const Vector3& point) { return formVertexLine(p, point, gOptions.scale, mirrorFactor); }

int isSkyFace(const BspTexInfo& ti) { return ::isSkyFace(gBsp, ti); }

void BspModel::writePolyList(T3dStream& out) const {
    const ExportSettings settings = classicSettings();
    if (!gExport.open) {
        ClassicWriter(gBsp, settings).writePolyList(out, *this, reverseVertexOrder != 0);
        return;
    }
    if (!gExport.writer || !(gExport.writer->settings() == settings)) gExport.writer.emplace(gBsp, settings);
    gExport.writer->writePolyList(out, *this, reverseVertexOrder != 0);
}

void BspFace::writePolygon(T3dStream& out) const {
    const ExportSettings settings = classicSettings();
    if (gExport.open && gExport.writer && gExport.writer->settings() == settings) {
        gExport.writer->writePolygon(out, *this, reverseVertexOrder != 0);
        return;
    }
    // One polygon alone is not worth a cache.
    ClassicWriter(gBsp, settings, ClassicWriter::Caching::off).writePolygon(out, *this, reverseVertexOrder != 0);
}
