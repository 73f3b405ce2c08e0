/*
 * Streams one brush actor at a time as lines of map text, keeping only the model's name between
 * calls. Callers supply the order, which is not checked: begin, one model, then end. A model is
 * filled either piece by piece between beginModel and endModel, or whole by model(), which opens
 * and closes it itself. polygon() passes its points through MapText's frame, while
 * polygonAsWritten() expects them already there.
 */
#include "engine/wholemap/brush_writer.h"

#include "engine/t3d/t3d_stream.h"

namespace {

// Indexed by the enumerator's value, so the order must match Csg: subtract is 1 and picks
// CSG_Subtract.
constexpr std::string_view kCsgOper[] = {" CsgOper=CSG_Add", " CsgOper=CSG_Subtract", " CsgOper=CSG_Active"};
constexpr std::string_view kVertex = "    Vertex   ";

}  // namespace

void BrushWriter::begin(std::string_view cls, std::string_view name, Csg csg, long long polyFlags, Vec3 location) {
    text_.line("Begin Actor Class=" + std::string(cls) + " Name=" + std::string(name));
    text_.line(kCsgOper[int(csg)]);
    if (polyFlags != 0) text_.property("PolyFlags", polyFlags);
    if (location.x != 0 || location.y != 0 || location.z != 0) text_.location(location);
}

void BrushWriter::openModel(std::string model) {
    // Kept because closeModel repeats the name in the actor's Brush line, which must match the
    // Begin Brush line.
    model_ = model.empty() ? text_.names.next("Model") : std::move(model);
    text_.line(" Begin Brush Name=" + model_);
}

void BrushWriter::closeModel() {
    text_.line(" End Brush");
    text_.line(" Brush=Model'MyLevel." + model_ + "'");
}

void BrushWriter::beginModel(std::string model) {
    openModel(std::move(model));
    text_.line("Begin PolyList");
}

void BrushWriter::polygon(std::span<const Vec3> points, const PolygonLook& look) {
    std::string start = "  Begin Polygon";
    if (!look.texture.empty()) start += " Texture=" + std::string(look.texture);
    if (look.fakeBackdrop) start += " Flags=128";
    text_.line(start);
    if (look.texInfo)
        putExactTextureLines(text_.stream(), *look.texInfo, look.base, look.entry, text_.frame().k, text_.frame().mirror);
    const std::size_t n = points.size();
    const bool mirrored = text_.mirrored();
    // Of 4 points, a mirrored frame writes 3, 2, 1, 0.
    for (std::size_t i = 0; i < n; ++i) text_.point(kVertex, points[mirrored ? n - 1 - i : i]);
    text_.line("  End Polygon");
}

void BrushWriter::polygonAsWritten(std::span<const Vec3> points) {
    text_.line("  Begin Polygon");
    for (const Vec3& p : points) text_.label(kVertex, p.x, p.y, p.z);
    text_.line("  End Polygon");
}

void BrushWriter::face(PolyListWriter<MapRecords>& writer, const MapFace& face, bool reverse) {
    writer.writePolygon(text_.stream(), face, reverse);
}

void BrushWriter::endModel() {
    text_.line("End PolyList");
    closeModel();
}

void BrushWriter::model(PolyListWriter<MapRecords>& writer, std::int32_t index) {
    openModel({});
    writer.writeModel(text_.stream(), index);  // its own PolyList lines
    closeModel();
}

void BrushWriter::end() { text_.line("End Actor"); }
