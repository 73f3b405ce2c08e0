/*
 * Draws a T3D map file as an SVG plan seen from above. readPlan sorts the file's actors into a
 * PlanScene in world units, frameOf finds the scale that fits the scene on the page, and
 * PlanWriter turns both into SVG elements. The layers go into a string of their own, because the
 * legend that follows needs a figure counted while drawing. Elements drawn later cover earlier
 * ones, so the order of the layers decides what stays visible. The finished page is written in one
 * go.
 */
#include "kit/map_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "engine/editor/t3d_actors.h"
#include "engine/editor/t3d_map_check.h"
#include "engine/geometry/vec3.h"
#include "engine/t3d/poly_flags.h"
#include "engine/text/text_escape.h"
#include "kit/sheet.h"

namespace {

// ---- Read: what the plan draws, from the file's actors --------------------------------------

enum class Liquid { water, slime, lava, teleporter };

// One floor polygon. z is the height of its first point alone, which for a sloping floor is
// neither its lowest nor its middle; it serves for the drawing order and the shade.
struct Floor {
    double z;
    std::vector<Vec3> points;
};
// A surface drawn half transparent. A portal sheet starts out as a teleporter field, and
// readPlan's last step gives it a liquid if the file has a zone.
struct Sheet {
    std::vector<Vec3> points;
    Liquid liquid;
    bool portal = false;  // a zone's portal: the kind of the nearest zone
};
// keys is never empty and rest is a valid index into it, as readMover ensures; PlanWriter::movers
// indexes without a test.
struct Mover {
    Vec3 lo, hi;             // the box at rest, x and y only
    std::vector<Vec3> keys;  // offsets of every key from the rest
    std::size_t rest = 0;
};
// height runs from the middle to either end, as in Unreal's CollisionHeight, so two cylinders
// overlap in z when their middles are no further apart than the sum of their heights.
struct Cylinder {
    Vec3 at;
    double radius, height;
};
// url is looked up as it stands among the Tags in PlanScene::destinations.
struct Teleporter {
    Cylinder field;
    std::string url;
};

// Complete only when readPlan returns, since the kinds of portal sheets are settled last. Points
// keep their world coordinates; Frame alone converts them to pixels.
struct PlanScene {
    std::vector<Floor> floors;
    std::vector<Sheet> sheets;  // liquid surfaces and the tops of the newer editors' volumes
    std::vector<std::pair<Vec3, Liquid>> zones;  // a marker at each liquid zone
    std::vector<Mover> movers;
    std::vector<Vec3> starts, lights;
    std::vector<Vec3> others;  // for the frame alone: the level's walls, further point actors
    std::vector<Cylinder> triggers;
    std::vector<Teleporter> teleporters;
    std::map<std::string, Vec3> destinations;  // teleporters by Tag
};

// A value as written, without the line's trailing blanks and ';' and the quotes around it.
std::string valueOf(std::optional<std::string_view> v) {
    // A missing property and an empty one both come back as an empty string, which atof and atoi
    // then read as 0.
    if (!v) return {};
    std::string_view s = *v;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == ';')) s.remove_suffix(1);
    // The tail had to go first so that the closing quote is the last character: "lift1" followed
    // by a blank and ';' would otherwise not look quoted.
    return std::string(unquoted(s));
}
std::string prop(const T3dActor& a, std::string_view key) { return valueOf(a.property(key)); }

// "(X=1,Y=-2.5)": components left out are 0.
Vec3 vectorOf(std::string_view v) {
    Vec3 p;
    for (const char axis : {'X', 'Y', 'Z'}) {
        // Each axis is searched for on its own, so the components may stand in any order.
        const std::size_t at = v.find(std::string(1, axis) + "=");
        if (at == std::string_view::npos) continue;
        // A view need not end in a null, so up to 32 characters are copied for strtod, which stops
        // at the comma or bracket: for Y in "(X=1,Y=-2.5)" it gets "-2.5)" and reads -2.5. An
        // infinite or NaN value becomes 0.
        const double value = std::strtod(std::string(v.substr(at + 2, 32)).c_str(), nullptr);
        (axis == 'X' ? p.x : axis == 'Y' ? p.y : p.z) = std::isfinite(value) ? value : 0;
    }
    return p;
}

