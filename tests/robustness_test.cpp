// Runs that do not go to plan, end to end: input that is not a file, memory running out during
// the export, and interrupts at any moment of a long conversion. Whatever happens, no output
// file is left half-written and the run ends as the classic program ends.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "grid_map.h"
#include "texture_lump.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";

std::string console(const std::string& middle) { return consoleText("\n" + middle + kBanner); }

// Every file in the directory but the input map, with its bytes; directories end in "/".
std::map<std::string, std::string> outputsBesides(const fs::path& dir, const std::string& input) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name == input) continue;
        if (e.is_directory()) files[name + "/"] = "";
        else files[name] = readFile(e.path());
    }
    return files;
}

TEST(InputKinds, ADirectoryCannotBeOpenedAndAPipeCannotBeRead) {
    ScratchDir dir;
    ASSERT_TRUE(BspImage::oneSquare().writeTo((dir / "start.bsp").string()));
    fs::create_directory(dir / "maps.bsp");
    const std::string listing =
        "Dump of models in this BSP...\n# 0: \tFaces: 1  \tApprox. size: 64.00 x 64.00 x 0.00\n-- 1 models total.\n";
    struct Case {
        std::string shellPrefix;
        std::vector<std::string> args;
        std::string console;
    };
    const Case cases[] = {
        {"", {"-l", "maps.bsp"}, "Couldn't open \"maps.bsp\" for read.\n"},
        {"", {"-a", "maps.bsp"}, "Couldn't open \"maps.bsp\" for read.\n"},
        {"", {"-l", "."}, "Couldn't open \".\" for read.\n"},
        // A good map through a pipe: the loader needs to seek, and a pipe cannot, so it is a
        // read error, not a version it misread.
        {"cat start.bsp |", {"-l", "/dev/stdin"}, "Error while trying to read the BSP.\n\n"},
        {"cat start.bsp |", {"-a", "/dev/stdin"}, "Error while trying to read the BSP.\n\n"},
        // Standard input redirected from the file itself can seek: the map is read.
        {"exec <start.bsp;", {"-l", "/dev/stdin"}, listing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shellPrefix + " " + joined(c.args));
        if (windowsProgram() && c.shellPrefix.rfind("exec", 0) == 0) {
            continue;  // wine does not open a redirected /dev/stdin as the file behind it
        }
        const RunResult r = runProgramAfter(c.shellPrefix, c.args, dir.path());
        EXPECT_EQ(r.console, console(c.console));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(outputsBesides(dir.path(), "start.bsp").size(), 1u);  // maps.bsp/ only
    }
}

// oneSquare() with a vertex lump of 19,999,992 bytes: loading holds only the first 65,536
// vertices, while the export's line caches take an entry for each of them, so there is a band
// of memory limits in which the map loads but its export runs out.
BspImage bigVertexMap() {
    std::vector<std::array<float, 3>> vertices(19999992 / 12, {0, 0, 0});
    vertices[1] = {0, 64, 0};
    vertices[2] = {64, 64, 0};
    vertices[3] = {64, 0, 0};
    BspImage image = BspImage::oneSquare();
    image.vertices(vertices);
    return image;
}

