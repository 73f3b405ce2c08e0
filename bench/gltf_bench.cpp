// gltf_bench: the glTF writer on each map named, in memory (the map loaded once; the texture
// lump read, the scene built, the images encoded and the .glb serialised on each run), and the
// whole `tarvelon-kit gltf` command as a user runs it, the file written into a scratch folder:
// least and median milliseconds of the runs, the file's size and triangles. Figures, not a test.
//
//   gltf_bench [--reps N] MAP.bsp...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gltf/gltf_scene.h"
#include "engine/map/entities.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/textures/palette.h"
#include "engine/textures/texture_table.h"
#include "timing.h"

int main(int argc, char** argv) {
    int reps = 9, firstMap = 1;
    if (argc > 2 && std::strcmp(argv[1], "--reps") == 0) reps = std::max(1, std::atoi(argv[2])), firstMap = 3;
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "tarvelon-gltf-bench";
    std::filesystem::create_directories(scratch);
    std::printf("%-24s %9s %9s %9s %9s %10s %9s\n", "map", "mem min", "mem med", "cmd min", "cmd med", "glb bytes",
                "triangles");
    for (int a = firstMap; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string bytes = s.str();
        MapSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        Map map{};
        std::string text;
        if (loadMapTables(source, map) != MapLoadFault::none || !checkMap(map).sound || map.modelCount < 1) {
            std::printf("%s: not a map the kit writes\n", argv[a]);
            continue;
        }
        readEntityLump(source, map.lumps[kEntityLump], text);
        const EntityList entities(text);
        std::vector<double> memory, command;
        GltfResult result;
        for (int r = 0; r < reps; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const MapTextures textures = readMapTextures({map.textureData.get(), map.textureDataLength()});
            result = writeGltf(map, entities, textures, builtinPalette(), GltfSettings{});
            memory.push_back(msSince(start));
        }
        const std::string run = std::string("'") + TARVELON_KIT_BINARY + "' gltf '" + argv[a] + "' -o '" +
                                (scratch / "bench.glb").string() + "' >/dev/null";
        for (int r = 0; r < reps; ++r) {
            const auto start = std::chrono::steady_clock::now();
            if (std::system(run.c_str()) != 0) std::printf("%s: the command failed\n", argv[a]);
            command.push_back(msSince(start));
        }
        const Timing m = timing(memory), c = timing(command);
        std::printf("%-24s %9.1f %9.1f %9.1f %9.1f %10zu %9lld\n",
                    std::filesystem::path(argv[a]).filename().string().c_str(), m.least, m.median, c.least, c.median,
                    result.glb.size(), static_cast<long long>(result.counts.triangles));
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
