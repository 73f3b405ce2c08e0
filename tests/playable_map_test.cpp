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
#include "support/script_level.h"
#include "support/test_points.h"

namespace fs = std::filesystem;

namespace {

// Sums the edge terms of the closed loop, so the result is the polygon's normal with a length of
// twice its area. The unit square (0,0), (1,0), (1,1), (0,1) in the plane z = 0 gives (0, 0, 2):
// counter-clockwise seen from the side it points to. A degenerate or empty polygon gives a zero
// vector, which callers must test for before dividing by its length.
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
// The mean of the vertices, not the centre of area. For a convex polygon it still lies inside,
// which is what the probes below need. An empty list gives the origin, as the division is never
// reached.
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
// The editor name of a Quake name: letters, digits and '_' kept, the rest '_'; "Tag_" before a
// leading digit, which no name may have.
std::string safe(const std::string& s) {
    std::string n;
    for (char c : s) n += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (!n.empty() && std::isdigit(static_cast<unsigned char>(n[0]))) n = "Tag_" + n;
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

    // Walks the tree from its root: a child of 0 or more is another node, a negative one is a leaf
    // stored as -1 - index, so -1 is leaf 0 and -3 is leaf 2. A point exactly on a plane goes to
    // the front child. The step limit ends the walk on a tree that loops, and such a point counts
    // as solid.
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
    // The readers return an error text, empty on success. EXPECT records a failure and reads on,
    // so one broken lump does not hide the report on the others.
    EXPECT_EQ(readQuakeTree(bytes, m.tree), "");
    EXPECT_EQ(readQuakeFaces(bytes, m.faces), "");
    EXPECT_EQ(readQuakeModels(bytes, m.models), "");
    m.entities = entitiesOf(bytes);
    return m;
}

// The file in map units: X / (k M), Y / k, Z / k.
struct Frame {
    // k is the scale and m is 1 or -1 for the mirror across X. With k = 1.35 and m = -1 the map
    // point (100, 50, 20) is (-135, 67.5, 27) in the file, and toMap takes it back. Both are
    // linear without an offset, so they serve for displacements as well as for positions.
    double k, m;
    P toMap(P v) const { return {v[0] / (k * m), v[1] / k, v[2] / k}; }
    P toFile(P p) const { return {k * m * p[0], k * p[1], k * p[2]}; }
};

std::vector<P> mapPoints(const FileActor& a, const FilePolygon& poly, const Frame& f) {
    const P loc = a.vector("Location"), pivot = a.vector("PrePivot");
    std::vector<P> out;
    // Polygon vertices are local to their actor: a vertex's place is Location + vertex - PrePivot.
    // The order of the vertices is kept, so index i here is still vertex i of the polygon.
    for (const P& v : poly.points) out.push_back(f.toMap(sub(add(loc, v), pivot)));
    return out;
}

// Within a convex polygon (map units), on its plane within `tol`.
bool onPolygon(const std::vector<P>& poly, P p, double tol) {
    const P n = newell(poly);
    const double l = len(n);
    // The normal is not of unit length, so the tolerance is multiplied by its length instead. A
    // degenerate polygon holds no point.
    if (!(l > 0) || std::fabs(dotP(n, sub(p, poly[0]))) > tol * l) return false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const P a = poly[i], b = poly[(i + 1) % poly.size()];
        // The triple product is the distance to the edge times the edge's length times the
        // normal's, hence both factors beside the tolerance. As the normal comes from the same
        // vertex order, either winding works.
        if (dotP(crossP(sub(b, a), sub(p, a)), n) < -tol * len(sub(b, a)) * l) return false;
    }
    return true;
}

// Inside a closed convex brush by its polygons' planes (facing out as written, with the mirror
// turning them once more), `slack` map units.
bool insideBrush(const std::vector<std::vector<P>>& polys, P p, double slack, double m) {
    for (const auto& poly : polys) {
        P n = newell(poly);
        // Taking a mirrored brush back to map units reflects it, which reverses the winding newell
        // reads; without this turn the planes would face inward and the test would be inverted.
        if (m < 0) n = mul(-1, n);
        const double l = len(n);
        // A polygon without area sets no bound. A positive slack also admits points that far
        // outside the planes.
        if (l > 0 && dotP(n, sub(p, poly[0])) > slack * l) return false;
    }
    // With no polygons nothing has been tested, so the answer must be no.
    return !polys.empty();
}

// The smallest power of two not below v: 48 gives 64, 64 stays 64, and 1 or less gives 1.
int nextPower(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// Twice the area two coplanar convex polygons share.
double sharedArea(const std::vector<P>& a, const std::vector<P>& b) {
    const P n = newell(a);
    // Starts from all of a and cuts it by one edge of b at a time; what is left at the end is the
    // shared part. Both polygons must be convex and b must wind opposite to a, as two brushes do
    // where they meet.
    std::vector<P> piece = a;
    for (std::size_t e = 0; e < b.size() && piece.size() >= 3; ++e) {
        const P p = b[e], q = b[(e + 1) % b.size()];
        // b runs the other way round: keep what lies on the inner side of its edge.
        const P inward = crossP(n, sub(q, p));
        std::vector<P> kept;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const P s = piece[i], t = piece[(i + 1) % piece.size()];
            // With b wound the other way this cross product points out of b, and the minus signs
            // make ds and dt positive on b's inner side.
            const double ds = -dotP(inward, sub(s, p)), dt = -dotP(inward, sub(t, p));
            if (ds >= 0) kept.push_back(s);
            // The edge crosses the cut where the signs differ, so ds - dt cannot be zero. With ds
            // = 3 and dt = -1 the new point lies 0.75 of the way from s to t.
            if ((ds >= 0) != (dt >= 0)) kept.push_back(add(s, mul(ds / (ds - dt), sub(t, s))));
        }
        piece = kept;
    }
    // Fewer than three points left means the polygons meet in an edge, in a corner or not at all.
    return piece.size() >= 3 ? len(newell(piece)) : 0;
}

