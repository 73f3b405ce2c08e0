// The newer editors' lights from `tarvelon-kit map --editor ue5|ue4`, read back as their import
// reads an actor: every `Begin Object` block goes to the actor's own component of that Name, the
// one the engine names LightComponent0 (a sky light's SkyLightComponent0); a block of any other
// name is an extra component that lights nothing. What the lights must be comes from Quake's
// light compiler: linear falloff to zero at light / wait, `_color` 0..255 or 0..1, a spot along
// `mangle` or towards its target with the full cone `angle` (40 by default). Also here: the sun
// and sky light of a map with sky, no water over a teleporter field, the import script's map
// file, and the summary's count of polygons on the map's faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "grid_map.h"
#include "support/corpus_entities.h"
#include "support/run_binary.h"
#include "support/test_points.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One actor as the import takes it: its own property lines, its component blocks by Name (the
// declaring block's class, the properties of the blocks of that name), brush polygons' points.
struct Component {
    std::string cls;  // from the declaring block; empty: never declared
    std::map<std::string, std::string> props;
};
struct Actor {
    std::string cls, name;
    std::map<std::string, std::string> props;
    std::map<std::string, Component> components;
    std::vector<std::string> texturesUsed;
    std::vector<std::vector<P>> polygons;
    std::string shortClass() const { return cls.substr(cls.rfind('.') == std::string::npos ? 0 : cls.rfind('.') + 1); }
};

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r;") - a + 1);
}

