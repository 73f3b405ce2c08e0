// What any written model must look like, checked against the loaded tables of gBsp and the
// settings in gOptions. Used by the load fuzz target on every accepted input and by the unit
// test that runs the seed maps through the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bsp/records.h"

// The lines of `text` without their CR LF. Every LF must have a CR before it and there must be
// as many CRs as LFs: then CR LF is the only place either stands. Empty when that holds,
// otherwise what broke.
std::string splitCrLfLines(std::string_view text, std::vector<std::string_view>& lines);

// Checks one model's PolyList text as written with the given export values: CR LF ends every
// line and stands nowhere else; one Polygon block per face the settings keep, in order; each
// has as many Vertex lines as its face has edges, each the printf text of that vertex's
// transform; texture lines come all three or none, never on sky or without textureCoords.
// Returns an empty string when all of it holds, otherwise what broke and where.
std::string checkPolyList(std::string_view text, const BspModel& model, float mirror, int reverse);

// Three "%+013.6f" fields (or the C library's inf and nan) joined by commas, nothing else.
bool isTripleText(std::string_view text);