// Where the actor stands: its Location, or in the newer editors' text its root component's
// RelativeLocation (a light's, as pasted from the editor).
std::optional<Vec3> placeOf(const T3dActor& a) {
    // The sources are tried from the surest to the loosest: the actor's own Location, the
    // component named as its root, then the first component with a RelativeLocation. With none of
    // them the actor has no place, and readPlan skips it unless its polygons say where it is.
    if (const auto l = a.property("Location")) return vectorOf(*l);
    if (const int root = a.objectNamed(prop(a, "RootComponent")); root >= 0)
        if (const auto l = a.property("RelativeLocation", root)) return vectorOf(*l);
    for (std::size_t o = 0; o < a.objects.size(); ++o)
        if (const auto l = a.property("RelativeLocation", int(o))) return vectorOf(*l);
    return std::nullopt;
}

// Every polygon of the actor's PolyLists in the world: its Location and PrePivot applied.
std::vector<std::vector<Vec3>> worldPolygons(const T3dActorText& text, const T3dActor& a) {
    // A missing Location or PrePivot reads as the zero vector and leaves the points where they
    // are.
    const Vec3 location = vectorOf(prop(a, "Location")), pivot = vectorOf(prop(a, "PrePivot"));
    std::vector<std::vector<Vec3>> out;
    for (const auto& list : a.polyLists)
        for (std::vector<Vec3>& polygon : polyListPolygons(text, list, 0)) {
            bool finite = true;
            for (Vec3& v : polygon) {
                // With Location X=100 and PrePivot X=16, a vertex at X=0 lands at 84.
                v = location + v - pivot;
                // A NaN or infinity in any component carries into the sum, so one test covers all
                // three. The whole polygon is dropped, as one without the bad vertex would have
                // another shape.
                finite = finite && std::isfinite(v.x + v.y + v.z);
            }
            if (finite) out.push_back(std::move(polygon));
        }
    return out;
}

// Holds for a convex solid whose polygons face outward: a point in front of any face is outside.
// areaNormal grows with the face's area, so 1e-6 only absorbs rounding and is no distance. Each
// polygon needs at least one point, and a solid without polygons contains nothing.
bool inside(const std::vector<std::vector<Vec3>>& polygons, Vec3 p) {
    for (const auto& poly : polygons)
        if (dot(areaNormal(poly), p - poly[0]) > 1e-6) return false;
    return !polygons.empty();
}

std::optional<Liquid> zoneKind(std::string_view cls) {
    if (cls == "WaterZone") return Liquid::water;
    if (cls == "SlimeZone") return Liquid::slime;
    if (cls == "LavaZone") return Liquid::lava;
    return std::nullopt;
}

// The newer editors' volumes: water by bWaterVolume, pain by how much it hurts (slime a
// little, lava much).
std::optional<Liquid> volumeKind(const T3dActor& a) {
    // A pain volume without DamagePerSec reads as 0 and counts as slime; 10 is the first value
    // that counts as lava.
    if (a.className == "PainCausingVolume") return std::atof(prop(a, "DamagePerSec").c_str()) >= 10 ? Liquid::lava : Liquid::slime;
    if (a.className == "PhysicsVolume" && prop(a, "bWaterVolume") == "True") return Liquid::water;
    return std::nullopt;
}

bool isLight(std::string_view cls) {
    return cls == "Light" || cls == "TriggerLight" || cls == "PointLight" || cls == "SpotLight" || cls == "DirectionalLight" ||
           cls == "SkyLight";
}

