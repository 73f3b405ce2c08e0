// The world's brushes of the whole map closed edge for edge in the strict reading
// (support/edge_closure.h), on every corpus map as it is and turned to odd angles, for the
// first generation at the default scale and at --scale 2 --no-mirror and for both newer
// editors: the editor's closure test must find every world brush closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/map/entities.h"
#include "engine/t3d/scale_limits.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/whole_map.h"
#include "kit/map_input.h"
#include "kit/option_values.h"
#include "support/edge_closure.h"
#include "support/map_file_reader.h"
#include "support/run_binary.h"
#include "support/turned_map.h"

namespace fs = std::filesystem;

namespace {

constexpr double kEditorPointTolerance = 0.015;  // the editor's: two points within this are one

// Every map of every corpus folder.
std::vector<fs::path> allCorpusMaps() {
    std::vector<fs::path> maps;
    const fs::path progsDump = corpusDir();
    if (progsDump.empty()) return maps;
    for (const auto& folder : fs::directory_iterator(progsDump.parent_path()))
        if (folder.is_directory())
            for (const auto& entry : fs::directory_iterator(folder.path()))
                if (entry.path().extension() == ".bsp") maps.push_back(entry.path());
    std::sort(maps.begin(), maps.end());
    return maps;
}

struct Open {
    long long brushes = 0, open = 0;
    std::string first;  // where, the first time
};

// The subtractive brushes of a map file, each read strictly.
void readBrushes(const std::string& text, const std::string& where, Open& tally) {
    for (const FileActor& actor : readMapFile(text)) {
        const bool subtractive = actor.text("CsgOper") == "CSG_Subtract" || actor.text("BrushType") == "Brush_Subtract";
        if (!subtractive) continue;
        std::vector<std::vector<P>> polygons;
        for (const FilePolygon& p : actor.polygons) polygons.emplace_back(p.points.begin(), p.points.end());
        const std::string fault = uncoveredEdge(polygons, kEditorPointTolerance);
        ++tally.brushes;
        if (fault.empty()) continue;
        ++tally.open;
        if (tally.first.empty()) tally.first = where + ": " + actor.name + ": " + fault;
    }
}

TEST(WorldClosure, EveryEdgeOfEveryWorldBrushIsRunBackAlongByItsNeighbours) {
    const std::vector<fs::path> maps = allCorpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    struct Run {
        const char* name;
        EditorGeneration editor;
        float n, mirror;
    };
    const Run runs[] = {{"default", EditorGeneration::ue1, 1, -1},
                        {"--scale 2 --no-mirror", EditorGeneration::ue1, 2, 1},
                        {"--editor ue4", EditorGeneration::ue4, 1, -1},
                        {"--editor ue5", EditorGeneration::ue5, 1, -1}};
    // As built, and turned: walls at odd angles leave short texture cuts beside long edges.
    const double turns[][2] = {{0, 0}, {17, 0}, {33, 7}};
    Open tally[std::size(turns)][std::size(runs)];
    for (const fs::path& path : maps) {
        for (std::size_t t = 0; t < std::size(turns); ++t) {
            Map map{};
            MapEntityText entityText;
            MapTree tree;
            ASSERT_TRUE(loadMap(path.string().c_str(), map, &entityText, &tree)) << path;
            turnMap(map, tree, turns[t][0], turns[t][1]);
            const EntityList entities(entityText.read ? entityText.bytes : std::string());
            std::vector<std::int32_t> models(std::size_t(map.modelCount));
            for (std::int32_t m = 0; m < map.modelCount; ++m) models[std::size_t(m)] = m;
            const ScaleReach reach = scaleReach(map, models);
            for (std::size_t r = 0; r < std::size(runs); ++r) {
                if (!scaleFits(runs[r].n, reach, true, editorTraits(runs[r].editor).unit)) continue;  // map refuses it
                WholeMapSettings settings;
                settings.frame = outputFrame(runs[r].n, runs[r].mirror < 0, runs[r].editor);
                settings.package = packageFor("", path.string().c_str());
                T3dStream out;
                const WholeMapResult result = writeWholeMap(out, map, tree, entities, settings);
                ASSERT_EQ(result.error, "") << path << " " << runs[r].name;
                char where[300];
                std::snprintf(where, sizeof where, "%s turned %g/%g, %s", path.filename().string().c_str(), turns[t][0],
                              turns[t][1], runs[r].name);
                readBrushes(std::string(out.text()), where, tally[t][r]);
            }
        }
    }
    for (std::size_t t = 0; t < std::size(turns); ++t)
        for (std::size_t r = 0; r < std::size(runs); ++r) {
            const Open& o = tally[t][r];
            std::printf("%zu maps turned %g/%g, %s: %lld of %lld world brushes with an edge not run back along%s%s\n",
                        maps.size(), turns[t][0], turns[t][1], runs[r].name, o.open, o.brushes,
                        o.first.empty() ? "" : "; first ", o.first.c_str());
            EXPECT_GT(o.brushes, 0);
            EXPECT_EQ(o.open, 0) << o.first;
        }
}

}  // namespace
