// Water, slime and lava as the editor's zones, as plain data: which faces of the world are
// liquid surfaces (between a liquid leaf and an empty one, or one of another liquid), the
// connected liquid regions of the carved open space with a point of each that the tree puts in
// that liquid, and the zone count the portals make. For the whole-map writers.
//
// Choices: a surface face is known by probing its tree 0.25 map units either side of its
// centre. The compiler stores a surface twice, once seen from each side; a twin seen from the
// denser liquid is dropped when its partner seen from the other side is kept (same points, same
// projection), since one two-sided sheet is both. A liquid whose surface texture starts `*tele` (teleporter
// fields compile as water) gets a sheet without a portal and no zone. Regions are the liquid
// brushes of one contents joined where two share polygon area; every zone counts, each region
// of open air the portals separate, each liquid region and the sky box, and past the limit the
// smallest liquid regions (by volume) lose their portals, one at a time, until the rest fit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/wholemap/open_space.h"

namespace playable {


constexpr std::int64_t kMaxZones = 63;  // the editor's 64, less the one all unzoned space shares

struct SurfaceFace {
    std::vector<Vec3> points;  // as stored: clockwise seen from the side the face is drawn for
    bool tele = false;         // its texture starts *tele
    std::int64_t projection = -1;  // its texture and axes: twins of one projection make one sheet
};

struct LiquidSheet {
    std::size_t face;                         // into the faces given
    std::int32_t seenFrom, behind;            // contents either side
    bool portal = true;                       // divides zones: not *tele, and a region kept its portals
};

struct LiquidRegion {
    std::int32_t contents;
    std::vector<std::size_t> brushes;  // into the brushes given
    double volume = 0;                 // map units cubed
    Vec3 zonePoint;                    // where the tree gives `contents`
    bool tele = false;                 // every sheet on it is *tele
    bool zone = true;                  // holds a zone actor and keeps its portals
};

struct LiquidPlan {
    std::vector<LiquidSheet> sheets;
    std::vector<LiquidRegion> regions;
    std::int64_t zones = 0;                  // all zones the portals make, the sky box included
    std::int64_t regionsWithoutPortals = 0;  // past kMaxZones
};

LiquidPlan planLiquids(const openspace::Tree& tree, std::span<const SurfaceFace> faces,
                       std::span<const openspace::Brush> brushes, bool skyBox, std::int64_t maxZones = kMaxZones);

// Whether `p` is inside the brush by its polygons' own planes, within `slack` map units.
bool insideBrush(const openspace::Brush& brush, Vec3 p, double slack);

}  // namespace playable
