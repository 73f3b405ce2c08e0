// What the entities of the map carry, as plain data: their values, the editor names that
// carry Quake's target/targetname links (Tag and Event), and the paths trains follow. For the
// entity roles (entity_roles.h) and the whole-map writers of both editor generations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry/vec3.h"
#include "engine/map/entities.h"

namespace playable {

// Up to `n` numbers of a value such as "128 -64 24"; the count read.
int readNumbers(std::string_view text, double* out, int n);
// The entity's number for `key`, or `fallback` when the key is absent or no number.
double entityNumber(const EntityList::Entity& entity, std::string_view key, double fallback);
// A bit field such as `spawnflags`: its number as an integer, 0 when it is none a long long holds
// (a hostile map's 1e30 or nan must not reach the conversion).
long long entityFlags(const EntityList::Entity& entity, std::string_view key);
Vec3 entityOrigin(const EntityList::Entity& entity);
// The pitch, yaw and roll the game reads from `angle` and `angles`: both set one field, so the
// later pair in the block wins, `angle` A standing for (0 A 0).
void entityAngles(const EntityList::Entity& entity, double pyr[3]);
// The direction the entity faces in degrees: the yaw of entityAngles.
double entityAngle(const EntityList::Entity& entity);
// The direction a teleporter destination sends the player off in: the yaw of `mangle`, else
// the entity's own angle.
double destinationAngle(const EntityList::Entity& entity);

// A Quake name as an editor name: bytes other than letters, digits and '_' become '_';
// `fallback` when empty, `fallback_` in front of a leading digit. The same text always gives
// the same name, so a target and the targetname it names meet again as Event and Tag.
std::string editorName(std::string_view text, const char* fallback);
inline std::string safeTag(std::string_view text) { return editorName(text, "Tag"); }

// The entities by targetname: Quake's find() takes the first in entity order.
class TargetIndex {
public:
    explicit TargetIndex(const EntityList& entities);
    std::optional<std::size_t> first(std::string_view targetname) const;

private:
    std::map<std::string, std::size_t, std::less<>> first_;
};

// A train's path: the corners from its `target`, each naming the next by `target`, until a
// name repeats (the usual loop back) or names nothing.
struct TrainPath {
    std::vector<std::size_t> corners;  // entity indices, in order
    bool broken = false;               // the train has no target, or a target names nothing
};
TrainPath trainPath(const EntityList& entities, const TargetIndex& index, std::size_t train);

// Link figures for the summary (entity_roles.h).
struct LinkCounts {
    std::int64_t links = 0;
    std::int64_t unresolved = 0;
};

}  // namespace playable
