// The whole map's texturing on a map of 200,000 faces that store no plane number (as the test
// maps did before they stored real ones): a checkerboard of open cubes, each side two
// triangles, each twice. Prints the seconds for the whole map with the plane numbers stored
// and without.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/map/entities.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/whole_map.h"
#include "grid_map.h"
#include "kit/map_input.h"

namespace fs = std::filesystem;

int main() {
    // 26^3 / 2 open cubes inside, each side two triangles stored twice: 210,912 faces, within
    // the small layout's node and vertex limits.
    const int n = 28;
    const fs::path dir = fs::temp_directory_path() / "whole_map_bench";
    fs::create_directories(dir);
    for (const bool stored : {true, false}) {
        GridMap g(n, n, n);
        for (int z = 1; z + 1 < n; ++z)
            for (int y = 1; y + 1 < n; ++y)
                for (int x = 1; x + 1 < n; ++x)
                    if ((x + y + z) % 2 == 0) g.fill({x, y, z}, {x + 1, y + 1, z + 1}, GridMap::kEmpty);
        g.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
        g.storePlanes = stored;
        g.splitSides = true;
        g.sideCopies = 2;
        const std::string path = (dir / "checker.bsp").string();
        if (!g.build().writeTo(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        Map map{};
        MapEntityText entityText;
        MapTree tree;
        if (!loadMap(path.c_str(), map, &entityText, &tree)) return 1;
        const EntityList entities(entityText.read ? entityText.bytes : std::string());
        WholeMapSettings settings;
        settings.package = "checker";
        T3dStream out;
        const auto start = std::chrono::steady_clock::now();
        const WholeMapResult r = writeWholeMap(out, map, tree, entities, settings);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r.error.empty()) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            return 1;
        }
        std::printf("%s: %d faces, %lld brushes, %lld polygons (%lld on map faces), %.2f s\n",
                    stored ? "plane numbers stored" : "no plane numbers", map.models[0].numFaces,
                    static_cast<long long>(r.counts.brushes), static_cast<long long>(r.counts.polygons),
                    static_cast<long long>(r.counts.textured), seconds);
    }
    fs::remove_all(dir);
    return 0;
}
