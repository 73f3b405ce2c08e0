// tarvelon-kit sheet end to end: cells and labels of small maps, the thinning rule, failures,
// every corpus map's sheet checked with xmllint (Debian's libxml2-utils) and one cell per
// model, corpus sheets rendered with rsvg-convert (librsvg2-bin) and read back through
// pngtopnm (netpbm), and the largest map's sheet, whose size and time the test prints.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "sample_maps.h"
#include "support/corpus_entities.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

bool toolPresent(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// xmllint's complaints about the file; empty when it is well-formed.
std::string xmlProblems(const fs::path& file) {
    const fs::path log = file.string() + ".xmllint";
    const int status = std::system(("xmllint --noout '" + file.string() + "' 2>'" + log.string() + "'").c_str());
    std::string problems = readFile(log);
    fs::remove(log);
    if (status != 0 && problems.empty()) problems = "xmllint failed";
    return problems;
}

struct Cell {
    int model, x, y;
    std::string body;  // the markup inside the cell's group
};

// The cells in order, from each <g id="model-N" transform="translate(X,Y)"> to its </g>.
std::vector<Cell> cellsOf(const std::string& svg) {
    std::vector<Cell> cells;
    const std::string open = "<g id=\"model-";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        Cell c{};
        if (std::sscanf(svg.c_str() + at, "<g id=\"model-%d\" transform=\"translate(%d,%d)\">", &c.model, &c.x, &c.y) != 3)
            break;
        const std::size_t end = svg.find("</g>", at);
        c.body = svg.substr(at, end - at);
        cells.push_back(c);
    }
    return cells;
}

std::string between(const std::string& text, const std::string& before, const std::string& after) {
    const std::size_t a = text.find(before);
    if (a == std::string::npos) return "<none>";
    const std::size_t b = text.find(after, a + before.size());
    return text.substr(a + before.size(), b - a - before.size());
}
std::string labelOf(const Cell& c) { return between(c.body, "<text class=\"l\" x=\"6\" y=\"15\">", "</text>"); }
std::string noteOf(const Cell& c) { return between(c.body, "<text class=\"n\" x=\"6\" y=\"29\">", "</text>"); }

// The outlines of the cell's two views (top first), each a list of closed point lists.
using Outline = std::vector<std::array<double, 2>>;
std::vector<std::vector<Outline>> viewsOf(const Cell& c) {
    std::vector<std::vector<Outline>> views;
    const std::string open = "<path class=\"f\" d=\"";
    for (std::size_t at = c.body.find(open); at != std::string::npos; at = c.body.find(open, at + 1)) {
        const std::string d = c.body.substr(at + open.size(), c.body.find('"', at + open.size()) - at - open.size());
        std::vector<Outline> outlines;
        const char* p = d.c_str();
        while (*p == 'M') {
            ++p;
            Outline o;
            double x, y;
            int used = 0;
            while (std::sscanf(p, "%lf %lf%n", &x, &y, &used) == 2) {
                o.push_back({x, y});
                p += used;
            }
            EXPECT_EQ(*p, 'Z') << d.substr(0, 200);
            if (*p == 'Z') ++p;
            outlines.push_back(o);
        }
        EXPECT_EQ(*p, '\0');
        views.push_back(outlines);
    }
    return views;
}

bool hasOutline(const std::vector<Outline>& view, std::set<std::array<double, 2>> points) {
    for (const Outline& o : view)
        if (std::set<std::array<double, 2>>(o.begin(), o.end()) == points && o.size() == points.size()) return true;
    return false;
}

std::size_t pointCount(const std::vector<Outline>& view) {
    std::size_t n = 0;
    for (const Outline& o : view) n += o.size();
    return n;
}

