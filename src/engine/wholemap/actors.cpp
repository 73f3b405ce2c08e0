#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>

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

// Declared ahead because writePlayerStart and writeLight call it before its body. The default for
// `event` may stand only here, not again at the definition.
void writeLinks(MapText& text, const EntityList::Entity& entity, bool event = true);

// The Yaw of an entity's `angle` (degrees) as the map is written.
std::int32_t editorYaw(double angle, bool mirrored) {
    // A full turn is 65536 units, so 90 degrees is 16384. fmod comes first to keep a very large
    // angle within the range of llround.
    double units = std::fmod(angle, 360.0) * 65536.0 / 360.0;
    // Half a turn minus the angle reverses the direction along X and keeps it along Y: 0 becomes
    // 32768, while 16384 stays 16384.
    if (mirrored) units = 32768.0 - units;
    // Rounding can reach 65536 itself, which the remainder turns into 0. The remainder keeps a
    // negative sign, so -90 degrees is -16384 here and 49152 after the next line.
    long long yaw = std::llround(units) % 65536;
    if (yaw < 0) yaw += 65536;
    return std::int32_t(yaw);
}

// The player's collision half-height; a Quake start stands 24 above its floor.
constexpr double kPlayerHalfHeight = 39, kQuakeStartHeight = 24;
// Map units: wide and tall enough to hold a player put at the start.
constexpr double kStartTriggerRadius = 32;

// Where a player put at `at` stands: high enough that the cylinder clears the floor under a
// Quake start, with a hundredth of a unit for the written figures.
Vec3 standingPlace(const MapText& text, Vec3 at) {
    const double lowest = at.z - kQuakeStartHeight + (kPlayerHalfHeight + 0.01) / text.scale();
    return {at.x, at.y, std::max(at.z, lowest)};
}

void writePlayerStart(MapText& text, const EntityList::Entity& entity) {
    text.line("Begin Actor Class=PlayerStart Name=" + text.names.next("PlayerStart", 0));
    text.location(standingPlace(text, entityOrigin(entity)));
    text.line(" Rotation=(Yaw=" + std::to_string(editorYaw(entityAngle(entity), text.mirrored())) + ")");
    writeLinks(text, entity);
    text.line("End Actor");
}

