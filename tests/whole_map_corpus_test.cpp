// The whole map of every corpus map, default, at --scale 2 --no-mirror and at --scale 50 where
// the map fits the editor's world there, read back with the
// editor model and against the map's own faces: what the editor would change, how the movers
// face, and whether every world polygon on a map face carries that face's texturing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/editor/t3d_map_check.h"
#include "engine/geometry/vec3.h"
#include "engine/map/entities.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/scale_limits.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/textures/texture_table.h"
#include "engine/wholemap/whole_map.h"
#include "kit/map_input.h"
#include "kit/option_values.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

struct Polygon {
    std::string start;
    bool textureLines = false;
    Vec3 origin, u, v;
    std::vector<Vec3> points;  // as written
};
struct Actor {
    std::string head;
    bool subtractive = false;
    std::vector<Polygon> polygons;
};

Vec3 triple(const std::string& line) {
    Vec3 v;
    std::sscanf(line.c_str() + 13, "%lf,%lf,%lf", &v.x, &v.y, &v.z);
    return v;
}

std::vector<Actor> actorsOf(const std::string& text) {
    std::vector<Actor> actors;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Begin Actor", 0) == 0) actors.push_back({line, false, {}});
        else if (actors.empty()) continue;
        else if (line == " CsgOper=CSG_Subtract") actors.back().subtractive = true;
        else if (line.rfind("  Begin Polygon", 0) == 0) actors.back().polygons.push_back({line, false, {}, {}, {}, {}});
        else if (line.rfind("    Origin", 0) == 0) actors.back().polygons.back().origin = triple(line);
        else if (line.rfind("    TextureU", 0) == 0) actors.back().polygons.back().textureLines = true, actors.back().polygons.back().u = triple(line);
        else if (line.rfind("    TextureV", 0) == 0) actors.back().polygons.back().v = triple(line);
        else if (line.rfind("    Vertex", 0) == 0) actors.back().polygons.back().points.push_back(triple(line));
    }
    return actors;
}

// A face of model 0 in map units, with what a polygon on it must carry.
struct Face {
    std::vector<Vec3> points;
    Vec3 normal;  // unit, looking into the open space
    double dist = 0;
    const BspTexInfo* ti = nullptr;
    std::string texture;
    double uFactor = 1, vFactor = 1;
    bool sky = false;
};

// Inside the face's outline (within `slack`), p on its plane.
bool insideFace(const Face& f, Vec3 p, double slack) {
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        const Vec3 a = f.points[i], b = f.points[(i + 1) % f.points.size()];
        Vec3 m = cross(f.normal, b - a);
        const double len = length(m);
        if (!(len > 0)) continue;
        // The face is clockwise seen along its normal: its inside is on the -m side.
        if (dot(m, p - a) / len > slack) return false;
    }
    return true;
}

struct Tally {
    std::int64_t movers = 0, moversFacingIn = 0;
    std::int64_t onFace = 0, skyWithoutFlag = 0, withoutTexture = 0, withoutLines = 0;
    std::int64_t texturedPoints = 0, pointsOff = 0;
    double worstOff = 0;
    std::int64_t shortEdges = 0;
};