// Takes floors from subtractive brushes and liquid surfaces from added ones that are both not
// solid and two-sided; other brushes leave nothing in the scene. skyPoints must already hold every
// sky zone of the file.
void readBrush(const T3dActorText& text, const T3dActor& a, EditorGeneration editor, const std::vector<Vec3>& skyPoints,
               PlanScene& scene) {
    const BrushCsg csg = brushCsgOf(a, editor);
    const long long flags = std::atoll(prop(a, "PolyFlags").c_str());
    if (csg == BrushCsg::subtract) {
        const auto polygons = worldPolygons(text, a);
        for (const Vec3& s : skyPoints)
            if (inside(polygons, s)) return;  // the sky box, far outside the level
        // Every polygon's points go into others, so walls and ceilings widen the frame though only
        // floors are drawn.
        for (const auto& w : polygons) {
            scene.others.insert(scene.others.end(), w.begin(), w.end());
            const Vec3 n = areaNormal(w);
            const double len = length(n);
            // A subtractive brush's faces point out of the carved space, so its floor faces down.
            // The bound of 0.7 is the cosine of about 45.6 degrees: a 45 degree slope, at 0.707,
            // is still a floor. The length test drops polygons without area.
            if (len > 0 && n.z < -0.7 * len) scene.floors.push_back({w[0].z, w});
        }
    } else if (csg == BrushCsg::add && (flags & kPolyNotSolid) && (flags & kPolyTwoSided)) {
        // A liquid's surface sheet; one that is a zone's portal takes the kind of the nearest
        // zone once every zone is known.
        for (auto& w : worldPolygons(text, a))
            scene.sheets.push_back({std::move(w), Liquid::teleporter, (flags & kPolyPortal) != 0});
    }
}

void readMover(const T3dActorText& text, const T3dActor& a, PlanScene& scene) {
    Mover m;
    // The box starts inside out so that the first vertex sets both corners. A mover without usable
    // polygons leaves it that way, and the test below drops it.
    m.lo = {1e300, 1e300, 0}, m.hi = {-1e300, -1e300, 0};
    for (const auto& poly : worldPolygons(text, a))
        for (const Vec3& w : poly) m.lo = {std::min(m.lo.x, w.x), std::min(m.lo.y, w.y), 0}, m.hi = {std::max(m.hi.x, w.x), std::max(m.hi.y, w.y), 0};
    if (m.lo.x > m.hi.x) return;
    // The vertices were placed by Location, while the keys count from BasePos, so each offset is
    // base plus key less location. With BasePos X=100, KeyPos(1) X=64 and Location X=164, key 0
    // gives -64 and key 1 gives 0.
    const Vec3 base = vectorOf(prop(a, "BasePos")), location = vectorOf(prop(a, "Location"));
    for (int i = 0; i < 8; ++i) {
        const std::string k = prop(a, "KeyPos(" + std::to_string(i) + ")");
        // Key 0 is added even when the file leaves it out, as an offset of zero from BasePos, so
        // keys has at least one entry.
        if (!k.empty() || i == 0) {
            const Vec3 kp = vectorOf(k);
            m.keys.push_back({base.x + kp.x - location.x, base.y + kp.y - location.y, 0});
        }
    }
    // Clamped to the keys found, so a negative or too large KeyNum still gives a valid index. The
    // subtraction cannot wrap because of key 0.
    m.rest = std::min<std::size_t>(std::size_t(std::max(0, std::atoi(prop(a, "KeyNum").c_str()))), m.keys.size() - 1);
    scene.movers.push_back(std::move(m));
}

