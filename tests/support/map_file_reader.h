// A T3D map file read back for the tests, apart from the program's code: actors with their
// class, name, property lines and brush polygons, numbers as the file writes them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

struct FilePolygon {
    std::string texture;  // Texture= of Begin Polygon, empty without
    long long flags = 0;  // Flags=
    bool lines = false;   // Origin, TextureU and TextureV given
    std::array<double, 3> origin{}, u{}, v{};
    std::vector<std::array<double, 3>> points;
};

struct FileActor {
    std::string cls, name;
    std::map<std::string, std::string> props;  // the first line of each property name
    std::vector<FilePolygon> polygons;
    bool has(const std::string& p) const { return props.count(p) != 0; }
    std::string text(const std::string& p) const;  // quotes taken off
    double number(const std::string& p, double fallback = 0) const;
    std::array<double, 3> vector(const std::string& p) const;  // (X=..,Y=..,Z=..), components left out 0
    long long polyFlags() const { return static_cast<long long>(number("PolyFlags")); }
};

std::vector<FileActor> readMapFile(const std::string& text);
