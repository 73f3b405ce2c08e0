#include "engine/t3d/scale_limits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/t3d/export_settings.h"

namespace {

double largestComponent(const Vector3& v) {
    const double x = std::fabs(double(v.x)), y = std::fabs(double(v.y)), z = std::fabs(double(v.z));
    // std::fmax drops a NaN, and a vertex that is not a number must not vanish from the reach.
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return NAN;
    return std::fmax(x, std::fmax(y, z));
}

double larger(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::fmax(a, b); }

// mantissa x 10^exponent, mantissa of up to 3 digits, in the shortest plain spelling.
std::string spelled(std::int64_t mantissa, int exponent) {
    char text[64];
    const int magnitude = exponent + 2;  // of the leading digit, for a 3-digit mantissa
    if (magnitude >= -4 && magnitude <= 6) {
        std::snprintf(text, sizeof text, "%.*f", exponent < 0 ? -exponent : 0,
                      double(mantissa) * std::pow(10.0, exponent));
        std::string s = text;
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        return s;
    }
    std::snprintf(text, sizeof text, "%.2fe%d", double(mantissa) / 100.0, magnitude);
    std::string s = text;
    const std::size_t e = s.find('e');
    std::string digits = s.substr(0, e);
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return digits + s.substr(e);
}

bool textFits(const std::string& text, const ScaleReach& reach, bool axes, float unit) {
    const float n = std::strtof(text.c_str(), nullptr);
    return n > 0 && std::isfinite(n) && scaleFits(n, reach, axes, unit);
}

// The 3-digit value next to `bound` on the side where N fits: down for the largest, up for the
// smallest, moved one step further while the float it reads as does not fit.
std::string rounded(double bound, const ScaleReach& reach, bool axes, bool down, float unit) {
    if (!(bound > 0) || !std::isfinite(bound)) return {};
    int exponent = int(std::floor(std::log10(bound))) - 2;
    double m = bound / std::pow(10.0, exponent);
    std::int64_t mantissa = std::int64_t(down ? std::floor(m) : std::ceil(m));
    for (int tries = 0; tries < 8; ++tries) {
        if (mantissa < 100 && mantissa > 0 && down) {
            mantissa *= 10;  // keep 3 digits when stepping under 100
            --exponent;
        }
        if (mantissa <= 0) return {};
        const std::string text = spelled(mantissa, exponent);
        if (textFits(text, reach, axes, unit)) return text;
        mantissa += down ? -1 : 1;
    }
    return {};
}

// The records of a table that an index can name.
std::size_t reachable(const Map& map, std::int32_t count) {
    return std::min(std::size_t(std::max(count, 0)), map.reachableRecords);
}

// The reach of the vertices and projections marked used; of every one without marks.
ScaleReach markedReach(const Map& map, const std::uint8_t* usedVertex, const std::uint8_t* usedProjection) {
    ScaleReach reach;
    for (std::size_t v = 0; v < reachable(map, map.vertexCount); ++v)
        if (!usedVertex || usedVertex[v]) reach.coordinate = larger(reach.coordinate, largestComponent(map.vertices[v]));
    for (std::size_t t = 0; t < reachable(map, map.texInfoCount); ++t)
        if (!usedProjection || usedProjection[t])
            reach.axis = larger(reach.axis, larger(largestComponent(map.texInfos[t].sAxis), largestComponent(map.texInfos[t].tAxis)));
    return reach;
}

}  // namespace

ScaleReach scaleReach(const Map& map, std::span<const std::int32_t> models) {
    // Faces share corners and projections: mark what the models use, then measure each once.
    std::vector<std::uint8_t> usedVertex(reachable(map, map.vertexCount), 0);
    std::vector<std::uint8_t> usedProjection(reachable(map, map.texInfoCount), 0);
    for (const std::int32_t m : models) {
        const MapModel& model = map.models[m];
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
            const MapFace& face = map.faces[f];
            usedProjection[static_cast<std::uint32_t>(face.texInfo)] = 1;
            const FaceCorners corners(map, face);
            for (int k = 0; k < corners.size(); ++k) usedVertex[corners[k]] = 1;
        }
    }
    return markedReach(map, usedVertex.data(), usedProjection.data());
}

ScaleReach tableReach(const Map& map) { return markedReach(map, nullptr, nullptr); }

bool scaleFits(float n, const ScaleReach& reach, bool axes, float unit) {
    const double k = double(n * unit);
    if (!(k > 0) || !std::isfinite(k)) return false;
    if (!(reach.coordinate * k <= kEditorWorldLimit)) return false;
    return !axes || reach.axis / k <= double(FLT_MAX);
}

std::string largestFittingScale(const ScaleReach& reach, bool axes, float unit) {
    if (std::isnan(reach.coordinate) || std::isinf(reach.coordinate)) return {};
    if (axes && !std::isfinite(reach.axis)) return {};
    const double bound = reach.coordinate > 0 ? kEditorWorldLimit / (reach.coordinate * double(unit)) : double(FLT_MAX);
    return rounded(std::fmin(bound, double(FLT_MAX) / double(unit)), reach, axes, true, unit);
}

std::string smallestFittingScale(const ScaleReach& reach, bool axes, float unit) {
    if (!axes || !(reach.axis > 0) || !std::isfinite(reach.axis)) return {};
    const double bound = reach.axis / (double(FLT_MAX) * double(unit));
    if (bound < double(FLT_TRUE_MIN)) return {};
    return rounded(bound, reach, axes, false, unit);
}
