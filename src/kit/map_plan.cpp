#include "kit/map_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/editor/t3d_import.h"
#include "engine/geometry/vec3.h"
#include "engine/text/text_escape.h"

namespace {

struct Actor {
    std::string cls;
    std::map<std::string, std::string, std::less<>> props;  // the first line of each name
    std::vector<std::vector<Vec3>> polygons;
    Vec3 location, prePivot;
};

// "(X=1,Y=-2.5)": components left out are 0.
Vec3 vectorOf(std::string_view v) {
    Vec3 p;
    for (const char axis : {'X', 'Y', 'Z'}) {
        const std::size_t at = v.find(std::string(1, axis) + "=");
        if (at == std::string_view::npos) continue;
        const double value = std::strtod(std::string(v.substr(at + 2, 32)).c_str(), nullptr);
        (axis == 'X' ? p.x : axis == 'Y' ? p.y : p.z) = std::isfinite(value) ? value : 0;
    }
    return p;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view p) {
    if (s.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

std::vector<Actor> readActors(std::string_view text) {
    std::vector<Actor> actors;
    bool inActor = false, inPolygon = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (startsWith(line, "Begin Actor")) {
            Actor a;
            const std::size_t c = line.find("Class=");
            if (c != std::string_view::npos) a.cls = std::string(line.substr(c + 6, line.find(' ', c) - (c + 6)));
            // The newer editors name classes by path (/Script/Engine.Brush): the plan reads the class.
            if (const std::size_t dot = a.cls.rfind('.'); dot != std::string::npos) a.cls.erase(0, dot + 1);
            actors.push_back(std::move(a));
            inActor = true;
            continue;
        }
        if (!inActor) continue;
        Actor& a = actors.back();
        if (startsWith(line, "End Actor")) {
            inActor = inPolygon = false;
        } else if (startsWith(line, "Begin Polygon")) {
            a.polygons.emplace_back();
            inPolygon = true;
        } else if (startsWith(line, "End Polygon")) {
            inPolygon = false;
        } else if (inPolygon && startsWith(line, "Vertex")) {
            // The numbers where the editor's import reads them.
            const Vec3 p = writtenVector(line.substr(6));
            if (std::isfinite(p.x + p.y + p.z)) a.polygons.back().push_back(p);
        } else if (!inPolygon && !startsWith(line, "Begin") && !startsWith(line, "End")) {
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos) continue;
            a.props.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        }
    }
    for (Actor& a : actors) {
        if (const auto l = a.props.find("Location"); l != a.props.end()) a.location = vectorOf(l->second);
        if (const auto p = a.props.find("PrePivot"); p != a.props.end()) a.prePivot = vectorOf(p->second);
    }
    return actors;
}

std::string prop(const Actor& a, std::string_view name) {
    const auto it = a.props.find(name);
    if (it == a.props.end()) return {};
    std::string v = it->second;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}
long long flagsOf(const Actor& a) { return std::atoll(prop(a, "PolyFlags").c_str()); }

Vec3 world(const Actor& a, Vec3 v) { return {a.location.x + v.x - a.prePivot.x, a.location.y + v.y - a.prePivot.y, a.location.z + v.z - a.prePivot.z}; }

struct Frame {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    double scale = 1, margin = 20;
    void add(Vec3 p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    double x(double v) const { return margin + (v - minX) * scale; }
    double y(double v) const { return margin + (maxY - v) * scale; }
};

void appendNumber(std::string& out, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    out += buffer;
}

void appendPoints(std::string& out, const Frame& f, const std::vector<Vec3>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ' ';
        appendNumber(out, f.x(points[i].x));
        out += ',';
        appendNumber(out, f.y(points[i].y));
    }
}

// Floors from dark (low) to light (high).
std::string shade(double t) {
    const int r = int(60 + 170 * t), g = int(70 + 150 * t), b = int(90 + 110 * t);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r, g, b);
    return buffer;
}

const char* zoneColour(const std::string& cls) {
    if (cls == "WaterZone") return "#2a7fff";
    if (cls == "SlimeZone") return "#3cc43c";
    if (cls == "LavaZone") return "#ff5a1e";
    return "#9b59d0";  // a sheet bounding no zone: a teleporter field
}

bool isZone(const std::string& cls) { return cls == "WaterZone" || cls == "SlimeZone" || cls == "LavaZone"; }

bool inside(const Actor& a, Vec3 p) {
    for (const auto& poly : a.polygons) {
        if (poly.size() < 3) continue;
        const Vec3 n = areaNormal(poly), q = world(a, poly[0]);
        if (dot(n, p - q) > 1e-6) return false;
    }
    return !a.polygons.empty();
}

}  // namespace