TEST(MemoryExhaustion, AnExportThatRunsOutOfMemoryIsAWriteFailure) {
#if defined(TARVELON_SANITIZED)
    GTEST_SKIP() << "a sanitized program reserves far more address space than these limits leave";
#endif
    if (windowsProgram()) GTEST_SKIP() << "wine cannot start under a small address-space limit";
    ScratchDir dir;
    const BspImage image = bigVertexMap();
    ASSERT_EQ(image.lumpLength(3), 19999992);
    ASSERT_TRUE(image.writeTo((dir / "bigvert.bsp").string()));
    const std::string listing =
        "Dump of models in this BSP...\n# 0: \tFaces: 1  \tApprox. size: 64.00 x 64.00 x 0.00\n-- 1 models total.\n";
    const std::string converted = "Converted 1 model(s).\n";
    const std::string writeFailed = "Couldn't write output file 'bigvert000.t3d'.\n";
    auto run = [&](int limitKb, const std::string& action) {
        // A limit too low for the dynamic loader makes it complain on standard error.
        return runProgramAfter("exec 2>/dev/null; ulimit -v " + std::to_string(limitKb) + ";", {action, "bigvert.bsp"},
                               dir.path());
    };

    const RunResult unlimited = runProgram({"-a", "bigvert.bsp"}, dir.path());
    ASSERT_EQ(unlimited.console, console(converted));
    const std::string reference = readFile(dir / "bigvert000.t3d");
    ASSERT_NE(reference.find("End PolyList\r\n"), std::string::npos);
    fs::remove(dir / "bigvert000.t3d");

    // The lowest limit, to 16 KB, under which a run shows `expected`; memory use only grows
    // with the limit's room, so a bisection finds it.
    auto lowestLimit = [&](const std::string& action, const std::string& expected) {
        int fails = 1000, works = 2000000;
        EXPECT_EQ(run(works, action).console, console(expected)) << action << " at " << works << " KB";
        while (works - fails > 16) {
            const int mid = fails + (works - fails) / 2;
            if (run(mid, action).console == console(expected)) works = mid;
            else fails = mid;
        }
        fs::remove(dir / "bigvert000.t3d");
        return works;
    };
    const int listWorks = lowestLimit("-l", listing);
    const int exportWorks = lowestLimit("-a", converted);
    std::printf("-l needs %d KB, -a %d KB\n", listWorks, exportWorks);
    ASSERT_LT(listWorks, exportWorks);

    const std::set<std::string> known = {
        console(writeFailed), console("Couldn't open output file 'bigvert000.t3d'.\n"), console(converted),
        console("Error while trying to read the BSP.\n\n")};
    int writeFailures = 0;
    const int step = std::max(8, (exportWorks - listWorks) / 64);
    for (int limit = listWorks; limit <= exportWorks + 2 * step; limit += step) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        const RunResult r = run(limit, "-a");
        EXPECT_EQ(r.status, 255);  // 134 would be an abort
        EXPECT_EQ(known.count(r.console), 1u) << r.console;
        const std::map<std::string, std::string> outputs = outputsBesides(dir.path(), "bigvert.bsp");
        if (r.console == console(converted)) {
            EXPECT_EQ(outputs, (std::map<std::string, std::string>{{"bigvert000.t3d", reference}}));
        } else {
            EXPECT_TRUE(outputs.empty()) << outputs.size() << " files, first " << outputs.begin()->first;
        }
        writeFailures += r.console == console(writeFailed);
        for (const auto& [name, bytes] : outputs) fs::remove(dir / name);
    }
    EXPECT_GT(writeFailures, 0) << "no limit between " << listWorks << " and " << exportWorks
                                << " KB ran out of memory during the export";
}

// A few hundred models of boxes on a shared grid (fewer than 65,536 vertices), textures of
// every kind: long enough a conversion with -t -w to be interrupted at many moments, in the
// middle of a file and between two.
BspImage manyModelMap() {
    MapBuilder b;
    std::uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const std::string textures[] = {"wall", "floor", "*water0", "sky1", "metal", "brick"};
    for (int m = 0; m < 300; ++m) {
        const int model = b.addModel();
        for (int k = 0; k < 80; ++k) {
            const float x = float(next() % 30) * 16, y = float(next() % 30) * 16, z = float(next() % 30) * 16;
            const float w = float(1 + next() % 3) * 16;
            b.addBox(model, {x, y, z}, {x + w, y + w, z + w}, textures[next() % 6]);
        }
    }
    return b.build();
}

// A conversion of manyModelMap() by one of the programs, run whole once and then interrupted as
// a terminal interrupts it, each run checked for files that are not complete.
class InterruptedConversion {
public:
    InterruptedConversion(Program program, std::vector<std::string> args, int finishedStatus)
        : program_(program), args_(std::move(args)), finishedStatus_(finishedStatus) {}

    // The whole run, timed, and its files kept to compare with; false when it went wrong.
    bool prepare() {
        ScratchDir reference;
        const BspImage image = manyModelMap();
        if (!image.writeTo((reference / "many.bsp").string()) || !image.writeTo((dir_ / "many.bsp").string())) {
            ADD_FAILURE() << "cannot write the map";
            return false;
        }
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        if (program_ == Program::kit) {
            status = runKit(args_, reference.path()).status;
        } else {
            const RunResult whole = runProgram(args_, reference.path());
            EXPECT_EQ(whole.console, console("Converted 300 model(s).\n"));
            status = whole.status;
        }
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        complete_ = outputsBesides(reference.path(), "many.bsp");
        EXPECT_EQ(status, finishedStatus_);
        EXPECT_EQ(complete_.size(), 300u);
        std::printf("%s: an uninterrupted conversion takes %.3f s\n", joined(args_).c_str(), seconds_);
        return status == finishedStatus_ && complete_.size() == 300u;
    }

