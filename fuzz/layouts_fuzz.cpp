// libFuzzer target: the kit's reader on every layout. The input is loaded as the kit loads a
// map, with the drawing tree the map command reads, and when the structural check accepts it,
// every model is written into memory and the tree checked. A version 29 input the check
// accepts is also widened into BSP2 and 2PSB and relabelled version 30: each must load, pass
// the check, write exactly the version 29 bytes and read the same tree.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/open_space.h"

namespace {

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "layouts_fuzz: %s\n", what.c_str());
    std::abort();
}

// Polygons the writer would walk: a hostile map may name millions of edges per face.
constexpr std::int64_t kEdgeStepLimit = 500'000;

std::int64_t edgeSteps(const Map& map) {
    std::int64_t steps = 0;
    for (std::int32_t m = 0; m < map.modelCount && steps <= kEdgeStepLimit; ++m) {
        const MapModel& model = map.models[m];
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces && steps <= kEdgeStepLimit; ++f)
            steps += map.faces[f].numEdges + 1;
    }
    return steps;
}

// Every model as the kit writes it, with texture lines, names, water and the editor's limit.
std::string written(const Map& map) {
    ExportSettings settings;
    settings.textureCoords = true;
    settings.includeWater = true;
    settings.style = {TextureLines::exact, 16, true};
    PolyListWriter<MapRecords> writer(map, settings);
    T3dStream out(nullptr, 1 << 16);
    for (std::int32_t m = 0; m < map.modelCount; ++m) writer.writeModel(out, m);
    return std::string(out.text());
}

enum class Loaded { refused, tooCostly, sound };

// The tree as read, and checkTree's verdict on it: what the map command would carve from.
struct TreeRead {
    MapLoadFault fault = MapLoadFault::none;
    std::string verdict;
    std::vector<std::int32_t> children, contents;
    std::vector<std::uint32_t> planes;  // bit patterns: a plane that is not a number reads alike too
    bool operator==(const TreeRead&) const = default;
};

Loaded load(const std::vector<std::uint8_t>& bytes, Map& map, TreeRead& read) {
    MapSource source(bytes.data(), bytes.size());
    if (loadMapTables(source, map) != MapLoadFault::none || !checkMap(map).sound) return Loaded::refused;
    MapTree tree;
    read.fault = readMapTree(source, map, tree);
    if (read.fault == MapLoadFault::none) {
        read.verdict = openspace::checkTree(tree.tree()).error;
        for (const bsptree::Node& n : tree.nodes) read.children.insert(read.children.end(), {n.plane, n.children[0], n.children[1]});
        for (const bsptree::Leaf& l : tree.leaves) read.contents.push_back(l.contents);
        for (const bsptree::Plane& p : tree.planes)
            for (const float f : {p.normal[0], p.normal[1], p.normal[2], p.dist}) read.planes.push_back(std::bit_cast<std::uint32_t>(f));
        read.children.push_back(tree.root);
    }
    return edgeSteps(map) > kEdgeStepLimit ? Loaded::tooCostly : Loaded::sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);  // ends where the input ends, for ASan
    Map map{};
    TreeRead tree;
    const Loaded loaded = load(bytes, map, tree);
    if (loaded == Loaded::tooCostly) return -1;  // keep it out of the corpus
    if (loaded == Loaded::refused) return 0;
    const std::string expected = written(map);
    if (map.version != kBspVersion) return 0;
    // A table that takes in the header reads other values once widening relabels the version
    // and re-points the face and edge entries.
    for (const int lump : {kPlaneLump, kTextureLump, kVertexLump, kNodeLump, kTexInfoLump, kFaceLump, kLeafLump, kEdgeLump,
                           kSurfEdgeLump, kModelLump})
        if (map.lumps[lump].length > 0 && map.lumps[lump].offset < std::int32_t(kHeaderSize)) return 0;

    // The load succeeded, so the face and edge lumps lie in the input: widening reads inside it.
    const BspImage v29 = BspImage::fromBytes(bytes);
    BspImage v30 = v29;
    v30.putI32(0, 30);
    const BspImage variants[] = {v30, v29.widened(844124994), v29.widened(1112756274)};
    for (const BspImage& variant : variants) {
        Map other{};
        TreeRead otherTree;
        require(load(variant.bytes(), other, otherTree) == Loaded::sound, "a wider layout of an accepted map is refused");
        require(written(other) == expected, "a wider layout of the map writes other bytes");
        // The wide layouts' lumps may be larger, so only a tree read whole must read alike.
        if (tree.fault == MapLoadFault::none) require(otherTree == tree, "a wider layout of the map reads another tree");
    }
    return 0;
}
