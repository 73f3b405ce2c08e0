// The whole map as one binary glTF 2.0 file (.glb): the JSON, one buffer, the images as PNG in
// it. For `tarvelon-kit gltf`; the map is loaded and its tables checked (checkMap) by the caller.
//
// Choices the format leaves open, made once here:
// - Frame: gltf_frame.h. Triangles turn counter-clockwise seen from the face's front (the open
//   space); Quake stores a face clockwise from there, so its corners are taken backwards.
// - Geometry: every face of every model once, but for the tools' invisible textures
//   (isToolTexture); each face in triangles of its own vertices that tile it (polygon_triangles.h:
//   a fan would fold slivers over a face whose corners rounding left a hair off convex), the
//   corners in line with their neighbours within the floats' step left out, so that no triangle
//   turns by rounding alone; a face with no area left is left out. NORMAL is the face's plane,
//   TEXCOORD_0 (s / w, t / h) from its texture axes and the texture's own size.
// - Model 0: the node `world` (extras: the world's keys), its children `world_I_J_K`, one per
//   cube of kWorldCell map units (counted from the world's mins) that holds a face's centre,
//   each with one mesh of one primitive per material. A fixed cube bounds every piece in size
//   at any scale, so a renderer can cull it and Lumen sees rooms rather than one level-sized
//   mesh, and the pieces do not hang on how the compiler split the space.
// - Brush entities: a node each, named from targetname or else classname (names are made
//   unique by _2, _3..), at the model's origin (its vertices relative to it), extras holding
//   every key as a string (the last of a repeated key, as the game reads it) and "model": N;
//   a mesh when any face shows.
// - Starts and teleport destinations: empty nodes at their origin, turned by their angle about
//   up (their +X looks the way they face), extras every key.
// - Lights (KHR_lights_punctual), as the entity roles read them (entity_roles.h): a node at the
//   origin, range = k light / wait, colour from `_color`, intensity kCandelaPerLight x light x
//   N^2 candela (N^2 keeps the brightness at a scaled distance); with `mangle` or a target a
//   spot light pointing that way, its outer cone half the `angle` key (the full cone, 40
//   degrees by default), its inner cone half `_softangle`, else nine tenths of the outer.
// - Materials: one per texture a shown face uses, named as the textures command names the
//   image; baseColorTexture that texture's mip 0 through the palette (the texture's own in a
//   Half-Life map) as PNG, sampler magFilter NEAREST, minFilter NEAREST_MIPMAP_NEAREST (Quake's
//   own nearest texel from the nearest mip level), REPEAT both ways; sky textures unlit
//   (KHR_materials_unlit), liquids (`*`) alphaMode BLEND at kLiquidAlpha, both double-sided
//   off. A texture without pixels in the map (kept in a WAD) gets a grey material, no image.
#pragma once

#include <cstdint>
#include <string>

#include "engine/map/entities.h"
#include "engine/map/map.h"
#include "engine/textures/palette.h"
#include "engine/textures/texture_table.h"

constexpr double kWorldCell = 1024;       // map units
constexpr double kCandelaPerLight = 10;   // candela per unit of a light's `light` at N = 1
constexpr double kLiquidAlpha = 0.6;

struct GltfSettings {
    double scale = 0.032;  // k: metres per map unit, 0.032 N
    double n = 1;          // N, for the lights' intensity
};

struct GltfCounts {
    std::int64_t faces = 0;        // faces written
    std::int64_t toolFaces = 0;    // faces of the tools' invisible textures, left out
    std::int64_t flatFaces = 0;    // faces without area, left out
    std::int64_t triangles = 0;
    std::int64_t meshes = 0;
    std::int64_t worldPieces = 0;
    std::int64_t materials = 0, images = 0;
    std::int64_t brushEntities = 0, starts = 0, destinations = 0, lights = 0;
};

struct GltfResult {
    std::string error;  // empty: `glb` holds the file
    std::string glb;
    GltfCounts counts;
};

// `textures` read from the map's texture lump; `palette` for textures without one of their own.
GltfResult writeGltf(const Map& map, const EntityList& entities, const MapTextures& textures, const Palette& palette,
                     const GltfSettings& settings);
