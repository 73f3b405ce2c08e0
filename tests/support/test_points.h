// Points and vectors for the tests' own readers of map files: plain arrays and a few
// operations, kept apart from the engine's vector so that a test does not judge the program by
// the program's own arithmetic.
#pragma once

#include <array>
#include <cmath>

using P = std::array<double, 3>;
inline P add(P a, P b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline P sub(P a, P b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline P mul(double k, P a) { return {k * a[0], k * a[1], k * a[2]}; }
inline double dotP(P a, P b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline P crossP(P a, P b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
inline double len(P a) { return std::sqrt(dotP(a, a)); }