TEST(KitSheet, LabelledCellsWithEscapedNamesAndTheDefaultName) {
    ScratchDir dir;
    fs::create_directory(dir / "maps");
    BspImage image = sampleMap();
    image.rawLump(0, bytesOf("{ \"classname\" \"worldspawn\" }\n"
                             "{ \"classname\" \"func_<door>&'\x01\xe9\" \"model\" \"*1\" "
                             "\"targetname\" \"a_rather_long_target_name\" }\n"));
    ASSERT_TRUE(image.writeTo((dir / "maps" / "start.bsp").string()));

    const KitResult r = runKit({"sheet", "maps/start.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out.rfind("start.svg: 2 cells, 0 thinned, ", 0), 0u) << r.out;
    ASSERT_TRUE(fs::exists(dir / "start.svg"));  // in the current directory, not beside the map
    EXPECT_FALSE(fs::exists(dir / "maps" / "start.svg"));
    const std::string svg = readFile(dir / "start.svg");
    EXPECT_EQ(svg.find('\r'), std::string::npos) << "the file's lines end in LF on every system";
    if (toolPresent("xmllint")) {
        EXPECT_EQ(xmlProblems(dir / "start.svg"), "");
    }
    EXPECT_NE(svg.find("<title>start.bsp: 2 models</title>"), std::string::npos);

    const std::vector<Cell> cells = cellsOf(svg);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].model, 0);
    EXPECT_EQ(labelOf(cells[0]), "#0 worldspawn -");
    EXPECT_EQ(noteOf(cells[0]), "42 faces");
    EXPECT_EQ(labelOf(cells[1]), "#1 func_&lt;door&gt;&amp;&apos;\\x01\\xe9 a_rather_long...");
    EXPECT_EQ(noteOf(cells[1]), "6 faces");
    EXPECT_EQ(cells[1].x - cells[0].x, 320);
    EXPECT_EQ(cells[1].y, cells[0].y);

    // The door, 8 x 64 x 112 at (384, 240, 0): its largest extent, z, spans 140 pixels. From
    // the top a 10 x 80 rectangle; from the side, along y, its 80 x 140 face.
    const auto views = viewsOf(cells[1]);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(hasOutline(views[0], {{75, 70}, {85, 70}, {85, 150}, {75, 150}}));
    EXPECT_TRUE(hasOutline(views[1], {{196, 40}, {276, 40}, {276, 180}, {196, 180}}));
    EXPECT_NE(cells[1].body.find(">side (y, z)<"), std::string::npos);
}

// The cell's lines of text below its views, by their class and position.
std::vector<std::string> factsOf(const Cell& c) {
    std::vector<std::string> facts;
    for (const int y : {218, 233, 248}) facts.push_back(between(c.body, "<text class=\"n\" x=\"108\" y=\"" + std::to_string(y) + "\">", "</text>"));
    return facts;
}

