// The plan of a T3D map file for `tarvelon-kit sheet FILE.t3d`: the level seen from above as
// the file will import, so that a designer can look before importing. Floors of the open space
// shaded by height, liquid sheets coloured by the kind of zone they bound, movers outlined at
// rest with their other keys dashed, player starts, lights, triggers and teleporter links as
// arrows. Read from the file's own text, whatever wrote it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

struct MapPlanFigures {
    std::int64_t floors = 0;        // floor polygons drawn
    std::int64_t floorsLeft = 0;    // past the point budget, lowest first
    std::int64_t sheets = 0;        // liquid sheet polygons
    std::int64_t zones = 0;         // zone actors
    std::int64_t movers = 0;
    std::int64_t starts = 0;
    std::int64_t lights = 0;
    std::int64_t links = 0;         // teleporter arrows
};

// At most this many floor points: the plan of the largest map stays a few megabytes.
constexpr std::int64_t kPlanFloorPoints = 400000;

// 1 when every write succeeded.
int writeMapPlan(std::FILE* out, std::string_view text, std::string_view title, MapPlanFigures& figures);
