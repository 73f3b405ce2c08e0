// convert_bench: times `tarvelon -a -t -w` on the mid-size and the largest map the format
// allows, against writing the same bytes with one fwrite per file, and prints the speed, the
// cost per number and per face, and the peak memory next to the loaded tables; and times
// `tarvelon-kit convert --water`, with and without texture names, on the same maps, run by run
// beside the classic one (without names the kit writes what the classic run writes, with its
// own texture lines).
//
//   convert_bench [--reps N] [--scratch DIR] [--binary PATH] [--kit PATH] [MAP.bsp ...]
//
// Without maps it builds mid.bsp and largest.bsp (as make_map does) in the scratch directory,
// which should be on the file system the output is meant for. Each conversion is the real
// program in a process of its own, run in the scratch directory on a plain file name: its
// wait4 figures are the peak memory of one conversion, and no run inherits the heap of another.
// The figures that need the tables in this process come from a forked child, so that the bench
// stays small for every conversion it starts. Linux only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/console.h"
#include "cli/options.h"
#include "sample_maps.h"
#include "engine/t3d/fixed_format.h"
#include "engine/t3d/t3d_stream.h"
#include "t3d/writer.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double megabytes(double bytes) { return bytes / 1e6; }

constexpr const char* kConsoleFile = "console.txt";

std::string gBinary = TARVELON_BINARY;
std::string gKit = TARVELON_KIT_BINARY;
#if defined(TARVELON_PRINTF_NUMBERS)
constexpr const char* kFormatter = "numbers by snprintf";
#else
constexpr const char* kFormatter = "numbers by the fast formatter";
#endif
#if defined(TARVELON_NO_LINE_CACHES)
constexpr const char* kCaches = "every line formed afresh";
#else
constexpr const char* kCaches = "repeated lines formed once";
#endif

// In a child process, so that the map image never counts towards this process's memory.
int generateMap(const std::string& kind, const fs::path& path) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const BspImage image = kind == "largest" ? limitMap(kLumpLimit, 1000) : limitMap(kLumpLimit / 10, 100);
        _exit(image.writeTo(path.string()) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void removeOutputs() {
    std::vector<fs::path> old;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        if (e.path().extension() == ".t3d") old.push_back(e.path());
    for (const fs::path& p : old) fs::remove(p);
}

std::vector<std::string> outputFiles() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        if (e.path().extension() == ".t3d") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int readFile(const std::string& name, std::string& content) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    content.resize(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    const int ok = std::fread(content.data(), 1, content.size(), f) == content.size();
    std::fclose(f);
    return ok;
}

struct ProgramRun {
    double seconds = -1;  // -1: the console did not show what was expected
    double peakBytes = 0;
    double userSeconds = 0, systemSeconds = 0;
};

// A program on `args` with its console in kConsoleFile, after removing earlier output.
ProgramRun runBinary(const std::string& binary, const std::vector<std::string>& args, const char* expected) {
    removeOutputs();
    std::vector<std::string> all = args;
    all.insert(all.begin(), binary);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    ProgramRun run;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int console = open(kConsoleFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (console < 0 || dup2(console, 1) < 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    const double seconds = secondsSince(start);
    std::string console;
    readFile(kConsoleFile, console);
    if (console.find(expected) == std::string::npos) {
        std::printf("%s", binary.c_str());
        for (const std::string& a : args) std::printf(" %s", a.c_str());
        std::printf(" did not print \"%s\":\n%s\n", expected, console.c_str());
        return run;
    }
    run.seconds = seconds;
    run.peakBytes = double(usage.ru_maxrss) * 1024;  // KiB on Linux
    run.userSeconds = double(usage.ru_utime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec);
    run.systemSeconds = double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec);
    return run;
}

ProgramRun runProgram(const std::vector<std::string>& args, const char* expected) {
    return runBinary(gBinary, args, expected);
}

// The fastest of `reps` runs, with the highest peak memory of all of them.
ProgramRun bestRun(int reps, const std::vector<std::string>& args, const char* expected) {
    ProgramRun best;
    double peak = 0;
    for (int r = 0; r < reps; ++r) {
        const ProgramRun run = runProgram(args, expected);
        if (run.seconds < 0) return run;
        peak = std::max(peak, run.peakBytes);
        if (best.seconds < 0 || run.seconds < best.seconds) best = run;
    }
    best.peakBytes = peak;
    return best;
}

struct OutputStats {
    double bytes = 0;
    double numbers = 0;  // three per Vertex, Origin, TextureU and TextureV line
    double polygons = 0;
};

void count(std::string_view text, OutputStats& stats) {
    stats.bytes += double(text.size());
    // The labels and block lines hold no comma, a triple two.
    stats.numbers += 1.5 * double(std::count(text.begin(), text.end(), ','));
    for (std::size_t at = text.find("Begin Polygon"); at != std::string_view::npos;
         at = text.find("Begin Polygon", at + 1))
        stats.polygons += 1;
}

// Writes every output file again as a fresh file in one fwrite each, back to back as the
// conversion writes them: all contents are read into memory and the files removed first, and
// only the writes are timed (open, fwrite, close). -1 when a write failed.
double rewriteOnce(const std::vector<std::string>& names, OutputStats* stats) {
    // One block for all of it, handed back to the system afterwards: a conversion started
    // later from this process must not count these bytes as its own peak memory.
    std::vector<std::size_t> ends;
    std::size_t total = 0;
    for (const std::string& name : names) {
        std::error_code error;
        total += static_cast<std::size_t>(fs::file_size(name, error));
        if (error) return -1;
        ends.push_back(total);
    }
    std::vector<char> contents(total);
    std::string content;
    for (std::size_t i = 0, at = 0; i < names.size(); at = ends[i++]) {
        if (!readFile(names[i], content) || at + content.size() != ends[i]) return -1;
        std::memcpy(contents.data() + at, content.data(), content.size());
        if (stats) count(content, *stats);
    }
    content = std::string();
    removeOutputs();
    int ok = 1;
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0, at = 0; i < names.size() && ok; at = ends[i++]) {
        std::FILE* f = std::fopen(names[i].c_str(), "wb");
        ok = f && std::fwrite(contents.data() + at, 1, ends[i] - at, f) == ends[i] - at;
        if (f && std::fclose(f) != 0) ok = 0;
    }
    const double seconds = secondsSince(start);
    return ok ? seconds : -1;
}

template <class F>
double bestOf(int reps, F run) {
    double best = -1;
    for (int r = 0; r < reps; ++r) {
        const double s = run();
        if (s < 0) return -1;
        if (best < 0 || s < best) best = s;
    }
    return best;
}

// The writer alone: every model through the export's 1 MiB buffer into the null device, so
// that no copy into a file is paid; the per-model values and caches as the export keeps them,
// -a -t -w and the other options at their defaults.
double writeDiscardedOnce(std::FILE* sink, double& bytes) {
    gOptions = Options{};
    gOptions.textureCoords = 1;
    gOptions.includeWater = 1;
    bytes = 0;
    const Clock::time_point start = Clock::now();
    const ClassicExport exportScope;
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
        mirrorFactor = gOptions.mirrorX ? -1.0f : 1.0f;
        reverseVertexOrder = (m == 0) != (gOptions.insideOut != 0);
        T3dStream out(sink);
        gBsp.models[m].writePolyList(out);
        bytes += double(out.position());
        if (!out.flush()) return -1;
    }
    return secondsSince(start);
}