int writeMapPlan(std::FILE* out, std::string_view text, std::string_view title, MapPlanFigures& figures) {
    const std::vector<Actor> actors = readActors(text);
    std::vector<Vec3> skyPoints;
    for (const Actor& a : actors)
        if (a.cls == "SkyZoneInfo") skyPoints.push_back(a.location);

    struct Floor {
        double z;
        std::vector<Vec3> points;
    };
    std::vector<Floor> floors;
    struct Sheet {
        std::vector<Vec3> points;
        bool portal;
    };
    std::vector<Sheet> sheets;
    Frame frame;
    bool builderSeen = false;
    for (const Actor& a : actors) {
        if (a.cls != "Brush") continue;
        if (!builderSeen) {
            builderSeen = true;  // the editor's builder brush is not part of the level
            continue;
        }
        // The newer editors say what a brush does by BrushType; the first generation by CsgOper.
        const std::string type = prop(a, "BrushType");
        const std::string csg = type == "Brush_Subtract" ? "CSG_Subtract" : type == "Brush_Add" ? "CSG_Add" : prop(a, "CsgOper");
        const long long flags = flagsOf(a);
        if (csg == "CSG_Subtract") {
            bool sky = false;
            for (const Vec3& s : skyPoints) sky = sky || inside(a, s);
            if (sky) continue;
            for (const auto& poly : a.polygons) {
                if (poly.size() < 3) continue;
                std::vector<Vec3> w;
                for (const Vec3& v : poly) w.push_back(world(a, v)), frame.add(w.back());
                const Vec3 n = areaNormal(w);
                const double len = length(n);
                if (len > 0 && n.z < -0.7 * len) floors.push_back({w[0].z, std::move(w)});
            }
        } else if (csg == "CSG_Add" && (flags & 0x8) && (flags & 0x100)) {
            for (const auto& poly : a.polygons) {
                std::vector<Vec3> w;
                for (const Vec3& v : poly) w.push_back(world(a, v));
                if (w.size() >= 3) sheets.push_back({std::move(w), (flags & 0x04000000) != 0});
            }
        }
    }
    for (const Actor& a : actors)
        // The sky box is left off the plan, and so is its zone, far outside the level.
        if (a.cls != "Brush" && a.cls != "Mover" && a.cls != "LoopMover" && a.cls != "SkyZoneInfo" && a.props.count("Location"))
            frame.add(a.location);
    if (frame.minX > frame.maxX) frame.minX = frame.maxX = frame.minY = frame.maxY = 0;
    const double span = std::max({frame.maxX - frame.minX, frame.maxY - frame.minY, 1.0});
    frame.scale = 1200 / span;
    const double width = 2 * frame.margin + (frame.maxX - frame.minX) * frame.scale;
    const double height = 2 * frame.margin + (frame.maxY - frame.minY) * frame.scale;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    appendNumber(svg, width);
    svg += "\" height=\"";
    appendNumber(svg, height + 40);
    svg += "\">\n<title>";
    appendXmlText(svg, title);
    svg += "</title>\n<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"7\" "
           "markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"#c0187a\"/></marker></defs>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

    // Floors, low to high, so that an upper floor covers what lies under it.
    double lowest = 1e300, highest = -1e300;
    for (const Floor& f : floors) lowest = std::min(lowest, f.z), highest = std::max(highest, f.z);
    std::stable_sort(floors.begin(), floors.end(), [](const Floor& a, const Floor& b) { return a.z < b.z; });
    std::int64_t points = 0, total = 0;
    for (const Floor& f : floors) total += std::int64_t(f.points.size());
    svg += "<g stroke=\"#505a64\" stroke-width=\".3\">\n";
    for (const Floor& f : floors) {
        // Past the budget the lowest floors go: those under others are hidden the most.
        if (total - points > kPlanFloorPoints) {
            points += std::int64_t(f.points.size());
            ++figures.floorsLeft;
            continue;
        }
        svg += "<polygon fill=\"" + shade(highest > lowest ? (f.z - lowest) / (highest - lowest) : 0.5) + "\" points=\"";
        appendPoints(svg, frame, f.points);
        svg += "\"/>\n";
        ++figures.floors;
    }
    svg += "</g>\n";

    // Liquid sheets in the colour of the nearest zone actor's kind.
    std::vector<const Actor*> zones;
    for (const Actor& a : actors)
        if (isZone(a.cls)) zones.push_back(&a);
    figures.zones = std::int64_t(zones.size());
    for (const Sheet& s : sheets) {
        const Vec3 c = centroid(s.points);
        const Actor* nearest = nullptr;
        double best = 1e300;
        for (const Actor* z : zones) {
            const double d = std::pow(z->location.x - c.x, 2) + std::pow(z->location.y - c.y, 2) + std::pow(z->location.z - c.z, 2);
            if (d < best) best = d, nearest = z;
        }
        svg += std::string("<polygon fill=\"") + (s.portal && nearest ? zoneColour(nearest->cls) : zoneColour("")) +
               "\" fill-opacity=\".6\" stroke=\"none\" points=\"";
        appendPoints(svg, frame, s.points);
        svg += "\"/>\n";
        ++figures.sheets;
    }
    for (const Actor* z : zones) {
        svg += "<circle r=\"5\" fill=\"" + std::string(zoneColour(z->cls)) + "\" stroke=\"#000\" stroke-width=\".6\" cx=\"";
        appendNumber(svg, frame.x(z->location.x));
        svg += "\" cy=\"";
        appendNumber(svg, frame.y(z->location.y));
        svg += "\"/>\n";
    }

    // Movers: the outline of their box at rest, dashed at every other key, a line to each.
    std::map<std::string, Vec3> tags;
    for (const Actor& a : actors) {
        if (a.cls != "Mover" && a.cls != "LoopMover") continue;
        Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        for (const auto& poly : a.polygons)
            for (const Vec3& v : poly) {
                const Vec3 w = world(a, v);
                lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), 0}, hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), 0};
            }
        if (lo.x > hi.x) continue;
        ++figures.movers;
        const Vec3 base = vectorOf(prop(a, "BasePos"));
        std::vector<Vec3> keys;
        for (int i = 0; i < 8; ++i) {
            const std::string k = prop(a, "KeyPos(" + std::to_string(i) + ")");
            if (!k.empty() || i == 0) {
                const Vec3 kp = vectorOf(k);
                keys.push_back({base.x + kp.x - a.location.x, base.y + kp.y - a.location.y, 0});
            }
        }
        const std::size_t rest = std::min<std::size_t>(std::size_t(std::max(0, std::atoi(prop(a, "KeyNum").c_str()))), keys.size() - 1);
        auto rect = [&](Vec3 d, bool dashed) {
            svg += std::string("<rect fill=\"none\" stroke=\"#e07000\" stroke-width=\"") + (dashed ? ".8\" stroke-dasharray=\"3 2" : "1.6") + "\" x=\"";
            appendNumber(svg, frame.x(lo.x + d.x));
            svg += "\" y=\"";
            appendNumber(svg, frame.y(hi.y + d.y));
            svg += "\" width=\"";
            appendNumber(svg, std::max((hi.x - lo.x) * frame.scale, 1.0));
            svg += "\" height=\"";
            appendNumber(svg, std::max((hi.y - lo.y) * frame.scale, 1.0));
            svg += "\"/>\n";
        };
        rect(keys[rest], false);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i == rest) continue;
            rect(keys[i], true);
            svg += "<line stroke=\"#e07000\" stroke-width=\".8\" x1=\"";
            appendNumber(svg, frame.x((lo.x + hi.x) / 2 + keys[rest].x));
            svg += "\" y1=\"";
            appendNumber(svg, frame.y((lo.y + hi.y) / 2 + keys[rest].y));
            svg += "\" x2=\"";
            appendNumber(svg, frame.x((lo.x + hi.x) / 2 + keys[i].x));
            svg += "\" y2=\"";
            appendNumber(svg, frame.y((lo.y + hi.y) / 2 + keys[i].y));
            svg += "\"/>\n";
        }
    }

    // Point actors.
    for (const Actor& a : actors) {
        const double x = frame.x(a.location.x), y = frame.y(a.location.y);
        auto circle = [&](double r, const char* fill, const char* stroke) {
            svg += "<circle r=\"";
            appendNumber(svg, r);
            svg += std::string("\" fill=\"") + fill + "\" stroke=\"" + stroke + "\" cx=\"";
            appendNumber(svg, x);
            svg += "\" cy=\"";
            appendNumber(svg, y);
            svg += "\"/>\n";
        };
        if (a.cls == "PlayerStart") {
            circle(6, "#20b040", "#0a4018");
            ++figures.starts;
        } else if (a.cls == "Light" || a.cls == "TriggerLight") {
            circle(3, "#ffd21e", "#806000");
            ++figures.lights;
        } else if (a.cls == "Trigger" || a.cls == "Teleporter") {
            const double r = std::atof(prop(a, "CollisionRadius").c_str()) * frame.scale;
            circle(std::max(r, 2.0), "none", a.cls == "Trigger" ? "#d02020" : "#c0187a");
            const std::string tag = prop(a, "Tag");
            if (a.cls == "Teleporter" && !tag.empty()) tags.emplace(tag, a.location);
        }
    }
    for (const Actor& a : actors) {
        if (a.cls != "Teleporter") continue;
        const std::string url = prop(a, "URL");
        const auto to = tags.find(url);
        if (url.empty() || to == tags.end()) continue;
        svg += "<line stroke=\"#c0187a\" stroke-width=\"1.2\" marker-end=\"url(#arrow)\" x1=\"";
        appendNumber(svg, frame.x(a.location.x));
        svg += "\" y1=\"";
        appendNumber(svg, frame.y(a.location.y));
        svg += "\" x2=\"";
        appendNumber(svg, frame.x(to->second.x));
        svg += "\" y2=\"";
        appendNumber(svg, frame.y(to->second.y));
        svg += "\"/>\n";
        ++figures.links;
    }
    svg += "<text font-family=\"monospace\" font-size=\"12\" x=\"20\" y=\"";
    appendNumber(svg, height + 24);
    svg += "\">";
    appendXmlText(svg, title);
    svg += ": floors dark (low) to light (high); water blue, slime green, lava red, teleporter violet; movers orange "
           "(dashed: their other keys); starts green; lights yellow; triggers red; teleporter links as arrows</text>\n"
           "</svg>\n";
    return std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
}
