/*
 * Finds the texture table entries without an image, gathers the faces that use them and words the
 * messages about them. The face lists are built in one pass over the map, and the warning filters
 * them by the models being written before it counts. Nothing is kept between calls, and the map
 * and the table are only read.
 */
#include "kit/texture_slots.h"

#include "kit/kit_messages.h"

// The result has one list per texture entry, indexed by slot, with face numbers in ascending order
// because faces are visited in order.
std::vector<std::vector<std::int32_t>> facesOfEmptySlots(const Map& map, const MapTextures& textures) {
    std::vector<std::vector<std::int32_t>> faces(textures.entries.size());
    for (std::int32_t f = 0; f < map.faceCount; ++f) {
        // The cast folds two range checks into one: a mipTex of -1 becomes 4294967295 and fails
        // the slot test below, like any number past the table.
        const std::uint32_t slot = std::uint32_t(map.texInfos[map.faces[f].texInfo].mipTex);
        if (slot < faces.size() && textures.entries[slot].state == MipTextureState::noTexture) faces[slot].push_back(f);
    }
    return faces;
}

std::string emptySlotPhrase(std::size_t slot) {
    return "texture slot " + std::to_string(slot) + " is empty (the compiler found no image for it)";
}

void warnEmptyTextureSlots(const std::string& shownMap, const Map& map, const MapTextures& textures,
                           std::span<const std::int32_t> models) {
    constexpr std::size_t kNamed = 5;
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < textures.entries.size(); ++i)
        if (textures.entries[i].state == MipTextureState::noTexture) slots.push_back(i);
    if (slots.empty()) return;
    // Some models only: the faces of the others are not written, with or without a texture.
    const bool some = !models.empty() && models.size() < std::size_t(map.modelCount);
    // One flag per face. When every face counts they all start true and the loop below changes
    // nothing; otherwise only the chosen models' ranges are switched on. A face reached twice is
    // still counted once.
    std::vector<bool> written(std::size_t(map.faceCount), !some);
    for (const std::int32_t m : models) {
        const MapModel& model = map.models[m];
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) written[std::size_t(f)] = true;
    }
    std::uint64_t faces = 0;
    for (const std::vector<std::int32_t>& list : facesOfEmptySlots(map, textures))
        for (const std::int32_t f : list) faces += written[std::size_t(f)] ? 1 : 0;
    const char* const them = slots.size() == 1 ? " it" : " them";
    const std::string ofThese = some ? " of the models written" : "";
    // With one slot and no face this gives "no face shows it"; with two slots and three faces, "3
    // faces show them, written without a texture".
    const std::string shown =
        faces == 0 ? "no face" + ofThese + (slots.size() == 1 ? " shows it" : " shows them")
                   : counted(faces, "face", "faces") + ofThese + (faces == 1 ? " shows" : " show") + them +
                         ", written without a texture";
    if (slots.size() == 1) {
        kitError("%s: %s; %s", shownMap.c_str(), emptySlotPhrase(slots[0]).c_str(), shown.c_str());
        return;
    }
    // As the textures command would name them, but in one line: a map can have dozens.
    std::string list;
    // Six slots are all listed, since "and 1 more" would take the place of the number itself.
    // Seven give five numbers "and 2 more".
    const std::size_t named = slots.size() <= kNamed + 1 ? slots.size() : kNamed;
    for (std::size_t i = 0; i < named; ++i) {
        // The " and " comes only before the very last slot, so a shortened list keeps its commas
        // and gets its "and" from the count added after the loop.
        if (i > 0) list += i + 1 == slots.size() ? " and " : ", ";
        list += std::to_string(slots[i]);
    }
    if (named < slots.size()) list += " and " + std::to_string(slots.size() - named) + " more";
    kitError("%s: %s texture slots are empty (the compiler found no image for them): %s; %s", shownMap.c_str(),
             std::to_string(slots.size()).c_str(), list.c_str(), shown.c_str());
}
