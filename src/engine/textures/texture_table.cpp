/*
 * Joins a map's texture entries with their editor names and works out how far each stored image is
 * stretched to reach power-of-two sides. Results are indexed by directory entry, unnamed ones
 * included.
 */
#include "engine/textures/texture_table.h"

#include "engine/textures/image_files.h"

MapTextures readMapTextures(std::span<const std::uint8_t> lump) {
    MapTextures out;
    out.state = readTextureLump(lump, out.entries);
    std::vector<std::string> quakeNames;
    // Names are numbered over named entries only: with the second of three unnamed, nameOf is 0,
    // kNoName, 1.
    out.nameOf.assign(out.entries.size(), MapTextures::kNoName);
    for (std::size_t i = 0; i < out.entries.size(); ++i) {
        if (!out.entries[i].named) continue;
        out.nameOf[i] = quakeNames.size();
        quakeNames.push_back(out.entries[i].name);
    }
    // Called once with the whole list, as a name can depend on the others.
    out.naming = nameTextures(quakeNames);
    return out;
}

namespace {

// 1 when the texture's image is stretched to powers of two.
bool putStretch(const MipTexture& t, TextureEntry& entry) {
    if (t.state != MipTextureState::stored) return false;
    const std::uint32_t w = powerOfTwoAtLeast(t.width), h = powerOfTwoAtLeast(t.height);
    // A 96x64 image becomes 128x64: uFactor is 128/96, about 1.33, and vFactor keeps its default.
    if (w != t.width) entry.uFactor = double(w) / double(t.width);
    if (h != t.height) entry.vFactor = double(h) / double(t.height);
    return w != t.width || h != t.height;
}

}  // namespace

std::vector<TextureEntry> writerTextures(const MapTextures& textures, std::string_view package) {
    std::vector<TextureEntry> out(textures.entries.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string_view name = textures.editorName(i);
        if (!name.empty()) out[i].name = std::string(package) + "." + std::string(name);
        putStretch(textures.entries[i], out[i]);
    }
    return out;
}

std::vector<TextureEntry> textureStretches(std::span<const std::uint8_t> lump) {
    // Only a stretched image makes the table: until one is seen, nothing is kept.
    std::vector<TextureEntry> out;
    std::size_t seen = 0;
    visitTextureLump(lump, [&](std::size_t count, const MipTexture& t) {
        TextureEntry entry;
        if (putStretch(t, entry)) {
            // The first stretched image sizes the table, leaving default entries for those before
            // it; resizing again to the same count changes nothing.
            out.resize(count);
            out[seen] = entry;
        }
        // Counts unstretched textures too, so that `seen` stays the directory index.
        ++seen;
    });
    return out;
}
