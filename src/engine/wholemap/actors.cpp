#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "engine/geometry/box3.h"
#include "engine/t3d/poly_flags.h"
#include "engine/t3d/poly_writer.h"
#include "engine/wholemap/brush_writer.h"
#include "engine/wholemap/entity_links.h"
#include "engine/wholemap/map_stages.h"
#include "engine/wholemap/mover_keys.h"
#include "engine/wholemap/triggers.h"

namespace {

using namespace playable;

void writeLinks(MapText& text, const EntityList::Entity& entity, bool event = true);

// The Yaw of an entity's `angle` (degrees) as the map is written.
std::int32_t editorYaw(double angle, bool mirrored) {
    double units = std::fmod(angle, 360.0) * 65536.0 / 360.0;
    if (mirrored) units = 32768.0 - units;
    long long yaw = std::llround(units) % 65536;
    if (yaw < 0) yaw += 65536;
    return std::int32_t(yaw);
}

void writePlayerStart(MapText& text, const EntityList::Entity& entity) {
    text.line("Begin Actor Class=PlayerStart Name=" + text.names.next("PlayerStart", 0));
    text.location(entityOrigin(entity));
    text.line(" Rotation=(Yaw=" + std::to_string(editorYaw(entityAngle(entity), text.mirrored())) + ")");
    writeLinks(text, entity);
    text.line("End Actor");
}

// True when the light is styled.
bool writeLight(MapText& text, const EntityList::Entity& entity, double scale) {
    const QuakeLight light = quakeLight(entity);
    const LightColour colour = light.coloured ? lightColour(light.colour[0], light.colour[1], light.colour[2]) : LightColour{};
    text.line("Begin Actor Class=Light Name=" + text.names.next("Light", 0));
    text.location(entityOrigin(entity));
    text.property("LightBrightness", lightBrightness(light));
    text.property("LightRadius", lightRadius(light, scale));
    text.property("LightHue", colour.hue);
    text.property("LightSaturation", colour.saturation);
    const char* type = lightType(light.style);
    if (type) text.line(std::string(" LightType=") + type);
    writeLinks(text, entity);
    text.line("End Actor");
    return type != nullptr;
}

// Tag from the targetname, Event from the target, as every actor carries them.
void writeLinks(MapText& text, const EntityList::Entity& entity, bool event) {
    if (const auto tag = entity.find("targetname"); tag && !tag->empty()) text.line(" Tag=" + safeTag(*tag));
    if (const auto target = entity.find("target"); event && target && !target->empty()) text.line(" Event=" + safeTag(*target));
}

void writeQuoted(MapText& text, std::string_view name, std::string_view value) {
    std::string v;
    for (const char c : value) v += c == '"' ? '\'' : static_cast<unsigned char>(c) < 32 ? ' ' : c;
    text.line(" " + std::string(name) + "=\"" + v + "\"");
}

// The model as convert writes it, liquids included; a model the compiler left without faces
// (a clip brush) as its box, for the editor to keep its place and its solidity.
void writeBrushModel(BrushWriter& brush, PolyListWriter<MapRecords>& writer, std::int32_t model, const Map& map) {
    const MapModel& m = map.models[model];
    if (m.numFaces > 0) {
        brush.model(writer, model);
        return;
    }
    const Box3 box = Box3::around({m.mins.x, m.mins.y, m.mins.z}, {m.maxs.x, m.maxs.y, m.maxs.z});
    brush.beginModel();
    // Facing out of the box, as the carver's brushes do.
    for (const openspace::Face& face : openspace::boxPolyhedron(box.mins, box.maxs)) brush.polygon(face.points);
    brush.endModel();
}

void writeMover(MapText& text, PolyListWriter<MapRecords>& writer, const EntityList::Entity& entity, std::int32_t model,
                const MoverKeys& keys, const Map& map) {
    const MapModel& m = map.models[model];
    const Vec3 location{m.origin.x, m.origin.y, m.origin.z};
    BrushWriter brush(text);
    brush.begin("Mover", text.names.next("Mover", 0), Csg::add, 0, location);
    writeLinks(text, entity);
    if (!keys.keys.empty()) {
        if (*keys.initialState) text.line(std::string(" InitialState=") + keys.initialState);
        text.property("NumKeys", std::int64_t(keys.keys.size()));
        text.property("KeyNum", keys.keyNum);
        // BasePos where the mover is placed, so that each KeyPos is its displacement.
        text.vector("BasePos", location);
        for (std::size_t k = 0; k < keys.keys.size(); ++k) text.vector("KeyPos(" + std::to_string(k) + ")", keys.keys[k]);
        text.number("MoveTime", keys.moveTime);
        text.number("StayOpenTime", keys.stayOpenTime);
        if (keys.damageTriggered) text.line(" bDamageTriggered=True");
    }
    writeBrushModel(brush, writer, model, map);
    brush.end();
}

// One actor of class `cls` per cylinder covering the model's box; `more` adds the class's own lines.
std::int64_t writeCovering(MapText& text, const char* cls, const ModelBox& box, const EntityList::Entity& entity,
                           const std::function<void()>& more) {
    const std::vector<Cylinder> cover = coveringCylinders(box.mins, box.maxs);
    for (const Cylinder& c : cover) {
        text.line(std::string("Begin Actor Class=") + cls + " Name=" + text.names.next(cls, 0));
        text.location(c.centre);
        text.number("CollisionRadius", text.scale() * c.radius);
        text.number("CollisionHeight", text.scale() * c.halfHeight);
        writeLinks(text, entity, false);
        more();
        text.line("End Actor");
    }
    return std::int64_t(cover.size());
}

}  // namespace