TEST(KitSheet, EachCellGivesSizePlaceAndScaleAndMarksThePlan) {
    ScratchDir dir;
    ASSERT_TRUE(sampleMap().writeTo((dir / "start.bsp").string()));
    fs::create_directory(dir / "sheets");
    // A directory as -o, with or without its slash, gets the sheet inside it.
    for (const std::string out : {"sheets", "sheets/"}) {
        SCOPED_TRACE(out);
        const KitResult r = runKit({"sheet", "start.bsp", "-o", out}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.out.rfind(kitConsoleText("sheets/start.svg: "), 0), 0u) << r.out;
    }
    const KitResult missing = runKit({"sheet", "start.bsp", "-o", "nowhere/"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, kitConsoleText("tarvelon-kit: sheet: cannot create nowhere/start.svg: No such file or directory\n"));

    const std::string svg = readFile(dir / "sheets" / "start.svg");
    // The plan is drawn once and shown in every cell.
    std::size_t plans = 0;
    for (std::size_t at = svg.find("<g id=\"plan\">"); at != std::string::npos; at = svg.find("<g id=\"plan\">", at + 1)) ++plans;
    EXPECT_EQ(plans, 1u);
    const std::vector<Cell> cells = cellsOf(svg);
    ASSERT_EQ(cells.size(), 2u);
    for (const Cell& c : cells) EXPECT_NE(c.body.find("<use href=\"#plan\" x=\"6\" y=\"204\"/>"), std::string::npos);
    // The world spans -16 to 528 on x and y, -16 to 272 on z; the door is 8 x 64 x 112 at
    // (384, 240, 0). Each one's largest extent fills 140 pixels: 544/140 and 112/140 units a pixel.
    EXPECT_EQ(factsOf(cells[0]), (std::vector<std::string>{"size 544 x 544 x 288", "at 256, 256, 128", "1 px = 3.89 units"}));
    EXPECT_EQ(factsOf(cells[1]), (std::vector<std::string>{"size 8 x 64 x 112", "at 388, 272, 56", "1 px = 0.8 units"}));
    // The plan fits 544 x 544 into 92 x 56 less 2 on each side: 52/544 pixels a unit, 20 in from
    // the left and 2 from the top. The door's mark, its 8 units widened to the 4-pixel least,
    // is centred on x 6 + 20 + 404 x 52/544 and spans y 204 + 2 + 224 x 52/544 for 64 units.
    EXPECT_NE(cells[1].body.find("<rect class=\"k\" x=\"62.6\" y=\"227.4\" width=\"4\" height=\"6.1\"/>"), std::string::npos)
        << cells[1].body;
    // Captions sit below the views (which end at 184), not under their drawing.
    EXPECT_NE(cells[1].body.find("<text class=\"a\" x=\"6\" y=\"197\">top (x, y)</text>"), std::string::npos);
    EXPECT_NE(cells[1].body.find("<text class=\"a\" x=\"162\" y=\"197\">side (y, z)</text>"), std::string::npos);
}

TEST(KitSheet, SameScaleDrawsEveryModelButTheWorldAtTheLargestOnesScale) {
    // A 6-unit button and a 318-unit platform: at their own scales both fill their views.
    MapBuilder b;
    const int world = b.addModel();
    const int button = b.addModel();
    const int platform = b.addModel();
    b.addBox(world, {0, 0, 0}, {1000, 500, 100}, "wall");
    b.addBox(button, {100, 100, 10}, {106, 106, 16}, "wall");
    b.addBox(platform, {200, 100, 10}, {518, 200, 26}, "wall");
    ScratchDir dir;
    ASSERT_TRUE(b.build().writeTo((dir / "lift.bsp").string()));
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same ? "--same-scale" : "own scales");
        std::vector<std::string> args = {"sheet", "lift.bsp", "-o", "lift.svg"};
        if (same) args.push_back("--same-scale");
        ASSERT_EQ(runKit(args, dir.path()).status, 0);
        const std::vector<Cell> cells = cellsOf(readFile(dir / "lift.svg"));
        ASSERT_EQ(cells.size(), 3u);
        // The world keeps its own scale: 1000 units in 140 pixels.
        EXPECT_EQ(factsOf(cells[0])[2], same ? "1 px = 7.14 units, own scale" : "1 px = 7.14 units");
        EXPECT_EQ(factsOf(cells[1])[2], same ? "1 px = 2.27 units, as all" : "1 px = 0.0429 units");
        EXPECT_EQ(factsOf(cells[2])[2], same ? "1 px = 2.27 units, as all" : "1 px = 2.27 units");
        EXPECT_EQ(factsOf(cells[1])[0], "size 6 x 6 x 6");
        // The button from the top, centred in the view (6 to 154, 36 to 184): 140 pixels
        // across, or 6 x 140/318 = 2.6.
        const auto views = viewsOf(cells[1]);
        ASSERT_EQ(views.size(), 2u);
        if (same)
            EXPECT_TRUE(hasOutline(views[0], {{78.7, 108.7}, {81.3, 108.7}, {81.3, 111.3}, {78.7, 111.3}}));
        else
            EXPECT_TRUE(hasOutline(views[0], {{10, 40}, {150, 40}, {150, 180}, {10, 180}}));
    }
}

