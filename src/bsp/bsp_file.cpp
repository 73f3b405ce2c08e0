/*
 * Reads a map's tables into the one global instance, returning 1 on success and 0 on any fault,
 * with a message only for a wrong version.
 */
#include "bsp/bsp_file.h"

#include "cli/console.h"
#include "engine/map/map_load.h"

BspFile gBsp;  // static storage: zero-filled before anything runs

int BspFile::load(std::FILE* stream) {
    MapSource source(stream);
    const MapLoadFault fault = loadMapTables(source, *this);
    if (fault == MapLoadFault::otherVersion) lineWrite("I only work with BSP version 0x1D files.");
    return fault == MapLoadFault::none;
}