void writeEntityActors(MapText& text, const MapScene& scene, WholeMapCounts& counts) {
    const EntityList& entities = scene.entities;
    playable::PlayableCounts& p = counts.playable;
    const playable::SceneRoles& roles = scene.roles;
    p.links = countLinks(entities, roles);
    p.leftOut = leftOutEntities(entities, roles);

    ExportSettings settings = scene.models;
    // A model's faces in stored order face out of it once mirrored, as convert writes them;
    // without the mirror they are written the other way round, so that they still face out.
    settings.insideOut = !text.mirrored();
    PolyListWriter<MapRecords> writer(scene.map, settings);
    BrushWriter brush(text);
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityList::Entity entity = entities[e];
        const EntityRole& r = roles[e];
        if (r.role == Role::leftOut) continue;
        text.claimed[e] = true;
        const MapModel* m = r.model > 0 ? &scene.map.models[r.model] : nullptr;
        switch (r.role) {
        case Role::door: case Role::button: case Role::plat: case Role::train: case Role::secretDoor:
        case Role::otherMover: {
            std::vector<Vec3> path;
            for (const std::size_t c : roles.paths[e].corners) path.push_back(entityOrigin(entities[c]));
            const MoverKeys keys = moverKeys(r.role, entity, roles.models[std::size_t(r.model)], path);
            writeMover(text, writer, entity, r.model, keys, scene.map);
            ++counts.movers;
            p.stillDoors += keys.zeroTravel;
            p.trainKeysLeftOut += keys.keysLeftOut;
            p.brokenTrains += r.role == Role::train && roles.paths[e].broken;
            break;
        }
        case Role::wall: case Role::illusionary:
            // func_wall is solid and func_illusionary only seen: NotSolid.
            // A faceless one is seen nowhere in the game: Invisible.
            brush.begin("Brush", text.names.next("Brush"), Csg::add,
                        (r.role == Role::illusionary ? kPolyNotSolid : 0) | (m->numFaces == 0 ? kPolyInvisible : 0));
            writeBrushModel(brush, writer, r.model, scene.map);
            brush.end();
            ++(r.role == Role::wall ? p.walls : p.illusions);
            break;
        case Role::trigger: {
            const TriggerRules rules = triggerRules(entity);
            p.cylinders += writeCovering(text, "Trigger", roles.models[std::size_t(r.model)], entity, [&] {
                if (const auto target = entity.find("target"); target && !target->empty()) text.line(" Event=" + safeTag(*target));
                if (rules.shot) text.line(" TriggerType=TT_Shoot");
                if (rules.onceOnly) text.line(" bTriggerOnceOnly=True");
                else text.number("ReTriggerDelay", rules.reTriggerDelay);
                if (const auto message = entity.find("message"); message && !message->empty()) writeQuoted(text, "Message", *message);
            });
            ++p.triggers;
            break;
        }
        case Role::teleport: case Role::changeLevel: {
            // A teleporter's URL is its destination's Tag; a level change's the level and '#'.
            const std::string url = r.role == Role::teleport ? safeTag(entity.find("target").value_or(""))
                                                             : std::string(entity.find("map").value_or("")) + "#";
            (r.role == Role::teleport ? p.teleporterCylinders : p.levelChangeCylinders) +=
                writeCovering(text, "Teleporter", roles.models[std::size_t(r.model)], entity,
                              [&] { writeQuoted(text, "URL", url); });
            ++(r.role == Role::teleport ? p.teleporters : p.levelChanges);
            break;
        }
        case Role::destination:
            // Where the game puts what it sends: 27 units above the entity.
            text.line("Begin Actor Class=Teleporter Name=" + text.names.next("Teleporter", 0));
            text.location(entityOrigin(entity) + Vec3{0, 0, 27});
            writeLinks(text, entity);
            writeQuoted(text, "URL", "");
            text.line(" bChangesYaw=True");
            text.line(" Rotation=(Yaw=" + std::to_string(editorYaw(entityNumber(entity, "angle", 0), text.mirrored())) + ")");
            text.line("End Actor");
            ++p.destinations;
            break;
        case Role::relay: case Role::counter: {
            const bool relay = r.role == Role::relay;
            const char* cls = relay ? "Dispatcher" : "Counter";
            text.line(std::string("Begin Actor Class=") + cls + " Name=" + text.names.next(cls, 0));
            text.location(entityOrigin(entity));
            writeLinks(text, entity);
            if (relay) {
                if (const auto target = entity.find("target"); target && !target->empty()) {
                    text.line(" OutEvents(0)=" + safeTag(*target));
                    text.number("OutDelays(0)", std::max(entityNumber(entity, "delay", 0), 0.0));
                }
            } else {
                const double count = entityNumber(entity, "count", 0);  // the game's default is 2
                text.property("NumToCount", count >= 1 ? std::llround(std::min(count, 255.0)) : 2);
            }
            text.line("End Actor");
            ++(relay ? p.relays : p.counters);
            break;
        }
        case Role::playerStart:
            writePlayerStart(text, entity);
            ++counts.playerStarts;
            break;
        case Role::light:
            p.styledLights += writeLight(text, entity, text.scale());
            ++counts.lights;
            break;
        default:
            break;
        }
    }
}
