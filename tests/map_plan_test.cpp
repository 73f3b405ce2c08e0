// The plan of a map file (kit/map_plan.h) on small hand-made files: one arrow a teleporter
// link, everything drawn inside the frame and the legend below it, and a file for the newer
// editors with its lights and its water volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "kit/map_plan.h"
#include "support/newer_lights.h"

namespace {

std::string plan(const std::string& text, MapPlanFigures& figures) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(writeMapPlan(f, text, "test.t3d", figures), 1);
    std::string svg(std::size_t(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(svg.data(), 1, svg.size(), f), svg.size());
    std::fclose(f);
    return svg;
}

std::size_t occurrences(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

double attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(element, m, std::regex(" " + name + "=\"([-0-9.]+)\""))) return -1e9;
    return std::stod(m[1]);
}

std::string point(const std::string& cls, const std::string& name, const std::string& lines) {
    return "Begin Actor Class=" + cls + " Name=" + name + "\r\n" + lines + "End Actor\r\n";
}
std::string teleporter(int n, double x, double y, const std::string& url) {
    return point("Teleporter", "Teleporter" + std::to_string(n),
                 " Location=(X=" + std::to_string(x) + ",Y=" + std::to_string(y) +
                     ",Z=50.000000)\r\n CollisionRadius=3.000000\r\n CollisionHeight=20.000000\r\n URL=\"" + url + "\"\r\n");
}

// A room 512 square; a mover whose second key lies far to its east; two teleporter fields of
// overlapping cylinders leading to one destination; a trigger far larger than the level.
std::string firstGenerationMap() {
    std::string s = "Begin Map\r\n";
    s += "Begin Actor Class=Brush Name=Brush0\r\n CsgOper=CSG_Active\r\n" + newerBox(0, 0, 0, 64, 64, 64) + "End Actor\r\n";
    s += "Begin Actor Class=Brush Name=Brush1\r\n CsgOper=CSG_Subtract\r\n" + newerBox(0, 0, 0, 512, 512, 128) + "End Actor\r\n";
    s += "Begin Actor Class=Mover Name=Mover0\r\n Location=(X=0,Y=0,Z=0)\r\n BasePos=(X=0,Y=0,Z=0)\r\n"
         " KeyPos(1)=(X=2000.000000)\r\n" + newerBox(100, 100, 0, 150, 150, 64) + "End Actor\r\n";
    int n = 0;
    for (int i = 0; i < 5; ++i) s += teleporter(n++, 100 + 5 * i, 100, "dest");
    for (int i = 0; i < 3; ++i) s += teleporter(n++, 400 + 5 * i, 400, "dest");
    s += point("Teleporter", "Destination", " Location=(X=300,Y=300,Z=50)\r\n CollisionRadius=20\r\n Tag=dest\r\n URL=\"\"\r\n");
    s += point("Trigger", "Trigger0", " Location=(X=256,Y=256,Z=50)\r\n CollisionRadius=100000.000000\r\n");
    s += point("PlayerStart", "PlayerStart0", " Location=(X=50,Y=450,Z=30)\r\n");
    return s + "End Map\r\n";
}

TEST(MapPlan, OneArrowATeleporterLinkNotACylinder) {
    MapPlanFigures f;
    const std::string svg = plan(firstGenerationMap(), f);
    EXPECT_EQ(f.links, 2) << "two fields of 5 and 3 cylinders";
    EXPECT_EQ(occurrences(svg, "marker-end=\"url(#arrow)\""), 2u);
    EXPECT_NE(svg.find(">lights yellow; triggers red; 2 teleporter links as arrows</text>"), std::string::npos) << svg;
    // Cylinders apart are two fields, however alike their destination.
    std::string apart = "Begin Map\r\n" + teleporter(0, 0, 0, "d") + teleporter(1, 50, 0, "d") +
                        point("Teleporter", "D", " Location=(X=9,Y=9,Z=50)\r\n Tag=d\r\n") + "End Map\r\n";
    MapPlanFigures g;
    plan(apart, g);
    EXPECT_EQ(g.links, 2);
}

TEST(MapPlan, EverythingLiesInTheFrameAndTheLegendBelowIt) {
    MapPlanFigures f;
    const std::string svg = plan(firstGenerationMap(), f);
    EXPECT_EQ(f.movers, 1);
    EXPECT_EQ(f.floors, 1);
    std::smatch head;
    ASSERT_TRUE(std::regex_search(svg, head, std::regex("<svg [^>]*>")));
    const double width = attribute(head.str(), "width"), height = attribute(head.str(), "height");
    std::smatch clip;
    ASSERT_TRUE(std::regex_search(svg, clip, std::regex("<clipPath id=\"frame\"><rect [^>]*>")));
    const double planHeight = attribute(clip.str(), "height");
    ASSERT_GT(planHeight, 0);
    ASSERT_LT(planHeight, height);
    // Every mover key's box, the far one included, on the page above the legend.
    const std::regex rect("<rect fill=\"none\"[^>]*>");
    int rects = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it, ++rects) {
        const std::string r = it->str();
        EXPECT_GE(attribute(r, "x"), 0) << r;
        EXPECT_GE(attribute(r, "y"), 0) << r;
        EXPECT_LE(attribute(r, "x") + attribute(r, "width"), width) << r;
        EXPECT_LE(attribute(r, "y") + attribute(r, "height"), planHeight) << r;
    }
    EXPECT_EQ(rects, 2) << "the mover at rest and at its other key";
    // Every drawing inside the clipped group; the giant trigger's circle with them.
    const std::size_t group = svg.find("<g clip-path=\"url(#frame)\">"), closed = svg.rfind("</g>\n<text");
    ASSERT_NE(group, std::string::npos);
    ASSERT_NE(closed, std::string::npos);
    const std::size_t trigger = svg.find("stroke=\"#d02020\"");
    EXPECT_GT(trigger, group);
    EXPECT_LT(trigger, closed);
    // The legend: lines below the plan, each as wide as the page holds at its font.
    const std::regex text("<text [^>]*>([^<]*)</text>");
    int lines = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it, ++lines) {
        EXPECT_GT(attribute(it->str(), "y"), planHeight);
        EXPECT_LE(attribute(it->str(), "y"), height);
        EXPECT_LE(20 + 7.3 * double((*it)[1].length()), width) << (*it)[1];
    }
    EXPECT_GE(lines, 2) << "the legend wraps";
}

// The newer editors' file: lights by their component's place, the water volume's top in the
// water's colour with its zone's marker.
TEST(MapPlan, TheNewerEditorsLightsAndVolumesAreDrawn) {
    MapPlanFigures f;
    const std::string svg = plan(newerLightsMap(), f);
    EXPECT_EQ(f.lights, 5);
    EXPECT_EQ(f.zones, 1);
    EXPECT_EQ(f.sheets, 1) << "the volume's top, once";
    EXPECT_EQ(occurrences(svg, "fill=\"#ffd21e\""), 5u);
    EXPECT_EQ(occurrences(svg, "fill=\"#2a7fff\""), 2u) << "the top and the zone's marker";
    // Lights at distinct places are drawn apart: (100, 200) and (300, 200) of the file.
    std::vector<double> xs;
    const std::regex light("<circle r=\"[^\"]*\" fill=\"#ffd21e\"[^>]*>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), light); it != std::sregex_iterator(); ++it)
        xs.push_back(attribute(it->str(), "cx"));
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_LT(xs[0], xs[1]);
}

}  // namespace
