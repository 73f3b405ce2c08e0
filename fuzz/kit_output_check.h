// What the kit's conversion must write for any map validate() accepts, checked against the
// loaded tables of gBsp. Used by the kit conversion fuzz target on every accepted input and by
// the unit test that runs the seed maps through it.
#pragma once

#include <cstdint>
#include <string>

#include "t3d/writer.h"

// One of the kit's conversion settings, numbered: the vertex limit is 3, 4, 8, 16 or none by
// choice % 5, the scale N (as --scale N) 1, 2.5, 0.01 or 300 by choice / 5 % 4, and the bits
// of choice / 20 turn the mirror off, turn faces inside out, include water and name textures.
// Texture lines are always written. Sets gOptions and returns the polygon style.
constexpr std::uint32_t kKitChoices = 5 * 4 * 16;
PolygonStyle chooseKitSettings(std::uint32_t choice);
std::string describeKitSettings(const PolygonStyle& style);  // from gOptions and the style

// Writes every model of the loaded map with one PolyListWriter in `style` (the settings in
// gOptions, each model's mirror and order from setExportValues) into memory, as the kit's
// convert command does, and checks the text:
// - CR LF ends every line, and each model is one PolyList: a list is its faces' polygons, each
//   written alone, in face order; the writer counts what was written;
// - a face the selection writes is one or more Polygon blocks, one it leaves out none; no block
//   has more Vertex lines than the limit or fewer than 3;
// - a face within the limit is one block of all its vertices in order, each the printf text
//   of its transform; a larger face's blocks hold only its own vertices, each block in the
//   face's cyclic order, and every vertex they leave out lies within kCollinearTolerance of the
//   line through the held vertices before and after it; their areas add up to the face's;
// - texture lines: all three or none, the same on every piece, none on sky; present when the
//   projection meets the face squarely and absent when it is edge-on or anything is not
//   finite; the axes are M·S/k and M·T/k, the origin lies where the map's s and t vanish, and
//   no number is inf or nan where the input is finite;
// - the texture name, when asked for, is the map's with the bytes the editor misreads as '_'.
// The geometric checks pass over what double arithmetic cannot measure at that size: numbers
// past 1e6 map units or 1e7 written ones, and normals lost in their own rounding.
// Returns an empty string when all of it holds, otherwise what broke and where.
std::string checkKitConversion(const PolygonStyle& style);
