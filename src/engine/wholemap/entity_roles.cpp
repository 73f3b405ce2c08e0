/*
 * Sorts the map's entities into roles, then derives link counts, the left-out list and the light,
 * sun and trigger settings. classifyEntities works in two passes: train paths first, to mark the
 * corners, then a role for each entity, with brush models claimed in entity order. The later
 * functions read the resulting SceneRoles or a single entity and change neither. Light keys go
 * from text into QuakeLight with the defaults settled, and lightBrightness and lightRadius work
 * from that struct.
 */
#include "engine/wholemap/entity_roles.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>

namespace playable {

// A new moving role must be added here by hand; isBrushAtRest then follows.
bool isMover(Role role) {
    switch (role) {
    case Role::door: case Role::button: case Role::plat: case Role::train: case Role::secretDoor: case Role::otherMover:
        return true;
    default:
        return false;
    }
}

bool isBrushAtRest(Role role) { return isMover(role) || role == Role::wall || role == Role::illusionary; }

// Names the exceptions, so a new role counts as written until it is listed here.
bool isWritten(Role role) { return role != Role::leftOut && role != Role::world && role != Role::pathCorner; }

Vec3 SceneRoles::place(const EntityList& entities, std::size_t e) const {
    const EntityRole& r = roles[e];
    // Left-out brush entities keep brushEntity and model, so they too are placed by their model's
    // box.
    if (r.brushEntity) return models[std::size_t(r.model)].centre();
    return entityOrigin(entities[e]);
}

namespace {

Role brushRole(std::string_view c) {
    if (c == "func_door") return Role::door;
    if (c == "func_button") return Role::button;
    if (c == "func_plat") return Role::plat;
    if (c == "func_train") return Role::train;
    if (c == "func_door_secret") return Role::secretDoor;
    if (c == "func_wall") return Role::wall;
    if (c == "func_illusionary") return Role::illusionary;
    if (c == "trigger_multiple" || c == "trigger_once" || c == "trigger_secret") return Role::trigger;
    if (c == "trigger_teleport") return Role::teleport;
    if (c == "trigger_changelevel") return Role::changeLevel;
    if (c == "trigger_relay") return Role::relay;
    if (c == "trigger_counter") return Role::counter;
    // Must follow the named triggers, which share this prefix; a trigger_hurt ends here instead of
    // becoming a mover below.
    if (c.substr(0, 8) == "trigger_") return Role::leftOut;
    return Role::otherMover;
}

Role pointRole(std::string_view c) {
    if (c == "info_player_start" || c == "info_player_deathmatch" || c == "info_player_coop") return Role::playerStart;
    if (c.substr(0, 5) == "light") return Role::light;
    if (c == "info_teleport_destination") return Role::destination;
    if (c == "trigger_relay") return Role::relay;
    if (c == "trigger_counter") return Role::counter;
    return Role::leftOut;
}

std::string_view classOf(const EntityList::Entity& entity) { return entity.find("classname").value_or(""); }

}  // namespace

SceneRoles classifyEntities(const EntityList& entities, std::vector<ModelBox> models) {
    SceneRoles out{std::vector<EntityRole>(entities.size()), TargetIndex(entities),
                   std::vector<TrainPath>(entities.size()), std::move(models)};
    const std::int32_t modelCount = std::int32_t(out.models.size());
    // The corners first: a corner is known by the train that follows it, which may come later.
    std::vector<bool> corners(entities.size(), false);
    for (std::size_t e = 0; e < entities.size(); ++e) {
        if (classOf(entities[e]) != "func_train") continue;
        out.paths[e] = trainPath(entities, out.targets, e);
        for (const std::size_t c : out.paths[e].corners) corners[c] = true;
    }
    std::vector<bool> taken(std::size_t(modelCount), false);
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityList::Entity entity = entities[e];
        const std::string_view c = classOf(entity);
        EntityRole& r = out.roles[e];
        if (c == "worldspawn") {
            r.role = Role::world;
            continue;
        }
        const std::int32_t model = brushModelNumber(entity.find("model").value_or(""), modelCount);
        if (model > 0) {
            r.model = model;
            r.brushEntity = true;
            const Role role = brushRole(c);
            // A left-out class does not claim its model: if a trigger_hurt names *3 before a
            // func_wall does, the wall still gets it. A second claimant keeps the default role,
            // leftOut.
            if (role != Role::leftOut && !taken[std::size_t(model)]) {
                taken[std::size_t(model)] = true;
                r.role = role;
            }
            continue;
        }
        r.role = pointRole(c);
        // Only an otherwise unused point entity becomes a corner; a light that a train passes
        // through stays a light.
        if (r.role == Role::leftOut && corners[e]) r.role = Role::pathCorner;
    }
    return out;
}

