// The maps make_map writes; benchmarks and tests can build the same ones in memory.
#pragma once

#include <cstdint>

#include "bsp_image.h"
#include "grid_map.h"

constexpr std::int32_t kLumpLimit = 20'000'000;  // a lump must be shorter than this to load

// Model 0 a room: floor, four walls, a "sky1" ceiling and a "*water0" pool; model 1 a door (a
// func_door); hull 0's tree and entity text (the door, a player start, a light) after the
// other tables, so that every command takes it.
BspImage sampleMap();

// Every table as many whole records as fit below `lumpLimit` bytes, with `modelCount` models
// sharing the faces. Faces are pentagons on a 256x256 vertex grid at z 0 (a face can name
// only 65,536 vertices and 65,536 texInfos, the rest of those tables is unused); every
// eighth texture a sky, the next two liquids, all with flags 1.
BspImage limitMap(std::int32_t lumpLimit, int modelCount);

// A level that plays, with its tree: a room with a water pool and a lava pit, a corridor with a
// door and its trigger, a second room under the sky with a teleporter field in its floor, a
// teleporter pair, a train on three corners, a plat and its trigger, a button through a relay
// to a light, a wall, an illusion, a secret door, a level change, styled lights, a monster and
// an item; and a lift, a door resting open, a shot button and a trigger of several cylinders
// through a counter of brush to a gate set by `angles` that lights a switchable lamp, and a
// targeted teleporter the secret door turns on. The first train has no targetname: it starts
// with the level; a second one has, and a trigger that fires once sets it going. Its 16x16
// textures are patterns over the game palette (bricks, tiles, sky, water, lava, planks..).
GridMap playableMap();
