// A map's textures as the kit's commands use them together: the lump's entries, their editor
// names in directory order, and what the brushes' texture lines need from each (the name the
// polygons carry and the stretch of its image to powers of two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/t3d/export_settings.h"
#include "engine/textures/mip_textures.h"
#include "engine/textures/texture_names.h"

struct MapTextures {
    TextureLumpState state = TextureLumpState::ok;
    std::vector<MipTexture> entries;   // directory order
    TextureNaming naming;              // over the named entries only, in directory order
    std::vector<std::size_t> nameOf;   // per entry: its index in naming.names, or kNoName
    static constexpr std::size_t kNoName = static_cast<std::size_t>(-1);

    // The entry's editor name; empty when its header was not read.
    std::string_view editorName(std::size_t entry) const {
        return entry < nameOf.size() && nameOf[entry] != kNoName ? std::string_view(naming.names[nameOf[entry]])
                                                                 : std::string_view();
    }
};

MapTextures readMapTextures(std::span<const std::uint8_t> lump);

// Per directory entry: "<package>.<editor name>" (empty when unnamed) and, for a stored
// texture, the stretch W/w and H/h of its power-of-two image (1 when a side is one already).
std::vector<TextureEntry> writerTextures(const MapTextures& textures, std::string_view package);
// The same without the names, for polygons that carry none: empty when no image is stretched,
// as every entry would then say what a missing one says.
std::vector<TextureEntry> textureStretches(std::span<const std::uint8_t> lump);
