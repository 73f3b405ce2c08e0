// newer_map_bench: the whole map written for the first generation and for the newer editors,
// in memory, on the same loaded map: per map the milliseconds of each (least and median of the
// runs, taken in turn) and their ratio. Figures, not a test.
//
//   newer_map_bench [--reps N] MAP.bsp...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/map/entities.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/newer_map.h"
#include "engine/wholemap/whole_map.h"
#include "timing.h"

// Loads each map once, then times writeWholeMap on the same tables under two settings, so reading
// and checking the map stay out of the figures. A map that fails to load or check is reported and
// skipped, and the exit status is still 0.
int main(int argc, char** argv) {
    int reps = 9, firstMap = 1;
    // Recognised only as the first argument. At least one run is forced, since timing() takes the
    // front of the list and needs it non-empty; "--reps x" gives atoi 0 and so one run.
    if (argc > 2 && std::strcmp(argv[1], "--reps") == 0) reps = std::max(1, std::atoi(argv[2])), firstMap = 3;
    std::printf("%-24s %8s %8s %8s %8s %7s\n", "map", "ue1 min", "ue1 med", "ue5 min", "ue5 med", "ratio");
    for (int a = firstMap; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string bytes = s.str();
        MapSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        Map map{};
        MapTree tree;
        std::string text;
        // The order matters: the tree is read only once the tables have loaded, and checkMap sees
        // only a map whose reads both succeeded.
        if (loadMapTables(source, map) != MapLoadFault::none || readMapTree(source, map, tree) != MapLoadFault::none ||
            !checkMap(map).sound || map.modelCount < 1) {
            std::printf("%s: not a map the kit writes\n", argv[a]);
            continue;
        }
        readEntityLump(source, map.lumps[kEntityLump], text);
        const EntityList entities(text);
        WholeMapSettings ue1, ue5;
        ue1.package = ue5.package = "bench";
        // The two settings differ only in this frame; ue1 keeps the default one.
        ue5.frame = outputFrame(1, true, EditorGeneration::ue5);
        std::vector<double> first, newer;
        std::size_t bytes1 = 0, bytes5 = 0;
        // Alternating the two within each repetition spreads a slow spell of the machine over
        // both.
        for (int r = 0; r < reps; ++r)
            for (const WholeMapSettings* settings : {&ue1, &ue5}) {
                // A fresh stream per run, made before the clock starts, keeps text().size() to one
                // output.
                T3dStream out;
                const auto start = std::chrono::steady_clock::now();
                const WholeMapResult result = writeWholeMap(out, map, tree, entities, *settings);
                const double ms = msSince(start);
                // A failed write is reported, but its time still enters the figures.
                if (!result.error.empty()) std::printf("%s: %s\n", argv[a], result.error.c_str());
                (settings == &ue1 ? first : newer).push_back(ms);
                (settings == &ue1 ? bytes1 : bytes5) = out.text().size();
            }
        // With 9 runs the median is sorted element 4; with 4 runs it is element 2, the upper
        // middle one.
        const Timing t1 = timing(first), t5 = timing(newer);
        const char* name = std::strrchr(argv[a], '/') ? std::strrchr(argv[a], '/') + 1 : argv[a];
        std::printf("%-24s %8.1f %8.1f %8.1f %8.1f %6.2fx   (%zu and %zu bytes)\n", name, t1.least, t1.median, t5.least,
                    t5.median, t5.median / t1.median, bytes1, bytes5);
    }
    return 0;
}