    double seconds() const { return seconds_; }
    int cutShort() const { return cutShort_; }
    double latestBeforeAny() const { return latestBeforeAny_; }
    double earliestWithSome() const { return earliestWithSome_; }

    // One interrupted run; false when a check failed. A run that finished before the signal
    // came is tried again at an earlier moment.
    bool interrupt(int signo, double delay) {
        for (int attempt = 0;; ++attempt) {
            SCOPED_TRACE("signal " + std::to_string(signo) + " after " + std::to_string(delay) + " s");
            std::string errors;
            const int status = runInterrupted(program_, args_, dir_.path(), delay, signo, &errors);
            const std::map<std::string, std::string> outputs = outputsBesides(dir_.path(), "many.bsp");
            for (const auto& entry : outputs) fs::remove(dir_ / entry.first);
            for (const auto& [name, bytes] : outputs) {
                const auto found = complete_.find(name);
                if (found == complete_.end()) {
                    ADD_FAILURE() << "stray file " << name << " of " << bytes.size() << " bytes";
                    return false;
                }
                if (found->second != bytes) {
                    ADD_FAILURE() << name << ": " << bytes.size() << " bytes, complete " << found->second.size();
                    return false;
                }
            }
            // Models are written in order: what is there is the first so many of them.
            if (!outputs.empty()) {
                EXPECT_EQ(outputs.rbegin()->first, std::next(complete_.begin(), long(outputs.size()) - 1)->first);
            }
            // Under wine an interrupted program exits with 0, which is the kit's status when
            // it finished: there a run has finished when every file is there.
            if (windowsProgram() ? outputs.size() == complete_.size() : status == finishedStatus_) {
                EXPECT_EQ(outputs.size(), complete_.size());
                if (attempt == 4) {
                    ADD_FAILURE() << "the conversion never ran long enough to be interrupted";
                    return false;
                }
                delay /= 2;
                continue;
            }
            // Under wine the Windows program ends as the system's Ctrl-C handler ends it, which
            // is no death by a signal.
            if (!windowsProgram()) {
                EXPECT_EQ(status, 128 + signo);
            }
            // The kit says what it leaves, and it is what is there; a signal before the program
            // installed its handler ends it before it can say anything.
            if (program_ == Program::kit && !windowsProgram()) {
                const std::string n = std::to_string(outputs.size());
                const std::string said = outputs.empty()          ? "tarvelon-kit: interrupted; nothing written\n"
                                         : outputs.size() == 300u ? "tarvelon-kit: interrupted; all 300 files written\n"
                                                                  : "(" + n + " of 300 files written)\n";
                const bool first = outputs.empty() && (errors.empty() ||
                                   errors == "tarvelon-kit: interrupted; not written: many000.t3d and 299 more files (0 of 300 "
                                             "files written)\n");
                EXPECT_TRUE(first || (errors.size() >= said.size() &&
                                      errors.compare(errors.size() - said.size(), said.size(), said) == 0))
                    << errors << " with " << n << " files there";
            }
            cutShort_ += !outputs.empty() && outputs.size() < complete_.size();
            if (outputs.empty()) latestBeforeAny_ = std::max(latestBeforeAny_, delay);
            else earliestWithSome_ = std::min(earliestWithSome_, delay);
            return true;
        }
    }

private:
    Program program_;
    std::vector<std::string> args_;
    int finishedStatus_;
    ScratchDir dir_;
    double seconds_ = 0;
    std::map<std::string, std::string> complete_;
    int cutShort_ = 0;  // interrupted runs that had written some models but not all
    double latestBeforeAny_ = 0, earliestWithSome_ = 1e9;
};

struct Conversion {
    Program program;
    std::vector<std::string> args;
    int finishedStatus;
};
const Conversion kInterruptedConversions[] = {
    {Program::classic, {"-a", "-t", "-w", "many.bsp"}, 255},
    {Program::kit, {"convert", "many.bsp"}, 0},
};

