/*
 * Turns a Quake map into level actors as text: liquid sheets and zones, a sky box, then movers,
 * brushes, triggers, teleporters, lights and player starts. One pass over the world's faces feeds
 * the liquid plan and picks the sky texture; a second pass goes over the entities and writes each
 * by its role. Train paths have to be worked out before the roles, because the roles depend on
 * which entities serve as path corners. A small text wrapper carries the output stream, the actor
 * names, the scale and the mirror through all of it, so positions stay in map units until the
 * moment they are printed.
 */
#include "engine/wholemap/playable_actors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/liquids.h"
#include "engine/wholemap/mover_keys.h"
#include "engine/wholemap/sky_box.h"
#include "engine/wholemap/triggers.h"
#include "engine/wholemap/whole_map.h"

namespace playable {

namespace {

// Separate bits, or-ed together for PolyFlags: a translucent liquid sheet that is also a portal
// gets 0x0400010C, written in decimal as 67109132.
constexpr long long kPortal = 0x04000000, kNotSolid = 0x8, kTwoSided = 0x100, kTranslucent = 0x4;

class Text {
public:
    Text(ActorText& t) : t_(t) {}
    void line(std::string_view s) {
        t_.out.put(s);
        t_.out.put("\r\n");
    }
    void begin(const char* cls) { line(std::string("Begin Actor Class=") + cls + " Name=" + t_.next(cls)); }
    std::string model() { return t_.next("Model"); }
    void end() { line("End Actor"); }
    void name(const char* property, const std::string& value) { line(std::string(" ") + property + "=" + value); }
    // A double quote would end the value early and a line break would end the property, so quotes
    // become apostrophes and control characters become spaces. The cast to unsigned char keeps
    // bytes from 128 up out of the control test where char is signed.
    void quoted(const char* property, const std::string& value) {
        std::string v;
        for (const char c : value) v += c == '"' ? '\'' : (static_cast<unsigned char>(c) < 32 ? ' ' : c);
        line(std::string(" ") + property + "=\"" + v + "\"");
    }
    void number(const char* property, double value) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " %s=%.6f", property, value);
        line(buffer);
    }
    void integer(const char* property, long long value) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " %s=%lld", property, value);
        line(buffer);
    }
    // A point or a displacement as written: k M applied.
    void vector(const std::string& property, Vec3 p) {
        // Only x takes the mirror's sign. With scale 1.35 and mirror -1, the point (100, 0, 20) is
        // written as X=-135, Y=0, Z=27.
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " %s=(X=%.6f,Y=%.6f,Z=%.6f)", property.c_str(), t_.mirror * t_.scale * p.x,
                      t_.scale * p.y, t_.scale * p.z);
        line(buffer);
    }
    // Writes the three numbers as given. Callers apply scale and mirror first, because positions
    // multiply by the scale while texture vectors divide by it.
    void label(std::string_view label, double x, double y, double z) {
        t_.out.put(label);
        char buffer[T3dStream::kTripleRoom];
        char* e = T3dStream::formatTriple(buffer, x, y, z);
        t_.out.put(std::string_view(buffer, std::size_t(e - buffer)));
    }
    void vertex(Vec3 p) { label("    Vertex   ", t_.mirror * t_.scale * p.x, t_.scale * p.y, t_.scale * p.z); }
    // Names that link entities go through safeTag here and wherever else a tag, event or teleport
    // target is written; all of them must use the same function, or a sender and its receiver stop
    // matching. A missing or empty key writes no line.
    void links(const EntityList::Entity& e) {
        if (const auto tag = e.find("targetname"); tag && !tag->empty()) name("Tag", safeTag(*tag));
        if (const auto event = e.find("target"); event && !event->empty()) name("Event", safeTag(*event));
    }
    double scale() const { return t_.scale; }
    double mirror() const { return t_.mirror; }
    bool mirrored() const { return t_.mirror < 0; }
    T3dStream& out() { return t_.out; }

private:
    ActorText& t_;
};

