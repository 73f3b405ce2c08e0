// Loads a map image held in memory into the program's one BspFile, the way a run would.
// Used by the unit tests that need gBsp filled from bytes built with BspImage.
#pragma once

#include <cstdint>
#include <vector>

// Resets gBsp to the zero-filled state it has at program start, writes the bytes to a
// tmpfile() and runs gBsp.load() on it from the start. Returns load's result (0 when no
// temporary file could be made, after reporting a test failure).
int loadBytes(const std::vector<std::uint8_t>& bytes);