// Goes over the actors twice, then over the sheets. The order of the branches matters: brushes,
// movers and volumes are placed by their polygons and come before the test for a missing place,
// and the branches after that test may use *at freely.
PlanScene readPlan(std::string_view fileText) {
    const T3dActorText text = walkT3dActors(fileText);
    const EditorGeneration editor = mapEditorOf(text);
    PlanScene scene;
    std::vector<Vec3> skyPoints;
    // Collected beforehand because a sky box's brush may stand in the file ahead of the
    // SkyZoneInfo inside it.
    for (const T3dActor& a : text.actors)
        if (a.className == "SkyZoneInfo") skyPoints.push_back(vectorOf(prop(a, "Location")));
    bool builderSeen = false;
    for (const T3dActor& a : text.actors) {
        const std::string_view cls = a.className;
        const std::optional<Vec3> at = placeOf(a);
        if (cls == "Brush") {
            if (builderSeen) readBrush(text, a, editor, skyPoints, scene);
            builderSeen = true;  // the editor's builder brush is not part of the level
        } else if (cls == "Mover" || cls == "LoopMover") {
            readMover(text, a, scene);
        } else if (const auto volume = volumeKind(a)) {
            // Its top, seen from above, and a zone's marker in the middle of it.
            std::vector<Vec3> tops;
            for (auto& w : worldPolygons(text, a)) {
                const Vec3 n = areaNormal(w);
                // Written as a negation so that a face without area goes too, as 0 > 0 is false. A
                // volume is solid seen from outside, so its top faces up, the opposite of a
                // subtractive brush's floor.
                if (!(n.z > 0.7 * length(n))) continue;
                tops.insert(tops.end(), w.begin(), w.end());
                // The kind is known from the volume itself, so portal stays false and the last
                // step leaves this sheet alone.
                scene.sheets.push_back({std::move(w), *volume});
            }
            if (!tops.empty()) scene.zones.push_back({centroid(tops), *volume});
        } else if (!at || cls == "SkyZoneInfo") {
            continue;  // the sky box's zone is left off with the sky box
        } else if (const auto zone = zoneKind(cls)) {
            scene.zones.push_back({*at, *zone});
        } else if (cls == "PlayerStart") {
            scene.starts.push_back(*at);
        } else if (isLight(cls)) {
            scene.lights.push_back(*at);
        } else if (cls == "Trigger" || cls == "Teleporter") {
            const Cylinder c{*at, std::atof(prop(a, "CollisionRadius").c_str()), std::atof(prop(a, "CollisionHeight").c_str())};
            if (cls == "Trigger") scene.triggers.push_back(c);
            else scene.teleporters.push_back({c, prop(a, "URL")});
            const std::string tag = prop(a, "Tag");
            // emplace keeps the entry already there, so of several teleporters with one Tag the
            // first in the file is where links lead.
            if (cls == "Teleporter" && !tag.empty()) scene.destinations.emplace(tag, *at);
        } else {
            scene.others.push_back(*at);
        }
    }
    // A portal sheet bounds the zone it lies nearest to.
    for (Sheet& s : scene.sheets) {
        // Without any zone there is nothing to take a kind from, and the sheet stays a teleporter
        // field.
        if (!s.portal || scene.zones.empty()) continue;
        const Vec3 c = centroid(s.points);
        // Squared distances order the zones as the distances would, without a root; on a tie the
        // earlier zone wins.
        const auto nearest = std::min_element(scene.zones.begin(), scene.zones.end(), [&](const auto& x, const auto& y) {
            return dot(x.first - c, x.first - c) < dot(y.first - c, y.first - c);
        });
        s.liquid = nearest->second;
    }
    return scene;
}