// The Vertex numbers of the map as the writer forms them with the default scale and mirror.
std::vector<double> vertexNumbers(std::size_t limit) {
    const double scale = Options{}.scale, mirror = -1.0f;
    std::vector<double> values;
    values.reserve(limit);
    for (std::int32_t f = 0; f < gBsp.faceCount && values.size() + 3 <= limit; ++f) {
        const BspFace& face = gBsp.faces[f];
        for (int k = 0; k < face.numEdges && values.size() + 3 <= limit; ++k) {
            const Vector3& v = gBsp.vertices[surfEdgeStartVertex(gBsp.surfEdges[face.firstEdge + k])];
            values.push_back(mirror * scale * v.x);
            values.push_back(scale * v.y);
            values.push_back(scale * v.z);
        }
    }
    return values;
}

double formatNanoseconds(char* (*format)(char*, double), const std::vector<double>& values) {
    std::vector<char> buffer(std::size_t(1) << 20);
    char* const begin = buffer.data();
    char* const last = begin + buffer.size() - kFixed6MaxChars - 1;
    char* p = begin;
    const Clock::time_point start = Clock::now();
    for (double v : values) {
        if (p > last) p = begin;
        p = format(p, v);
        *p++ = ',';
    }
    return secondsSince(start) * 1e9 / double(values.size());
}

struct InProcess {
    double ok = 0;
    double tableBytes = 0, faces = 0, models = 0;
    double writerSeconds = 0, writerBytes = 0;
    double fastNs = 0, printfNs = 0, numbers = 0;
};