// scale and mirror must say the same as args: the frame is worked out from the first two, while
// the program sees the last alone.
struct Settings {
    double scale;
    bool mirror;
    std::vector<std::string> args;
};
// The default run passes no options, so its scale of 1 and its mirror are what the program must do
// unasked.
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
    // Each run writes the same out.t3d in the directory, so the file is read back before the next
    // run replaces it.
    const KitResult r = runKit(args, dir);
    EXPECT_EQ(r.status, 0) << r.errors;
    // The factor is the float 1.35f widened to double, not the double 1.35, and it is taken from
    // the settings, not from the file: a file written at another scale fails the checks.
    return {readMapFile(readFile(dir / "out.t3d")), kitConsoleLines(r.out), {1.35f * run.scale, run.mirror ? -1.0 : 1.0}};
}

bool isSheet(const FileActor& a) {
    // Both bits of 0x108 must be set; an added brush with one of them is a wall or an illusion,
    // not a sheet.
    return a.cls == "Brush" && a.text("CsgOper") == "CSG_Add" && (a.polyFlags() & 0x108) == 0x108;
}

// An Event as it reaches its partners: past the Counters of 1 the program puts between (a
// trigger that fires once through several cylinders, what would untrigger a train).
std::string reached(const std::vector<FileActor>& actors, std::string event) {
    for (int hops = 0; hops < 4; ++hops) {
        const FileActor* counter = nullptr;
        for (const FileActor& a : actors)
            if (a.cls == "Counter" && a.text("Tag") == event && a.number("NumToCount") == 1) counter = &a;
        if (!counter) break;
        event = counter->text("Event");
    }
    return event;
}

// The trains of that Tag, set going, still going round.
void expectTrainsRunOn(const ScriptLevel& level, const std::vector<FileActor>& actors, const std::string& tag) {
    for (std::size_t i = 0; i < actors.size(); ++i)
        if (actors[i].cls == "LoopMover" && actors[i].text("Tag") == tag && actors[i].number("NumKeys", 2) >= 2) {
            EXPECT_TRUE(level.moving(i)) << actors[i].name << " stopped: untriggered";
        }
}

// Quake's movedir, from the full `angles` (else `angle` as its yaw): up and down for the two
// special yaws, else the forward vector of pitch and yaw.
P quakeMovedir(const Entity& e) {
    double pitch = 0, yaw = num(e, "angle", 0), roll = 0;
    if (e.count("angles") && !e.count("angle")) std::sscanf(key(e, "angles").c_str(), "%lf %lf %lf", &pitch, &yaw, &roll);
    if (pitch == 0 && roll == 0 && yaw == -1) return {0, 0, 1};
    if (pitch == 0 && roll == 0 && yaw == -2) return {0, 0, -1};
    const double d = std::acos(-1.0) / 180;
    return {std::cos(pitch * d) * std::cos(yaw * d), std::cos(pitch * d) * std::sin(yaw * d), -std::sin(pitch * d)};
}

// Where a Quake mover stands, from its compiled place: when the level starts, once set off and
// moved all the way, and when what follows is over; and how the game sets it off.
struct QuakeMoves {
    P rest{}, active{}, after{};
    enum How { trigger, bump, stand, shoot } how = bump;
};
QuakeMoves quakeMoves(const Entity& e, const QuakeModelBox& box) {
    const std::string c = key(e, "classname");
    const bool named = !key(e, "targetname").empty(), shot = num(e, "health", 0) > 0;
    const int flags = int(num(e, "spawnflags", 0));
    const P size = sub(box.maxs, box.mins);
    QuakeMoves m;
    if (c == "func_door" || c == "func_button") {
        const bool door = c == "func_door";
        const P dir = quakeMovedir(e);
        // The game takes a lip of 0 for none given.
        const double lip = num(e, "lip", 0) != 0 ? num(e, "lip", 0) : door ? 8 : 4;
        const double wait = num(e, "wait", 0) != 0 ? num(e, "wait", 0) : door ? 3 : 1;
        const P open = mul(std::fabs(dotP(dir, size)) - lip, dir);
        m.rest = door && (flags & 1) ? open : P{0, 0, 0};
        m.active = door && (flags & 1) ? P{0, 0, 0} : open;
        // A door that never returns or toggles stays; the others come back.
        m.after = wait == -1 || (door && (flags & 32)) ? m.active : m.rest;
        m.how = named && door ? QuakeMoves::trigger : shot ? QuakeMoves::shoot : QuakeMoves::bump;
    } else if (c == "func_plat") {
        const double travel = num(e, "height", 0) != 0 ? num(e, "height", 0) : size[2] - 8;
        // A named plat waits at the top; its use sends it down, where it stays.
        m.rest = named ? P{0, 0, 0} : P{0, 0, -travel};
        m.active = named ? P{0, 0, -travel} : P{0, 0, 0};
        m.after = named ? m.active : m.rest;
        m.how = named ? QuakeMoves::trigger : QuakeMoves::stand;
    } else if (c == "func_door_secret") {
        double pitch = 0, yaw = num(e, "angle", 0), roll = 0;
        if (e.count("angles") && !e.count("angle")) std::sscanf(key(e, "angles").c_str(), "%lf %lf %lf", &pitch, &yaw, &roll);
        const double d = std::acos(-1.0) / 180;
        const P forward{std::cos(pitch * d) * std::cos(yaw * d), std::cos(pitch * d) * std::sin(yaw * d), -std::sin(pitch * d)};
        const P right{std::sin(yaw * d), -std::cos(yaw * d), 0};  // roll 0
        const P up{std::sin(pitch * d) * std::cos(yaw * d), std::sin(pitch * d) * std::sin(yaw * d), std::cos(pitch * d)};
        double width = num(e, "t_width", 0), along = num(e, "t_length", 0);
        if (width == 0) width = std::fabs(dotP(flags & 4 ? up : right, size));
        if (along == 0) along = std::fabs(dotP(forward, size));
        const P first = flags & 4 ? mul(-width, up) : mul(flags & 2 ? -width : width, right);
        m.active = add(first, mul(along, forward));
        m.after = flags & 1 ? m.active : P{0, 0, 0};
        m.how = !named || (flags & 16) ? QuakeMoves::shoot : QuakeMoves::trigger;
    }
    return m;
}