// substr shortens the count to what s holds, so a name shorter than the prefix, even an empty one,
// simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

ModelBox boxOf(const MapModel& m) { return {{m.mins.x, m.mins.y, m.mins.z}, {m.maxs.x, m.maxs.y, m.maxs.z}}; }

// The name inside the brush block and the one in the closing reference must be the same, so the
// caller draws it once from Text::model and passes it in.
void writeBrush(Text& t, PolyListWriter<MapRecords>& models, std::int32_t model, const std::string& brushModel) {
    t.line(" Begin Brush Name=" + brushModel);
    models.writeModel(t.out(), model);
    t.line(" End Brush");
    t.line(" Brush=Model'MyLevel." + brushModel + "'");
}

// Writes one actor per cylinder, all with the entity's own Tag, so that together they stand in for
// one volume. The callback runs once per actor, just before its end line, and must therefore write
// the same properties on every call.
void writeCylinders(Text& t, const char* cls, const std::vector<Cylinder>& cylinders, const EntityList::Entity& e,
                    const std::function<void()>& more) {
    for (const Cylinder& c : cylinders) {
        t.begin(cls);
        t.vector("Location", c.centre);
        // Lengths take the scale without the mirror, whose sign would make them negative.
        t.number("CollisionRadius", t.scale() * c.radius);
        t.number("CollisionHeight", t.scale() * c.halfHeight);
        if (const auto tag = e.find("targetname"); tag && !tag->empty()) t.name("Tag", safeTag(*tag));
        more();
        t.end();
    }
}

// Converts intensity, falloff and colour to byte properties. Without a readable _color the light
// stays white, which on this saturation scale is 255.
void writeLight(Text& t, const EntityList::Entity& e, PlayableCounts& counts) {
    double light = entityNumber(e, "light", 300), wait = entityNumber(e, "wait", 1);
    // wait is a divisor in the radius below. Written as a negated test, this also replaces a NaN,
    // which the test wait <= 0 would let through.
    if (!(wait > 0)) wait = 1;
    // Clamping comes before rounding, so a huge value never reaches llround, whose result would be
    // unspecified when out of range.
    const auto clampByte = [](double v) { return std::llround(std::clamp(v, 0.0, 255.0)); };
    long long hue = 0, saturation = 255;
    double rgb[3];
    if (const auto c = e.find("_color"); c && readNumbers(*c, rgb, 3) == 3) {
        // Colours come either as fractions or as 0 to 255; one component above 1 marks the whole
        // triple as the latter. "255 128 0" becomes (1, 0.502, 0), while "1 1 1" is kept as it is
        // and means white.
        const double top = std::max({rgb[0], rgb[1], rgb[2]});
        if (top > 1)
            for (double& v : rgb) v /= 255;
        for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
        const double hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
        const double d = hi - lo;
        double h = 0;
        if (d > 0) {
            // h counts sixths of the colour circle from red. Adding 6 before fmod wraps the
            // negative case: (1, 0, 0.5) gives -0.5, then 5.5, and ends as hue 234. Greys have d =
            // 0 and skip the division.
            if (hi == rgb[0]) h = std::fmod((rgb[1] - rgb[2]) / d + 6, 6);
            else if (hi == rgb[1]) h = (rgb[2] - rgb[0]) / d + 2;
            else h = (rgb[0] - rgb[1]) / d + 4;
        }
        const double s = hi > 0 ? d / hi : 0;
        hue = clampByte(h * 60 * 255 / 360);
        // The scale runs backwards: a pure colour gives 0 and a grey gives 255.
        saturation = clampByte((1 - s) * 255);
    }
    t.begin("Light");
    t.vector("Location", entityOrigin(e));
    // An intensity of 300 gives full brightness, 200 gives 170, and a negative one gives 0.
    t.integer("LightBrightness", clampByte(light * 255 / 300));
    // Solves 25 * (radius + 1) = scale * light / wait for the radius. At scale 1 with light 300
    // and wait 1 that is 11; very weak lights fall below zero and are clamped to 0.
    t.integer("LightRadius", clampByte(t.scale() * std::fabs(light) / wait / 25 - 1));
    t.integer("LightHue", hue);
    t.integer("LightSaturation", saturation);
    // A null result means the style has no matching type: no LightType line is written and the
    // light isn't counted as styled.
    if (const char* type = lightType(int(entityNumber(e, "style", 0)))) {
        t.name("LightType", type);
        ++counts.styledLights;
    }
    if (const auto tag = e.find("targetname"); tag && !tag->empty()) t.name("Tag", safeTag(*tag));
    t.end();
    ++counts.lights;
}

}  // namespace

