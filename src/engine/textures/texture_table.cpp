/*
 * Joins the texture lump's directory to the editor names and to what the brushes' texture lines
 * need. Only entries whose header was read are named, but nameOf and the result of writerTextures
 * keep one element per directory entry, so the same index works in all of them.
 */
#include "engine/textures/texture_table.h"

#include "engine/textures/image_files.h"

MapTextures readMapTextures(std::span<const std::uint8_t> lump) {
    MapTextures out;
    out.state = readTextureLump(lump, out.entries);
    std::vector<std::string> quakeNames;
    out.nameOf.assign(out.entries.size(), MapTextures::kNoName);
    for (std::size_t i = 0; i < out.entries.size(); ++i) {
        if (!out.entries[i].named) continue;
        // Taken before the push, this is the position the name is about to get: with the second of
        // three entries unnamed, nameOf holds 0, kNoName, 1.
        out.nameOf[i] = quakeNames.size();
        quakeNames.push_back(out.entries[i].name);
    }
    out.naming = nameTextures(quakeNames);
    return out;
}

std::vector<TextureEntry> writerTextures(const MapTextures& textures, std::string_view package) {
    std::vector<TextureEntry> out(textures.entries.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string_view name = textures.editorName(i);
        if (!name.empty()) out[i].name = std::string(package) + "." + std::string(name);
        const MipTexture& t = textures.entries[i];
        if (t.state != MipTextureState::stored) continue;
        const std::uint32_t w = powerOfTwoAtLeast(t.width), h = powerOfTwoAtLeast(t.height);
        // A width of 24 stretched to 32 gives 32 / 24 = 1.333.
        if (w != t.width) out[i].uFactor = double(w) / double(t.width);
        if (h != t.height) out[i].vFactor = double(h) / double(t.height);
    }
    return out;
}