// The mover, run by the game's own script from the file as written, stands where Quake's does:
// at rest, once set off as Quake sets it off, and after its wait; a train goes round its
// corners for ever, set going with the level when it has no targetname.
void checkMoverPlays(const QuakeMap& q, const Written& w, const Entity& e, const QuakeModelBox& box, std::size_t index) {
    const Frame& f = w.frame;
    const FileActor& mv = w.actors[index];
    const std::string c = key(e, "classname");
    auto expectAt = [&](const ScriptLevel& level, P want, const char* when) {
        const P d = level.displacement(index), at = {d[0] / (f.k * f.m), d[1] / f.k, d[2] / f.k};
        for (std::size_t ax = 0; ax < 3; ++ax) EXPECT_NEAR(at[ax], want[ax], 0.01) << when << " t=" << level.now();
    };
    if (c == "func_train") {
        std::vector<P> corners;
        std::map<std::string, std::size_t> firstNamed;
        for (std::size_t i = 0; i < q.entities.size(); ++i)
            if (!key(q.entities[i], "targetname").empty()) firstNamed.emplace(key(q.entities[i], "targetname"), i);
        std::set<std::size_t> seen;
        for (std::string t = key(e, "target"); !t.empty() && firstNamed.count(t) && seen.insert(firstNamed[t]).second;
             t = key(q.entities[firstNamed[t]], "target"))
            corners.push_back(sub(origin(q.entities[firstNamed[t]]), box.mins));
        if (corners.size() > 8) corners.resize(8);
        EXPECT_EQ(mv.text("InitialState"), "LoopMove");
        ScriptLevel level(w.actors);
        if (corners.empty()) return;  // no path: it stays put
        expectAt(level, corners[0], "at rest on its first corner");
        if (corners.size() < 2) return;
        const double step = std::max(mv.number("MoveTime"), 0.005);
        if (key(e, "targetname").empty()) {
            for (const FileActor& a : w.actors)
                if (a.cls == "PlayerStart") level.spawnPlayer(a.vector("Location"));
        } else {
            level.run(10 * step);
            expectAt(level, corners[0], "waiting for its trigger");
            level.fire(mv.text("Tag"));
        }
        const double started = level.now();
        for (std::size_t i = 1; i <= 2 * corners.size(); ++i) {
            level.run(started + double(i) * step + 1e-7 - level.now());
            SCOPED_TRACE("segment " + std::to_string(i));
            expectAt(level, corners[i % corners.size()], "going round its corners");
        }
        return;
    }
    const QuakeMoves quake = quakeMoves(e, box);
    ScriptLevel level(w.actors);
    expectAt(level, quake.rest, "at rest");
    switch (quake.how) {
    case QuakeMoves::trigger: level.fire(mv.text("Tag")); break;
    case QuakeMoves::bump: level.bump(index); break;
    case QuakeMoves::stand: level.stand(index); break;
    case QuakeMoves::shoot: level.damage(index, 100); break;
    }
    const int keys = int(mv.number("NumKeys", 2));
    const double segment = std::max(mv.number("MoveTime"), 0.005);
    level.run(double(keys - 1) * segment + 1e-6);
    expectAt(level, quake.active, "set off");
    level.run(600);
    EXPECT_FALSE(level.moving(index));
    if (!key(e, "target").empty()) expectTrainsRunOn(level, w.actors, safe(key(e, "target")));
    // A button held in by what it set off (BeginEvent), which never comes back to end it.
    bool held = false;
    if (mv.text("InitialState") == "BumpButton")
        for (const FileActor& a : w.actors)
            held = held || ((a.cls == "Mover" || a.cls == "LoopMover") && a.text("Tag") == mv.text("Event") && !a.text("Tag").empty() &&
                            ((a.text("InitialState") == "TriggerOpenTimed" && a.text("bTriggerOnceOnly") == "True") ||
                             a.text("InitialState") == "LoopMove"));
    expectAt(level, held ? quake.active : quake.after, "after its wait");
}

