// `tarvelon-kit map` makes a level that plays: liquids as zones behind water sheets, a sky box,
// movers with their keys, triggers and teleporters covering their boxes, links as Event and Tag,
// light styles, what is left out, and the plan of the file. Each clause is checked from the map's
// own bytes (its tree walked here, its entities parsed here) against the file read back here,
// on grid maps built for it and on the corpus, at the default settings and at --scale 2
// --no-mirror.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "grid_map.h"
#include "sample_maps.h"
#include "support/map_file_reader.h"
#include "support/quake_tree.h"
#include "support/run_binary.h"
#include "support/test_points.h"

namespace fs = std::filesystem;

namespace {

P newell(const std::vector<P>& p) {
    P n{0, 0, 0};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const P a = p[i], b = p[(i + 1) % p.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}
P centre(const std::vector<P>& p) {
    P c{0, 0, 0};
    for (const P& q : p) c = add(c, mul(1.0 / double(p.size()), q));
    return c;
}

using Entity = std::map<std::string, std::string>;

std::vector<Entity> entitiesOf(const std::string& bsp) {
    auto i32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(bsp[at + i])) << 8 * i;
        return std::int32_t(v);
    };
    const std::string text = bsp.substr(std::size_t(i32(4)), std::size_t(i32(8)));
    std::vector<Entity> out;
    std::vector<std::string> tokens;
    for (std::size_t at = 0; at < text.size() && text[at] != '\0'; ++at) {
        if (text[at] == '{') tokens.clear();
        else if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            tokens.push_back(text.substr(at + 1, close - at - 1));
            at = close;
        } else if (text[at] == '}') {
            Entity e;
            for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) e[tokens[i]] = tokens[i + 1];
            out.push_back(e);
        }
    }
    return out;
}
std::string key(const Entity& e, const std::string& k) { return e.count(k) ? e.at(k) : std::string(); }
double num(const Entity& e, const std::string& k, double fallback) { return e.count(k) ? std::atof(e.at(k).c_str()) : fallback; }
P origin(const Entity& e) {
    P o{0, 0, 0};
    std::sscanf(key(e, "origin").c_str(), "%lf %lf %lf", &o[0], &o[1], &o[2]);
    return o;
}
// The editor name of a Quake name: letters, digits and '_' kept, the rest '_'.
std::string safe(const std::string& s) {
    std::string n;
    for (char c : s) n += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    return n;
}
bool validName(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}
bool liquid(std::int32_t c) { return c == -3 || c == -4 || c == -5; }
bool open(std::int32_t c) { return c == -1 || liquid(c); }

// The map as the checks read it.
struct QuakeMap {
    QuakeTree tree;
    std::vector<QuakeFace> faces;
    std::vector<QuakeModelBox> models;
    std::vector<Entity> entities;

    std::int32_t contentsAt(P p) const {
        std::int32_t c = tree.root;
        for (std::size_t steps = 0; steps <= tree.nodes.size() && c >= 0; ++steps) {
            const auto& node = tree.nodes[std::size_t(c)];
            const auto& pl = tree.planes[std::size_t(node.plane)];
            c = pl.normal[0] * p[0] + pl.normal[1] * p[1] + pl.normal[2] * p[2] - pl.dist >= 0 ? node.children[0] : node.children[1];
        }
        return c < 0 ? tree.leaves[std::size_t(-1 - c)].contents : -2;
    }
};

QuakeMap readQuake(const std::string& bytes) {
    QuakeMap m;
    EXPECT_EQ(readQuakeTree(bytes, m.tree), "");
    EXPECT_EQ(readQuakeFaces(bytes, m.faces), "");
    EXPECT_EQ(readQuakeModels(bytes, m.models), "");
    m.entities = entitiesOf(bytes);
    return m;
}

// The file in map units: X / (k M), Y / k, Z / k.
struct Frame {
    double k, m;
    P toMap(P v) const { return {v[0] / (k * m), v[1] / k, v[2] / k}; }
    P toFile(P p) const { return {k * m * p[0], k * p[1], k * p[2]}; }
};

std::vector<P> mapPoints(const FileActor& a, const FilePolygon& poly, const Frame& f) {
    const P loc = a.vector("Location"), pivot = a.vector("PrePivot");
    std::vector<P> out;
    for (const P& v : poly.points) out.push_back(f.toMap(sub(add(loc, v), pivot)));
    return out;
}

// Within a convex polygon (map units), on its plane within `tol`.
bool onPolygon(const std::vector<P>& poly, P p, double tol) {
    const P n = newell(poly);
    const double l = len(n);
    if (!(l > 0) || std::fabs(dotP(n, sub(p, poly[0]))) > tol * l) return false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P a = poly[i], b = poly[(i + 1) % poly.size()];
        if (dotP(crossP(sub(b, a), sub(p, a)), n) < -tol * len(sub(b, a)) * l) return false;
    }
    return true;
}

// Inside a closed convex brush by its polygons' planes (facing out as written, with the mirror
// turning them once more), `slack` map units.
bool insideBrush(const std::vector<std::vector<P>>& polys, P p, double slack, double m) {
    for (const auto& poly : polys) {
        P n = newell(poly);
        if (m < 0) n = mul(-1, n);
        const double l = len(n);
        if (l > 0 && dotP(n, sub(p, poly[0])) > slack * l) return false;
    }
    return !polys.empty();
}