// A teleporter is written as a row of cylinders that fill its field: cylinders to the same
// place that touch or overlap are one field, one link.
std::vector<std::vector<std::size_t>> teleporterFields(const std::vector<Teleporter>& ts) {
    // Groups by union-find: each cylinder starts as its own parent and each pair that meets is
    // joined. Three of radius 32 at x 0, 60 and 120 form one field, since each neighbour is within
    // (32 + 32) * 1.01 = 64.64, though the outer two are 120 apart.
    std::vector<std::size_t> parent(ts.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    // Halves the path while climbing, which keeps later lookups short.
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < ts.size(); ++i)
        for (std::size_t j = i + 1; j < ts.size(); ++j) {
            const Cylinder &a = ts[i].field, &b = ts[j].field;
            // The slack of one percent and a little more lets cylinders that just touch join in
            // spite of the rounding of numbers written as text.
            const double reach = (a.radius + b.radius) * 1.01 + 1e-3;
            const double dx = a.at.x - b.at.x, dy = a.at.y - b.at.y;
            if (ts[i].url == ts[j].url && dx * dx + dy * dy <= reach * reach &&
                std::fabs(a.at.z - b.at.z) <= a.height + b.height + 1e-3)
                parent[root(i)] = root(j);
        }
    std::map<std::size_t, std::vector<std::size_t>> fields;
    for (std::size_t i = 0; i < ts.size(); ++i) fields[root(i)].push_back(i);
    std::vector<std::vector<std::size_t>> out;
    for (auto& [r, members] : fields) out.push_back(std::move(members));
    // The map is ordered by root, which depends on how the joins fell. Each list rises, so sorting
    // puts the fields in the order of their first teleporter in the file.
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Frame: where the plan lies on the page ---------------------------------------------------

constexpr double kMargin = 20, kPlanSize = 1200;
constexpr double kLegendFont = 12, kLegendStep = 16, kLegendCharWidth = 7.3;  // monospace at 12 px
// Applies to the page only; the plan keeps its scale and stays at the left.
constexpr double kMinWidth = 480;  // so that the legend keeps a readable width on a narrow plan

// The bounds start inside out and add widens them; scale and page size mean nothing until frameOf
// sets them.
struct Frame {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    double scale = 1;
    double width = 0, planHeight = 0;  // the page, and the plan's part of it above the legend
    void add(Vec3 p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    double x(double v) const { return kMargin + (v - minX) * scale; }
    // SVG's y grows downward, so the largest world Y lies at the top margin, at pixel 20.
    double y(double v) const { return kMargin + (maxY - v) * scale; }
};

// Everything drawn lies in the frame: floors, sheets, every key of every mover, every point
// actor; circles larger than the level are clipped to it.
Frame frameOf(const PlanScene& scene) {
    Frame f;
    for (const Floor& fl : scene.floors)
        for (const Vec3& p : fl.points) f.add(p);
    for (const Sheet& s : scene.sheets)
        for (const Vec3& p : s.points) f.add(p);
    // Both corners are added at every key, so the dashed outlines fit as well.
    for (const Mover& m : scene.movers)
        for (const Vec3& k : m.keys) f.add(m.lo + k), f.add(m.hi + k);
    for (const auto* points : {&scene.starts, &scene.lights, &scene.others})
        for (const Vec3& p : *points) f.add(p);
    for (const auto& z : scene.zones) f.add(z.first);
    for (const Cylinder& c : scene.triggers) f.add(c.at);
    for (const Teleporter& t : scene.teleporters) f.add(t.field.at);
    // For a file with nothing to draw the bounds shrink to one point, which keeps the sizes below
    // finite.
    if (f.minX > f.maxX) f.minX = f.maxX = f.minY = f.maxY = 0;
    // The longer side gets 1200 pixels; the 1.0 prevents a division by zero. A level of 2400 by
    // 1200 units has scale 0.5, width 1240 and plan height 640.
    f.scale = kPlanSize / std::max({f.maxX - f.minX, f.maxY - f.minY, 1.0});
    f.width = std::max(2 * kMargin + (f.maxX - f.minX) * f.scale, kMinWidth);
    f.planHeight = 2 * kMargin + (f.maxY - f.minY) * f.scale;
    return f;
}

// The legend's items, wrapped into lines that fit the page's width.
std::vector<std::string> legendLines(const std::vector<std::string>& items, double width) {
    // A page 1240 wide holds int(1200 / 7.3) = 164 characters a line, the narrowest, 480, holds
    // 60.
    const std::size_t perLine = std::max<std::size_t>(std::size_t((width - 2 * kMargin) / kLegendCharWidth), 20);
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? ";" : "");
        // The 1 is the blank between items. An item longer than a line is not split: it gets a
        // line to itself and runs over.
        if (!lines.back().empty() && lines.back().size() + 1 + item.size() > perLine) lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += item;
    }
    return lines;
}