// Interrupts over the whole run and then many around the first files; stops at the first run
// that leaves a file behind.
void interruptThroughout(InterruptedConversion& conversion) {
    const double seconds = conversion.seconds();
    struct Interrupt {
        int signo;
        double delay;  // seconds after the start
    };
    std::vector<Interrupt> interrupts;
    for (int i = 1; i <= 20; ++i) interrupts.push_back({SIGINT, seconds * 0.8 * i / 20});
    // Wine turns only SIGINT into a console event (Ctrl-C); on SIGTERM and SIGHUP it ends the
    // process itself, and a Windows program has no say in that.
    if (!windowsProgram()) {
        interrupts.push_back({SIGTERM, seconds * 0.5});
        interrupts.push_back({SIGHUP, seconds * 0.3});
    }
    for (const Interrupt& in : interrupts)
        if (!conversion.interrupt(in.signo, in.delay)) return;
    // The moments where one file ends and the next begins are the narrow ones, and around the
    // first files the start of the run adds its own jitter: many runs there, from a little
    // before the first file was seen complete to a tenth of the conversion after it.
    const double earliest = std::min(conversion.earliestWithSome(), seconds);
    const double from = std::min(conversion.latestBeforeAny(), earliest) * 0.5;
    const double to = earliest + seconds * 0.1;
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> early(from, to);
    const int before = conversion.cutShort();
    for (int hunted = 0; hunted < 100; ++hunted)
        if (!conversion.interrupt(SIGINT, early(random))) return;
    std::printf("100 interrupts between %.4f and %.4f s, %d of them after the first file\n", from, to,
                conversion.cutShort() - before);
    std::printf("%d of the interrupted runs had written some of the models\n", conversion.cutShort());
    EXPECT_GT(conversion.cutShort(), 0) << "every interrupt came before the first file or after the last";
}

// A map of many small rooms, each with a pillar, so that the map command takes a while.
BspImage slowWholeMap() {
    GridMap g(60, 60, 6, 16);
    g.fill({1, 1, 1}, {59, 59, 5}, GridMap::kEmpty);
    for (int x = 2; x < 58; x += 3)
        for (int y = 2; y < 58; y += 3) g.fill({x, y, 1}, {x + 1, y + 1, 4}, GridMap::kSolid);
    g.sideCopies = 3;
    return g.build();
}

// An interrupted map or convert takes the folders it made for its output with it, as a run that
// writes nothing does, and says on standard error what it had not written.
TEST(Interrupts, AnInterruptedRunRemovesTheFoldersItMadeAndSaysSo) {
    if (windowsProgram()) GTEST_SKIP() << "wine turns only SIGINT into a console event, and its folders stay while open";
    ScratchDir dir;
    ASSERT_TRUE(slowWholeMap().writeTo((dir / "slow.bsp").string()));
    ASSERT_TRUE(manyModelMap().writeTo((dir / "many.bsp").string()));
    struct Run {
        std::vector<std::string> args;
        std::string said;  // standard error before any file is complete
        bool mustBeSeen;   // the work before the first file is long enough to be hit for sure
    };
    const Run runs[] = {
        {{"map", "-o", "mm/new/x.t3d", "slow.bsp"}, "tarvelon-kit: interrupted; not written: mm/new/x.t3d\n", true},
        {{"convert", "-o", "mm/new", "many.bsp"}, "tarvelon-kit: interrupted; not written: mm/new/many000.t3d and 299 more "
                                                  "files (0 of 300 files written)\n", false},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(joined(run.args));
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(runKit(run.args, dir.path()).status, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        fs::remove_all(dir / "mm");
        std::printf("%s: %.3f s uninterrupted\n", joined(run.args).c_str(), seconds);
        int seen = 0;  // interrupts that came while the folders were there and nothing complete
        for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGINT, SIGTERM, SIGINT}) {
            for (double delay = seconds * 0.6; delay > seconds * 0.01; delay *= 0.7) {
                std::string errors;
                const int status = runInterrupted(Program::kit, run.args, dir.path(), delay, signo, &errors);
                if (status == 0) {  // finished before the signal: earlier
                    fs::remove_all(dir / "mm");
                    continue;
                }
                ASSERT_EQ(status, 128 + signo) << errors;
                const bool anything = fs::exists(dir / "mm/new") && !fs::is_empty(dir / "mm/new");
                if (anything) {  // files complete: the folders stay, and say how many
                    EXPECT_NE(errors.find(" written"), std::string::npos) << errors;
                    fs::remove_all(dir / "mm");
                    continue;
                }
                EXPECT_FALSE(fs::exists(dir / "mm")) << "after " << delay << " s";
                // Before the handler is installed the signal ends the program before it says anything.
                if (errors == run.said) {
                    ++seen;
                } else if (!errors.empty()) {
                    EXPECT_EQ(errors, "tarvelon-kit: interrupted; nothing written\n");
                }
                break;
            }
        }
        if (run.mustBeSeen) {
            EXPECT_GT(seen, 0) << "no interrupt came while the output was being made";
        }
    }
}

