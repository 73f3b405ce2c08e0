// The contact sheet of the sheet command: an SVG with one cell per model of the map, labelled
// with its number and entity, showing its faces as outlines from above and from the side.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/entities.h"
#include "engine/map.h"

// The sheet's size stays bounded whatever the map: the two views of every cell together draw
// at most kSheetPoints polygon points, one view at most kViewPoints. Every view gets the same
// share, and what views of small models leave goes to the others. A view whose faces need more
// than its share draws them in order of their area in that view, largest first, until the
// next one would pass the share; the cell then says it was thinned. Outlines that coincide
// once rounded to the drawing's tenth of a pixel are drawn once, and a face that rounds to a
// dot not at all.
constexpr std::uint32_t kViewPoints = 4000;
constexpr std::uint64_t kSheetPoints = 1'200'000;

struct SheetFigures {
    std::int32_t cells = 0;
    std::int32_t thinnedCells = 0;
    std::uint64_t points = 0;  // polygon points written, both views of every cell
};

// Writes the sheet; `title` names the map (untrusted bytes, escaped here). 1 when every
// write succeeded.
int writeSheet(std::FILE* out, const Map& map, std::string_view title, const EntityList& entities,
               const std::vector<std::int32_t>& owner, SheetFigures& figures);