// True when the light is styled. A switchable light is a TriggerLight, which toggles when
// triggered (Light has no Trigger), on at the start unless START_OFF.
bool writeLight(MapText& text, const EntityList::Entity& entity, double scale) {
    const QuakeLight light = quakeLight(entity);
    const LightColour colour = light.coloured ? lightColour(light.colour[0], light.colour[1], light.colour[2]) : LightColour{};
    const char* cls = light.switchable ? "TriggerLight" : "Light";
    text.line(std::string("Begin Actor Class=") + cls + " Name=" + text.names.next(cls, 0));
    text.location(entityOrigin(entity));
    if (light.switchable) {
        text.line(" InitialState=TriggerToggle");
        text.line(light.startsOff ? " bInitiallyOn=False" : " bInitiallyOn=True");
    }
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
    // A double quote would end the value and a line break would split the line, so they become an
    // apostrophe and a space. The cast matters where char is signed: bytes from 128 up would
    // otherwise be negative and count as below 32.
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

// `tag`: the Tag of a train the level starts, which has no targetname; `event`: the Event, empty
// for none (a train's target is its path, not an event).
void writeMover(MapText& text, PolyListWriter<MapRecords>& writer, const EntityList::Entity& entity, std::int32_t model,
                const MoverKeys& keys, const Map& map, const std::string& tag, const std::string& event) {
    const MapModel& m = map.models[model];
    const Vec3 location{m.origin.x, m.origin.y, m.origin.z};
    BrushWriter brush(text);
    brush.begin(keys.cls, text.names.next(keys.cls, 0), Csg::add, 0, location);
    writeLinks(text, entity, false);
    if (!tag.empty()) text.line(" Tag=" + tag);
    if (!event.empty()) text.line(" Event=" + event);
    if (!keys.keys.empty()) {
        if (*keys.initialState) text.line(std::string(" InitialState=") + keys.initialState);
        text.property("NumKeys", std::int64_t(keys.keys.size()));
        text.property("KeyNum", 0);
        // BasePos where the mover is placed, so that each KeyPos is its displacement.
        text.vector("BasePos", location);
        for (std::size_t k = 0; k < keys.keys.size(); ++k) text.vector("KeyPos(" + std::to_string(k) + ")", keys.keys[k]);
        text.number("MoveTime", keys.moveTime);
        text.number("StayOpenTime", keys.stayOpenTime);
        if (keys.damageTriggered) text.line(" bDamageTriggered=True");
        if (keys.triggerOnceOnly) text.line(" bTriggerOnceOnly=True");
        // At constant speed, as Quake moves; the editor's default glides.
        text.line(" MoverGlideType=MV_MoveByTime");
        if (keys.encroachDamage > 0) text.number("EncroachDamage", keys.encroachDamage);
    }
    writeBrushModel(brush, writer, model, map);
    brush.end();
}

// Event names of the program's own, apart from every Tag the map's targetnames give.
class OwnTags {
public:
    explicit OwnTags(const EntityList& entities) {
        for (std::size_t e = 0; e < entities.size(); ++e)
            if (const auto name = entities[e].find("targetname"); name && !name->empty()) taken_.insert(lower(safeTag(*name)));
    }
    std::string next(const std::string& base) {
        for (int n = 0;; ++n) {
            const std::string name = base + std::to_string(n);
            if (taken_.insert(lower(name)).second) return name;
        }
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::set<std::string> taken_;
};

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
    OwnTags ownTags(entities);
    // Quake starts a train without a targetname with the level: the game's LoopMover waits for
    // a trigger, which a Trigger over every start sends through a Dispatcher (the Trigger's own
    // UnTouch would untrigger it, and LoopMove stops when untriggered).
    std::string trainsTag;
    std::vector<Vec3> starts;
    // What sets a named train off through its Event untriggers it too, which stops LoopMove: a
    // Trigger when it is left (at once when it fires once), a mover when it closes. Those reach
    // the train through a Counter of 1, which passes the trigger on and never untriggers; Quake's
    // train takes only its first use all the same.
    std::map<std::string, std::string, std::less<>> trainStarts;  // train targetname -> the Counter's Tag
    // Only names that trains alone carry: a Counter of 1 would let anything else go once only.
    std::map<std::string, Vec3, std::less<>> trainPlaces;
    std::set<std::string, std::less<>> others;
    for (std::size_t e = 0; e < entities.size(); ++e)
        if (const auto name = entities[e].find("targetname"); name && !name->empty() && isWritten(roles[e].role)) {
            if (roles[e].role == Role::train) trainPlaces.emplace(std::string(*name), roles.models[std::size_t(roles[e].model)].centre());
            else others.insert(std::string(*name));
        }
    for (const std::string& name : others) trainPlaces.erase(name);
    // The Event of an actor that untriggers what it triggers.
    auto untriggeringEvent = [&](std::string_view target) -> std::string {
        if (target.empty()) return {};
        if (!trainPlaces.count(target)) return safeTag(target);
        auto [it, added] = trainStarts.try_emplace(std::string(target));
        if (added) it->second = ownTags.next("TrainStart");
        return it->second;
    };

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
        const auto target = entity.find("target");
        const bool targets = target && !target->empty();
        switch (r.role) {
        case Role::door: case Role::button: case Role::plat: case Role::train: case Role::secretDoor:
        case Role::otherMover: {
            std::vector<Vec3> path;
            for (const std::size_t c : roles.paths[e].corners) path.push_back(entityOrigin(entities[c]));
            const MoverKeys keys = moverKeys(r.role, entity, roles.models[std::size_t(r.model)], path);
            const bool train = r.role == Role::train;
            std::string tag;
            if (train && entity.find("targetname").value_or("").empty() && path.size() >= 2) {
                if (trainsTag.empty()) trainsTag = ownTags.next("LevelStartTrains");
                tag = trainsTag;
            }
            writeMover(text, writer, entity, r.model, keys, scene.map, tag, train ? "" : untriggeringEvent(target.value_or("")));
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
            // Each cylinder switches only itself off: those of a trigger that fires once send
            // through one Counter of 1, which fires once in all.
            const ModelBox& box = roles.models[std::size_t(r.model)];
            const bool counted = rules.onceOnly && targets && coveringCylinders(box.mins, box.maxs).size() > 1;
            const std::string event = !targets ? "" : counted ? ownTags.next("Once") : untriggeringEvent(*target);
            p.cylinders += writeCovering(text, "Trigger", box, entity, [&] {
                if (!event.empty()) text.line(" Event=" + event);
                if (rules.shot) text.line(" TriggerType=TT_Shoot");
                if (rules.onceOnly) text.line(" bTriggerOnceOnly=True");
                if (rules.reTriggerDelay != 0) text.number("ReTriggerDelay", rules.reTriggerDelay);
                if (const auto message = entity.find("message"); message && !message->empty()) writeQuoted(text, "Message", *message);
            });
            if (counted) {
                text.line("Begin Actor Class=Counter Name=" + text.names.next("Counter", 0));
                text.location(box.centre());
                text.line(" Tag=" + event);
                text.line(" Event=" + safeTag(*target));  // a Counter never untriggers
                text.property("NumToCount", 1);
                text.line("End Actor");
            }
            ++p.triggers;
            break;
        }
        case Role::teleport: case Role::changeLevel: {
            // A teleporter's URL is its destination's Tag; a level change's the level and '#'.
            const bool teleport = r.role == Role::teleport;
            const std::string url = teleport ? safeTag(entity.find("target").value_or(""))
                                             : std::string(entity.find("map").value_or("")) + "#";
            // Quake's targeted teleporter waits for its trigger; the game's toggles on it.
            const bool off = teleport && !entity.find("targetname").value_or("").empty();
            (teleport ? p.teleporterCylinders : p.levelChangeCylinders) +=
                writeCovering(text, "Teleporter", roles.models[std::size_t(r.model)], entity, [&] {
                    writeQuoted(text, "URL", url);
                    if (off) text.line(" bEnabled=False");
                });
            ++(teleport ? p.teleporters : p.levelChanges);
            break;
        }
        case Role::destination: {
            // Where the game puts what it sends: 27 units above the entity, raised only where
            // the player's cylinder would reach below a start's floor at that place.
            text.line("Begin Actor Class=Teleporter Name=" + text.names.next("Teleporter", 0));
            const Vec3 origin = entityOrigin(entity);
            Vec3 arrival = standingPlace(text, origin);
            arrival.z = std::max(arrival.z, origin.z + 27);
            text.location(arrival);
            writeLinks(text, entity);
            writeQuoted(text, "URL", "");
            text.line(" bChangesYaw=True");
            // The arrival yaw is this Yaw + 32768 + the incoming yaw - the source's Yaw: a player
            // entering along the source's Rotation leaves facing the Quake angle.
            const std::int32_t yaw = (editorYaw(destinationAngle(entity), text.mirrored()) + 32768) % 65536;
            text.line(" Rotation=(Yaw=" + std::to_string(yaw) + ")");
            text.line("End Actor");
            ++p.destinations;
            break;
        }
        case Role::relay: case Role::counter: {
            const bool relay = r.role == Role::relay;
            const char* cls = relay ? "Dispatcher" : "Counter";
            text.line(std::string("Begin Actor Class=") + cls + " Name=" + text.names.next(cls, 0));
            // A brush entity's at its model's middle.
            text.location(roles.place(entities, e));
            writeLinks(text, entity);
            if (relay) {
                // A Dispatcher fires its OutEvents, never its Event.
                if (targets) {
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
            starts.push_back(standingPlace(text, entityOrigin(entity)));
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
    for (const auto& [name, tag] : trainStarts) {
        text.line("Begin Actor Class=Counter Name=" + text.names.next("Counter", 0));
        text.location(trainPlaces[name]);
        text.line(" Tag=" + tag);
        text.line(" Event=" + safeTag(name));
        text.property("NumToCount", 1);
        text.line("End Actor");
    }
    if (trainsTag.empty() || starts.empty()) return;
    const std::string startTag = ownTags.next("LevelStart");
    for (const Vec3& at : starts) {
        text.line("Begin Actor Class=Trigger Name=" + text.names.next("Trigger", 0));
        text.location(at);
        text.number("CollisionRadius", text.scale() * kStartTriggerRadius);
        text.number("CollisionHeight", text.scale() * kStartTriggerRadius);
        text.line(" Event=" + startTag);
        text.line(" bTriggerOnceOnly=True");
        text.line("End Actor");
    }
    text.line("Begin Actor Class=Dispatcher Name=" + text.names.next("Dispatcher", 0));
    text.location(starts.front());
    text.line(" Tag=" + startTag);
    text.line(" OutEvents(0)=" + trainsTag);
    text.line("End Actor");
}
