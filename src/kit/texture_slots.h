// The texture slots a map leaves empty (the compiler found no image for the texture), said alike
// by every command that meets them: textures names each with the faces that show it, map and
// convert warn once for all of them, since their faces are written without a texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/map/map.h"
#include "engine/textures/texture_table.h"

// The faces whose projection names each slot, for the empty slots (empty lists elsewhere).
std::vector<std::vector<std::int32_t>> facesOfEmptySlots(const Map& map, const MapTextures& textures);

// "texture slot 7 is empty (the compiler found no image for it)"
std::string emptySlotPhrase(std::size_t slot);

// One message on standard error when the map has empty slots: how many, the first few, and how
// many faces show them (written without a texture); nothing when there are none. Given the
// models written, only their faces are counted; none given, every face.
void warnEmptyTextureSlots(const std::string& shownMap, const Map& map, const MapTextures& textures,
                           std::span<const std::int32_t> models = {});