// ---- Layers ---------------------------------------------------------------------------------

const char* liquidColour(Liquid l) {
    switch (l) {
    case Liquid::water: return "#2a7fff";
    case Liquid::slime: return "#3cc43c";
    case Liquid::lava: return "#ff5a1e";
    default: return "#9b59d0";  // a sheet bounding no zone: a teleporter field
    }
}

// Floors from dark (low) to light (high).
std::string shade(double t) {
    // t must lie between 0 and 1, so that each part fits two hex digits: 0 gives #3c465a and 1
    // gives #e6dcc8.
    const int r = int(60 + 170 * t), g = int(70 + 150 * t), b = int(90 + 110 * t);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r, g, b);
    return buffer;
}

// Appends SVG elements to a string it does not own. It keeps references to the string and the
// frame, so both must outlive it. Positions come in world units and are converted here.
class PlanWriter {
public:
    PlanWriter(std::string& svg, const Frame& frame) : svg_(svg), f_(frame) {}
    void points(const std::vector<Vec3>& ps) {
        for (std::size_t i = 0; i < ps.size(); ++i) {
            if (i) svg_ += ' ';
            appendPixels(svg_, f_.x(ps[i].x));
            svg_ += ',';
            appendPixels(svg_, f_.y(ps[i].y));
        }
    }
    // Unlike the position, r is already in pixels: callers multiply a world radius by the scale
    // themselves, while markers have a fixed size. style is put into the tag unescaped, so it must
    // be well-formed attributes.
    void circle(Vec3 at, double r, const std::string& style) {
        svg_ += "<circle r=\"";
        appendPixels(svg_, r);
        svg_ += "\" " + style + " cx=\"";
        appendPixels(svg_, f_.x(at.x));
        svg_ += "\" cy=\"";
        appendPixels(svg_, f_.y(at.y));
        svg_ += "\"/>\n";
    }
    void line(Vec3 from, Vec3 to, const std::string& style) {
        svg_ += "<line " + style + " x1=\"";
        appendPixels(svg_, f_.x(from.x));
        svg_ += "\" y1=\"";
        appendPixels(svg_, f_.y(from.y));
        svg_ += "\" x2=\"";
        appendPixels(svg_, f_.x(to.x));
        svg_ += "\" y2=\"";
        appendPixels(svg_, f_.y(to.y));
        svg_ += "\"/>\n";
    }
    void floors(std::vector<Floor>& floors, MapPlanFigures& figures);
    void sheets(const PlanScene& scene, MapPlanFigures& figures);
    void movers(const std::vector<Mover>& movers, MapPlanFigures& figures);
    void points(const PlanScene& scene, MapPlanFigures& figures);

private:
    std::string& svg_;
    const Frame& f_;
};