// A relay or counter, of a point or a brush: a Dispatcher or Counter where the entity is, its
// Tag the targetname, firing the target; a counter fires once it has been triggered `count` times.
void checkRelay(const Written& w, const Entity& e, P where) {
    const bool relay = key(e, "classname") == "trigger_relay";
    const std::string tag = safe(key(e, "targetname"));
    std::vector<const FileActor*> found;
    for (const FileActor& a : w.actors)
        if (a.cls == (relay ? "Dispatcher" : "Counter") && len(sub(w.frame.toMap(a.vector("Location")), where)) < 0.01 &&
            (key(e, "targetname").empty() || a.text("Tag") == tag))
            found.push_back(&a);
    ASSERT_GE(found.size(), 1u) << key(e, "classname") << " " << tag;
    const FileActor& a = *found[0];
    if (key(e, "target").empty() || key(e, "targetname").empty()) return;
    const std::string target = safe(key(e, "target"));
    EXPECT_EQ(relay ? a.text("OutEvents(0)") : a.text("Event"), target);
    const int count = relay ? 1 : num(e, "count", 0) >= 1 ? int(num(e, "count", 0)) : 2;
    ScriptLevel level(w.actors);
    for (int i = 0; i < count; ++i) {
        auto fired = [&] {
            int n = 0;
            for (const auto& sent : level.sent()) n += sent.event == target;
            return n;
        };
        EXPECT_EQ(fired(), 0) << "before trigger " << i + 1;
        level.fire(tag);
        level.run(std::max(num(e, "delay", 0), 0.0) + 1e-3);
        if (i + 1 == count) { EXPECT_GE(fired(), 1) << "fired after " << count; }
    }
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
    // Nor named as a Quake name is tagged: the editor's names know no case.
    auto lower = [](std::string t) {
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    std::set<std::string> lowerNames;
    for (const FileActor& a : actors) lowerNames.insert(lower(a.name));
    for (const Entity& e : q.entities) {
        if (key(e, "targetname").empty()) continue;
        EXPECT_EQ(lowerNames.count(lower(safe(key(e, "targetname")))), 0u) << "an actor named as the tag " << key(e, "targetname");
    }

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
    std::vector<std::pair<const FileActor*, std::string>> teleportsTo;  // a source and its URL
    auto modelOf = [&](const Entity& e) {
        const std::string m = key(e, "model");
        return m.size() > 1 && m[0] == '*' ? std::atoi(m.c_str() + 1) : -1;
    };
    std::map<std::string, std::size_t> firstNamed;
    for (std::size_t i = 0; i < q.entities.size(); ++i)
        if (!key(q.entities[i], "targetname").empty()) firstNamed.emplace(key(q.entities[i], "targetname"), i);
    std::set<int> modelsSeen;
    for (const Entity& e : q.entities) {
        const std::string c = key(e, "classname");
        const int model = modelOf(e);
        if (model <= 0 || std::size_t(model) >= q.models.size() || !modelsSeen.insert(model).second) continue;
        const QuakeModelBox& box = q.models[std::size_t(model)];
        SCOPED_TRACE(c + " *" + std::to_string(model));
        // The trigger's footprint with its sides in order: a unit-thin one is stored inside out.
        P low{}, high{};
        for (std::size_t ax = 0; ax < 3; ++ax)
            low[ax] = std::min(box.mins[ax], box.maxs[ax]), high[ax] = std::max(box.mins[ax], box.maxs[ax]);
        const bool named = !key(e, "targetname").empty();
        if (c == "func_door" || c == "func_button" || c == "func_plat" || c == "func_train" || c == "func_door_secret") {
            std::vector<std::size_t> movers;
            for (std::size_t i = 0; i < actors.size(); ++i)
                if ((actors[i].cls == "Mover" || actors[i].cls == "LoopMover") && spans(actors[i], box)) movers.push_back(i);
            ASSERT_EQ(movers.size(), 1u) << "one mover spans the model";
            const std::size_t index = movers[0];
            const FileActor& mv = actors[index];
            EXPECT_EQ(mv.cls, c == "func_train" ? "LoopMover" : "Mover");
            EXPECT_NE(mv.name, key(e, "targetname"));
            if (named) {
                EXPECT_EQ(mv.text("Tag"), safe(key(e, "targetname")));
                tagsOf[key(e, "targetname")].insert(mv.text("Tag"));
            }
            if (!key(e, "target").empty() && c != "func_train") { EXPECT_EQ(reached(actors, mv.text("Event")), safe(key(e, "target"))); }
            EXPECT_EQ(mv.text("MoverGlideType"), "MV_MoveByTime");
            if (num(e, "dmg", 0) > 0) { EXPECT_NEAR(mv.number("EncroachDamage"), num(e, "dmg", 0), 1e-4); }
            EXPECT_EQ(mv.number("KeyNum", 0), 0) << "every mover rests at key 0";
            checkMoverPlays(q, w, e, box, index);
        } else if (c == "trigger_relay" || c == "trigger_counter") {
            checkRelay(w, e, mul(0.5, add(box.mins, box.maxs)));
        } else if (c == "func_wall" || c == "func_illusionary") {
            int found = 0;
            for (const FileActor& a : actors)
                if (a.cls == "Brush" && a.text("CsgOper") == "CSG_Add" && spans(a, box))
                    found += c == "func_wall" ? (a.polyFlags() & 8) == 0 : (a.polyFlags() & 9) == 8;
            EXPECT_EQ(found, 1);
        } else if (c == "trigger_multiple" || c == "trigger_once" || c == "trigger_secret" || c == "trigger_teleport" ||
                   c == "trigger_changelevel") {
            const bool teleport = c == "trigger_teleport" || c == "trigger_changelevel";
            // The game removes a trigger_multiple with no wait left once it has fired.
            const bool once = c == "trigger_once" || c == "trigger_secret" || (c == "trigger_multiple" && num(e, "wait", 0) < 0);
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
                // A trigger that fires once and has several cylinders sends through one Counter of 1.
                if ((teleport ? a.text("URL") : reached(actors, a.text("Event"))) != want) continue;
                if (once && a.text("bTriggerOnceOnly") != "True") continue;
                // Triggers overlap on real maps: this one's are as tall as its box.
                const double h = a.number("CollisionHeight") / k;
                if (std::fabs(at[2] - h - low[2]) > 0.05 || std::fabs(at[2] + h - high[2]) > 0.05) continue;
                if (!teleport && a.text("Message") != key(e, "message")) continue;
                cover.push_back(&a);
            }
            ASSERT_FALSE(cover.empty()) << "no actor for it";
            if (c == "trigger_teleport") {
                // Quake's targeted teleporter waits for its trigger.
                for (const FileActor* a : cover) EXPECT_EQ(a->text("bEnabled"), named ? "False" : "") << a->name;
                teleportsTo.push_back({cover.front(), want});
            }
            if (once && !key(e, "target").empty()) {
                // Walked through, cylinder by cylinder: its target fires once in all.
                ScriptLevel level(actors);
                for (const FileActor* a : cover)
                    if (a->text("TriggerType") == "TT_Shoot") level.damage(std::size_t(a - actors.data()), 100);
                    else level.touch(std::size_t(a - actors.data()));
                level.run(1e-3);
                int fired = 0;
                for (const auto& sent : level.sent()) fired += sent.event == want;
                EXPECT_EQ(fired, 1) << cover.size() << " cylinders";
            }
            if (!teleport) {
                // Walked in and out again: a train it sets going keeps going.
                ScriptLevel level(actors);
                for (const FileActor* a : cover) {
                    const std::size_t i = std::size_t(a - actors.data());
                    if (a->text("TriggerType") == "TT_Shoot") level.damage(i, 100);
                    level.touch(i);
                    level.untouch(i);
                }
                level.run(60);
                expectTrainsRunOn(level, actors, want);
            }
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
            // High enough for the player's 39-unit half-height over a Quake start's 24.
            EXPECT_GE(d[0]->vector("Location")[2], k * (origin(e)[2] - 24) + 39 - 1e-3);
            // Where the game sends the player, raised no higher than that needs.
            EXPECT_NEAR(d[0]->vector("Location")[2], std::max(k * (origin(e)[2] + 27), k * (origin(e)[2] - 24) + 39), 0.02);
            // A player entering along a source's Rotation leaves facing the Quake angle.
            double pitch = 0, yaw = num(e, "angle", 0), roll = 0;
            if (!e.count("angle") && e.count("angles")) std::sscanf(key(e, "angles").c_str(), "%lf %lf %lf", &pitch, &yaw, &roll);
            if (e.count("mangle")) std::sscanf(key(e, "mangle").c_str(), "%lf %lf %lf", &pitch, &yaw, &roll);
            long want = std::lround(std::fmod(yaw, 360.0) * 65536 / 360);
            if (f.m < 0) want = 32768 - want;
            want = ((want % 65536) + 65536) % 65536;
            for (const auto& [source, url] : teleportsTo) {
                if (url != d[0]->text("Tag")) continue;
                const int leaves = arrivalYaw(*source, *d[0], rotationYaw(*source));
                EXPECT_LE(std::min(std::labs(leaves - want), 65536 - std::labs(leaves - want)), 1)
                    << "leaves facing " << leaves << ", not " << want;
            }
        }
        if (c == "info_player_start" || c == "info_player_deathmatch" || c == "info_player_coop") {
            const P o = origin(e);
            // The player's cylinder clears the floor under the start, and stands no higher than that needs.
            int found = 0;
            for (const FileActor& a : actors) {
                if (a.cls != "PlayerStart") continue;
                const P loc = f.toMap(a.vector("Location"));
                if (std::hypot(loc[0] - o[0], loc[1] - o[1]) > 0.01) continue;
                const double z = a.vector("Location")[2];
                found += z >= k * (o[2] - 24) + 39 - 1e-3 && z >= k * o[2] - 1e-3 && z <= std::max(k * o[2], k * (o[2] - 24) + 39) + 0.1;
            }
            EXPECT_GE(found, 1) << c << " at " << o[0] << " " << o[1] << " " << o[2];
        }
        if (c == "trigger_relay" || c == "trigger_counter") {
            if (modelOf(e) <= 0) checkRelay(w, e, origin(e));
        }
        if (c.rfind("light", 0) == 0) {
            const bool switchable = !key(e, "targetname").empty();
            const auto l = at(switchable ? "TriggerLight" : "Light", origin(e), 0.01);
            ASSERT_EQ(l.size(), 1u);
            if (switchable) {
                // Light has no Trigger: a TriggerLight toggles, on at the start unless START_OFF.
                EXPECT_EQ(l[0]->text("InitialState"), "TriggerToggle");
                EXPECT_EQ(l[0]->text("bInitiallyOn"), int(num(e, "spawnflags", 0)) & 1 ? "False" : "True");
            }
            const int style = int(num(e, "style", 0));
            if (style >= 1 && style <= 11) {
                EXPECT_TRUE(l[0]->has("LightType") && l[0]->text("LightType") != "LT_Steady") << "style " << style;
            }
            if (!key(e, "targetname").empty()) tagsOf[key(e, "targetname")].insert(l[0]->text("Tag"));
        }
    }
    // Slime and lava hurt as Quake's do with the feet in.
    for (const FileActor& a : actors) {
        if (a.cls == "SlimeZone") { EXPECT_NEAR(a.number("DamagePerSec"), 4, 1e-6); }
        if (a.cls == "LavaZone") { EXPECT_NEAR(a.number("DamagePerSec"), 50, 1e-6); }
    }
    // Links: every Tag a targetname gets is the one name of it, and a valid one.
    for (const auto& [name, tags] : tagsOf) {
        EXPECT_EQ(tags.size(), 1u) << name;
        for (const std::string& t : tags) EXPECT_TRUE(validName(t)) << t;
    }
}