// Requires at least one model, since model 0 is taken as the world, and valid face and
// texture-info indices. Liquids and sky come first, entities after them, all drawing names from
// the same ActorText.
PlayableCounts writePlayable(ActorText& actorText, const PlayableInput& in) {
    PlayableCounts counts;
    Text t(actorText);
    const Map& map = in.map;
    const MapModel& world = map.models[0];

    // Liquids and the sky from the world's faces, by their names in the map.
    std::vector<SurfaceFace> faces(std::size_t(std::max(world.numFaces, 0)));
    // Number of world faces per sky texture. The map is ordered by texture index, which makes the
    // choice between equally used textures repeatable.
    std::map<std::size_t, std::int64_t> skyUse;
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        // The cast turns a negative index into a huge one, so a single size test rejects both
        // kinds and leaves the name empty.
        const std::size_t mip = static_cast<std::uint32_t>(map.texInfos[face.texInfo].mipTex);
        const std::string_view name = mip < in.quakeNames.size() ? std::string_view(in.quakeNames[mip]) : std::string_view();
        // The second test matters because the chosen index is later used directly on in.textures.
        if (startsWith(name, "sky") && mip < in.textures.size()) ++skyUse[mip];
        // Entries are numbered from the world's first face, and the liquid sheets refer to faces
        // by that same number; firstFace is added back when a sheet is written.
        SurfaceFace& sf = faces[std::size_t(f - world.firstFace)];
        sf.tele = startsWith(name, "*tele");
        // Liquid surfaces are special faces; the probe of the tree needs no others.
        if (!startsWith(name, "*")) continue;
        const FaceCorners corners(map, face);
        for (int k = 0; k < corners.size(); ++k) {
            const Vector3& v = map.vertices[corners[k]];
            sf.points.push_back({v.x, v.y, v.z});
        }
    }
    const bool sky = !skyUse.empty();
    const LiquidPlan liquids = planLiquids(in.tree, faces, in.brushes, sky);
    counts.zones = liquids.zones;
    counts.regionsWithoutPortals = liquids.regionsWithoutPortals;

    ExportSettings sheetSettings;
    sheetSettings.scale = float(t.scale());
    sheetSettings.mirror = t.mirrored() ? -1.0f : 1.0f;
    sheetSettings.textureCoords = true;
    sheetSettings.includeWater = true;
    sheetSettings.style.textureLines = TextureLines::exact;
    sheetSettings.style.maxVertices = 16;
    sheetSettings.style.textureNames = true;
    sheetSettings.textures = &in.textures;
    PolyListWriter<MapRecords> faceWriter(map, sheetSettings);
    for (const LiquidSheet& sheet : liquids.sheets) {
        const bool tele = faces[sheet.face].tele;
        // Teleporter surfaces stay opaque while other liquids are translucent; all of them can be
        // passed through and seen from both sides.
        const long long flags = kNotSolid | kTwoSided | (tele ? 0 : kTranslucent) | (sheet.portal ? kPortal : 0);
        const std::string model = t.model();
        t.begin("Brush");
        t.line(" CsgOper=CSG_Add");
        t.integer("PolyFlags", flags);
        t.line(" Begin Brush Name=" + model);
        t.line("Begin PolyList");
        faceWriter.writePolygon(t.out(), map.faces[world.firstFace + std::int32_t(sheet.face)], true);
        t.line("End PolyList");
        t.line(" End Brush");
        t.line(" Brush=Model'MyLevel." + model + "'");
        t.end();
        ++counts.sheets;
        counts.teleSheets += tele;
    }
    static const char* const kZoneClass[3] = {"WaterZone", "SlimeZone", "LavaZone"};
    for (const LiquidRegion& r : liquids.regions) {
        if (!r.zone) continue;
        // Contents other than water and slime count as lava here. The number indexes both the
        // class names and the zone counts, so their orders must agree.
        const int kind = r.contents == openspace::kWater ? 0 : r.contents == openspace::kSlime ? 1 : 2;
        t.begin(kZoneClass[kind]);
        t.vector("Location", r.zonePoint);
        t.end();
        ++counts.liquidZones[kind];
    }
    if (sky) {
        // The sky texture most of the world's sky faces carry.
        std::size_t skyTexture = skyUse.begin()->first;
        // Only a strictly larger count replaces the current choice, so a tie keeps the lower
        // index: uses of 10, 12 and 12 for textures 3, 5 and 7 select 5.
        for (const auto& [mip, uses] : skyUse)
            if (uses > skyUse[skyTexture]) skyTexture = mip;
        const SkyBox box = skyBox({world.mins.x, world.mins.y, world.mins.z}, {world.maxs.x, world.maxs.y, world.maxs.z});
        const std::string model = t.model();
        t.begin("Brush");
        t.line(" CsgOper=CSG_Subtract");
        t.line(" Begin Brush Name=" + model);
        t.line("Begin PolyList");
        const TextureEntry& texture = in.textures[skyTexture];
        for (const openspace::BrushPolygon& polygon : box.brush.polygons) {
            t.line(texture.name.empty() ? "  Begin Polygon" : "  Begin Polygon Texture=" + texture.name);
            // A compiler's projection for the side's axis, zero at the origin, in the image's texels.
            const int axis = (-1 - polygon.on.plane) / 2;
            // Sides of the box have negative plane numbers: -1 and -2 give axis 0, -3 and -4 axis
            // 1, -5 and -6 axis 2. The two texture directions must lie within the side, so each
            // axis picks two that are perpendicular to it.
            const Vec3 s = axis == 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}, tv = axis == 2 ? Vec3{0, -1, 0} : Vec3{0, 0, -1};
            // Each side is axial, so all its points share the coordinate along the axis and the
            // first one is enough.
            const Vec3 q = axis == 0 ? Vec3{polygon.points[0].x, 0, 0} : axis == 1 ? Vec3{0, polygon.points[0].y, 0}
                                                                                  : Vec3{0, 0, polygon.points[0].z};
            t.label("    Origin   ", t.mirror() * t.scale() * q.x, t.scale() * q.y, t.scale() * q.z);
            // Dividing by the scale cancels the scaling of positions: at scale 2 a point at 10 is
            // written at 20, and a vector of length 0.5 brings it back to texel 10. The mirror's
            // sign cancels the same way.
            t.label("    TextureU ", t.mirror() * s.x * texture.uFactor / t.scale(), s.y * texture.uFactor / t.scale(),
                    s.z * texture.uFactor / t.scale());
            t.label("    TextureV ", t.mirror() * tv.x * texture.vFactor / t.scale(), tv.y * texture.vFactor / t.scale(),
                    tv.z * texture.vFactor / t.scale());
            const std::size_t n = polygon.points.size();
            // Mirroring one axis reverses the winding, so the points are written backwards to keep
            // the side facing the same way.
            for (std::size_t i = 0; i < n; ++i) t.vertex(polygon.points[t.mirrored() ? n - 1 - i : i]);
            t.line("  End Polygon");
        }
        t.line("End PolyList");
        t.line(" End Brush");
        t.line(" Brush=Model'MyLevel." + model + "'");
        t.end();
        t.begin("SkyZoneInfo");
        t.vector("Location", box.zonePoint);
        t.end();
        counts.skyBox = true;
    }

    // Entities.
    const EntityList& entities = in.entities;
    const TargetIndex index(entities);
    // Marks entities that some train's path passes through. It must be complete before entityRoles
    // reads it, hence the separate loop; paths stays empty for entities other than trains.
    std::vector<bool> corners(entities.size(), false);
    std::vector<TrainPath> paths(entities.size());
    for (std::size_t e = 0; e < entities.size(); ++e) {
        if (entities[e].find("classname").value_or("") != "func_train") continue;
        paths[e] = trainPath(entities, index, e);
        for (std::size_t c : paths[e].corners) corners[c] = true;
    }
    const std::vector<EntityRole> roles = entityRoles(entities, map.modelCount, corners);
    counts.links = countLinks(entities, index, roles);
    counts.leftOut = leftOutEntities(entities, roles);

    ExportSettings modelSettings = sheetSettings;
    // Differs from the liquid sheets' settings only in leaving out liquid faces; scale, mirror and
    // texture handling must stay the same for brushes to line up.
    modelSettings.includeWater = false;
    PolyListWriter<MapRecords> models(map, modelSettings);
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const EntityList::Entity e = entities[i];
        // roles and paths are indexed like the entity list, so i addresses the same entity in all
        // three.
        const EntityRole& r = roles[i];
        switch (r.role) {
        case Role::door: case Role::button: case Role::plat: case Role::train: case Role::secretDoor:
        case Role::otherMover: {
            const MapModel& m = map.models[r.model];
            std::vector<Vec3> path;
            for (std::size_t c : paths[i].corners) path.push_back(entityOrigin(entities[c]));
            const MoverKeys keys = moverKeys(r.role, e, boxOf(m), path);
            t.begin("Mover");
            t.line(" CsgOper=CSG_Add");
            const Vec3 location{m.origin.x, m.origin.y, m.origin.z};
            if (location.x != 0 || location.y != 0 || location.z != 0) t.vector("Location", location);
            t.links(e);
            // Without keys the mover is still written with its brush, only with no movement
            // properties.
            if (!keys.keys.empty()) {
                // initialState is a C string that must not be null; an empty one means the
                // property is left out.
                if (*keys.initialState) t.name("InitialState", keys.initialState);
                t.integer("NumKeys", std::int64_t(keys.keys.size()));
                t.integer("KeyNum", keys.keyNum);
                // BasePos is where the mover was placed, so that each KeyPos is its displacement.
                t.vector("BasePos", location);
                for (std::size_t k = 0; k < keys.keys.size(); ++k) t.vector("KeyPos(" + std::to_string(k) + ")", keys.keys[k]);
                t.number("MoveTime", keys.moveTime);
                t.number("StayOpenTime", keys.stayOpenTime);
                if (keys.damageTriggered) t.line(" bDamageTriggered=True");
            }
            writeBrush(t, models, r.model, t.model());
            t.end();
            ++counts.movers;
            counts.stillDoors += keys.zeroTravel;
            counts.trainKeysLeftOut += keys.keysLeftOut;
            counts.brokenTrains += r.role == Role::train && paths[i].broken;
            break;
        }
        case Role::wall: case Role::illusionary:
            t.begin("Brush");
            t.line(" CsgOper=CSG_Add");
            // The only difference from a wall: the brush is drawn but does not block.
            if (r.role == Role::illusionary) t.integer("PolyFlags", kNotSolid);
            writeBrush(t, models, r.model, t.model());
            t.end();
            ++(r.role == Role::wall ? counts.walls : counts.illusions);
            break;
        case Role::trigger: {
            const std::string_view c = e.find("classname").value_or("");
            const MapModel& m = map.models[r.model];
            const std::vector<Cylinder> cover = coveringCylinders(boxOf(m).mins, boxOf(m).maxs);
            // Cylinders overlap or adjoin to cover one trigger volume, so each carries the full
            // set of trigger properties. The trigger is counted once, its cylinders separately.
            writeCylinders(t, "Trigger", cover, e, [&] {
                if (const auto event = e.find("target"); event && !event->empty()) t.name("Event", safeTag(*event));
                if (entityNumber(e, "health", 0) > 0) t.line(" TriggerType=TT_Shoot");
                // Only trigger_multiple fires repeatedly. Its missing or zero wait becomes a delay
                // of 0.2; other classes fire once and need no delay.
                if (c != "trigger_multiple") t.line(" bTriggerOnceOnly=True");
                else t.number("ReTriggerDelay", entityNumber(e, "wait", 0) != 0 ? entityNumber(e, "wait", 0) : 0.2);
                if (const auto message = e.find("message"); message && !message->empty()) t.quoted("Message", std::string(*message));
            });
            ++counts.triggers;
            counts.cylinders += std::int64_t(cover.size());
            break;
        }
        case Role::teleport: case Role::changeLevel: {
            const MapModel& m = map.models[r.model];
            const std::vector<Cylinder> cover = coveringCylinders(boxOf(m).mins, boxOf(m).maxs);
            // A teleporter's URL is the target's tag, passed through safeTag just as the
            // destination's own Tag is. A level change instead names the map, followed by "#".
            const std::string url = r.role == Role::teleport ? safeTag(e.find("target").value_or(""))
                                                             : std::string(e.find("map").value_or("")) + "#";
            writeCylinders(t, "Teleporter", cover, e, [&] { t.quoted("URL", url); });
            ++(r.role == Role::teleport ? counts.teleporters : counts.levelChanges);
            counts.cylinders += std::int64_t(cover.size());
            break;
        }
        case Role::destination: {
            t.begin("Teleporter");
            t.vector("Location", entityOrigin(e) + Vec3{0, 0, 27});  // where the game puts the player
            if (const auto tag = e.find("targetname"); tag && !tag->empty()) t.name("Tag", safeTag(*tag));
            t.quoted("URL", "");
            t.line(" bChangesYaw=True");
            t.line(" Rotation=(Yaw=" + std::to_string(editorYaw(entityNumber(e, "angle", 0), t.mirrored())) + ")");
            t.end();
            ++counts.destinations;
            break;
        }
        case Role::relay: case Role::counter: {
            const bool relay = r.role == Role::relay;
            t.begin(relay ? "Dispatcher" : "Counter");
            t.vector("Location", entityOrigin(e));
            t.links(e);
            if (relay) {
                // The delay belongs to the event in the same slot, so without a target neither
                // line is written. A negative delay becomes 0.
                if (const auto event = e.find("target"); event && !event->empty()) {
                    t.name("OutEvents(0)", safeTag(*event));
                    t.number("OutDelays(0)", std::max(entityNumber(e, "delay", 0), 0.0));
                }
            } else {
                // A missing count or one below 1 becomes 2, and larger ones are capped at 255
                // before rounding.
                const double count = entityNumber(e, "count", 0);
                t.integer("NumToCount", count >= 1 ? std::llround(std::min(count, 255.0)) : 2);
            }
            t.end();
            ++(relay ? counts.relays : counts.counters);
            break;
        }
        case Role::playerStart: {
            // "angle" takes precedence over "angles". The latter holds pitch, yaw and roll, so the
            // yaw is its second number and at least two must be read; otherwise the start faces
            // angle 0.
            double angle = 0;
            if (const auto a = e.find("angle")) {
                readNumbers(*a, &angle, 1);
            } else if (const auto as = e.find("angles")) {
                double pyr[3] = {0, 0, 0};
                if (readNumbers(*as, pyr, 3) >= 2) angle = pyr[1];
            }
            t.begin("PlayerStart");
            t.vector("Location", entityOrigin(e));
            t.line(" Rotation=(Yaw=" + std::to_string(editorYaw(angle, t.mirrored())) + ")");
            t.end();
            ++counts.playerStarts;
            break;
        }
        case Role::light:
            writeLight(t, e, counts);
            break;
        // Roles without a case above produce no actor.
        default:
            break;
        }
    }
    return counts;
}

}  // namespace playable