void PlanWriter::floors(std::vector<Floor>& floors, MapPlanFigures& figures) {
    // Low to high, so that an upper floor covers what lies under it.
    double lowest = 1e300, highest = -1e300;
    for (const Floor& f : floors) lowest = std::min(lowest, f.z), highest = std::max(highest, f.z);
    // Stable, so floors of equal height keep the file's order and the same file gives the same
    // drawing.
    std::stable_sort(floors.begin(), floors.end(), [](const Floor& a, const Floor& b) { return a.z < b.z; });
    // total - done is the points not yet dropped. If the budget were 8, three floors of 4 points
    // would start at 12: the lowest goes, 8 remain, and the other two are drawn. Drawing does not
    // raise done, so once the rest fits no more are dropped.
    std::int64_t done = 0, total = 0;
    for (const Floor& f : floors) total += std::int64_t(f.points.size());
    svg_ += "<g stroke=\"#505a64\" stroke-width=\".3\">\n";
    for (const Floor& f : floors) {
        // Past the budget the lowest floors go: those under others are hidden the most.
        if (total - done > kPlanFloorPoints) {
            done += std::int64_t(f.points.size());
            ++figures.floorsLeft;
            continue;
        }
        // A level with all floors at one height takes the middle shade, which also avoids dividing
        // zero by zero.
        svg_ += "<polygon fill=\"" + shade(highest > lowest ? (f.z - lowest) / (highest - lowest) : 0.5) + "\" points=\"";
        points(f.points);
        svg_ += "\"/>\n";
        ++figures.floors;
    }
    svg_ += "</g>\n";
}

void PlanWriter::sheets(const PlanScene& scene, MapPlanFigures& figures) {
    for (const Sheet& s : scene.sheets) {
        svg_ += std::string("<polygon fill=\"") + liquidColour(s.liquid) + "\" fill-opacity=\".6\" stroke=\"none\" points=\"";
        points(s.points);
        svg_ += "\"/>\n";
        ++figures.sheets;
    }
    // Markers follow all the sheets, so no sheet tints them.
    for (const auto& [at, liquid] : scene.zones)
        circle(at, 5, std::string("fill=\"") + liquidColour(liquid) + "\" stroke=\"#000\" stroke-width=\".6\"");
    figures.zones = std::int64_t(scene.zones.size());
}

// The outline of each mover's box at rest, dashed at every other key, a line to each.
void PlanWriter::movers(const std::vector<Mover>& movers, MapPlanFigures& figures) {
    for (const Mover& m : movers) {
        ++figures.movers;
        const auto rect = [&](Vec3 d, bool dashed) {
            // The dashed variant closes the stroke-width value itself and opens the dash pattern;
            // the quote before x= then closes whichever is open.
            svg_ += std::string("<rect fill=\"none\" stroke=\"#e07000\" stroke-width=\"") +
                    (dashed ? ".8\" stroke-dasharray=\"3 2" : "1.6") + "\" x=\"";
            appendPixels(svg_, f_.x(m.lo.x + d.x));
            svg_ += "\" y=\"";
            // A rect starts at its top left corner, and the top of the page is the larger world Y,
            // hence hi.y.
            appendPixels(svg_, f_.y(m.hi.y + d.y));
            svg_ += "\" width=\"";
            // At least one pixel, so that a thin door stays visible on a large level.
            appendPixels(svg_, std::max((m.hi.x - m.lo.x) * f_.scale, 1.0));
            svg_ += "\" height=\"";
            appendPixels(svg_, std::max((m.hi.y - m.lo.y) * f_.scale, 1.0));
            svg_ += "\"/>\n";
        };
        const Vec3 centre{(m.lo.x + m.hi.x) / 2, (m.lo.y + m.hi.y) / 2, 0};
        rect(m.keys[m.rest], false);
        for (std::size_t i = 0; i < m.keys.size(); ++i) {
            if (i == m.rest) continue;
            rect(m.keys[i], true);
            line(centre + m.keys[m.rest], centre + m.keys[i], "stroke=\"#e07000\" stroke-width=\".8\"");
        }
    }
}