int nextPower(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// Twice the area two coplanar convex polygons share.
double sharedArea(const std::vector<P>& a, const std::vector<P>& b) {
    const P n = newell(a);
    std::vector<P> piece = a;
    for (std::size_t e = 0; e < b.size() && piece.size() >= 3; ++e) {
        const P p = b[e], q = b[(e + 1) % b.size()];
        // b runs the other way round: keep what lies on the inner side of its edge.
        const P inward = crossP(n, sub(q, p));
        std::vector<P> kept;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const P s = piece[i], t = piece[(i + 1) % piece.size()];
            const double ds = -dotP(inward, sub(s, p)), dt = -dotP(inward, sub(t, p));
            if (ds >= 0) kept.push_back(s);
            if ((ds >= 0) != (dt >= 0)) kept.push_back(add(s, mul(ds / (ds - dt), sub(t, s))));
        }
        piece = kept;
    }
    return piece.size() >= 3 ? len(newell(piece)) : 0;
}

struct Settings {
    double scale;
    bool mirror;
    std::vector<std::string> args;
};
const Settings kRuns[] = {{1, true, {}}, {2, false, {"--scale", "2", "--no-mirror"}}};

struct Written {
    std::vector<FileActor> actors;
    std::string summary;
    Frame frame;
};

Written writeMap(const fs::path& dir, const std::string& bsp, const Settings& run, const std::string& package) {
    std::vector<std::string> args = {"map", "--package", package, "-o", "out.t3d"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    args.push_back(bsp);
    const KitResult r = runKit(args, dir);
    EXPECT_EQ(r.status, 0) << r.errors;
    return {readMapFile(readFile(dir / "out.t3d")), kitConsoleLines(r.out), {1.35f * run.scale, run.mirror ? -1.0 : 1.0}};
}

bool isSheet(const FileActor& a) {
    return a.cls == "Brush" && a.text("CsgOper") == "CSG_Add" && (a.polyFlags() & 0x108) == 0x108;
}

// Every clause of the playable map on one map and one run. `overflow`: liquid regions the
// summary says lost their portals.
void checkPlayable(const QuakeMap& q, const Written& w, const std::string& package, std::int64_t overflow = 0) {
    const Frame& f = w.frame;
    const double k = f.k;
    const std::vector<FileActor>& actors = w.actors;
    ASSERT_FALSE(actors.empty());

    // Names unique.
    std::set<std::string> names;
    for (const FileActor& a : actors) EXPECT_TRUE(names.insert(a.name).second) << "two actors named " << a.name;

    // Liquid surfaces: each face between a liquid and empty space or another liquid lies on a sheet.
    struct Sheet {
        const FileActor* actor;
        const FilePolygon* poly;
        std::vector<P> points;
    };
    std::vector<Sheet> sheets;
    for (const FileActor& a : actors)
        if (isSheet(a))
            for (const FilePolygon& p : a.polygons) sheets.push_back({&a, &p, mapPoints(a, p, f)});
    std::vector<std::pair<P, bool>> liquidSides;  // points just inside a liquid, and whether *tele
    int surfaces = 0;
    for (const QuakeFace& face : q.faces) {
        std::vector<P> pts(face.points.begin(), face.points.end());
        const P n = newell(pts);
        if (!(len(n) > 0)) continue;
        const P seen = mul(-1 / len(n), n), c = centre(pts);
        const std::int32_t front = q.contentsAt(add(c, mul(0.25, seen))), back = q.contentsAt(sub(c, mul(0.25, seen)));
        if (front == back || !open(front) || !open(back) || (!liquid(front) && !liquid(back))) continue;
        ++surfaces;
        const bool tele = face.textureName.rfind("*tele", 0) == 0;
        liquidSides.push_back({liquid(front) ? add(c, mul(0.25, seen)) : sub(c, mul(0.25, seen)), tele});
        SCOPED_TRACE("liquid face at " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
        const Sheet* on = nullptr;
        for (const Sheet& s : sheets)
            if (onPolygon(s.points, c, 0.05)) on = &s;
        ASSERT_TRUE(on) << "no sheet covers it";
        const long long flags = on->actor->polyFlags();
        EXPECT_EQ(flags & 1, 0);
        if (tele) {
            EXPECT_EQ(flags & 0x04000000, 0) << "a teleporter field divides no zone";
        } else if (overflow == 0) {
            EXPECT_EQ(flags & 0x0400010C, 0x0400010C);
        }
        EXPECT_EQ(on->poly->texture.rfind(package + ".", 0), 0u) << on->poly->texture;
        // Exact texture lines: the editor's (U, V) at each vertex is the map's (s, t) times the
        // image's stretch.
        ASSERT_TRUE(on->poly->lines);
        const double fu = face.width > 0 ? double(nextPower(face.width)) / face.width : 1;
        const double fv = face.height > 0 ? double(nextPower(face.height)) / face.height : 1;
        for (std::size_t i = 0; i < on->poly->points.size(); ++i) {
            const P v = on->poly->points[i], pm = on->points[i];
            const double u = dotP(sub(v, on->poly->origin), on->poly->u), vv = dotP(sub(v, on->poly->origin), on->poly->v);
            EXPECT_NEAR(u, fu * (face.s[0] * pm[0] + face.s[1] * pm[1] + face.s[2] * pm[2] + face.s[3]), 0.01);
            EXPECT_NEAR(vv, fv * (face.t[0] * pm[0] + face.t[1] * pm[1] + face.t[2] * pm[2] + face.t[3]), 0.01);
        }
    }

    // The world's subtractive brushes with the contents the tree gives their centre.
    struct WorldBrush {
        const FileActor* actor;
        std::vector<std::vector<P>> polys;
        std::int32_t contents;
        bool outside;  // every point outside model 0's box
    };
    std::vector<WorldBrush> brushes;
    const QuakeModelBox& world = q.models[0];
    for (std::size_t i = 1; i < actors.size(); ++i) {
        const FileActor& a = actors[i];
        if (a.cls != "Brush" || a.text("CsgOper") != "CSG_Subtract") continue;
        WorldBrush b{&a, {}, 0, true};
        std::vector<P> all;
        for (const FilePolygon& p : a.polygons) {
            b.polys.push_back(mapPoints(a, p, f));
            all.insert(all.end(), b.polys.back().begin(), b.polys.back().end());
        }
        for (const P& p : all) {
            bool in = true;
            for (int ax = 0; ax < 3; ++ax) in = in && p[std::size_t(ax)] >= world.mins[std::size_t(ax)] && p[std::size_t(ax)] <= world.maxs[std::size_t(ax)];
            if (in) b.outside = false;
        }
        b.contents = q.contentsAt(centre(all));
        brushes.push_back(b);
    }

    // Sky: one closed convex brush outside the box, sky textured, holding the one SkyZoneInfo.
    // Compilers take "Sky_..." for sky as they take "sky...".
    auto startsSky = [](const std::string& name, std::size_t at) {
        if (name.size() < at + 3) return false;
        std::string head = name.substr(at, 3);
        for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
        return head == "sky";
    };
    bool skyFaces = false;
    for (const QuakeFace& face : q.faces) skyFaces = skyFaces || startsSky(face.textureName, 0);
    std::vector<const FileActor*> skyZones;
    for (const FileActor& a : actors)
        if (a.cls == "SkyZoneInfo") skyZones.push_back(&a);
    if (skyFaces) {
        std::vector<const WorldBrush*> outside;
        for (const WorldBrush& b : brushes)
            if (b.outside) outside.push_back(&b);
        ASSERT_EQ(outside.size(), 1u) << "one sky box";
        ASSERT_EQ(skyZones.size(), 1u);
        P area{0, 0, 0};
        for (const FilePolygon& p : outside[0]->actor->polygons) {
            EXPECT_TRUE(p.texture.rfind(package + ".", 0) == 0 && startsSky(p.texture, package.size() + 1)) << p.texture;
            area = add(area, newell(p.points));
        }
        EXPECT_LT(len(area), 1e-6 * k * k) << "the sky box is closed";
        const P zone = f.toMap(skyZones[0]->vector("Location"));
        EXPECT_TRUE(insideBrush(outside[0]->polys, zone, 0, f.m));
        for (const auto& poly : outside[0]->polys)
            for (const P& p : poly) EXPECT_TRUE(insideBrush(outside[0]->polys, p, 0.01, f.m)) << "the sky box is convex";
    } else {
        EXPECT_TRUE(skyZones.empty());
    }

    // Liquid regions: liquid brushes of one contents joined where they share polygon area.
    std::vector<std::size_t> up(brushes.size());
    std::iota(up.begin(), up.end(), std::size_t(0));
    auto find = [&](std::size_t i) {
        while (up[i] != i) i = up[i] = up[up[i]];
        return i;
    };
    auto touching = [&](const WorldBrush& a, const WorldBrush& b) {
        for (const auto& pa : a.polys)
            for (const auto& pb : b.polys) {
                const P na = newell(pa), nb = newell(pb);
                if (dotP(na, nb) > -0.999 * len(na) * len(nb)) continue;
                if (std::fabs(dotP(na, sub(pb[0], pa[0]))) > 0.01 * len(na)) continue;
                if (sharedArea(pa, pb) > 2e-3) return true;
            }
        return false;
    };
    std::vector<P> lo(brushes.size(), P{1e300, 1e300, 1e300}), hi(brushes.size(), P{-1e300, -1e300, -1e300});
    for (std::size_t i = 0; i < brushes.size(); ++i)
        for (const auto& poly : brushes[i].polys)
            for (const P& p : poly)
                for (std::size_t ax = 0; ax < 3; ++ax) lo[i][ax] = std::min(lo[i][ax], p[ax]), hi[i][ax] = std::max(hi[i][ax], p[ax]);
    auto near = [&](std::size_t a, std::size_t b) {
        for (std::size_t ax = 0; ax < 3; ++ax)
            if (lo[a][ax] > hi[b][ax] + 0.01 || lo[b][ax] > hi[a][ax] + 0.01) return false;
        return true;
    };
    std::vector<std::pair<std::size_t, std::size_t>> adjacent;
    for (std::size_t a = 0; a < brushes.size(); ++a)
        for (std::size_t b = a + 1; b < brushes.size(); ++b)
            if (near(a, b) && touching(brushes[a], brushes[b])) adjacent.push_back({a, b});
    for (const auto& [a, b] : adjacent)
        if (liquid(brushes[a].contents) && brushes[a].contents == brushes[b].contents) up[find(a)] = find(b);
    std::map<std::size_t, int> zonesIn, sidesIn, teleIn;
    for (const auto& [p, tele] : liquidSides)
        for (std::size_t b = 0; b < brushes.size(); ++b)
            if (liquid(brushes[b].contents) && insideBrush(brushes[b].polys, p, 0.05, f.m)) {
                ++sidesIn[find(b)];
                teleIn[find(b)] += tele;
                break;
            }
    const std::map<std::string, std::int32_t> zoneKinds = {{"WaterZone", -3}, {"SlimeZone", -4}, {"LavaZone", -5}};
    int zoneActors = 0;
    for (const FileActor& a : actors) {
        if (!zoneKinds.count(a.cls)) continue;
        ++zoneActors;
        const P at = f.toMap(a.vector("Location"));
        EXPECT_EQ(q.contentsAt(at), zoneKinds.at(a.cls)) << a.name << " is not in its liquid";
        for (std::size_t b = 0; b < brushes.size(); ++b)
            if (brushes[b].contents == zoneKinds.at(a.cls) && insideBrush(brushes[b].polys, at, 0.01, f.m)) {
                ++zonesIn[find(b)];
                break;
            }
    }
    std::int64_t regions = 0, withoutZone = 0;
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        if (!liquid(brushes[b].contents) || find(b) != b) continue;
        ++regions;
        const bool tele = sidesIn[b] > 0 && teleIn[b] == sidesIn[b];
        if (tele) {
            EXPECT_EQ(zonesIn[b], 0) << "a teleporter field holds no zone";
        } else if (zonesIn[b] == 0) {
            ++withoutZone;
        } else {
            EXPECT_EQ(zonesIn[b], 1) << "one zone actor a region";
        }
    }
    EXPECT_EQ(withoutZone, overflow);
    // Every zone: brushes joined unless a portal sheet lies between them.
    std::vector<std::size_t> zoneUp(brushes.size());
    std::iota(zoneUp.begin(), zoneUp.end(), std::size_t(0));
    auto zoneFind = [&](std::size_t i) {
        while (zoneUp[i] != i) i = zoneUp[i] = zoneUp[zoneUp[i]];
        return i;
    };
    auto portalRegion = [&](std::size_t b) { return liquid(brushes[b].contents) && zonesIn[find(b)] > 0; };
    for (const auto& [a, b] : adjacent)
        if ((!portalRegion(a) && !portalRegion(b)) || (portalRegion(a) && portalRegion(b) && find(a) == find(b)))
            zoneUp[zoneFind(a)] = zoneFind(b);
    std::int64_t zones = std::int64_t(skyZones.size());
    for (std::size_t b = 0; b < brushes.size(); ++b) zones += zoneFind(b) == b && !brushes[b].outside;
    EXPECT_LE(zones, 63);
    EXPECT_GE(zoneActors, 0);

    // Actors by what they were written for.
    auto spans = [&](const FileActor& a, const QuakeModelBox& box) {
        P l{1e300, 1e300, 1e300}, h{-1e300, -1e300, -1e300};
        for (const FilePolygon& p : a.polygons)
            for (const P& v : mapPoints(a, p, f))
                for (std::size_t ax = 0; ax < 3; ++ax) l[ax] = std::min(l[ax], v[ax]), h[ax] = std::max(h[ax], v[ax]);
        // Compilers store the faces' box shrunk by a unit each way, which the game grows again;
        // the built maps store it as it is.
        // A flat model (a decal) has its box inside out across it: the brush lies within it.
        for (std::size_t ax = 0; ax < 3; ++ax) {
            if (box.mins[ax] > box.maxs[ax]) {
                if (l[ax] < box.maxs[ax] - 1.05 || h[ax] > box.mins[ax] + 1.05) return false;
                continue;
            }
            bool same = false;
            for (const double grown : {0.0, 1.0})
                same = same || (std::fabs(l[ax] - (box.mins[ax] - grown)) <= 0.05 && std::fabs(h[ax] - (box.maxs[ax] + grown)) <= 0.05);
            if (!same) return false;
        }
        return true;
    };
    std::map<std::string, std::set<std::string>> tagsOf;  // targetname -> Tags of its actors
    auto modelOf = [&](const Entity& e) {
        const std::string m = key(e, "model");
        return m.size() > 1 && m[0] == '*' ? std::atoi(m.c_str() + 1) : -1;
    };
    std::map<std::string, std::size_t> firstNamed;
    for (std::size_t i = 0; i < q.entities.size(); ++i)
        if (!key(q.entities[i], "targetname").empty()) firstNamed.emplace(key(q.entities[i], "targetname"), i);
    const double pi = std::acos(-1.0);
    std::set<int> modelsSeen;
    for (const Entity& e : q.entities) {
        const std::string c = key(e, "classname");
        const int model = modelOf(e);
        if (model <= 0 || std::size_t(model) >= q.models.size() || !modelsSeen.insert(model).second) continue;
        const QuakeModelBox& box = q.models[std::size_t(model)];
        SCOPED_TRACE(c + " *" + std::to_string(model));
        const P size = sub(box.maxs, box.mins);
        // The trigger's footprint with its sides in order: a unit-thin one is stored inside out.
        P low{}, high{};
        for (std::size_t ax = 0; ax < 3; ++ax)
            low[ax] = std::min(box.mins[ax], box.maxs[ax]), high[ax] = std::max(box.mins[ax], box.maxs[ax]);
        const bool named = !key(e, "targetname").empty();
        const int flags = int(num(e, "spawnflags", 0));
        if (c == "func_door" || c == "func_button" || c == "func_plat" || c == "func_train" || c == "func_door_secret") {
            std::vector<const FileActor*> movers;
            for (const FileActor& a : actors)
                if (a.cls == "Mover" && spans(a, box)) movers.push_back(&a);
            ASSERT_EQ(movers.size(), 1u) << "one mover spans the model";
            const FileActor& mv = *movers[0];
            EXPECT_NE(mv.name, key(e, "targetname"));
            if (named) {
                EXPECT_EQ(mv.text("Tag"), safe(key(e, "targetname")));
                tagsOf[key(e, "targetname")].insert(mv.text("Tag"));
            }
            if (!key(e, "target").empty()) { EXPECT_EQ(mv.text("Event"), safe(key(e, "target"))); }
            std::vector<P> keys;
            const P base = mv.vector("BasePos"), loc = mv.vector("Location");
            for (int i = 0; i < int(mv.number("NumKeys", 0)); ++i)
                keys.push_back(f.toMap(sub(add(base, mv.vector("KeyPos(" + std::to_string(i) + ")")), loc)));
            ASSERT_FALSE(keys.empty());
            const std::size_t rest = std::size_t(mv.number("KeyNum", 0));
            ASSERT_LT(rest, keys.size());
            auto expectKey = [&](std::size_t i, P want) {
                ASSERT_LT(i, keys.size());
                for (std::size_t ax = 0; ax < 3; ++ax) EXPECT_NEAR(keys[i][ax], want[ax], 0.01) << "key " << i;
            };
            const double angle = num(e, "angle", 0);
            const P dir = angle == -1 ? P{0, 0, 1} : angle == -2 ? P{0, 0, -1} : P{std::cos(angle * pi / 180), std::sin(angle * pi / 180), 0};
            if (c == "func_door" || c == "func_button") {
                const bool door = c == "func_door";
                const double lip = e.count("lip") ? num(e, "lip", 0) : door ? 8 : 4;
                const double speed = num(e, "speed", 0) != 0 ? std::fabs(num(e, "speed", 0)) : door ? 100 : 40;
                const double wait = num(e, "wait", 0) != 0 ? num(e, "wait", 0) : door ? 3 : 1;
                const double travel = std::fabs(dotP(dir, size)) - lip;
                ASSERT_EQ(keys.size(), 2u);
                expectKey(0, {0, 0, 0});
                expectKey(1, mul(travel, dir));
                EXPECT_EQ(rest, door && (flags & 1) ? 1u : 0u);
                EXPECT_NEAR(mv.number("MoveTime"), std::fabs(travel) / speed, 1e-4);
                if (wait < 0) EXPECT_GE(mv.number("StayOpenTime"), 100000);
                else EXPECT_NEAR(mv.number("StayOpenTime"), wait, 1e-4);
                if (door) EXPECT_EQ(mv.text("InitialState"), named ? ((flags & 32) ? "TriggerToggle" : "TriggerOpenTimed") : "BumpOpenTimed");
                else EXPECT_EQ(mv.text("InitialState"), "BumpButton");
                if (!door && num(e, "health", 0) > 0) { EXPECT_EQ(mv.text("bDamageTriggered"), "True"); }
            } else if (c == "func_plat") {
                const double travel = e.count("height") ? num(e, "height", 0) : size[2] - 8;
                const double speed = num(e, "speed", 0) != 0 ? std::fabs(num(e, "speed", 0)) : 150;
                ASSERT_EQ(keys.size(), 2u);
                expectKey(0, {0, 0, 0});
                expectKey(1, {0, 0, -travel});
                EXPECT_EQ(rest, named ? 0u : 1u);
                EXPECT_NEAR(mv.number("MoveTime"), std::fabs(travel) / speed, 1e-4);
                EXPECT_EQ(mv.text("InitialState"), named ? "TriggerOpenTimed" : "StandOpenTimed");
                EXPECT_NEAR(mv.number("StayOpenTime"), 3, 1e-4);
            } else if (c == "func_train") {
                std::vector<P> corners;
                std::set<std::size_t> seen;
                for (std::string t = key(e, "target"); !t.empty() && firstNamed.count(t) && seen.insert(firstNamed[t]).second;
                     t = key(q.entities[firstNamed[t]], "target"))
                    corners.push_back(origin(q.entities[firstNamed[t]]));
                EXPECT_EQ(rest, 0u);
                EXPECT_EQ(keys.size(), std::max<std::size_t>(1, std::min<std::size_t>(8, corners.size())));
                for (std::size_t i = 0; i < corners.size() && i < 8; ++i) expectKey(i, sub(corners[i], box.mins));
                const double speed = num(e, "speed", 0) != 0 ? std::fabs(num(e, "speed", 0)) : 100;
                if (corners.size() >= 2) { EXPECT_NEAR(mv.number("MoveTime"), len(sub(corners[1], corners[0])) / speed, 1e-4); }
            } else {
                EXPECT_GE(keys.size(), 3u);
                expectKey(0, {0, 0, 0});
                EXPECT_EQ(rest, 0u);
            }
        } else if (c == "func_wall" || c == "func_illusionary") {
            int found = 0;
            for (const FileActor& a : actors)
                if (a.cls == "Brush" && a.text("CsgOper") == "CSG_Add" && spans(a, box))
                    found += c == "func_wall" ? (a.polyFlags() & 8) == 0 : (a.polyFlags() & 9) == 8;
            EXPECT_EQ(found, 1);
        } else if (c == "trigger_multiple" || c == "trigger_once" || c == "trigger_secret" || c == "trigger_teleport" ||
                   c == "trigger_changelevel") {
            const bool teleport = c == "trigger_teleport" || c == "trigger_changelevel";
            const std::string want = c == "trigger_teleport" ? safe(key(e, "target"))
                                     : c == "trigger_changelevel" ? key(e, "map") + "#"
                                                                 : safe(key(e, "target"));
            std::vector<const FileActor*> cover;
            for (const FileActor& a : actors) {
                if (a.cls != (teleport ? "Teleporter" : "Trigger")) continue;
                const P at = f.toMap(a.vector("Location"));
                const double r = a.number("CollisionRadius") / k;
                bool in = true;
                for (std::size_t ax = 0; ax < 2; ++ax) in = in && at[ax] >= low[ax] - r && at[ax] <= high[ax] + r;
                in = in && at[2] >= low[2] - 0.01 && at[2] <= high[2] + 0.01;
                if (!in) continue;
                if ((teleport ? a.text("URL") : a.text("Event")) != want) continue;
                if (c == "trigger_once" && a.text("bTriggerOnceOnly") != "True") continue;
                // Triggers overlap on real maps: this one's are as tall as its box.
                const double h = a.number("CollisionHeight") / k;
                if (std::fabs(at[2] - h - low[2]) > 0.05 || std::fabs(at[2] + h - high[2]) > 0.05) continue;
                if (!teleport && a.text("Message") != key(e, "message")) continue;
                cover.push_back(&a);
            }
            ASSERT_FALSE(cover.empty()) << "no actor for it";
            for (const FileActor* a : cover) {
                const P at = f.toMap(a->vector("Location"));
                const double h = a->number("CollisionHeight") / k;
                EXPECT_LE(at[2] - h, low[2] + 1e-3);
                EXPECT_GE(at[2] + h, high[2] - 1e-3);
                if (c == "trigger_multiple") {
                    EXPECT_NEAR(a->number("ReTriggerDelay"), num(e, "wait", 0) != 0 ? num(e, "wait", 0) : 0.2, 1e-4);
                }
            }
            for (int i = 0; i <= 8; ++i)
                for (int j = 0; j <= 8; ++j) {
                    const P p{low[0] + (high[0] - low[0]) * i / 8, low[1] + (high[1] - low[1]) * j / 8, 0};
                    bool covered = false;
                    for (const FileActor* a : cover) {
                        const P at = f.toMap(a->vector("Location"));
                        covered = covered || std::hypot(at[0] - p[0], at[1] - p[1]) <= a->number("CollisionRadius") / k;
                    }
                    EXPECT_TRUE(covered) << "footprint point " << p[0] << " " << p[1];
                }
        }
    }

    // Point entities.
    auto at = [&](const char* cls, P where, double within) {
        std::vector<const FileActor*> found;
        for (const FileActor& a : actors)
            if (a.cls == cls && len(sub(f.toMap(a.vector("Location")), where)) <= within) found.push_back(&a);
        return found;
    };
    for (const Entity& e : q.entities) {
        const std::string c = key(e, "classname");
        if (c == "info_teleport_destination" && !key(e, "targetname").empty()) {
            const auto d = at("Teleporter", add(origin(e), {0, 0, 27}), 32);
            ASSERT_EQ(d.size(), 1u) << "destination " << key(e, "targetname");
            EXPECT_EQ(d[0]->text("Tag"), safe(key(e, "targetname")));
            EXPECT_EQ(d[0]->text("URL"), "");
            tagsOf[key(e, "targetname")].insert(d[0]->text("Tag"));
        }
        if (c.rfind("light", 0) == 0) {
            const auto l = at("Light", origin(e), 0.01);
            ASSERT_EQ(l.size(), 1u);
            const int style = int(num(e, "style", 0));
            if (style >= 1 && style <= 11) {
                EXPECT_TRUE(l[0]->has("LightType") && l[0]->text("LightType") != "LT_Steady") << "style " << style;
            }
            if (!key(e, "targetname").empty()) tagsOf[key(e, "targetname")].insert(l[0]->text("Tag"));
        }
    }
    // Links: every Tag a targetname gets is the one name of it, and a valid one.
    for (const auto& [name, tags] : tagsOf) {
        EXPECT_EQ(tags.size(), 1u) << name;
        for (const std::string& t : tags) EXPECT_TRUE(validName(t)) << t;
    }
}

TEST(PlayableMap, EveryClauseHoldsOnTheBuiltMap) {
    ScratchDir dir;
    const BspImage image = playableMap().build();
    ASSERT_TRUE(image.writeTo((dir / "play.bsp").string()));
    const std::string bytes = readFile(dir / "play.bsp");
    const QuakeMap q = readQuake(bytes);
    for (const Settings& run : kRuns) {
        SCOPED_TRACE("scale " + std::to_string(run.scale) + (run.mirror ? " mirrored" : " unmirrored"));
        const Written w = writeMap(dir.path(), "play.bsp", run, "play");
        checkPlayable(q, w, "play");

        // What this map holds, spelt out.
        std::map<std::string, int> classes;
        for (const FileActor& a : w.actors) ++classes[a.cls];
        EXPECT_EQ(classes["WaterZone"], 1);
        EXPECT_EQ(classes["LavaZone"], 1);
        EXPECT_EQ(classes["SlimeZone"], 0);
        EXPECT_EQ(classes["SkyZoneInfo"], 1);
        EXPECT_EQ(classes["Dispatcher"], 1);
        EXPECT_EQ(classes["Mover"], 7);  // door, train, plat, two buttons, secret door, broken train
        const FileActor* door = nullptr;
        for (const FileActor& a : w.actors)
            if (a.text("Tag") == "door1") door = &a;
        ASSERT_TRUE(door);
        EXPECT_EQ(door->text("InitialState"), "TriggerOpenTimed");
        // Two buttons, and five links: trigger to door, trigger to plat, button to relay, relay to
        // light, teleporter to destination; the other button's target names nothing.
        EXPECT_NE(w.summary.find("\nactors: 7 movers (0 of zero travel, 1 train path broken, 0 train corners past 8), "
                                 "1 wall, 1 illusion, 2 triggers (3 cylinders), 1 teleporter (1 cylinder) to 1 destination, "
                                 "1 level change (2 cylinders), 1 relay or counter, 2 styled lights; 5 links, 1 target naming nothing\n"),
                  std::string::npos)
            << w.summary;
        EXPECT_NE(w.summary.find("left out: 1 item_health, 1 monster_army"), std::string::npos) << w.summary;
        // The pool, the pit, the air of both rooms with the teleporter field, the sky box.
        EXPECT_NE(w.summary.find("zones: 4 in all (1 water, 0 slime, 1 lava, a sky box), 17 liquid sheets (4 teleporter "
                                 "fields), 0 liquid regions without portals"),
                  std::string::npos)
            << w.summary;

        // What is left out, each with its place and name, to put in by hand.
        const KitResult listed = runKit({"map", "--list-left-out", "-o", "listed.t3d", "play.bsp"}, dir.path());
        EXPECT_EQ(listed.status, 0);
        EXPECT_NE(kitConsoleLines(listed.out).find("\nleft out: 1 item_health, 1 monster_army\nmonster_army\t120 120 88\tguard\n"
                                  "item_health\t130 130 72\t-\n"),
                  std::string::npos)
            << listed.out;

        // The kit's own check finds the file sound.
        const KitResult c = runKit({"check", "out.t3d"}, dir.path());
        EXPECT_NE(c.out.find(": 0 not convex, 0 not closed)"), std::string::npos) << c.out;
    }
}

// 74 pools in one room: past 63 zones, the smallest pools lose their portals.
TEST(PlayableMap, PastSixtyThreeZonesTheSmallestPoolsLoseTheirPortals) {
    ScratchDir dir;
    GridMap g(33, 13, 5);
    g.fill({1, 1, 2}, {32, 12, 4}, GridMap::kEmpty);
    for (int x = 2; x <= 30; x += 2)
        for (int y = 2; y <= 10; y += 2) g.fill({x, y, 1}, {x + 1, y + 1, 2}, GridMap::kWater);
    g.fill({4, 4, 1}, {5, 5, 2}, GridMap::kLava);  // one pool of lava
    g.fill({3, 6, 1}, {4, 7, 2}, GridMap::kWater);  // the pools at x 2 and 4 of y 6 joined
    g.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    ASSERT_TRUE(g.build().writeTo((dir / "pools.bsp").string()));
    const QuakeMap q = readQuake(readFile(dir / "pools.bsp"));
    for (const Settings& run : kRuns) {
        SCOPED_TRACE("scale " + std::to_string(run.scale));
        const Written w = writeMap(dir.path(), "pools.bsp", run, "pools");
        // 72 single pools of water, one of three cubes and one of lava: 75 zones with the air.
        // 12 go, single pools of water being the smallest; a sheet on each of the 76 cubes.
        EXPECT_NE(w.summary.find("zones: 63 in all (61 water, 0 slime, 1 lava, no sky), 76 liquid sheets (0 teleporter "
                                 "fields), 12 liquid regions without portals past 63 zones"),
                  std::string::npos)
            << w.summary;
        checkPlayable(q, w, "pools", 12);
        // The joined pool is the largest: it keeps its zone.
        int double_ = 0;
        for (const FileActor& a : w.actors) {
            if (a.cls != "WaterZone") continue;
            const P at = w.frame.toMap(a.vector("Location"));
            double_ += at[1] > 6 * 32 && at[1] < 7 * 32 && at[0] > 2 * 32 && at[0] < 5 * 32;
        }
        EXPECT_EQ(double_, 1);
    }
}

// The plan of a map file: the rooms' floors, the pool and the pit in their colours, the movers,
// the teleporter link, rendered to pixels.
TEST(PlayableMap, ThePlanOfTheMapFileShowsWhatPlays) {
    ScratchDir dir;
    ASSERT_TRUE(playableMap().build().writeTo((dir / "play.bsp").string()));
    ASSERT_EQ(runKit({"map", "play.bsp"}, dir.path()).status, 0);
    const KitResult r = runKit({"sheet", "play.t3d", "-o", "plan.svg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.out.find("plan.svg: plan of a map file: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 17 liquid sheets, 2 liquid zones, 7 movers, 1 player start, 3 lights, 1 teleporter link"),
              std::string::npos)
        << r.out;
    const std::string svg = readFile(dir / "plan.svg");
    EXPECT_NE(svg.find("fill=\"#2a7fff\""), std::string::npos) << "water";
    EXPECT_NE(svg.find("fill=\"#ff5a1e\""), std::string::npos) << "lava";
    EXPECT_NE(svg.find("fill=\"#9b59d0\""), std::string::npos) << "the teleporter field";
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos) << "a mover's other key";
    EXPECT_NE(svg.find("marker-end=\"url(#arrow)\""), std::string::npos);
    // A file for the newer editors: classes by path, brushes by BrushType.
    ASSERT_EQ(runKit({"map", "--editor", "ue5", "-o", "play5.t3d", "play.bsp"}, dir.path()).status, 0);
    const KitResult newer = runKit({"sheet", "play5.t3d", "-o", "plan5.svg"}, dir.path());
    ASSERT_EQ(newer.status, 0) << newer.errors;
    EXPECT_EQ(newer.out.find(": 0 floors"), std::string::npos) << newer.out;
    EXPECT_NE(newer.out.find(", 1 player start,"), std::string::npos) << newer.out;
    // A file that is no map is refused and nothing written.
    std::ofstream(dir / "brush.t3d", std::ios::binary) << "Begin PolyList\r\nEnd PolyList\r\n";
    const KitResult bad = runKit({"sheet", "brush.t3d", "-o", "bad.svg"}, dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.errors.find("brush.t3d: not a map file"), std::string::npos) << bad.errors;
    EXPECT_FALSE(fs::exists(dir / "bad.svg"));

    if (std::system("command -v rsvg-convert >/dev/null 2>&1 && command -v pngtopnm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert or pngtopnm is absent (apt-get install librsvg2-bin netpbm)";
    const std::string command = "rsvg-convert -f png '" + (dir / "plan.svg").string() + "' | pngtopnm >'" +
                                (dir / "plan.ppm").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string ppm = readFile(dir / "plan.ppm");
    int width = 0, height = 0, maxValue = 0, used = 0;
    ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &used), 3);
    std::size_t drawn = 0, blue = 0;
    for (std::size_t i = std::size_t(used) + 1; i + 2 < ppm.size(); i += 3) {
        const int red = std::uint8_t(ppm[i]), green = std::uint8_t(ppm[i + 1]), b = std::uint8_t(ppm[i + 2]);
        drawn += red < 240 || green < 240 || b < 240;
        blue += b > red + 60 && b > green + 30;
    }
    EXPECT_GT(drawn, std::size_t(width) * std::size_t(height) / 4) << "the floors cover much of the plan";
    EXPECT_GT(blue, 100u) << "the pool shows";
}

// Every corpus map plays by the same clauses, at both settings.
TEST(PlayableMap, CorpusMapsKeepEveryClause) {
    const fs::path progsDump = corpusDir();
    if (progsDump.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    ScratchDir dir;
    int maps = 0;
    for (const auto& group : fs::directory_iterator(progsDump.parent_path())) {
        if (!group.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(group.path())) {
            if (file.path().extension() != ".bsp") continue;
            const std::string bytes = readFile(file.path());
            QuakeTree probe;
            if (!readQuakeTree(bytes, probe).empty()) continue;  // the checks read version 29
            SCOPED_TRACE(file.path().filename().string());
            const QuakeMap q = readQuake(bytes);
            for (const Settings& run : kRuns) {
                SCOPED_TRACE("scale " + std::to_string(run.scale));
                const Written w = writeMap(dir.path(), file.path().string(), run, "corpus");
                std::int64_t overflow = 0;
                const std::size_t at = w.summary.find(" liquid region");
                if (at != std::string::npos) {
                    const std::size_t start = w.summary.rfind(' ', at - 1);
                    overflow = std::atoll(w.summary.c_str() + start + 1);
                }
                checkPlayable(q, w, "corpus", overflow);
            }
            ++maps;
        }
    }
    EXPECT_GT(maps, 0);
}

}  // namespace
