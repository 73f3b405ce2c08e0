// The editor's polygon flags (PolyFlags= of a brush, Flags= of a polygon), as both editor
// generations keep them.
#pragma once

constexpr long long kPolyInvisible = 0x1;
constexpr long long kPolyTranslucent = 0x4;
constexpr long long kPolyNotSolid = 0x8;
constexpr long long kPolySemisolid = 0x20;
constexpr long long kPolyTwoSided = 0x100;
constexpr long long kPolyPortal = 0x04000000;  // a zone's portal: not drawn