// An interrupted textures run says what it had not written in numbers that add up: the image
// being written and "K more", or, between two images, "K images" with none named before them,
// or after the last image the script alone.
TEST(Interrupts, AnInterruptedTexturesRunCountsWhatItLeaves) {
    if (windowsProgram()) GTEST_SKIP() << "wine turns only SIGINT into a console event";
    ScratchDir dir;
    MapBuilder builder;
    builder.addBox(builder.addModel(), {0, 0, 0}, {128, 128, 128}, "wall");
    BspImage image = builder.build();
    std::vector<LumpTexture> textures;
    for (int t = 0; t < 3000; ++t) textures.push_back(patternTexture("t" + std::to_string(t), 64, 64, t));
    image.rawLump(2, textureLump(textures));
    ASSERT_TRUE(image.writeTo((dir / "many.bsp").string()));
    const std::vector<std::string> args = {"textures", "-o", "tx", "many.bsp"};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runKit(args, dir.path()).status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::regex said(R"(tarvelon-kit: interrupted; not written: (.*) \(([0-9]+) of 3000 images written\)\n)");
    const std::regex named(R"(.*/tx/t[0-9]+\.bmp, ([0-9]+) more images and the import script)");
    const std::regex between(R"((?:([0-9]+) images? and )?the import script)");
    int checked = 0;
    for (int i = 1; i <= 12; ++i) {
        fs::remove_all(dir / "tx");
        std::string errors;
        const int status = runInterrupted(Program::kit, args, dir.path(), seconds * 0.07 * i, SIGINT, &errors);
        if (status == 0) break;
        std::smatch m, rest;
        if (!std::regex_match(errors, m, said)) continue;  // before the first image or at the script
        SCOPED_TRACE(errors);
        const std::string what = m[1].str();
        const long written = std::stol(m[2].str());
        if (std::regex_match(what, rest, named)) {
            EXPECT_EQ(written + 1 + std::stol(rest[1].str()), 3000);
        } else {
            // Between two images, or after the last one with only the script to come.
            ASSERT_TRUE(std::regex_match(what, rest, between));
            EXPECT_EQ(written + (rest[1].matched ? std::stol(rest[1].str()) : 0), 3000);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no interrupt came while the images were being written";
}

TEST(Interrupts, AnInterruptedConversionLeavesOnlyCompleteFiles) {
    for (const Conversion& c : kInterruptedConversions) {
        SCOPED_TRACE(joined(c.args));
        InterruptedConversion conversion(c.program, c.args, c.finishedStatus);
        if (conversion.prepare()) interruptThroughout(conversion);
    }
}

// The second signal of a pair lands microseconds after the first: a fault in the handler's
// window shows in a few runs of a hundred, so many runs at moments spread over the conversion,
// each one that leaves a file behind counted.
TEST(Interrupts, ManyTerminalInterruptsLeaveOnlyCompleteFiles) {
    if (!std::getenv("TARVELON_LONG_TESTS")) GTEST_SKIP() << "a long test: set TARVELON_LONG_TESTS to run it";
    for (const Conversion& c : kInterruptedConversions) {
        SCOPED_TRACE(joined(c.args));
        InterruptedConversion conversion(c.program, c.args, c.finishedStatus);
        if (!conversion.prepare()) continue;
        std::mt19937 random(20261221);
        std::uniform_real_distribution<double> moment(0, conversion.seconds() * 0.9);
        constexpr int kRuns = 500;
        int leftBehind = 0;
        for (int run = 0; run < kRuns; ++run) leftBehind += !conversion.interrupt(SIGINT, moment(random));
        std::printf("%s: %d interrupted runs, %d of them had written some of the models, %d left a file behind\n",
                    joined(c.args).c_str(), kRuns, conversion.cutShort(), leftBehind);
        EXPECT_EQ(leftBehind, 0);
        EXPECT_GT(conversion.cutShort(), kRuns / 4) << "too few interrupts came while the models were written";
    }
}

}  // namespace
