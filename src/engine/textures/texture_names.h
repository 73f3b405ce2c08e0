// Editor names for a map's textures and its package, and the map's animation chains: for the
// textures command (image files, import script) and for the brushes that name their textures.
//
// The naming rule. Every name uses letters, digits and '_' only, is unique within the map
// regardless of case, and depends on nothing but the map's list of texture names in
// directory order:
//  1. Prefix. `+0name`..`+9name` (animation frame d) become the stem of `name` followed by
//     `_A0d`; `+aname`..`+jname` (either case; the alternate set, frame a = 0 .. j = 9) the
//     stem followed by `_B0d`. A leading `*` (liquids) or `{` (see-through textures) is
//     dropped. Every other name, `sky...` included, is taken whole.
//  2. Stem. Each byte other than a letter, a digit or '_' becomes '_'; runs of '_' become one;
//     '_' at either end goes. An empty stem becomes `texture`. The newer editor's package
//     commandlet links names ending in `_A00`..`_A99` into an animation, so a texture that is
//     not a frame and whose stem ends in '_', 'A' or 'a' and two digits loses that '_'
//     (`metal_a01` -> `metala01`).
//  3. Animations. All frames whose stems match regardless of case form one animation; its
//     frames share the stem. A frame that occurs a second time (same set and number) is no
//     part of it and is named as a texture called stem + suffix would be (`+0door` twice:
//     `door_A00`, then `doorA00`).
//  4. Taken names. `None` (the editor's word for no texture) and the Windows device names
//     CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 (an image file cannot have them) are taken
//     from the start.
//  5. Placing, first pass: in list order, a texture whose Quake name passes steps 1 and 2
//     unchanged keeps it when no earlier texture took that name.
//  6. Second pass, in list order of each animation's first frame or each other texture: the
//     stem, or when any of its names is taken, the stem followed by `_2`, `_3`, ... (the
//     lowest number for which every one of its names is free), then its frames' suffixes.
//     `*water` with a plain `water` in the map: `water` and `water_2`.
//
// The package name is the map file's base name made a stem as in step 2, cut to 63 bytes (the
// editor's longest name), `map` when empty, with `_map` appended when it is a taken name.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TextureNaming {
    std::vector<std::string> names;  // one per Quake name, in the same order
    // One chain per animation set (the `+0`.. frames and the `+a`.. frames of each
    // animation), animations in list order of their first frames, the digit set before the
    // letter set; each holds the indices of its frames in frame order, at least one. A missing frame number is skipped (the game refuses such a
    // map; the editor plays what is there).
    std::vector<std::vector<std::size_t>> chains;
};

// `quakeNames`: the names of the textures the map has a header for, raw bytes up to the NUL.
TextureNaming nameTextures(std::span<const std::string> quakeNames);

// `baseName`: the map file's name without directory and extension, as bytes.
std::string packageName(std::string_view baseName);
