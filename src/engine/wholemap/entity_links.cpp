#include "engine/wholemap/entity_links.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace playable {

int readNumbers(std::string_view text, double* out, int n) {
    const std::string s(text);
    const char* p = s.c_str();
    int got = 0;
    while (got < n) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) break;
        out[got++] = v;
        p = end;
    }
    return got;
}

double entityNumber(const EntityList::Entity& entity, std::string_view key, double fallback) {
    double v = fallback;
    if (const auto text = entity.find(key)) readNumbers(*text, &v, 1);
    return v;
}

Vec3 entityOrigin(const EntityList::Entity& entity) {
    double o[3] = {0, 0, 0};
    if (const auto text = entity.find("origin")) readNumbers(*text, o, 3);
    return {o[0], o[1], o[2]};
}

double destinationAngle(const EntityList::Entity& entity) {
    double pyr[3] = {0, 0, 0};
    if (const auto m = entity.find("mangle"); m && readNumbers(*m, pyr, 3) >= 2) return pyr[1];
    return entityNumber(entity, "angle", 0);
}

bool isTrain(const EntityList::Entity& entity) { return entity.find("classname") == std::string_view("func_train"); }

double entityAngle(const EntityList::Entity& entity) {
    double angle = 0;
    if (const auto a = entity.find("angle")) {
        readNumbers(*a, &angle, 1);
    } else if (const auto as = entity.find("angles")) {
        double pyr[3] = {0, 0, 0};
        if (readNumbers(*as, pyr, 3) >= 2) angle = pyr[1];
    }
    return angle;
}

std::string editorName(std::string_view text, const char* fallback) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (name.empty()) return fallback;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) name = std::string(fallback) + "_" + name;
    return name;
}

namespace {

bool has(const EntityList::Entity& entity, std::string_view key) {
    const auto v = entity.find(key);
    return v && !v->empty();
}

Role brushRole(std::string_view c) {
    if (c == "func_door") return Role::door;
    if (c == "func_button") return Role::button;
    if (c == "func_plat") return Role::plat;
    if (c == "func_train") return Role::train;
    if (c == "func_door_secret") return Role::secretDoor;
    if (c == "func_wall") return Role::wall;
    if (c == "func_illusionary") return Role::illusionary;
    if (c == "trigger_multiple") return Role::trigger;
    if (c == "trigger_once" || c == "trigger_secret") return Role::triggerOnce;
    if (c == "trigger_relay") return Role::relay;
    if (c == "trigger_counter") return Role::counter;
    if (c == "trigger_teleport") return Role::teleport;
    if (c == "trigger_changelevel") return Role::changeLevel;
    if (c.substr(0, 8) == "trigger_") return Role::leftOut;
    return Role::otherMover;
}

}  // namespace

std::vector<EntityRole> entityRoles(const EntityList& entities, std::int32_t modelCount,
                                    const std::vector<bool>& corners) {
    std::vector<EntityRole> roles(entities.size());
    std::vector<bool> taken(std::size_t(std::max(modelCount, 0)), false);
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const EntityList::Entity entity = entities[e];
        const std::string_view c = entity.find("classname").value_or("");
        EntityRole& r = roles[e];
        if (c == "worldspawn") {
            r.role = Role::world;
            continue;
        }
        const std::int32_t model = brushModelNumber(entity.find("model").value_or(""), modelCount);
        if (model > 0) {
            const Role role = brushRole(c);
            if (role != Role::leftOut && !taken[std::size_t(model)]) {
                taken[std::size_t(model)] = true;
                r = {role, model};
            }
            continue;
        }
        if (c == "info_player_start" || c == "info_player_deathmatch" || c == "info_player_coop") r.role = Role::playerStart;
        else if (c.substr(0, 5) == "light") r.role = has(entity, "targetname") ? Role::switchableLight : Role::light;
        else if (c == "info_teleport_destination") r.role = Role::destination;
        else if (c == "trigger_relay") r.role = Role::relay;
        else if (c == "trigger_counter") r.role = Role::counter;
        else if (e < corners.size() && corners[e]) r.role = Role::pathCorner;
    }
    return roles;
}

TargetIndex::TargetIndex(const EntityList& entities) {
    for (std::size_t e = 0; e < entities.size(); ++e)
        if (const auto name = entities[e].find("targetname"); name && !name->empty())
            first_.emplace(std::string(*name), e);
}

std::optional<std::size_t> TargetIndex::first(std::string_view targetname) const {
    const auto it = first_.find(targetname);
    if (it == first_.end()) return std::nullopt;
    return it->second;
}

TrainPath trainPath(const EntityList& entities, const TargetIndex& index, std::size_t train) {
    TrainPath path;
    std::set<std::size_t> seen;
    std::optional<std::string_view> next = entities[train].find("target");
    if (!next || next->empty()) {
        path.broken = true;
        return path;
    }
    while (next && !next->empty()) {
        const std::optional<std::size_t> corner = index.first(*next);
        if (!corner) {
            path.broken = true;
            break;
        }
        if (!seen.insert(*corner).second) break;
        path.corners.push_back(*corner);
        next = entities[*corner].find("target");
    }
    return path;
}

namespace {

bool written(Role r) { return r != Role::leftOut && r != Role::world && r != Role::pathCorner; }

}  // namespace

LinkCounts countLinks(const EntityList& entities, const TargetIndex& index, const std::vector<EntityRole>& roles) {
    LinkCounts counts;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        if (!written(roles[e].role) || roles[e].role == Role::train) continue;
        const auto target = entities[e].find("target");
        if (!target || target->empty()) continue;
        const std::optional<std::size_t> b = index.first(*target);
        if (!b) {
            ++counts.unresolved;
            continue;
        }
        // Every entity of that name is a partner, not only the first.
        for (std::size_t o = 0; o < entities.size(); ++o)
            if (written(roles[o].role) && entities[o].find("targetname") == target) ++counts.links;
    }
    return counts;
}

std::vector<LeftOut> leftOutEntities(const EntityList& entities, const std::vector<EntityRole>& roles) {
    std::vector<LeftOut> out;
    for (std::size_t e = 0; e < entities.size(); ++e) {
        if (roles[e].role != Role::leftOut) continue;
        const EntityList::Entity entity = entities[e];
        out.push_back({e, std::string(entity.find("classname").value_or("")), entityOrigin(entity),
                       std::string(entity.find("targetname").value_or(""))});
    }
    return out;
}

std::map<std::string, std::int64_t> leftOutByClass(const std::vector<LeftOut>& leftOut) {
    std::map<std::string, std::int64_t> byClass;
    for (const LeftOut& l : leftOut) ++byClass[l.classname];
    return byClass;
}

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

}  // namespace playable