// NAME=value on a Begin line, quotes taken off.
std::string attribute(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return {};
    std::string v = line.substr(at + name.size() + 2);
    v = v.substr(0, v.find(' '));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

std::vector<Actor> readActors(const std::string& text) {
    std::vector<Actor> actors;
    std::istringstream in(text);
    std::string raw;
    std::string object;  // the Name of the open block
    bool inBrush = false;
    while (std::getline(in, raw)) {
        const std::string line = trimmed(raw);
        if (line.rfind("Begin Actor", 0) == 0) {
            actors.push_back({attribute(line, "Class"), attribute(line, "Name"), {}, {}, {}, {}});
            continue;
        }
        if (actors.empty()) continue;
        Actor& a = actors.back();
        if (line.rfind("Begin Brush", 0) == 0) inBrush = true;
        else if (line.rfind("End Brush", 0) == 0) inBrush = false;
        else if (inBrush) {
            if (line.rfind("Begin Polygon", 0) == 0) {
                a.polygons.emplace_back();
                if (const std::string t = attribute(line, "Texture"); !t.empty()) a.texturesUsed.push_back(t);
            } else if (line.rfind("Vertex", 0) == 0) {
                P p{};
                std::sscanf(trimmed(line.substr(6)).c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
                a.polygons.back().push_back(p);
            }
        } else if (line.rfind("Begin Object", 0) == 0) {
            object = attribute(line, "Name");
            Component& c = a.components[object];
            if (const std::string cls = attribute(line, "Class"); !cls.empty()) c.cls = cls;
        } else if (line.rfind("End Object", 0) == 0) {
            object.clear();
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos && line.rfind("End", 0) != 0) {
            auto& props = object.empty() ? a.props : a.components[object].props;
            props.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return actors;
}

// A field of a struct value such as (X=1,Y=2,Z=3) or (B=..,G=..,R=..,A=..).
std::optional<double> field(const std::string& value, const std::string& name) {
    for (std::size_t at = 0; (at = value.find(name + "=", at)) != std::string::npos; at += name.size()) {
        if (at > 0 && (value[at - 1] == '(' || value[at - 1] == ',')) return std::atof(value.c_str() + at + name.size() + 1);
    }
    return std::nullopt;
}
P triple(const std::string& value) {
    return {field(value, "X").value_or(0), field(value, "Y").value_or(0), field(value, "Z").value_or(0)};
}

// The component the engine gives each light class, and its class.
struct EngineComponent {
    const char* actor;
    const char* name;
    const char* cls;
};
constexpr EngineComponent kEngineComponents[] = {{"PointLight", "LightComponent0", "PointLightComponent"},
                                                  {"SpotLight", "LightComponent0", "SpotLightComponent"},
                                                  {"DirectionalLight", "LightComponent0", "DirectionalLightComponent"},
                                                  {"SkyLight", "SkyLightComponent0", "SkyLightComponent"}};
const EngineComponent* engineComponentOf(const Actor& a) {
    for (const EngineComponent& e : kEngineComponents)
        if (a.shortClass() == e.actor) return &e;
    return nullptr;
}

// The light's component as the import fills it; a failure for every block that would make an
// extra component, a declaration of another class, or an actor not pointing at it.
const Component* lightComponent(const Actor& a, bool ue4) {
    const EngineComponent* e = engineComponentOf(a);
    if (!e) return nullptr;
    for (const auto& [name, c] : a.components)
        if (name != e->name) ADD_FAILURE() << a.name << ": block " << name << " makes an extra component";
    const auto it = a.components.find(e->name);
    if (it == a.components.end()) {
        ADD_FAILURE() << a.name << ": no block for " << e->name;
        return nullptr;
    }
    EXPECT_EQ(it->second.cls, (ue4 ? "" : "/Script/Engine.") + std::string(e->cls)) << a.name;
    EXPECT_EQ(a.props.count("LightComponent") ? a.props.at("LightComponent") : "", e->name) << a.name;
    EXPECT_EQ(a.props.count("RootComponent") ? a.props.at("RootComponent") : "", e->name) << a.name;
    EXPECT_EQ(it->second.props.count("Mobility") ? it->second.props.at("Mobility") : "", "Movable") << a.name;
    return &it->second;
}

double number(const Component& c, const std::string& p) {
    const auto it = c.props.find(p);
    if (it == c.props.end()) {
        ADD_FAILURE() << "no " << p;
        return std::nan("");
    }
    return std::atof(it->second.c_str());
}

// The direction an actor's component points, from its rotation: the editor's X axis turned by
// Pitch and Yaw.
P pointing(const Component& c) {
    const std::string r = c.props.count("RelativeRotation") ? c.props.at("RelativeRotation") : "";
    const double pitch = field(r, "Pitch").value_or(0) * kPi / 180, yaw = field(r, "Yaw").value_or(0) * kPi / 180;
    EXPECT_TRUE(field(r, "Pitch") && field(r, "Yaw")) << r;
    return {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
}

// What Quake's compiler makes of a light, written out by hand for the fixture.
struct QuakeLight {
    P origin;
    double light, wait;
    std::array<int, 3> rgb;    // 0..255
    std::optional<P> spot;     // the direction it shines, Quake's frame, unit
    double cone = 40;          // full angle
    std::optional<double> inner;  // the editor's InnerConeAngle, when not the outer one
};

P unit(P a) { return mul(1 / len(a), a); }
P mangle(double yaw, double pitch) {
    const double y = yaw * kPi / 180, p = pitch * kPi / 180;
    return {std::cos(y) * std::cos(p), std::sin(y) * std::cos(p), std::sin(p)};
}

// A room of 10 x 6 x 5 cubes of 32 units with a water pool and a teleporter pool on its floor and
// sky over its west end (unless `sky` is false), and lights of every kind.
struct LitMap {
    GridMap grid;
    std::vector<QuakeLight> lights;
    P teleMins, teleMaxs, waterMins, waterMaxs;
};
LitMap litMap(bool sky, const std::string& worldKeys) {
    LitMap m{GridMap(12, 8, 8), {}, {224, 32, 32}, {320, 96, 64}, {32, 32, 32}, {128, 96, 64}};
    GridMap& g = m.grid;
    g.fill({1, 1, 1}, {11, 7, 6}, GridMap::kEmpty);
    if (sky) g.fill({1, 1, 6}, {5, 7, 7}, GridMap::kSky);
    g.fill({1, 1, 1}, {4, 3, 2}, GridMap::kWater);
    g.fill({7, 1, 1}, {10, 3, 2}, GridMap::kWater, "*tele1");
    g.entities = "{\n\"classname\" \"worldspawn\"\n" + worldKeys + "}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"160 128 80\"\n}\n"
                 // The spot's target, and a target of the same place as its light.
                 "{\n\"classname\" \"info_null\"\n\"targetname\" \"down\"\n\"origin\" \"200 100 40\"\n}\n"
                 "{\n\"classname\" \"info_null\"\n\"targetname\" \"here\"\n\"origin\" \"300 200 150\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"64 64 128\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"96 160 140\"\n\"light\" \"200\"\n\"wait\" \"2\"\n\"_color\" \"255 128 0\"\n}\n"
                 "{\n\"classname\" \"light_fluoro\"\n\"origin\" \"128 96 150\"\n\"light\" \"150\"\n\"_color\" \"0.5 1 0.25\"\n\"style\" \"10\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"200 100 160\"\n\"light\" \"400\"\n\"target\" \"down\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"250 150 150\"\n\"mangle\" \"90 -45 0\"\n\"angle\" \"60\"\n\"_softangle\" \"30\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"280 60 150\"\n\"target\" \"nothing\"\n\"wait\" \"-1\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"300 200 150\"\n\"target\" \"here\"\n}\n"
                 "{\n\"classname\" \"light_torch_small_walltorch\"\n\"origin\" \"320 180 100\"\n\"light\" \"-100\"\n\"mangle\" \"180\"\n}\n";
    m.lights = {
        {{64, 64, 128}, 300, 1, {255, 255, 255}, std::nullopt, 40, std::nullopt},
        {{96, 160, 140}, 200, 2, {255, 128, 0}, std::nullopt, 40, std::nullopt},
        {{128, 96, 150}, 150, 1, {128, 255, 64}, std::nullopt, 40, std::nullopt},
        {{200, 100, 160}, 400, 1, {255, 255, 255}, unit({0, 0, -1}), 40, std::nullopt},
        {{250, 150, 150}, 300, 1, {255, 255, 255}, mangle(90, -45), 60, 15},
        // A target naming nothing, or the light's own place, aims nowhere; wait -1 is the default 1.
        {{280, 60, 150}, 300, 1, {255, 255, 255}, std::nullopt, 40, std::nullopt},
        {{300, 200, 150}, 300, 1, {255, 255, 255}, std::nullopt, 40, std::nullopt},
        // A darkening light; mangle with its yaw alone: pitch 0.
        {{320, 180, 100}, -100, 1, {255, 255, 255}, mangle(180, 0), 40, std::nullopt},
    };
    return m;
}

// Every light of `lights` at its place with its radius, falloff, colour, cone and direction; the
// same Intensity per unit of light for all, returned.
double expectLights(const std::vector<Actor>& actors, const std::vector<QuakeLight>& lights, bool ue4, double k, double m) {
    std::vector<bool> found(lights.size(), false);
    std::optional<double> perUnit;
    for (const Actor& a : actors) {
        const std::string cls = a.shortClass();
        if (cls != "PointLight" && cls != "SpotLight") continue;
        SCOPED_TRACE(a.name);
        const Component* c = lightComponent(a, ue4);
        if (!c) continue;
        const P at = triple(c->props.count("RelativeLocation") ? c->props.at("RelativeLocation") : "");
        std::size_t i = 0;
        while (i < lights.size() && len(sub(at, {m * k * lights[i].origin[0], k * lights[i].origin[1], k * lights[i].origin[2]})) > 1e-3) ++i;
        if (i == lights.size()) {
            ADD_FAILURE() << "a light where the map has none";
            continue;
        }
        EXPECT_FALSE(found[i]) << "two lights at one place";
        found[i] = true;
        const QuakeLight& q = lights[i];
        EXPECT_EQ(cls, q.spot ? "SpotLight" : "PointLight");
        // Quake's light reaches zero at light / wait map units.
        EXPECT_NEAR(number(*c, "AttenuationRadius"), k * std::fabs(q.light) / q.wait, 1e-3);
        EXPECT_EQ(c->props.at("bUseInverseSquaredFalloff"), "False");
        EXPECT_DOUBLE_EQ(number(*c, "LightFalloffExponent"), 2);
        const std::string colour = c->props.count("LightColor") ? c->props.at("LightColor") : "";
        EXPECT_NEAR(field(colour, "R").value_or(-9), q.rgb[0], 1) << colour;
        EXPECT_NEAR(field(colour, "G").value_or(-9), q.rgb[1], 1) << colour;
        EXPECT_NEAR(field(colour, "B").value_or(-9), q.rgb[2], 1) << colour;
        EXPECT_EQ(field(colour, "A").value_or(-9), 255) << colour;
        const double ratio = number(*c, "Intensity") / q.light;
        if (!perUnit) perUnit = ratio;
        EXPECT_NEAR(ratio, *perUnit, 1e-6 * std::fabs(*perUnit)) << "Intensity not in proportion to light";
        if (q.spot) {
            // The editor's cone angles are from the axis: half Quake's full cone.
            EXPECT_NEAR(number(*c, "OuterConeAngle"), q.cone / 2, 1e-6);
            EXPECT_NEAR(number(*c, "InnerConeAngle"), q.inner.value_or(q.cone / 2), 1e-6);
            const P d = pointing(*c), want{m * (*q.spot)[0], (*q.spot)[1], (*q.spot)[2]};
            EXPECT_GT(dotP(d, want), std::cos(0.01 * kPi / 180)) << d[0] << " " << d[1] << " " << d[2];
        }
    }
    for (std::size_t i = 0; i < lights.size(); ++i) EXPECT_TRUE(found[i]) << "light " << i << " not written";
    return perUnit.value_or(0);
}

std::size_t countClass(const std::vector<Actor>& actors, const std::string& cls) {
    return std::size_t(std::count_if(actors.begin(), actors.end(), [&](const Actor& a) { return a.shortClass() == cls; }));
}

TEST(NewerLights, EveryKindOfQuakeLightReadsBackAsItsCompilerLightsIt) {
    ScratchDir dir;
    LitMap m = litMap(true, "\"_sun_mangle\" \"30 -60 0\"\n\"_sunlight\" \"200\"\n\"_sunlight_color\" \"255 204 153\"\n");
    ASSERT_TRUE(m.grid.build().writeTo((dir / "lit.bsp").string()));
    struct Case { std::vector<std::string> args; bool ue4; double k, m; };
    const Case cases[] = {{{"--editor", "ue5"}, false, 3.2f, -1},
                          {{"--editor", "ue4"}, true, 3.2f, -1},
                          {{"--editor", "ue5", "--scale", "2", "--no-mirror"}, false, 2 * 3.2f, 1},
                          {{"--editor", "ue4", "--scale", "2", "--no-mirror"}, true, 2 * 3.2f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args = {"map"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("lit.bsp");
        const KitResult r = runKit(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.out.find(", 1 volume (1 teleporter field left dry), 1 player start, 8 lights (3 spot, 1 styled, shining "
                             "steady), a sun from the map's keys and a sky light, 2 entities left out; "),
                  std::string::npos) << r.out;
        const std::vector<Actor> actors = readActors(readFile(dir / "lit.t3d"));
        const double perUnit = expectLights(actors, m.lights, c.ue4, c.k, c.m);
        // A default light 56 units off (the player's height) as bright as Quake draws it there:
        // the texture times (300 - 56) / 128 in Quake, albedo times Intensity x falloff / pi here.
        const double fall = std::pow(1 - (56.0 / 300) * (56.0 / 300), 2);
        EXPECT_NEAR(perUnit * 300 * fall / kPi, (300.0 - 56) / 128, 1e-3);

        ASSERT_EQ(countClass(actors, "DirectionalLight"), 1u);
        ASSERT_EQ(countClass(actors, "SkyLight"), 1u);
        EXPECT_EQ(countClass(actors, "SkyAtmosphere"), 1u) << "nothing for the sky light to capture";
        for (const Actor& a : actors) {
            if (a.shortClass() == "SkyLight") {
                EXPECT_NE(lightComponent(a, c.ue4), nullptr);
            }
            if (a.shortClass() != "DirectionalLight") continue;
            const Component* sun = lightComponent(a, c.ue4);
            ASSERT_NE(sun, nullptr);
            const P d = pointing(*sun), want = mangle(30, -60);
            EXPECT_GT(dotP(d, {c.m * want[0], want[1], want[2]}), std::cos(0.01 * kPi / 180));
            EXPECT_NEAR(number(*sun, "Intensity"), kPi * 200 / 128, 1e-5);
            const std::string colour = sun->props.count("LightColor") ? sun->props.at("LightColor") : "";
            EXPECT_EQ(field(colour, "R"), 255) << colour;
            EXPECT_EQ(field(colour, "G"), 204) << colour;
            EXPECT_EQ(field(colour, "B"), 153) << colour;
        }
        // The sky faces keep their sky material; the water is a volume, the teleporter field none.
        int skyFaces = 0, volumes = 0;
        for (const Actor& a : actors) {
            for (const std::string& t : a.texturesUsed) skyFaces += t.find("/M_sky1.M_sky1") != std::string::npos;
            if (a.shortClass().find("Volume") == std::string::npos) continue;
            ++volumes;
            for (const auto& polygon : a.polygons)
                for (const P& q : polygon) {
                    const P map{q[0] / (c.m * c.k), q[1] / c.k, q[2] / c.k};
                    for (int i = 0; i < 3; ++i) {
                        EXPECT_GE(map[std::size_t(i)], m.waterMins[std::size_t(i)] - 1e-3) << a.name;
                        EXPECT_LE(map[std::size_t(i)], m.waterMaxs[std::size_t(i)] + 1e-3) << a.name;
                    }
                }
        }
        EXPECT_GT(skyFaces, 0);
        EXPECT_EQ(volumes, 1);
        const KitResult check = runKit({"check", "lit.t3d"}, dir.path());
        EXPECT_EQ(check.status, 0) << check.out << check.errors;
    }
}

TEST(NewerLights, TheLightScaleTimesEveryIntensityAndNothingElse) {
    ScratchDir dir;
    ASSERT_TRUE(litMap(true, "").grid.build().writeTo((dir / "lit.bsp").string()));
    ASSERT_EQ(runKit({"map", "--editor", "ue5", "-o", "one.t3d", "lit.bsp"}, dir.path()).status, 0);
    const KitResult r = runKit({"map", "--editor", "ue5", "--light-scale", "0.25", "-o", "quarter.t3d", "lit.bsp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<Actor> one = readActors(readFile(dir / "one.t3d")), quarter = readActors(readFile(dir / "quarter.t3d"));
    ASSERT_EQ(one.size(), quarter.size());
    int lights = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(one[i].name);
        ASSERT_EQ(one[i].components.size(), quarter[i].components.size());
        for (const auto& [name, c] : one[i].components)
            for (const auto& [p, v] : c.props) {
                const std::string w = quarter[i].components.at(name).props.at(p);
                if (p == "Intensity") {
                    EXPECT_NEAR(std::atof(w.c_str()), std::atof(v.c_str()) / 4, 1e-6);
                    ++lights;
                } else {
                    EXPECT_EQ(w, v) << p;
                }
            }
    }
    EXPECT_EQ(lights, 8 + 2);  // the map's, the sun and the sky light
    // Without sun keys the sun shines straight down; a map without sky has neither.
    const std::vector<Actor> plain = readActors(readFile(dir / "one.t3d"));
    for (const Actor& a : plain)
        if (a.shortClass() == "DirectionalLight") {
            EXPECT_LT(pointing(*lightComponent(a, false))[2], -0.999999);
        }
    ASSERT_TRUE(litMap(false, "\"_sunlight\" \"300\"\n").grid.build().writeTo((dir / "dark.bsp").string()));
    const KitResult dark = runKit({"map", "--editor", "ue4", "dark.bsp"}, dir.path());
    ASSERT_EQ(dark.status, 0) << dark.errors;
    EXPECT_NE(dark.out.find(", no sky, so no sun, "), std::string::npos) << dark.out;
    const std::vector<Actor> actors = readActors(readFile(dir / "dark.t3d"));
    EXPECT_EQ(countClass(actors, "DirectionalLight") + countClass(actors, "SkyLight") + countClass(actors, "SkyAtmosphere"), 0u);
    EXPECT_EQ(countClass(actors, "PointLight") + countClass(actors, "SpotLight"), 8u);

    struct Refused { std::vector<std::string> args; std::string error; };
    const Refused refused[] = {
        {{"map", "--light-scale", "2", "lit.bsp"},
         "tarvelon-kit: map: option '--light-scale' is for the newer editors: give --editor ue5 or ue4 with it\n"},
        {{"map", "--editor", "ue5", "--light-scale", "0", "lit.bsp"},
         "tarvelon-kit: map: option '--light-scale' takes a positive number such as 0.5, not '0'\n"},
        {{"map", "--editor", "ue5", "--light-scale", "2x", "lit.bsp"},
         "tarvelon-kit: map: option '--light-scale' takes a positive number such as 0.5, not '2x'\n"}};
    for (const Refused& c : refused) {
        SCOPED_TRACE(joined(c.args));
        const KitResult e = runKit(c.args, dir.path());
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.errors.substr(0, e.errors.find('\n') + 1), kitConsoleText(c.error));
        EXPECT_FALSE(fs::exists(dir / "lit.t3d"));
    }
}

// --map names a file the script imports: under --import-root as the images are, and refused with
// nothing written when there is none.
TEST(NewerLights, TheScriptNamesTheMapFileAsItNamesTheImages) {
    ScratchDir dir;
    ASSERT_TRUE(litMap(true, "").grid.build().writeTo((dir / "lit.bsp").string()));
    ASSERT_EQ(runKit({"map", "--editor", "ue5", "lit.bsp"}, dir.path()).status, 0);
    struct Case {
        std::string root, mapFile, firstImage;  // as Python string literals hold them
        bool posixForm;  // a Windows build writes '/' as '\'
    };
    const Case cases[] = {{"C:\\Maps\\lit", "C:\\\\Maps\\\\lit\\\\lit.t3d", "C:\\\\Maps\\\\lit\\\\", false},
                          {"C:\\Maps\\lit\\", "C:\\\\Maps\\\\lit\\\\lit.t3d", "C:\\\\Maps\\\\lit\\\\", false},
                          {"/srv/maps", "/srv/maps/lit.t3d", "/srv/maps/", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        if (c.posixForm && windowsProgram()) continue;
        const KitResult r = runKit({"textures", "--editor", "ue5", "--map", "lit.t3d", "--import-root", c.root, "-o", "tex", "lit.bsp"},
                                   dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string script = readFile(dir / "tex" / "lit-import.py");
        EXPECT_NE(script.find("MAP_FILE = \"" + c.mapFile + "\"\n"), std::string::npos) << script;
        EXPECT_NE(script.find("\", \"" + c.firstImage), std::string::npos) << script;
        EXPECT_EQ(script.find(fs::canonical(dir.path()).generic_string()), std::string::npos) << "a path of this machine";
    }
    // A path of the editor's machine names no file here either; shown with its backslashes escaped.
    for (const auto& [missing, shown] : {std::pair<std::string, std::string>{"nothere.t3d", "nothere.t3d"},
                                         {"C:\\Maps\\lit.t3d", "C:\\\\Maps\\\\lit.t3d"}, {"tex", "tex"}}) {
        SCOPED_TRACE(missing);
        fs::remove_all(dir / "refused");
        const KitResult r = runKit({"textures", "--editor", "ue5", "--map", missing, "-o", "refused", "lit.bsp"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("tarvelon-kit: " + shown + ": "), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("nothing written"), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(dir / "refused"));
    }
}

// A compiler that finds no image for a texture leaves its slot empty (offset -1): the polygons
// still lie on the map's faces, and the summary counts them as the first generation's does.
TEST(NewerLights, PolygonsOnMapFacesCountWithoutTheirImages) {
    ScratchDir dir;
    BspImage image = litMap(true, "").grid.build();
    const std::size_t lump = std::size_t(image.lumpOffset(2));
    const std::int32_t slots = corpusI32(std::string(image.bytes().begin() + std::ptrdiff_t(lump), image.bytes().begin() + std::ptrdiff_t(lump) + 4), 0);
    std::vector<std::uint8_t> empty(4 + 4 * std::size_t(slots), 0xFF);
    for (int i = 0; i < 4; ++i) empty[std::size_t(i)] = std::uint8_t(std::uint32_t(slots) >> 8 * i);
    ASSERT_TRUE(image.writeTo((dir / "lit.bsp").string()));
    ASSERT_TRUE(image.rawLump(2, empty).writeTo((dir / "bare.bsp").string()));
    const auto onFaces = [&](const std::vector<std::string>& args) {
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        const std::size_t at = r.out.find(" polygons (");
        return at == std::string::npos ? -1 : std::atoll(r.out.c_str() + at + 11);
    };
    const long long first = onFaces({"map", "-o", "a.t3d", "bare.bsp"});
    EXPECT_GT(first, 50);
    EXPECT_EQ(onFaces({"map", "--editor", "ue5", "-o", "b.t3d", "bare.bsp"}), first);
    EXPECT_EQ(onFaces({"map", "--editor", "ue5", "-o", "c.t3d", "lit.bsp"}), first);
}

// The map's faces whose texture starts *tele, from the file itself (version 29 records).
std::vector<std::vector<P>> teleFaces(const std::string& b) {
    std::vector<std::vector<P>> out;
    if (corpusI32(b, 0) != 29) return out;
    const auto lump = [&](int i) { return std::size_t(corpusI32(b, 4 + 8 * std::size_t(i))); };
    const auto f32 = [&](std::size_t at) { float f; std::memcpy(&f, b.data() + at, 4); return double(f); };
    const auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(b[at])) | std::size_t(std::uint8_t(b[at + 1])) << 8; };
    const std::size_t texOff = lump(2), vertOff = lump(3), infoOff = lump(6), faceOff = lump(7), edgeOff = lump(12),
                      surfOff = lump(13), modelOff = lump(14);
    const std::int32_t first = corpusI32(b, modelOff + 56), count = corpusI32(b, modelOff + 60);
    for (std::int32_t f = first; f < first + count; ++f) {
        const std::size_t face = faceOff + 20 * std::size_t(f);
        const std::int32_t mip = corpusI32(b, infoOff + 40 * u16(face + 10) + 32);
        if (mip < 0) continue;
        const std::int32_t at = corpusI32(b, texOff + 4 + 4 * std::size_t(mip));
        if (at < 0) continue;
        if (b.compare(texOff + std::size_t(at), 5, "*tele") != 0) continue;
        std::vector<P> points;
        for (std::size_t e = 0; e < u16(face + 8); ++e) {
            const std::int32_t s = corpusI32(b, surfOff + 4 * (std::size_t(corpusI32(b, face + 4)) + e));
            const std::size_t v = u16(edgeOff + 4 * std::size_t(std::abs(s)) + (s < 0 ? 2 : 0));
            points.push_back({f32(vertOff + 12 * v), f32(vertOff + 12 * v + 4), f32(vertOff + 12 * v + 8)});
        }
        out.push_back(points);
    }
    return out;
}

// Inside a convex brush: behind the plane of each of its polygons (they face out).
bool insideVolume(const std::vector<std::vector<P>>& polygons, P p) {
    for (const auto& poly : polygons) {
        P n{0, 0, 0};
        for (std::size_t i = 2; i < poly.size(); ++i) n = add(n, crossP(sub(poly[i - 1], poly[0]), sub(poly[i], poly[0])));
        if (len(n) > 0 && dotP(n, sub(p, poly[0])) / len(n) > 0) return false;
    }
    return true;
}

TEST(NewerLights, CorpusLightsSunAndNoWaterOverTeleporters) {
    const fs::path progsDump = corpusDir();
    if (progsDump.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    ScratchDir dir;
    int maps = 0, teleporterMaps = 0;
    for (const auto& group : fs::directory_iterator(progsDump.parent_path())) {
        if (!group.is_directory()) continue;
        for (const auto& f : fs::directory_iterator(group.path())) {
            if (f.path().extension() != ".bsp") continue;
            const std::string bsp = readFile(f.path());
            std::vector<QuakeLight> lights;
            for (const auto& e : readCorpusEntities(bsp)) {
                const auto key = [&](const char* k) { return e.count(k) ? e.at(k) : std::string(); };
                if (key("classname").rfind("light", 0) != 0 || !key("model").empty()) continue;
                QuakeLight q{{}, 300, 1, {255, 255, 255}, std::nullopt, 40, std::nullopt};
                std::sscanf(key("origin").c_str(), "%lf %lf %lf", &q.origin[0], &q.origin[1], &q.origin[2]);
                if (!key("light").empty()) q.light = std::atof(key("light").c_str());
                if (std::atof(key("wait").c_str()) > 0) q.wait = std::atof(key("wait").c_str());
                lights.push_back(q);
            }
            const std::vector<std::vector<P>> tele = teleFaces(bsp);
            teleporterMaps += !tele.empty();
            struct Run { std::vector<std::string> args; bool ue4; double k, m; };
            for (const Run& run : {Run{{"--editor", "ue5"}, false, 3.2f, -1}, Run{{"--editor", "ue4", "--scale", "2", "--no-mirror"}, true, 2 * 3.2f, 1}}) {
                SCOPED_TRACE(f.path().filename().string() + " " + joined(run.args));
                std::vector<std::string> args = {"map", "-o", "out.t3d"};
                args.insert(args.end(), run.args.begin(), run.args.end());
                args.push_back(f.path().string());
                const KitResult r = runKit(args, dir.path());
                ASSERT_EQ(r.status, 0) << r.errors;
                const std::vector<Actor> actors = readActors(readFile(dir / "out.t3d"));
                std::size_t written = 0;
                bool skyFaces = false;
                for (const Actor& a : actors) {
                    written += a.shortClass() == "PointLight" || a.shortClass() == "SpotLight";
                    // Sky of the world's own faces (the carved brushes'), as the game has it.
                    if (!a.props.count("BrushType") || a.props.at("BrushType") != "Brush_Subtract") continue;
                    for (const std::string& t : a.texturesUsed) {
                        std::string material = t.substr(t.rfind('/') + 1);
                        for (char& ch : material) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                        skyFaces = skyFaces || material.rfind("m_sky", 0) == 0;
                    }
                }
                EXPECT_EQ(written, lights.size());
                // Radius and place by the test's own reading; colours and spots by the grid map.
                for (const Actor& a : actors) {
                    if (a.shortClass() != "PointLight" && a.shortClass() != "SpotLight") continue;
                    const Component* c = lightComponent(a, run.ue4);
                    ASSERT_NE(c, nullptr);
                    const P at = triple(c->props.at("RelativeLocation"));
                    bool placed = false;
                    for (const QuakeLight& q : lights)
                        placed = placed || (len(sub(at, {run.m * run.k * q.origin[0], run.k * q.origin[1], run.k * q.origin[2]})) < 1e-3 &&
                                            std::fabs(number(*c, "AttenuationRadius") - run.k * std::fabs(q.light) / q.wait) < 1e-3);
                    EXPECT_TRUE(placed) << a.name;
                }
                EXPECT_EQ(countClass(actors, "DirectionalLight"), skyFaces ? 1u : 0u);
                EXPECT_EQ(countClass(actors, "SkyLight"), skyFaces ? 1u : 0u);
                std::vector<const Actor*> volumes;
                for (const Actor& a : actors)
                    if (a.shortClass().find("Volume") != std::string::npos) volumes.push_back(&a);
                // A point 1 unit either side of each teleporter face lies in no volume.
                for (const auto& face : tele) {
                    P n{0, 0, 0}, c{0, 0, 0};
                    for (std::size_t i = 2; i < face.size(); ++i) n = add(n, crossP(sub(face[i - 1], face[0]), sub(face[i], face[0])));
                    for (const P& q : face) c = add(c, mul(1.0 / double(face.size()), q));
                    n = unit(n);
                    for (const double side : {1.0, -1.0}) {
                        const P q = add(c, mul(side, n));
                        const P inFile{run.m * run.k * q[0], run.k * q[1], run.k * q[2]};
                        for (const Actor* v : volumes) EXPECT_FALSE(insideVolume(v->polygons, inFile)) << v->name << " over a teleporter field";
                    }
                }
            }
            ++maps;
        }
    }
    EXPECT_GT(maps, 0);
    EXPECT_GT(teleporterMaps, 0);
}


// Real maps put a teleporter beside a pool, their liquid leaves one region: the pool stays water
// and the field beside it dry. Sky on a brush entity alone (a window of sky on a
// func_illusionary) lets no sun in, as in the game, whose sun comes through the world's sky.
TEST(NewerLights, APoolBesideATeleporterFieldAndSkyOnABrushEntityAlone) {
    ScratchDir dir;
    GridMap g(12, 8, 8);
    g.fill({1, 1, 1}, {11, 7, 6}, GridMap::kEmpty);
    g.fill({1, 1, 1}, {4, 3, 2}, GridMap::kWater);
    g.fill({4, 1, 1}, {6, 3, 2}, GridMap::kWater, "*tele1");
    const int window = g.addBoxModel({64, 160, 96}, {96, 192, 160}, "sky1");
    g.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"160 128 80\"\n}\n"
                 "{\n\"classname\" \"func_illusionary\"\n\"model\" \"*" + std::to_string(window) + "\"\n}\n";
    ASSERT_TRUE(g.build().writeTo((dir / "pool.bsp").string()));
    const P waterMins{32, 32, 32}, waterMaxs{128, 96, 64};
    for (const bool ue4 : {false, true}) {
        SCOPED_TRACE(ue4 ? "ue4" : "ue5");
        const KitResult r = runKit({"map", "--editor", ue4 ? "ue4" : "ue5", "--scale", "2", "--no-mirror", "pool.bsp"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        const double k = 2 * 3.2f;
        const std::vector<Actor> actors = readActors(readFile(dir / "pool.t3d"));
        int volumes = 0;
        for (const Actor& a : actors) {
            if (a.shortClass().find("Volume") == std::string::npos) continue;
            ++volumes;
            for (const auto& polygon : a.polygons)
                for (const P& q : polygon)
                    for (std::size_t i = 0; i < 3; ++i) {
                        EXPECT_GE(q[i] / k, waterMins[i] - 1e-3) << a.name << " over the teleporter field";
                        EXPECT_LE(q[i] / k, waterMaxs[i] + 1e-3) << a.name << " over the teleporter field";
                    }
        }
        EXPECT_GT(volumes, 0) << "the pool lost its water";
        EXPECT_EQ(countClass(actors, "DirectionalLight") + countClass(actors, "SkyLight"), 0u) << r.out;
        EXPECT_NE(r.out.find(", 1 volume (1 teleporter field left dry), "), std::string::npos) << r.out;
    }
}

}  // namespace
