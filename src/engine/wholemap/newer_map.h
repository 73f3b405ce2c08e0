// The whole map for the newer editors (UE4, UE5): the stages of the `Begin Map` / `Begin Level`
// file their File > Import reads, for `tarvelon-kit map --editor ue4|ue5`. The driver, the
// carving (without the 16-point split), the texture pieces and the entity reading are the first
// generation's (whole_map.h, map_stages.h); what differs is what these editors need of the text:
// - Their levels start empty: the first actor is one additive box enclosing model 0's box by
//   kNewerBoxMargin map units on every side, then the open space as subtractive brushes, then
//   each brush entity (but triggers, and models without faces) as an additive brush at rest, so
//   that the carving does not take it away again. Every brush says its BrushType: one left at
//   the default is destroyed.
// - Classes by path: /Script/Engine.Brush and so on for UE5, the short Brush for UE4.
// - Polygons: no 16-vertex split (the editor takes up to 255 a node), and no cut along the
//   map's faces that reads back off its plane or with an edge under 0.03 as floats
//   (map_stages.h), and a polygon bent past the editor's plane tolerance folded into flat
//   triangles; a polygon is left out when its points as written, read back as floats with
//   consecutive equal ones merged, are fewer than 3 (the editor would crash) or have no area (it
//   would drop it): squared length of the summed (v[i-1] - v0) x (v[i] - v0) below
//   kNewerLeastNormal, twice the editor's bound.
//   Each faces out of its brush: (v1 - v0) x (v2 - v0) points out in the file's frame.
// - Texture lines in repeats of the material's image: TextureU = M sv S / (w k) and TextureV =
//   M tv S / (h k), w x h the texture's own size, S the editor's texel scale, Origin k M Q with Q
//   on the written polygon's plane and Q . sv = -so, Q . tv = -to (polygon_fit.h), so that at
//   every vertex ((P - Origin) . TextureU) / S = s / w. `Texture=` names the material by its
//   object path (python_script.h); a texture whose size is not known gets no texture lines. No
//   Pan lines, no sky flag (the editor keeps none for it).
// - Water, slime and lava: carved like air, and each liquid brush also a volume of its shape:
//   water a PhysicsVolume, slime and lava a PainCausingVolume, all with bWaterVolume=True (the
//   player swims in all three), slime 4 and lava 50 damage a second (Quake's, feet in); but a
//   liquid region whose every surface is *tele (liquids.h) is a teleporter field: no volume.
// - PlayerStart: Location k M origin, Rotation in degrees, Yaw = angle (180 - angle mirrored).
// - Lights (entity_roles.h): each light entity a PointLight, a SpotLight when it has a
//   direction, at k M origin; AttenuationRadius k x reach (where Quake's linear falloff ends),
//   no inverse-square falloff and LightFalloffExponent 2 (within 0.08 RMS of a linear fall),
//   Intensity kNewerLightPerUnit x light x the light scale (negative darkens, as in Quake),
//   LightColor from `_color`, Movable (at most four stationary lights may overlap, and Quake
//   maps have hundreds); a spot's OuterConeAngle half its cone (at most kNewerLargestCone),
//   InnerConeAngle half its soft cone, else the outer one (Quake's hard edge), its Rotation
//   along its direction as written. Styles are not animated: a styled light shines steady.
//   A map with sky faces also gets a DirectionalLight, the sun, shining the way the
//   worldspawn's sun keys say (straight down without) with Intensity pi x sunlight / 128 lux
//   (pi without sunlight: a face turned to it drawn as its texture is), the atmosphere's sun,
//   a SkyLight capturing the sky in real time, and a SkyAtmosphere for it to capture.
//   Each light's one component is declared and given its properties under the name the
//   engine gives it (LightComponent0, a sky light's SkyLightComponent0): the import matches
//   the text to the actor's own component by name, and another name makes an extra one.
// Names: Box, Brush_1.. for the world, each brush entity after its targetname (else its
// classname), volumes WaterVolume_1.., SlimeVolume_1.., LavaVolume_1.., PlayerStart_1..,
// PointLight_1.., SpotLight_1.., Sun, SkyLight, SkyAtmosphere;
// models Model_<actor>. Lines are indented as in the first generation's file.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/t3d/export_settings.h"
#include "engine/textures/texture_table.h"
#include "engine/wholemap/map_stages.h"

// Their scale unit and vertex limit are the generation's traits (editor_generation.h).
constexpr double kNewerBoxMargin = 64;          // map units
constexpr double kNewerLeastNormal = 2e-4;      // squared, in output units

// The lightmap value Quake's renderer draws a texture at as it is (twice that: twice as bright).
constexpr double kQuakeTexelLight = 128;
// With inverse-square falloff off, the newer editors light a surface facing a light at distance
// d by albedo x Intensity x (1 - (d / r)^2)^2 / pi at exposure 1; Quake by texture x (light - d)
// / 128. The factor makes the two equal for a default light (300, r its reach) 56 units away:
// Quake's player's height.
constexpr double kNewerLightPerUnit = [] {
    constexpr double light = 300, d = 56, pi = 3.14159265358979323846;
    constexpr double fall = (1 - d * d / (light * light)) * (1 - d * d / (light * light));
    return pi * (light - d) / kQuakeTexelLight / (light * fall);
}();
constexpr double kNewerLargestCone = 80;  // degrees: the editors' most for OuterConeAngle

// Per texture directory entry: the material's object path, and S / w and S / h as the factors
// the exact texture lines take (0 when the size is not known).
std::vector<TextureEntry> newerTextures(const MapTextures& textures, const WholeMapSettings& settings);

// The stages, in the order the driver runs them.
void writeNewerBox(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeNewerWorldBrushes(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeNewerBrushEntities(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeNewerVolumes(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeNewerPlayerStarts(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeNewerLights(MapText& text, const MapScene& scene, WholeMapCounts& counts);
void writeNewerSky(MapText& text, const MapScene& scene, WholeMapCounts& counts);

// The Yaw in degrees, 0 <= yaw < 360, of an entity's `angle` as the map is written.
double newerYaw(double angle, bool mirrored);
