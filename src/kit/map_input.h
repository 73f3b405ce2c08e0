// The kit's inputs opened and read whole or checked: maps (a file, a pipe, standard input or a
// member of an archive) and T3D files, each refused with a message naming what it is instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/input_file.h"
#include "engine/map/map.h"

struct MapTree;

// Opens an input file for binary reading; null after a message (a directory is "not a
// `what`", as a user would call the file they meant).
OwnedFile openKitInput(const char* path, const char* what);
// The whole of a T3D file, when it is text; 0 after a message saying why it cannot be read, or
// what it is instead (a compiled map handed over as T3D is the mistake this catches).
int readT3dFile(const char* path, std::vector<std::uint8_t>& bytes);

// The map's entity text (lump 0), read with the tables from the same input: a pipe cannot be
// read a second time. `read` is false when the lump's length is out of range or it lies outside
// the map.
struct MapEntityText {
    std::string bytes;
    bool read = false;
};

// The largest map read from a pipe or standard input, which is read into memory whole: fifteen
// tables, each under the limit every table has (kLumpLengthLimit), and the header.
constexpr std::uint64_t kPipedMapLimit = 15ull * 20000000 + 124;

// Opens, loads and checks the map; 0 after a message naming what was wrong, out of memory
// included. "-" is standard input. A file of another kind is named from its first bytes. A map
// that is not a regular file (a pipe, a terminal) is read into memory first, up to
// kPipedMapLimit bytes. The entity text goes to `entityText` when it is given, and hull 0's
// tree (engine/map/map_tree.h, not yet checked) to `tree`.
int loadMap(const char* path, Map& map, MapEntityText* entityText = nullptr, MapTree* tree = nullptr);