SceneRoles classifyEntities(const Map& map, const EntityList& entities) {
    std::vector<ModelBox> boxes;
    boxes.reserve(std::size_t(std::max(map.modelCount, 0)));
    for (std::int32_t m = 0; m < map.modelCount; ++m) {
        const auto& model = map.models[m];
        // One box for each model, number 0 included, so the vector's index stays the model number.
        boxes.push_back({{model.mins.x, model.mins.y, model.mins.z}, {model.maxs.x, model.maxs.y, model.maxs.z}});
    }
    return classifyEntities(entities, std::move(boxes));
}

LinkCounts countLinks(const EntityList& entities, const SceneRoles& roles) {
    LinkCounts counts;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        // A train's target is its first corner, a path and not an event.
        if (!isWritten(roles[e].role) || roles[e].role == Role::train) continue;
        const auto target = entities[e].find("target");
        if (!target || target->empty()) continue;
        // The index also holds entities that are not written, so a target naming only those adds
        // to neither figure.
        if (!roles.targets.first(*target)) {
            ++counts.unresolved;
            continue;
        }
        // Every entity of that name is a partner, not only the first.
        for (std::size_t o = 0; o < entities.size(); ++o)
            if (isWritten(roles[o].role) && entities[o].find("targetname") == target) ++counts.links;
    }
    return counts;
}

std::vector<LeftOut> leftOutEntities(const EntityList& entities, const SceneRoles& roles) {
    std::vector<LeftOut> out;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        if (roles[e].role != Role::leftOut) continue;
        const EntityList::Entity entity = entities[e];
        out.push_back({e, std::string(classOf(entity)), roles.place(entities, e),
                       std::string(entity.find("targetname").value_or(""))});
    }
    return out;
}

std::map<std::string, std::int64_t> leftOutByClass(const std::vector<LeftOut>& leftOut) {
    std::map<std::string, std::int64_t> byClass;
    for (const LeftOut& l : leftOut) ++byClass[l.classname];
    return byClass;
}

QuakeLight quakeLight(const EntityList::Entity& entity) {
    QuakeLight q;
    if (const auto l = entity.find("light")) readNumbers(*l, &q.light, 1);
    if (const auto wt = entity.find("wait")) readNumbers(*wt, &q.wait, 1);
    // reach() and lightRadius divide by wait, so zero and negative values become 1.
    if (!(q.wait > 0)) q.wait = 1;
    if (const auto c = entity.find("_color")) q.coloured = readNumbers(*c, q.colour, 3) == 3;
    q.style = int(std::clamp(entityFlags(entity, "style"), -1000000000LL, 1000000000LL));  // an int whatever the text
    const auto name = entity.find("targetname");
    q.switchable = name && !name->empty();
    q.startsOff = entityFlags(entity, "spawnflags") & 1;
    q.origin = entityOrigin(entity);
    double mangle[3] = {0, 0, 0};
    if (const auto m = entity.find("mangle")) {
        readNumbers(*m, mangle, 3);
        // Here the first number is the yaw, unlike destinationAngle's mangle; "0 -90" shines
        // straight down.
        q.direction = mangleDirection(mangle[0], mangle[1]);
        q.spot = true;
    }
    const double cone = entityNumber(entity, "angle", 0);
    q.cone = cone > 0 ? cone : 40;
    const double soft = entityNumber(entity, "_softangle", 0);
    // An inner cone as wide as the outer one leaves no rim to soften, so it counts as none: 50
    // within 40 gives 0.
    q.softCone = soft > 0 && soft < q.cone ? soft : 0;
    return q;
}

QuakeLight quakeLight(const EntityList& entities, const TargetIndex& targets, std::size_t e) {
    QuakeLight q = quakeLight(entities[e]);
    if (q.spot) return q;
    if (const auto t = entities[e].find("target"); t && !t->empty())
        if (const auto at = targets.first(*t)) {
            const Vec3 d = entityOrigin(entities[*at]) - q.origin;
            const double n = length(d);
            // The length test keeps a target at the light's own place from dividing by zero; a
            // light 128 units straight above its target gets (0, 0, -1).
            if (n > 0) q.direction = (1 / n) * d, q.spot = true;
        }
    return q;
}