InProcess measureInProcess(const std::string& mapName, int reps) {
    InProcess r;
    std::FILE* devNull = std::fopen("/dev/null", "w");
    setConsole(devNull);
    std::FILE* map = std::fopen(mapName.c_str(), "rb");
    if (!map || !gBsp.load(map) || !gBsp.validate()) return r;
    std::fclose(map);
    const auto held = [](std::int32_t count) { return double(std::min<std::size_t>(count, kReachableRecords)); };
    r.tableBytes = 12.0 * held(gBsp.vertexCount) + 4.0 * gBsp.edgeCount + 4.0 * gBsp.surfEdgeCount +
                   20.0 * gBsp.faceCount + 64.0 * gBsp.modelCount + 40.0 * held(gBsp.texInfoCount) +
                   gBsp.textureDataLength();
    r.models = gBsp.modelCount;
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) r.faces += gBsp.models[m].numFaces;
    r.writerSeconds = bestOf(reps, [&] { return writeDiscardedOnce(devNull, r.writerBytes); });
    const std::vector<double> values = vertexNumbers(3'000'000);
    r.numbers = double(values.size());
    r.fastNs = bestOf(reps, [&] { return formatNanoseconds(formatFixed6, values); });
    r.printfNs = bestOf(reps, [&] { return formatNanoseconds(formatFixed6Printf, values); });
    r.ok = 1;
    return r;
}

// measureInProcess in a forked child: the tables never enter this process.
InProcess measureInChild(const std::string& mapName, int reps) {
    InProcess r;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return r;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const InProcess measured = measureInProcess(mapName, reps);
        const ssize_t written = write(pipeEnds[1], &measured, sizeof measured);
        _exit(written == ssize_t(sizeof measured) ? 0 : 1);
    }
    close(pipeEnds[1]);
    if (child > 0 && read(pipeEnds[0], &r, sizeof r) != ssize_t(sizeof r)) r.ok = 0;
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return r;
}

int benchMap(const std::string& label, const std::string& mapName, int reps) {
    const ProgramRun list = bestRun(reps, {"-l", mapName}, "models total.");
    if (list.seconds < 0) return 0;
    // Each conversion is followed by the plain write of its output, so that both see the
    // machine in the same state; the best of each counts, with the highest peak memory.
    ProgramRun convert, kit, kitPlain;
    double writeSeconds = -1, peak = 0, kitPeak = 0, kitPlainPeak = 0;
    std::vector<std::string> names;
    OutputStats stats;
    for (int r = 0; r < reps; ++r) {
        const ProgramRun run = runProgram({"-a", "-t", "-w", mapName}, "Converted ");
        if (run.seconds < 0) return 0;
        peak = std::max(peak, run.peakBytes);
        if (convert.seconds < 0 || run.seconds < convert.seconds) convert = run;
        if (r == 0) names = outputFiles();
        const double s = rewriteOnce(names, r == 0 ? &stats : nullptr);
        if (s < 0) {
            std::printf("%s: rewriting the output failed\n", label.c_str());
            return 0;
        }
        writeSeconds = writeSeconds < 0 ? s : std::min(writeSeconds, s);
        const ProgramRun kitRun = runBinary(gKit, {"convert", "--textures", "--water", mapName}, "converted ");
        if (kitRun.seconds < 0) return 0;
        kitPeak = std::max(kitPeak, kitRun.peakBytes);
        if (kit.seconds < 0 || kitRun.seconds < kit.seconds) kit = kitRun;
        const ProgramRun plainRun =
            runBinary(gKit, {"convert", "--no-texture-names", "--water", mapName}, "converted ");
        if (plainRun.seconds < 0) return 0;
        kitPlainPeak = std::max(kitPlainPeak, plainRun.peakBytes);
        if (kitPlain.seconds < 0 || plainRun.seconds < kitPlain.seconds) kitPlain = plainRun;
    }
    convert.peakBytes = peak;
    kit.peakBytes = kitPeak;
    kitPlain.peakBytes = kitPlainPeak;
    removeOutputs();
    const InProcess in = measureInChild(mapName, reps);
    if (!in.ok) {
        std::printf("%s: loading the map in the bench failed\n", label.c_str());
        return 0;
    }
    if (in.writerBytes != stats.bytes)
        std::printf("%s: the writer alone gave %.0f bytes, the files %.0f\n", label.c_str(), in.writerBytes,
                    stats.bytes);

    const double mb = megabytes(stats.bytes);
    std::printf("%s: %.0f faces (%.0f polygons written), %.0f models, %zu files, %.0f numbers, %.1f MB of output\n",
                label.c_str(), in.faces, stats.polygons, in.models, names.size(), stats.numbers, mb);
    std::printf("  convert -a -t -w     %8.3f s  %7.1f MB/s  %6.2f ns/number  %7.1f ns/face  (user %.3f s, "
                "system %.3f s)\n",
                convert.seconds, mb / convert.seconds, convert.seconds * 1e9 / stats.numbers,
                convert.seconds * 1e9 / in.faces, convert.userSeconds, convert.systemSeconds);
    std::printf("  one fwrite per file  %8.3f s  %7.1f MB/s  ratio convert/write %.2f\n", writeSeconds,
                mb / writeSeconds, convert.seconds / writeSeconds);
    std::printf("  -l (load, check)     %8.3f s\n", list.seconds);
    std::printf("  kit convert --textures --water  %.3f s (%.2f times the classic), peak memory %.1f MB (classic %.1f MB)\n",
                kit.seconds, kit.seconds / convert.seconds, megabytes(kit.peakBytes), megabytes(convert.peakBytes));
    std::printf("  kit convert --no-texture-names --water  %.3f s (%.2f times the classic), peak memory %.1f MB\n",
                kitPlain.seconds, kitPlain.seconds / convert.seconds, megabytes(kitPlain.peakBytes));
    std::printf("  writer, no file      %8.3f s  %7.1f MB/s  %6.2f ns/number  %7.1f ns/face\n", in.writerSeconds,
                megabytes(in.writerBytes) / in.writerSeconds, in.writerSeconds * 1e9 / stats.numbers,
                in.writerSeconds * 1e9 / in.faces);
    std::printf("  one number alone     formatFixed6 %.2f ns, snprintf %.2f ns (%.1f times), %.0f Vertex numbers\n",
                in.fastNs, in.printfNs, in.printfNs / in.fastNs, in.numbers);
    std::printf("  peak memory          %.1f MB = tables %.1f MB + %.1f MB (-l: %.1f MB)\n",
                megabytes(convert.peakBytes), megabytes(in.tableBytes), megabytes(convert.peakBytes - in.tableBytes),
                megabytes(list.peakBytes));
    std::printf("RESULT map=%s convert_s=%.6f write_s=%.6f ratio=%.4f list_s=%.6f writer_s=%.6f ns_number=%.3f "
                "ns_face=%.2f format_ns=%.3f printf_ns=%.3f peak_mb=%.2f tables_mb=%.2f bytes=%.0f kit_s=%.6f kit_peak_mb=%.2f "
                "kit_plain_s=%.6f kit_plain_peak_mb=%.2f\n",
                label.c_str(), convert.seconds, writeSeconds, convert.seconds / writeSeconds, list.seconds,
                in.writerSeconds, convert.seconds * 1e9 / stats.numbers, convert.seconds * 1e9 / in.faces, in.fastNs,
                in.printfNs, megabytes(convert.peakBytes), megabytes(in.tableBytes), stats.bytes, kit.seconds,
                megabytes(kit.peakBytes), kitPlain.seconds, megabytes(kitPlain.peakBytes));
    std::fflush(stdout);
    return 1;
}