// The emulation keeps the script's own quirks, which the file must be written around: a
// mover resting at key 1 "opens" without moving, then closes to key 0; a LoopMover set going
// by a Trigger straight is stopped by the Trigger's UnTouch; a button
// stays in while the door it set off is open, and returns at once through a Dispatcher; a
// TriggerLight that starts off shines until first toggled.
TEST(GameScript, TheEmulationKeepsTheScriptsOwnRules) {
    auto actor = [](const std::string& head, const std::string& lines) { return "Begin Actor " + head + "\n" + lines + "End Actor\n"; };
    const std::string lift = " InitialState=StandOpenTimed\n NumKeys=2\n KeyNum=1\n KeyPos(1)=(X=0.000000,Y=0.000000,Z=100.000000)\n"
                             " MoveTime=1.000000\n StayOpenTime=3.000000\n";
    const std::string train = " InitialState=LoopMove\n NumKeys=3\n KeyPos(1)=(X=100.000000)\n KeyPos(2)=(Y=100.000000)\n"
                              " MoveTime=1.000000\n";
    const std::string text =
        actor("Class=Mover Name=Mover0", lift) +                                                                   // 0
        actor("Class=LoopMover Name=LoopMover0", " Tag=straight\n" + train) +                                      // 1
        actor("Class=LoopMover Name=LoopMover1", " Tag=dispatched\n" + train) +                                    // 2
        actor("Class=Trigger Name=Trigger0", " Event=straight\n bTriggerOnceOnly=True\n") +                        // 3
        actor("Class=Trigger Name=Trigger1", " Event=start\n bTriggerOnceOnly=True\n") +                           // 4
        actor("Class=Dispatcher Name=Dispatcher0", " Tag=start\n OutEvents(0)=dispatched\n") +                     // 5
        actor("Class=Mover Name=Mover1", " Event=door\n InitialState=BumpButton\n KeyPos(1)=(X=4.000000)\n MoveTime=0.100000\n") +  // 6
        actor("Class=Mover Name=Mover2", " Tag=door\n InitialState=TriggerOpenTimed\n KeyPos(1)=(Z=50.000000)\n MoveTime=1.000000\n"
                                         " StayOpenTime=2.000000\n") +                                               // 7
        actor("Class=Mover Name=Mover3", " Event=relay\n InitialState=BumpButton\n KeyPos(1)=(X=4.000000)\n MoveTime=0.100000\n") +  // 8
        actor("Class=Dispatcher Name=Dispatcher1", " Tag=relay\n OutEvents(0)=door2\n") +                          // 9
        actor("Class=Mover Name=Mover4", " Tag=door2\n InitialState=TriggerOpenTimed\n KeyPos(1)=(Z=50.000000)\n MoveTime=1.000000\n"
                                         " StayOpenTime=2.000000\n") +                                               // 10
        actor("Class=TriggerLight Name=TriggerLight0", " Tag=lamp\n InitialState=TriggerToggle\n bInitiallyOn=False\n"
                                                      " LightBrightness=200\n");                                     // 11
    const std::vector<FileActor> actors = readMapFile("Begin Map\n" + text + "End Map\n");
    ASSERT_EQ(actors.size(), 12u);
    ScriptLevel level(actors);
    EXPECT_EQ(level.displacement(0)[2], 100) << "BeginPlay puts it at its KeyNum";
    level.stand(0);
    level.run(2);
    EXPECT_EQ(level.displacement(0)[2], 100) << "opening to key 1 from key 1 moves nothing";
    level.run(10);
    EXPECT_EQ(level.displacement(0)[2], 0) << "then it closes to key 0";
    level.stand(0);
    level.run(1.5);
    EXPECT_EQ(level.displacement(0)[2], 100) << "from key 0 it opens as it should";

    level.touch(3);
    level.touch(4);
    level.run(5.5);
    // The Trigger's UnTouch (its collision off once it has fired) untriggers at once: LoopMove
    // goes to its InactiveState before the Open code has run, and never starts.
    EXPECT_EQ(level.displacement(1), (P{0, 0, 0}));
    EXPECT_FALSE(level.moving(1));
    EXPECT_TRUE(level.moving(2)) << "through a Dispatcher it goes round for ever";
    level.run(8 + 1e-7 - level.now());
    EXPECT_NEAR(level.displacement(2)[1], 100, 1e-3) << "key 2 at 2, 5, 8 s";

    level.bump(6);
    level.bump(8);
    level.run(1.2);
    EXPECT_EQ(level.displacement(6)[0], 4) << "held in: the door called BeginEvent";
    EXPECT_EQ(level.displacement(8)[0], 0) << "the Dispatcher calls no BeginEvent: out again at once";
    EXPECT_EQ(level.displacement(10)[2], 50);
    level.run(10);
    EXPECT_EQ(level.displacement(6)[0], 0) << "out when the door has closed (EndEvent)";
    EXPECT_EQ(level.displacement(7)[2], 0);

    EXPECT_EQ(level.brightness(11), 200) << "starts off, shines all the same";
    level.fire("lamp");
    level.run(0.1);
    EXPECT_EQ(level.brightness(11), 200) << "the first toggle fades it up from dark (at once with no ChangeTime)";
    level.fire("lamp");
    level.run(0.1);
    EXPECT_EQ(level.brightness(11), 0);

    // Arrival: destination Yaw + 32768 + incoming - source Yaw.
    const std::vector<FileActor> pair = readMapFile("Begin Map\n" + actor("Class=Teleporter Name=Teleporter0", " Rotation=(Yaw=16384)\n") +
                                                    actor("Class=Teleporter Name=Teleporter1", " Rotation=(Yaw=49152)\n") + "End Map\n");
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(arrivalYaw(pair[0], pair[1], 16384), 16384);
    EXPECT_EQ(arrivalYaw(pair[0], pair[1], 0), 0);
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
        // The relay's, and the one that starts the train with the level.
        EXPECT_EQ(classes["Dispatcher"], 2);
        // Three doors, two plats, three buttons, the secret door; three trains, one broken.
        EXPECT_EQ(classes["Mover"], 9);
        EXPECT_EQ(classes["LoopMover"], 3);
        EXPECT_EQ(classes["TriggerLight"], 2);
        // The brush counter, one for each trigger of several cylinders that fires once, one for
        // the named train.
        EXPECT_EQ(classes["Counter"], 5);
        const FileActor* door = nullptr;
        for (const FileActor& a : w.actors)
            if (a.text("Tag") == "door1") door = &a;
        ASSERT_TRUE(door);
        EXPECT_EQ(door->text("InitialState"), "TriggerOpenTimed");

        // The chains, as the game's script runs them. The gate sinks (its pitch of 90) once the
        // shot button and the trigger of two cylinders have each counted once, and lights the lamp.
        const Frame& fr = w.frame;
        auto find = [&](const std::string& cls, const std::string& tag) {
            for (std::size_t i = 0; i < w.actors.size(); ++i)
                if (w.actors[i].cls == cls && (tag.empty() || w.actors[i].text("Tag") == tag)) return i;
            ADD_FAILURE() << "no " << cls << " " << tag;
            return std::size_t(0);
        };
        auto mapDisplacement = [&](const ScriptLevel& level, std::size_t i) {
            const P d = level.displacement(i);
            return P{d[0] / (fr.k * fr.m), d[1] / fr.k, d[2] / fr.k};
        };
        ScriptLevel level(w.actors);
        const std::size_t gate = find("Mover", "gate"), lamp = find("TriggerLight", "lamp"), light1 = find("TriggerLight", "light1");
        std::size_t shotButton = 0, onceCylinder = 0, secret = 0, relayButton = 0;
        std::vector<std::size_t> tele2;
        std::string countsOnce;
        for (const FileActor& a : w.actors)
            if (a.cls == "Counter" && a.text("Event") == "count1" && a.text("Tag").rfind("Once", 0) == 0) countsOnce = a.text("Tag");
        ASSERT_FALSE(countsOnce.empty());
        for (std::size_t i = 0; i < w.actors.size(); ++i) {
            const FileActor& a = w.actors[i];
            if (a.cls == "Mover" && a.text("Event") == "count1") shotButton = i;
            if (a.cls == "Trigger" && a.text("Event") == countsOnce) onceCylinder = i;
            if (a.cls == "Mover" && a.text("Event") == "tele2") secret = i;
            if (a.cls == "Mover" && a.text("Event") == "relay1") relayButton = i;
            if (a.cls == "Teleporter" && a.text("Tag") == "tele2") tele2.push_back(i);
        }
        ASSERT_EQ(tele2.size(), 1u);
        // A START_OFF light shines until first toggled: TriggerLight's BeginPlay leaves its brightness.
        EXPECT_GT(level.brightness(lamp), 0);
        level.damage(shotButton, 20);
        level.run(1);
        EXPECT_NEAR(mapDisplacement(level, gate)[2], 0, 0.01) << "one count of two";
        level.touch(onceCylinder);
        level.run(0.57);
        EXPECT_NEAR(mapDisplacement(level, gate)[2], -56, 0.01);
        EXPECT_GT(level.brightness(lamp), 0) << "toggled on: the fade runs from dark up to full at once";
        EXPECT_EQ(level.triggered(lamp), 1);
        level.run(100);
        EXPECT_NEAR(mapDisplacement(level, gate)[2], -56, 0.01) << "wait -1: stays down";
        EXPECT_NEAR(mapDisplacement(level, shotButton)[0], 4, 0.01) << "wait -1: stays in";
        // The secret door, shot, turns the targeted teleporter on when it has opened.
        EXPECT_FALSE(level.enabled(tele2[0]));
        level.damage(secret, 20);
        level.settle(100);
        EXPECT_TRUE(level.enabled(tele2[0]));
        // The relay's light starts on and goes off when the button through the relay is pressed.
        const double before = level.brightness(light1);
        level.bump(relayButton);
        level.run(5);
        EXPECT_GT(before, 0);
        EXPECT_EQ(level.brightness(light1), 0);
        // Thirteen links: two triggers to door, trigger to plat, button to relay, relay to light,
        // teleporter to destination, shot button and trigger to counter, counter to gate, gate to
        // lamp, secret door to teleporter, teleporter to destination, trigger to the named train;
        // the other button's names nothing.
        EXPECT_NE(w.summary.find("\nactors: 12 movers (0 of zero travel, 1 train path broken, 0 train corners past 8), "
                                 "1 wall, 1 illusion, 5 triggers (12 cylinders), 2 teleporters (2 cylinders) to 2 destinations, "
                                 "1 level change (2 cylinders), 2 relays and counters, 2 styled lights; 13 links, "
                                 "1 target naming nothing\n"),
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

// Quake names that read as the names the program gives its actors: each actor keeps a name of
// its own, apart from every Tag.
TEST(PlayableMap, QuakeNamesLikeTheActorsOwnNamesStayTags) {
    ScratchDir dir;
    GridMap g(6, 4, 4);
    g.fill({1, 1, 1}, {5, 3, 3}, GridMap::kEmpty);
    const auto model = [&](std::array<float, 3> lo, std::array<float, 3> hi, const char* tex) {
        return "\"model\" \"*" + std::to_string(g.addBoxModel(lo, hi, tex)) + "\"\n";
    };
    g.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"48 48 56\"\n}\n"
                 "{\n\"classname\" \"func_door\"\n" + model({96, 40, 32}, {104, 88, 96}, "door") + "\"targetname\" \"Mover0\"\n}\n"
                 "{\n\"classname\" \"trigger_once\"\n" + model({64, 40, 32}, {80, 88, 96}, "trigger") + "\"target\" \"Mover0\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"120 64 80\"\n\"targetname\" \"triggerlight0\"\n}\n"
                 "{\n\"classname\" \"trigger_relay\"\n\"origin\" \"130 64 80\"\n\"targetname\" \"Dispatcher0\"\n\"target\" \"triggerlight0\"\n}\n"
                 "{\n\"classname\" \"func_button\"\n" + model({136, 40, 48}, {144, 56, 64}, "button") + "\"target\" \"Dispatcher0\"\n}\n";
    ASSERT_TRUE(g.build().writeTo((dir / "names.bsp").string()));
    const QuakeMap q = readQuake(readFile(dir / "names.bsp"));
    for (const Settings& run : kRuns) {
        SCOPED_TRACE("scale " + std::to_string(run.scale));
        const Written w = writeMap(dir.path(), "names.bsp", run, "names");
        checkPlayable(q, w, "names");
        std::map<std::string, int> tagged;
        for (const FileActor& a : w.actors) ++tagged[a.text("Tag")];
        EXPECT_EQ(tagged["Mover0"], 1);
        EXPECT_EQ(tagged["triggerlight0"], 1);
        EXPECT_EQ(tagged["Dispatcher0"], 1);
    }
}

// 74 pools in one room: past 63 zones, the smallest pools lose their portals.
TEST(PlayableMap, PastSixtyThreeZonesTheSmallestPoolsLoseTheirPortals) {
    ScratchDir dir;
    GridMap g(33, 13, 5);
    g.fill({1, 1, 2}, {32, 12, 4}, GridMap::kEmpty);
    // 15 places along x times 5 along y make 75 cubes of water. The lava replaces one and the
    // joined pool takes two, which leaves the 72 single ones counted below.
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
        // The 12 must equal the number of regions found without a zone actor, and passing it also
        // eases the test of the sheets' flags.
        checkPlayable(q, w, "pools", 12);
        // The joined pool is the largest: it keeps its zone.
        int double_ = 0;
        for (const FileActor& a : w.actors) {
            if (a.cls != "WaterZone") continue;
            const P at = w.frame.toMap(a.vector("Location"));
            // The cells are 32 units wide, so this is the box from 64 to 160 in x and 192 to 224
            // in y: the three joined cubes.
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
    EXPECT_NE(r.out.find(", 17 liquid sheets, 2 liquid zones, 12 movers, 1 player start, 4 lights, 2 teleporter links"),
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
    // Goes through the directories beside the one returned, that one included, and takes the .bsp
    // files lying directly in them.
    for (const auto& group : fs::directory_iterator(progsDump.parent_path())) {
        if (!group.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(group.path())) {
            if (file.path().extension() != ".bsp") continue;
            const std::string bytes = readFile(file.path());
            QuakeTree probe;
            // Probed apart from readQuake, which would record a test failure for a map that cannot
            // be read instead of passing over it.
            if (!readQuakeTree(bytes, probe).empty()) continue;  // the checks read version 29
            SCOPED_TRACE(file.path().filename().string());
            const QuakeMap q = readQuake(bytes);
            for (const Settings& run : kRuns) {
                SCOPED_TRACE("scale " + std::to_string(run.scale));
                const Written w = writeMap(dir.path(), file.path().string(), run, "corpus");
                std::int64_t overflow = 0;
                const std::size_t at = w.summary.find(" liquid region");
                if (at != std::string::npos) {
                    // Steps back over the number before the phrase: in ", 12 liquid regions" the
                    // blank before 12 is found and atoll reads 12. A summary without the phrase
                    // leaves the overflow at 0.
                    const std::size_t start = w.summary.rfind(' ', at - 1);
                    overflow = std::atoll(w.summary.c_str() + start + 1);
                }
                checkPlayable(q, w, "corpus", overflow);
            }
            ++maps;
        }
    }
    // A corpus directory without one readable map fails here instead of passing with nothing
    // checked.
    EXPECT_GT(maps, 0);
}

}  // namespace
