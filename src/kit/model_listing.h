// What the models command prints, one row per model of the map with the entity modelEntities()
// gives it: a table for a person or a JSON array. The sheet command labels its cells from the
// same entities; the entities fuzz target runs both listings on a fixed map.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/map/entities.h"
#include "engine/map/map.h"

struct MapEntityText;

// The entity text loadMap read from the map at `path`, parsed. When it could not be read whole
// (the lump lies outside the file, or its text has faults) one warning goes to standard error;
// what could be read is kept.
EntityList readMapEntities(const char* path, MapEntityText&& text);

// A key's value in model m's entity; none when the model has no entity or it lacks the key.
std::optional<std::string_view> modelValue(const EntityList& entities, const std::vector<std::int32_t>& owner,
                                           std::int32_t m, std::string_view key);

// 1 when every write succeeded.
int writeModelTable(std::FILE* out, const Map& map, const EntityList& entities, const std::vector<std::int32_t>& owner);
int writeModelJson(std::FILE* out, const Map& map, const EntityList& entities, const std::vector<std::int32_t>& owner);