// A plain file name in the scratch directory for the map: the converter names its output after
// the input path, and on a path with '/' it would write next to the map.
std::string linkInScratch(const fs::path& map) {
    const fs::path link = map.stem().string() + ".bsp";
    std::error_code ec;
    if (fs::exists(link) && fs::equivalent(link, map, ec)) return link.string();
    fs::remove(link);
    fs::create_symlink(map, link);
    return link.string();
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    fs::path scratch = "convert_bench_scratch";
    std::vector<fs::path> maps;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--scratch" && i + 1 < argc) {
            scratch = argv[++i];
        } else if (arg == "--binary" && i + 1 < argc) {
            gBinary = fs::absolute(argv[++i]).string();
        } else if (arg == "--kit" && i + 1 < argc) {
            gKit = fs::absolute(argv[++i]).string();
        } else if (arg.starts_with("-")) {
            std::printf("usage: convert_bench [--reps N] [--scratch DIR] [--binary PATH] [--kit PATH] [MAP.bsp ...]\n");
            return 2;
        } else {
            maps.push_back(fs::absolute(argv[i]));
        }
    }
    fs::create_directories(scratch);
    scratch = fs::absolute(scratch);
    if (maps.empty()) {
        for (const char* kind : {"mid", "largest"}) {
            const fs::path path = scratch / (std::string(kind) + ".bsp");
            std::printf("building %s\n", path.c_str());
            if (!generateMap(kind, path)) {
                std::printf("cannot write %s\n", path.c_str());
                return 1;
            }
            maps.push_back(path);
        }
    }
    fs::current_path(scratch);
    std::printf("convert_bench: %s, %s, %s, best of %d, in %s\n", gBinary.c_str(), kFormatter, kCaches, reps,
                scratch.c_str());
    int ok = 1;
    for (const fs::path& map : maps) {
        const std::string name = linkInScratch(map);
        ok = benchMap(map.stem().string(), name, reps);
        if (fs::is_symlink(name)) fs::remove(name);
        if (!ok) break;
    }
    fs::remove(kConsoleFile);
    return ok ? 0 : 1;
}
