/*
 * Turns the text values of map entities into numbers, names and links. The numeric readers go
 * through readNumbers, which leaves unread slots untouched, so a caller's preset values serve as
 * defaults. Links go by targetname through TargetIndex, and trainPath follows them from entity to
 * entity.
 */
#include "engine/wholemap/entity_links.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace playable {

int readNumbers(std::string_view text, double* out, int n) {
    // strtod needs a terminating null, which a string_view does not promise.
    const std::string s(text);
    const char* p = s.c_str();
    int got = 0;
    while (got < n) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // Stops at the first thing that is no finite number: "128 x 24" returns 1 and writes only
        // out[0].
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

long long entityFlags(const EntityList::Entity& entity, std::string_view key) {
    const double v = entityNumber(entity, key, 0);
    // The bounds lie just inside the range of long long, about 9.22e18, since converting a double
    // beyond it is undefined.
    return v > -9e18 && v < 9e18 ? static_cast<long long>(v) : 0;
}

Vec3 entityOrigin(const EntityList::Entity& entity) {
    double o[3] = {0, 0, 0};
    if (const auto text = entity.find("origin")) readNumbers(*text, o, 3);
    return {o[0], o[1], o[2]};
}

void entityAngles(const EntityList::Entity& entity, double pyr[3]) {
    pyr[0] = pyr[1] = pyr[2] = 0;
    // Walks backwards so the last pair of either key decides, even when its value holds no number
    // and leaves zeros.
    for (std::size_t i = entity.size(); i-- > 0;) {
        if (entity.key(i) == "angle") {
            readNumbers(entity.value(i), &pyr[1], 1);
            return;
        }
        if (entity.key(i) == "angles") {
            double read[3] = {0, 0, 0};
            readNumbers(entity.value(i), read, 3);
            for (int j = 0; j < 3; ++j) pyr[j] = read[j];
            return;
        }
    }
}

double destinationAngle(const EntityList::Entity& entity) {
    double pyr[3] = {0, 0, 0};
    // Read as pitch, yaw, roll, so two numbers are needed to reach the yaw; "90" alone falls back
    // to entityAngle.
    if (const auto m = entity.find("mangle"); m && readNumbers(*m, pyr, 3) >= 2) return pyr[1];
    return entityAngle(entity);
}

double entityAngle(const EntityList::Entity& entity) {
    double pyr[3];
    entityAngles(entity, pyr);
    return pyr[1];
}

std::string editorName(std::string_view text, const char* fallback) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (name.empty()) return fallback;
    // "1st door" with the fallback Tag is 1st_door by now and ends as Tag_1st_door.
    if (std::isdigit(static_cast<unsigned char>(name[0]))) name = std::string(fallback) + "_" + name;
    return name;
}

TargetIndex::TargetIndex(const EntityList& entities) {
    // emplace keeps an existing entry, so ascending order leaves the lowest index for a shared
    // name.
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
        // Keeps a loop finite: train to A to B to A ends as A, B and is not broken.
        if (!seen.insert(*corner).second) break;
        path.corners.push_back(*corner);
        next = entities[*corner].find("target");
    }
    return path;
}

}  // namespace playable
