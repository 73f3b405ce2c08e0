// The contact sheet of the sheet command: an SVG with one cell per model of the map, labelled
// with its number and entity, showing its faces as outlines from above and from the side.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/map/entities.h"
#include "engine/map/map.h"

// The sheet's size stays bounded whatever the map: the two views of every cell together draw
// at most kSheetPoints polygon points, one view at most kViewPoints. Every view gets the same
// share, and what views of small models leave goes to the others. A view whose faces need more
// than its share draws them in order of their area in that view, largest first, until the
// next one would pass the share; the cell then says it was thinned. Outlines that coincide
// once rounded to the drawing's tenth of a pixel are drawn once, and a face that rounds to a
// dot not at all.
//
// Each cell also marks the model's place on a small plan of the whole map. The plan is drawn
// once, from the top, with at most kPlanPoints points of model 0's largest faces, and every
// cell shows that one drawing: it adds at most kPlanPoints to the sheet, however many cells.
constexpr std::uint32_t kViewPoints = 4000;
constexpr std::uint64_t kSheetPoints = 1'200'000;
constexpr std::uint32_t kPlanPoints = 2000;

struct SheetOptions {
    // One scale for every model but the world (model 0), that of the largest: sizes compare
    // from cell to cell. Otherwise each model fills its views.
    bool sameScale = false;
};

struct SheetFigures {
    std::int32_t cells = 0;
    std::int32_t thinnedCells = 0;
    std::uint64_t points = 0;  // polygon points written: both views of every cell, and the plan
};

// Writes the sheet; `title` names the map (untrusted bytes, escaped here). 1 when every
// write succeeded.
int writeSheet(std::FILE* out, const Map& map, std::string_view title, const EntityList& entities,
               const std::vector<std::int32_t>& owner, SheetFigures& figures, const SheetOptions& options = {});

// The SVG writer both drawings share (the sheet of a map, the plan of a map file): the SVG
// opened at a size in whole pixels up to its open <title>, which the caller fills and closes,
// and coordinates in tenths of a pixel ("12.3", or "12" for a whole pixel).
std::string svgOpening(const std::string& width, const std::string& height);
void appendTenths(std::string& out, long tenths);
void appendPixels(std::string& out, double pixels);  // rounded to the nearest tenth
constexpr const char* kSvgClosing = "</svg>\n";