void measure(const std::string& text, const Map& map, const std::vector<Face>& faces, double k, double m, Tally& t) {
    const auto toMap = [&](Vec3 p) { return Vec3{p.x / (k * m), p.y / k, p.z / k}; };
    std::map<std::int64_t, std::vector<std::size_t>> byAxis;  // faces by rounded normal, for speed
    for (const Actor& a : actorsOf(text)) {
        const bool mover = a.head.find("Class=Mover") != std::string::npos;
        if (mover) {
            // The editor's front is (v1 - v0) x (v2 - v0): facing out of the brush, the polygons
            // enclose a positive volume, whatever the brush's shape.
            double volume = 0;
            for (const Polygon& p : a.polygons)
                if (!p.points.empty()) volume += dot(p.points[0], fanNormal(p.points)) / 6;
            ++t.movers;
            t.moversFacingIn += volume < 0;
            continue;
        }
        if (!a.subtractive) continue;
        for (const Polygon& p : a.polygons) {
            for (std::size_t i = 0; i < p.points.size(); ++i)
                t.shortEdges += length(p.points[(i + 1) % p.points.size()] - p.points[i]) < kEditorPointTolerance;
            std::vector<Vec3> points;
            for (const Vec3& v : p.points) points.push_back(toMap(v));
            Vec3 n = areaNormal(points);  // written out of the brush; with the mirror, reversed
            if (m < 0) n = -1.0 * n;
            if (!(length(n) > 1e-9)) continue;
            n = (1.0 / length(n)) * n;
            const Vec3 c = centroid(points);
            const Face* on = nullptr;
            for (const Face& f : faces) {
                if (dot(f.normal, n) > -0.999 || std::fabs(dot(f.normal, c) - f.dist) > 0.05) continue;
                if (insideFace(f, c, 0.01)) {
                    on = &f;
                    break;
                }
            }
            if (!on) continue;
            ++t.onFace;
            if (on->sky && p.start.find(" Flags=128") == std::string::npos) ++t.skyWithoutFlag;
            if (!on->texture.empty() && p.start.find(" Texture=" + on->texture) == std::string::npos) ++t.withoutTexture;
            if (on->sky) continue;
            if (!p.textureLines) {
                ++t.withoutLines;
                continue;
            }
            for (std::size_t i = 0; i < p.points.size(); ++i) {
                const Vec3 q = points[i];
                const double s = q.x * on->ti->sAxis.x + q.y * on->ti->sAxis.y + q.z * on->ti->sAxis.z + on->ti->sOffset;
                const double tt = q.x * on->ti->tAxis.x + q.y * on->ti->tAxis.y + q.z * on->ti->tAxis.z + on->ti->tOffset;
                const double us = dot(p.points[i] - p.origin, p.u) / on->uFactor;
                const double vt = dot(p.points[i] - p.origin, p.v) / on->vFactor;
                const double off = std::max(std::fabs(us - s), std::fabs(vt - tt));
                ++t.texturedPoints;
                t.pointsOff += off > 0.01;
                t.worstOff = std::max(t.worstOff, off);
            }
        }
    }
    (void)map;
}

std::vector<Face> facesOf(const Map& map, const std::vector<TextureEntry>& textures) {
    std::vector<Face> faces;
    const MapModel& world = map.models[0];
    for (std::int32_t f = world.firstFace; f < world.firstFace + world.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        const FaceCorners corners(map, face);
        Face out;
        for (int i = 0; i < corners.size(); ++i) {
            const Vector3& v = map.vertices[corners[i]];
            out.points.push_back({v.x, v.y, v.z});
        }
        const Vec3 n = areaNormal(out.points);
        if (!(length(n) > 0)) continue;
        out.normal = (-1.0 / length(n)) * n;
        out.dist = dot(out.normal, centroid(out.points));
        out.ti = &map.texInfos[face.texInfo];
        const std::size_t mip = static_cast<std::uint32_t>(out.ti->mipTex);
        if (mip < textures.size()) {
            out.texture = textures[mip].name;
            out.uFactor = textures[mip].uFactor;
            out.vFactor = textures[mip].vFactor;
        }
        // Compilers file "Sky_..." faces under sky leaves as they do "sky...": either case is sky.
        out.sky = isSkyFace(map, *out.ti, true) != 0;
        faces.push_back(std::move(out));
    }
    return faces;
}