TEST(KitSheet, EmptyAndFlatModelsKeepTheirCells) {
    BspImage image = BspImage::oneSquare();  // the 64 x 64 square at z 0
    image.models({{{0, 0, 0}, {64, 64, 0}, 0, 1}, {{-8, -8, -8}, {8, 8, 8}, 1, 0}});
    ScratchDir dir;
    ASSERT_TRUE(image.writeTo((dir / "flat.bsp").string()));
    const KitResult r = runKit({"sheet", "flat.bsp", "-o", "flat.svg"}, dir.path());
    EXPECT_EQ(r.status, 0);
    // 4 of the points are the plan's: the square from the top, drawn once for both cells.
    EXPECT_EQ(r.out, kitConsoleText("flat.svg: 2 cells, 0 thinned, 10 points\n"));
    const std::vector<Cell> cells = cellsOf(readFile(dir / "flat.svg"));
    ASSERT_EQ(cells.size(), 2u);
    const auto views = viewsOf(cells[0]);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_TRUE(hasOutline(views[0], {{10, 40}, {150, 40}, {150, 180}, {10, 180}}));
    EXPECT_TRUE(hasOutline(views[1], {{166, 110}, {306, 110}}));  // edge on: a line
    EXPECT_EQ(labelOf(cells[1]), "#1 - -");
    EXPECT_EQ(noteOf(cells[1]), "0 faces");
    EXPECT_EQ(viewsOf(cells[1]).size(), 0u);
}

