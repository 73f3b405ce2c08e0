/*
 * Reads map text line by line into actors with their polygons and properties, telling the lines
 * apart by exact indentation and label. readMapFile adds what it finds to the actor begun last,
 * and skips lines that match no pattern. Property values stay raw text until the FileActor methods
 * interpret them.
 */
#include "support/map_file_reader.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Parsing stops at the first mismatch, and the numbers not reached stay 0.
std::array<double, 3> triple(const std::string& s) {
    std::array<double, 3> v{};
    std::sscanf(s.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]);
    return v;
}

std::string afterLabel(const std::string& line, std::size_t label) {
    std::size_t at = label;
    while (at < line.size() && line[at] == ' ') ++at;
    return line.substr(at);
}

// The leading space makes the name match as a whole word, and the 2 skips that space and the
// equals sign. In "Begin Actor Class=Brush", " Class=" is found at 11 and the value starts at 18.
// Without a later space, the value runs to the end of the line.
std::string attribute(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

std::string FileActor::text(const std::string& p) const {
    const auto it = props.find(p);
    if (it == props.end()) return {};
    std::string v = it->second;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

double FileActor::number(const std::string& p, double fallback) const {
    const auto it = props.find(p);
    return it == props.end() ? fallback : std::atof(it->second.c_str());
}

// An axis that is not written stays 0: "(X=1.5,Z=-4)" gives 1.5, 0, -4, as atof stops at the comma
// or bracket.
std::array<double, 3> FileActor::vector(const std::string& p) const {
    std::array<double, 3> v{};
    const std::string s = text(p);
    for (int k = 0; k < 3; ++k) {
        const std::size_t at = s.find(std::string(1, "XYZ"[k]) + "=");
        if (at != std::string::npos) v[std::size_t(k)] = std::atof(s.c_str() + at + 2);
    }
    return v;
}

std::vector<FileActor> readMapFile(const std::string& text) {
    std::vector<FileActor> actors;
    std::istringstream in(text);
    std::string line;
    bool inPolygon = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Begin Actor", 0) == 0) {
            FileActor a;
            a.cls = attribute(line, "Class");
            a.name = attribute(line, "Name");
            actors.push_back(a);
            continue;
        }
        if (actors.empty()) continue;
        FileActor& a = actors.back();
        if (line.rfind("  Begin Polygon", 0) == 0) {
            FilePolygon p;
            p.texture = attribute(line, "Texture");
            p.flags = std::atoll(attribute(line, "Flags").c_str());
            a.polygons.push_back(p);
            inPolygon = true;
        } else if (line.rfind("  End Polygon", 0) == 0) {
            inPolygon = false;
        } else if (inPolygon && line.rfind("    Vertex", 0) == 0) {
            // 10 is the four spaces and six letters of the label; the texture labels below have
            // eight letters, hence 12.
            a.polygons.back().points.push_back(triple(afterLabel(line, 10)));
        } else if (inPolygon && line.rfind("    Origin", 0) == 0) {
            a.polygons.back().origin = triple(afterLabel(line, 10));
            a.polygons.back().lines = true;
        } else if (inPolygon && line.rfind("    TextureU", 0) == 0) {
            a.polygons.back().u = triple(afterLabel(line, 12));
        } else if (inPolygon && line.rfind("    TextureV", 0) == 0) {
            a.polygons.back().v = triple(afterLabel(line, 12));
        } else if (!inPolygon && line.size() > 1 && line[0] == ' ' && line[1] != ' ' && line.rfind(" Begin", 0) != 0 &&
                   line.rfind(" End", 0) != 0) {
            const std::size_t eq = line.find('=');
            // Splits at the first equals sign, so a value such as (X=1,Y=2) stays whole. emplace
            // keeps the first value of a repeated key.
            if (eq != std::string::npos) a.props.emplace(line.substr(1, eq - 1), line.substr(eq + 1));
        }
    }
    return actors;
}