TEST(WholeMapCorpus, TheEditorKeepsEveryBrushAsWrittenAndEveryFaceItsTexturing) {
    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    struct Run {
        const char* name;
        float n, mirror;
    };
    // A large scale too, where the editor's absolute tolerances are small in map units.
    const Run runs[] = {{"default", 1, -1}, {"--scale 2 --no-mirror", 2, 1}, {"--scale 50", 50, -1}};
    constexpr int kRuns = 3;
    Tally all[kRuns];
    T3dMapReport totals[kRuns];
    int written[kRuns] = {};
    for (const fs::path& path : maps) {
        SCOPED_TRACE(path.string());
        Map map{};
        MapEntityText entityText;
        MapTree tree;
        ASSERT_TRUE(loadMap(path.string().c_str(), map, &entityText, &tree));
        const EntityList entities(entityText.read ? entityText.bytes : std::string());
        const std::string package = packageFor("", path.string().c_str());
        const std::vector<TextureEntry> textures = writerTextures(
            readMapTextures(std::span<const std::uint8_t>(map.textureData.get(), map.textureDataLength())), package);
        const std::vector<Face> faces = facesOf(map, textures);
        std::vector<std::int32_t> models(std::size_t(map.modelCount));
        for (std::int32_t m = 0; m < map.modelCount; ++m) models[std::size_t(m)] = m;
        const ScaleReach reach = scaleReach(map, models);
        for (int r = 0; r < kRuns; ++r) {
            SCOPED_TRACE(runs[r].name);
            if (!scaleFits(runs[r].n, reach, true)) continue;  // map refuses it
            ++written[r];
            WholeMapSettings settings;
            settings.frame = outputFrame(runs[r].n, runs[r].mirror < 0, EditorGeneration::ue1);
            settings.package = package;
            T3dStream out;
            const WholeMapResult result = writeWholeMap(out, map, tree, entities, settings);
            ASSERT_EQ(result.error, "");
            const std::string text(out.text());
            const T3dMapReport report = readT3dMapAsEditor(text);
            Tally t;
            measure(text, map, faces, double(settings.frame.k), double(settings.frame.mirror), t);
            EXPECT_EQ(t.skyWithoutFlag, 0);
            EXPECT_EQ(report.notConvex, 0);
            EXPECT_EQ(report.notClosed, 0);
            // Nothing the editor would weld away or drop: no polygon without area, no edge
            // shorter than its weld distance.
            EXPECT_EQ(report.polygons.polygonsDiscarded, 0);
            EXPECT_EQ(t.shortEdges, 0);
            EXPECT_EQ(report.polygons.verticesDropped, 0);
            EXPECT_EQ(report.polygons.verticesWelded, 0);
            EXPECT_EQ(t.moversFacingIn, 0);
            // Still open, measured and printed below: the polygons on a map face without its
            // texturing, and at --scale 50 texture lines whose six decimals cannot hold the
            // map's (s, t) to 0.01 texel so far from the origin.
            Tally& a = all[r];
            a.movers += t.movers, a.moversFacingIn += t.moversFacingIn, a.onFace += t.onFace;
            a.skyWithoutFlag += t.skyWithoutFlag, a.withoutTexture += t.withoutTexture, a.withoutLines += t.withoutLines;
            a.texturedPoints += t.texturedPoints, a.pointsOff += t.pointsOff, a.worstOff = std::max(a.worstOff, t.worstOff);
            a.shortEdges += t.shortEdges;
            totals[r].notConvex += report.notConvex, totals[r].notClosed += report.notClosed;
            totals[r].polygons += report.polygons;
        }
    }
    for (int r = 0; r < kRuns; ++r) {
        const Tally& a = all[r];
        std::printf("%d maps, %s: %lld not convex, %lld not closed, %lld polygons discarded, %lld vertices welded; "
                    "%lld of %lld movers facing in; %lld polygons on map faces: %lld sky without Flags=128, "
                    "%lld without the texture, %lld without texture lines; %lld of %lld textured points off by more "
                    "than 0.01 texel (worst %.4f); %lld edges under the weld distance\n",
                    written[r], runs[r].name, (long long)totals[r].notConvex, (long long)totals[r].notClosed,
                    (long long)totals[r].polygons.polygonsDiscarded, (long long)totals[r].polygons.verticesWelded,
                    (long long)a.moversFacingIn, (long long)a.movers, (long long)a.onFace,
                    (long long)a.skyWithoutFlag, (long long)a.withoutTexture, (long long)a.withoutLines,
                    (long long)a.pointsOff, (long long)a.texturedPoints, a.worstOff, (long long)a.shortEdges);
    }
}

}  // namespace