namespace {

long long clampByte(double v) { return std::llround(std::clamp(v, 0.0, 255.0)); }

LightRgb rgbOf(const double (&rgb)[3]) {
    // One scale for all three: "255 128 0" is divided throughout, while "1 0.5 0" stays as it is.
    const bool bytes = std::max({rgb[0], rgb[1], rgb[2]}) > 1;
    LightRgb c;
    for (std::size_t i = 0; i < 3; ++i) c[i] = std::clamp(bytes ? rgb[i] / 255 : rgb[i], 0.0, 1.0);
    return c;
}

// The order of `keys` sets the precedence, not the order of the pairs in the entity.
std::optional<std::string_view> firstKey(const EntityList::Entity& entity, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys)
        if (const auto value = entity.find(key)) return value;
    return std::nullopt;
}

}  // namespace

LightRgb lightRgb(const QuakeLight& light) { return light.coloured ? rgbOf(light.colour) : LightRgb{1, 1, 1}; }

LightRgb lightRgb(std::string_view colourText) {
    double rgb[3];
    return readNumbers(colourText, rgb, 3) == 3 ? rgbOf(rgb) : LightRgb{1, 1, 1};
}

Vec3 mangleDirection(double yaw, double pitch) {
    const double y = yaw * std::numbers::pi / 180, p = pitch * std::numbers::pi / 180;
    // cos p shortens the horizontal part as the pitch rises, which keeps the length at 1: yaw 90,
    // pitch 0 gives (0, 1, 0).
    return {std::cos(y) * std::cos(p), std::sin(y) * std::cos(p), std::sin(p)};
}

QuakeSun quakeSun(const EntityList::Entity& world) {
    QuakeSun sun;
    if (const auto v = firstKey(world, {"_sunlight", "sunlight"})) {
        // Set by the key's presence alone; an unreadable value leaves light at 0.
        sun.keyed = true;
        readNumbers(*v, &sun.light, 1);
    }
    double mangle[3] = {0, 0, 0};
    if (const auto m = firstKey(world, {"_sun_mangle", "sun_mangle", "_sunlight_mangle"})) {
        readNumbers(*m, mangle, 3);
        sun.keyed = true;
        sun.direction = mangleDirection(mangle[0], mangle[1]);
    }
    if (const auto c = firstKey(world, {"_sunlight_color", "sunlight_color"})) {
        sun.keyed = true;
        sun.colour = lightRgb(*c);
    }
    return sun;
}

LightColour lightColour(double r, double g, double b) {
    double rgb[3] = {r, g, b};
    // Scaling comes before the clamp, or 255 128 0 would become 1 1 0, yellow instead of orange.
    if (std::max({rgb[0], rgb[1], rgb[2]}) > 1)
        for (double& v : rgb) v /= 255;
    for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
    const double hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
    const double d = hi - lo;
    double h = 0;
    if (d > 0) {
        // h counts sixths of the colour circle from red. Adding 6 before fmod keeps shades between
        // magenta and red positive: (1, 0, 0.5) gives 5.5 and a hue of 234.
        if (hi == rgb[0]) h = std::fmod((rgb[1] - rgb[2]) / d + 6, 6);
        else if (hi == rgb[1]) h = (rgb[2] - rgb[0]) / d + 2;
        else h = (rgb[0] - rgb[1]) / d + 4;
    }
    const double s = hi > 0 ? d / hi : 0;
    return {clampByte(h * 60 * 255 / 360), clampByte((1 - s) * 255)};
}

// 200 gives 170; a negative light gives 0, though lightRadius uses its size without the sign.
long long lightBrightness(const QuakeLight& light) { return clampByte(light.light * 255 / 300); }

// Light 300, wait 1 and k 2 give 600 / 25 - 1 = 23; a reach under 25 output units clamps to 0.
// Needs a wait above 0, which quakeLight ensures.
long long lightRadius(const QuakeLight& light, double k) { return clampByte(k * std::fabs(light.light) / light.wait / 25 - 1); }

const char* lightType(int style) {
    switch (style) {
    case 1: case 3: case 6: case 7: case 8: case 10: return "LT_Flicker";
    case 2: return "LT_Pulse";
    case 4: return "LT_Strobe";
    case 5: case 11: return "LT_SubtlePulse";
    case 9: return "LT_Blink";
    default: return nullptr;
    }
}

TriggerRules triggerRules(const EntityList::Entity& entity) {
    TriggerRules t;
    t.shot = entityNumber(entity, "health", 0) > 0;
    // The other classes keep onceOnly true and no delay, whatever their wait says.
    if (classOf(entity) != "trigger_multiple") return t;
    const double wait = entityNumber(entity, "wait", 0);
    // An absent wait reads as 0 and so gives 0.2 as well.
    t.reTriggerDelay = wait != 0 ? wait : 0.2;
    // The game removes a trigger_multiple that fired with no wait left: wait -1 fires once.
    t.onceOnly = t.reTriggerDelay < 0;
    return t;
}

}  // namespace playable