TEST(KitSheet, ThinningKeepsTheLargestFacesAndSaysSo) {
    // A 100 x 100 x 50 box, then 1,200 unit boxes inside it: more outlines than one view draws.
    MapBuilder map;
    const int model = map.addModel();
    map.addBox(model, {0, 0, 0}, {100, 100, 50}, "wall");
    for (int i = 0; i < 1200; ++i) {
        const float x = 2 + 2.75f * float(i % 35), y = 2 + 2.75f * float(i / 35), z = float(5 + 5 * (i % 7));
        map.addBox(model, {x, y, z}, {x + 1, y + 1, z + 1}, "wall");
    }
    ScratchDir dir;
    ASSERT_TRUE(map.build().writeTo((dir / "many.bsp").string()));
    const KitResult r = runKit({"sheet", "--output=many.svg", "many.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("many.svg: 1 cells, 1 thinned, ", 0), 0u) << r.out;
    const std::vector<Cell> cells = cellsOf(readFile(dir / "many.svg"));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(noteOf(cells[0]).rfind("7206 faces; thinned: 1000 top, ", 0), 0u) << noteOf(cells[0]);
    const auto views = viewsOf(cells[0]);
    ASSERT_EQ(views.size(), 2u);
    // From the top the unit boxes' tops alone need 4,800 points: the share is spent. From the
    // side, along x, they coincide in 35 columns and fit.
    EXPECT_EQ(pointCount(views[0]), 4000u);
    EXPECT_LT(pointCount(views[1]), 4000u);
    // The big box's top (and bottom, drawn once) and its front, the largest in each view.
    EXPECT_TRUE(hasOutline(views[0], {{10, 40}, {150, 40}, {150, 180}, {10, 180}}));
    EXPECT_TRUE(hasOutline(views[1], {{166, 75}, {306, 75}, {306, 145}, {166, 145}}));
    EXPECT_EQ(views[0][0].size(), 4u);
}

TEST(KitSheet, FailuresLeaveNoFile) {
    ScratchDir dir;
    ASSERT_TRUE(sampleMap().writeTo((dir / "start.bsp").string()));
    writeFile(dir / "kept.svg", "older sheet");
    const std::string usage = kitConsoleText("usage: tarvelon-kit sheet MAP.bsp [-o FILE.svg]\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line; usage errors add a pointer to the help after it
    };
    const Case cases[] = {
        {{"sheet"}, 2, "tarvelon-kit: sheet: no map given\n"},
        {{"sheet", "start.bsp", "-o"}, 2, "tarvelon-kit: sheet: option '-o' needs a value\n"},
        {{"sheet", "start.bsp", "--output="}, 2, "tarvelon-kit: sheet: option '--output' needs a file or a directory, not an empty name\n"},
        {{"sheet", "--svg", "start.bsp"}, 2, "tarvelon-kit: sheet: unknown option '--svg'\n"},
        {{"sheet", "start.bsp", "other.bsp"}, 2, "tarvelon-kit: sheet: one map at a time, 'other.bsp' is a second\n"},
        {{"sheet", "nothere.bsp", "-o", "kept.svg"}, 1, "tarvelon-kit: nothere.bsp: cannot open: No such file or directory\n"},
        {{"sheet", "start.bsp", "-o", "no/such/dir.svg"}, 1,
         "tarvelon-kit: sheet: cannot create no/such/dir.svg: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        const std::string err = kitConsoleText(c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.status == 2)
            EXPECT_EQ(r.errors, err + kitConsoleText("Try 'tarvelon-kit sheet --help'.\n"));
        else
            EXPECT_EQ(r.errors.substr(0, err.size()), err);
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"start.bsp", "kept.svg"}));
    EXPECT_EQ(readFile(dir / "kept.svg"), "older sheet");

    const KitResult help = runKit({"sheet", "--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(usage, 0), 0u);

    // A damaged entity text still gives the sheet, with the one warning; a name without a dot
    // keeps the whole name; an existing sheet is replaced.
    BspImage damaged = sampleMap();
    damaged.rawLump(0, bytesOf("{ \"classname\" \"worldspawn\" }\n{ \"classname\" \"func_door\" \"model\" \"*1"));
    ASSERT_TRUE(damaged.writeTo((dir / "kept").string()));
    const KitResult r = runKit({"sheet", "kept"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: kept: warning: the entity text (lump 0) is damaged; entities are "
                                       "shown as far as they could be read\n"));
    const std::vector<Cell> cells = cellsOf(readFile(dir / "kept.svg"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(labelOf(cells[1]), "#1 - -");  // its model key was cut off
}

TEST(KitSheetCorpus, WellFormedWithOneLabelledCellPerModel) {
    const auto maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no corpus maps: ../shared/corpus/progs_dump is absent";
    const bool xmllint = toolPresent("xmllint");
    ScratchDir dir;
    for (const auto& path : maps) {
        SCOPED_TRACE(path.filename().string());
        const CorpusMap map = readCorpusMap(readFile(path));
        const KitResult r = runKit({"sheet", path.string()}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        const fs::path svg = dir / (path.stem().string() + ".svg");
        if (xmllint) {
            EXPECT_EQ(xmlProblems(svg), "");
        }
        const std::vector<Cell> cells = cellsOf(readFile(svg));
        ASSERT_EQ(cells.size(), map.models.size());
        for (std::size_t m = 0; m < cells.size(); ++m) {
            const auto name = [&](const char* key, std::size_t limit) {
                const auto& e = map.models[m].entity;
                if (!e.count(key)) return std::string("-");
                const std::string& v = e.at(key);
                return v.size() <= limit ? v : v.substr(0, limit - 3) + "...";  // the corpus names are plain ASCII
            };
            EXPECT_EQ(cells[m].model, int(m));
            EXPECT_EQ(labelOf(cells[m]), "#" + std::to_string(m) + " " + name("classname", 22) + " " +
                                             name("targetname", 16));
            EXPECT_EQ(noteOf(cells[m]).rfind(std::to_string(map.models[m].faces) + " face", 0), 0u);
        }
    }
    if (!xmllint) GTEST_SKIP() << "cells checked, but xmllint is absent (apt-get install libxml2-utils): not parsed";
}

// A P6 image as pngtopnm writes it: "P6", width, height, 255, one blank, RGB bytes.
struct Image {
    int width = 0, height = 0;
    std::string rgb;
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
    }
};

Image readPpm(const std::string& bytes) {
    Image image;
    int maxValue = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxValue, &used) != 3 ||
        maxValue != 255 || bytes.size() != std::size_t(used) + 1 + 3 * std::size_t(image.width) * std::size_t(image.height))
        return {};
    image.rgb = bytes.substr(std::size_t(used) + 1);
    return image;
}

TEST(KitSheetRender, EveryCellOfACorpusSheetDrawsItsModel) {
    const auto maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no corpus maps: ../shared/corpus/progs_dump is absent";
    if (!toolPresent("rsvg-convert") || !toolPresent("pngtopnm"))
        GTEST_SKIP() << "rsvg-convert or pngtopnm is absent (apt-get install librsvg2-bin netpbm)";
    ScratchDir dir;
    // Every fifth map: each renders in a fraction of a second, all of them take a while.
    for (std::size_t i = 0; i < maps.size(); i += 5) {
        const fs::path& path = maps[i];
        SCOPED_TRACE(path.filename().string());
        const CorpusMap map = readCorpusMap(readFile(path));
        ASSERT_EQ(runKit({"sheet", path.string(), "-o", "map.svg"}, dir.path()).status, 0);
        const std::string command = "rsvg-convert -f png '" + (dir / "map.svg").string() + "' | pngtopnm >'" +
                                    (dir / "map.ppm").string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Image image = readPpm(readFile(dir / "map.ppm"));
        ASSERT_GT(image.width, 0) << "not a P6 image";
        const std::vector<Cell> cells = cellsOf(readFile(dir / "map.svg"));
        ASSERT_EQ(cells.size(), map.models.size());
        for (const Cell& c : cells) {
            // Stroke pixels (the outlines' blue) in the views, below the label lines.
            int drawn = 0;
            for (int y = c.y + 36; y < c.y + 184 && y < image.height; ++y)
                for (int x = c.x; x < c.x + 316 && x < image.width; ++x) {
                    const unsigned char* p = image.at(x, y);
                    drawn += p[2] > p[0] + 40;
                }
            if (map.models[std::size_t(c.model)].faces > 0) {
                EXPECT_GT(drawn, 20) << "model " << c.model;
            } else {
                EXPECT_EQ(drawn, 0) << "model " << c.model;
            }
        }
    }
}

TEST(KitSheetLargest, TheLargestMapsSheetStaysWithinItsBudget) {
    ScratchDir dir;
    ASSERT_TRUE(limitMap(kLumpLimit, 1000).writeTo((dir / "largest.bsp").string()));
    const auto start = std::chrono::steady_clock::now();
    const KitResult r = runKit({"sheet", "largest.bsp"}, dir.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    // 1,000 models of 1,000 pentagons: each view's share of the sheet's 1,200,000 points is
    // 600, 120 pentagons; the plan, drawn once, adds its 2,000 (400 of model 0's pentagons).
    EXPECT_EQ(r.out, kitConsoleText("largest.svg: 1000 cells, 1000 thinned, 1202000 points\n"));
    const auto bytes = fs::file_size(dir / "largest.svg");
    // At most "150.5 183.5 " per point and 2 KB of markup per cell.
    EXPECT_LE(bytes, 1'200'000u * 12 + 1000u * 2048);
    const std::vector<Cell> cells = cellsOf(readFile(dir / "largest.svg"));
    ASSERT_EQ(cells.size(), 1000u);
    EXPECT_EQ(noteOf(cells[999]), "1000 faces; thinned: 120 top, 120 side");
    std::printf("largest map's sheet: %llu bytes in %.2f s\n", static_cast<unsigned long long>(bytes), seconds);
}

}  // namespace