void PlanWriter::points(const PlanScene& scene, MapPlanFigures& figures) {
    for (const Vec3& s : scene.starts) circle(s, 6, "fill=\"#20b040\" stroke=\"#0a4018\"");
    for (const Vec3& l : scene.lights) circle(l, 3, "fill=\"#ffd21e\" stroke=\"#806000\"");
    figures.starts = std::int64_t(scene.starts.size());
    figures.lights = std::int64_t(scene.lights.size());
    // The radius is drawn to scale but not below 2 pixels, as with the teleporters next.
    for (const Cylinder& c : scene.triggers) circle(c.at, std::max(c.radius * f_.scale, 2.0), "fill=\"none\" stroke=\"#d02020\"");
    for (const Teleporter& t : scene.teleporters)
        circle(t.field.at, std::max(t.field.radius * f_.scale, 2.0), "fill=\"none\" stroke=\"#c0187a\"");
    // One arrow a link, from the middle of the field to where it leads.
    for (const std::vector<std::size_t>& field : teleporterFields(scene.teleporters)) {
        // Any member would do, since cylinders are joined only when their URLs are equal.
        const Teleporter& first = scene.teleporters[field.front()];
        const auto to = scene.destinations.find(first.url);
        // A link whose URL matches no Tag in this file gets no arrow and is not counted.
        if (first.url.empty() || to == scene.destinations.end()) continue;
        Vec3 from;
        for (const std::size_t i : field) from = from + scene.teleporters[i].field.at;
        from = from * (1.0 / double(field.size()));
        line(from, to->second, "stroke=\"#c0187a\" stroke-width=\"1.2\" marker-end=\"url(#arrow)\"");
        ++figures.links;
    }
}

}  // namespace

// Returns 1 when the whole page was accepted by out, else 0; the stream is neither flushed nor
// closed here. Floors, sheets, movers and links are added to what figures already holds, while
// zones, starts and lights are overwritten, so the caller should pass it zeroed.
int writeMapPlan(std::FILE* out, std::string_view text, std::string_view title, MapPlanFigures& figures) {
    PlanScene scene = readPlan(text);
    const Frame frame = frameOf(scene);

    std::string layers;
    PlanWriter plan(layers, frame);
    plan.floors(scene.floors, figures);
    plan.sheets(scene, figures);
    plan.movers(scene.movers, figures);
    plan.points(scene, figures);

    // Has to follow plan.points, which counts the links named in the last item.
    const std::vector<std::string> legend = legendLines(
        {std::string(title) + ": floors dark (low) to light (high)", "water blue, slime green, lava red, teleporter violet",
         "movers orange (dashed: their other keys)", "starts green", "lights yellow", "triggers red",
         std::to_string(figures.links) + (figures.links == 1 ? " teleporter link" : " teleporter links") + " as arrows"},
        frame.width);
    // Two legend lines under a plan 640 high give 640 + 8 + 32 = 680.
    const double height = frame.planHeight + 8 + kLegendStep * double(legend.size());
    std::string width, high;
    appendPixels(width, std::ceil(frame.width));
    appendPixels(high, std::ceil(height));
    std::string svg = svgOpening(width, high);
    // Escaped, as a title may hold characters such as & or <. It lands inside the title element
    // that svgOpening leaves open and the next line closes.
    appendXmlText(svg, title);
    svg += "</title>\n<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"7\" "
           "markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"#c0187a\"/></marker>"
           "<clipPath id=\"frame\"><rect width=\"";
    svg += width + "\" height=\"";
    // The clip ends with the plan, so a trigger's wide circle cannot run over the legend.
    appendPixels(svg, frame.planHeight);
    svg += "\"/></clipPath></defs>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
           "<g clip-path=\"url(#frame)\">\n";
    svg += layers;
    svg += "</g>\n";
    for (std::size_t i = 0; i < legend.size(); ++i) {
        // The literal 12 and 20 repeat kLegendFont and kMargin, and a change to either constant
        // has to be made here too.
        svg += "<text font-family=\"monospace\" font-size=\"12\" x=\"20\" y=\"";
        appendPixels(svg, frame.planHeight + kLegendFont + kLegendStep * double(i));
        svg += "\">";
        appendXmlText(svg, legend[i]);
        svg += "</text>\n";
    }
    svg += kSvgClosing;
    return std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
}
