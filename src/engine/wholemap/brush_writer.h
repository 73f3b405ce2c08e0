// The first generation's brush actors as the map's text: every brush of the whole map (the
// builder brush, the world, liquid sheets, the sky box, movers, walls and illusions) opens, takes
// its polygons and closes here. The newer editors' brushes are newer_map.cpp's.
//
//   BrushWriter brush(text);
//   brush.begin("Brush", text.names.next("Brush"), Csg::subtract);
//   brush.beginModel();                    // Model1.. unless named
//   brush.polygon(points, {name, sky, &texInfo, q, entry});
//   brush.endModel();
//   brush.end();                           // lines of the actor's own may come before it
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/geometry/vec3.h"
#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/map_stages.h"

enum class Csg { add, subtract, active };

// What a Polygon block carries beside its points; the default: nothing, the editor textures it.
struct PolygonLook {
    std::string_view texture;   // " Texture=NAME" when not empty
    bool fakeBackdrop = false;  // " Flags=128": a sky face's piece
    // Origin k M base and the exact TextureU and TextureV of the projection with the entry's
    // stretch (putExactTextureLines), when set.
    const BspTexInfo* texInfo = nullptr;
    Vec3 base;
    const TextureEntry* entry = nullptr;
};

class BrushWriter {
public:
    explicit BrushWriter(MapText& text) : text_(text) {}

    // "Begin Actor Class=CLS Name=NAME", its CsgOper, PolyFlags when not 0 and Location when not
    // at the origin.
    void begin(std::string_view cls, std::string_view name, Csg csg, long long polyFlags = 0, Vec3 location = {});
    // The model's opening line and "Begin PolyList"; the next free ModelN when `model` is empty.
    void beginModel(std::string model = {});
    // Points counter-clockwise seen from outside the brush in the map's frame, written k M p
    // and in reverse order with the mirror, which turns the winding round.
    void polygon(std::span<const Vec3> points, const PolygonLook& look = {});
    // Points already in the output frame, written as they are.
    void polygonAsWritten(std::span<const Vec3> points);
    // A face of the map as the writer writes it (it may split the face).
    void face(PolyListWriter<MapRecords>& writer, const MapFace& face, bool reverse);
    // "End PolyList", " End Brush" and the actor's Brush line.
    void endModel();
    // The whole model `index` as the writer writes it, between the model's lines.
    void model(PolyListWriter<MapRecords>& writer, std::int32_t index);
    void end();

private:
    void openModel(std::string model);
    void closeModel();

    MapText& text_;
    std::string model_;
};
