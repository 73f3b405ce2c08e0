// tarvelon-kit check: each T3D file read as the editor's brush import reads it, one summary
// line per file on standard output and one message per problem on standard error.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/editor/t3d_import.h"
#include "engine/editor/t3d_map_check.h"
#include "engine/input/file_kind.h"
#include "engine/input/input_file.h"
#include "kit/command_line.h"
#include "kit/input_messages.h"
#include "kit/kit.h"

namespace {

constexpr const char* kCheckUsage =
    "usage: tarvelon-kit check [--max-vertices N] FILE.t3d...\n"
    "\n"
    "Reads T3D brush text as the Unreal editor's brush import does and reports what the editor\n"
    "would lose or read differently: Vertex lines past its limit, vertices it welds, polygons it\n"
    "discards, lines it ignores, cuts short or misreads, and texture axes that are zero or not\n"
    "finite. A map file (one that begins with 'Begin Map') is read actor by actor: every brush's\n"
    "PolyList so, and each subtractive brush checked for being convex with its polygons facing\n"
    "out, and closed.\n"
    "\n"
    "options:\n"
    "  --max-vertices N  the editor's most vertices per polygon (default 16; 0: no limit)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 nothing would be lost or misread, 1 something would, 2 a file cannot be\n"
    "read or a usage error.\n";

const char* plural(std::int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Map files of large maps run to tens of megabytes; the editor's model of a file takes a few
// times its size again, so a file past this is more likely a mistake than a map to import.
constexpr std::uint64_t kT3dFileLimit = std::uint64_t(1) << 30;

// The whole file, when it is text; 0 after a message saying why it cannot be read, or what
// it is instead (a compiled map handed to check is the mistake this catches).
int readT3dFile(const char* path, std::vector<std::uint8_t>& bytes) {
    const OwnedFile in = openKitInput(path, "T3D file");
    if (!in) return 0;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    const StreamRead read = readWholeStream(in.get(), kT3dFileLimit, bytes, ec ? 0 : std::uint64_t(size));
    if (read.status == InputStatus::tooLarge) {
        kitError("%s: a T3D file is read into memory whole, at most %llu bytes; this one is longer", path,
                 static_cast<unsigned long long>(kT3dFileLimit));
        return 0;
    }
    if (read.status != InputStatus::ok) {
        kitError("%s: %s", path, streamProblem(read).c_str());
        return 0;
    }
    const FileKindResult kind = identifyFile(bytes);
    if (kind.kind == FileKind::unknown || kind.kind == FileKind::tooShort || kind.kind == FileKind::t3dText) return 1;
    if (isQuakeFamilyMap(kind.kind))
        kitError("%s: %s, not T3D text; 'tarvelon-kit convert' or 'tarvelon-kit map' writes T3D from it", path,
                 kind.phrase.c_str());
    else
        kitError("%s: %s, not T3D text", path, kind.phrase.c_str());
    return 0;
}

}  // namespace

int checkCommand(int argc, char** argv) {
    std::int64_t limit = kEditorVertexLimit;
    const KitOption options[] = {
        {"--max-vertices", {}, OptionTakes::value, [&](const std::string& v) {
             return parseCount(v, 0, 65535, limit) ? std::string()
                                                   : "takes a number from 0 to 65535 (0: no limit), not '" + v + "'";
         }},
    };
    std::vector<const char*> files;
    if (int status = kExitUsage; !readCommandLine({kCheckUsage, options, "T3D file", true}, argc, argv, files, status))
        return status;

    int status = kExitOk;
    std::vector<std::uint8_t> bytes;
    for (const char* path : files) {
        if (!readT3dFile(path, bytes)) {
            status = kExitUsage;
            continue;
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (isT3dMap(text)) {
            const T3dMapReport m = readT3dMapAsEditor(text, static_cast<std::uint32_t>(limit));
            const T3dReport& r = m.polygons;
            for (const T3dFinding& f : r.findings) kitError("%s:%" PRId64 ": %s", path, f.line, f.message.c_str());
            if (r.findingsOmitted > 0) kitError("%s: %" PRId64 " more problems not listed", path, r.findingsOmitted);
            for (const T3dFinding& f : m.brushFindings) kitError("%s:%" PRId64 ": %s", path, f.line, f.message.c_str());
            std::printf("%s: map of %" PRId64 " %s, %" PRId64 " %s (%" PRId64 " subtractive: %" PRId64
                        " not convex, %" PRId64 " not closed), %" PRId64 " %s, %" PRId64 " %s dropped, %" PRId64
                        " %s welded, %" PRId64 " %s discarded (%" PRId64 " without area), %" PRId64
                        " %s ignored or misread\n",
                        path, m.actors, plural(m.actors, "actor", "actors"), m.brushes,
                        plural(m.brushes, "brush", "brushes"), m.subtractive, m.notConvex, m.notClosed, r.polygons,
                        plural(r.polygons, "polygon", "polygons"), r.verticesDropped,
                        plural(r.verticesDropped, "vertex", "vertices"), r.verticesWelded,
                        plural(r.verticesWelded, "vertex", "vertices"), r.polygonsDiscarded,
                        plural(r.polygonsDiscarded, "polygon", "polygons"), r.polygonsWithoutArea, r.linesIgnored,
                        plural(r.linesIgnored, "line", "lines"));
            std::fflush(stdout);
            if (!m.clean() && status == kExitOk) status = kExitFailed;
            continue;
        }
        const T3dReport r = readT3dAsEditor(text, static_cast<std::uint32_t>(limit));
        for (const T3dFinding& f : r.findings) kitError("%s:%" PRId64 ": %s", path, f.line, f.message.c_str());
        if (r.findingsOmitted > 0) kitError("%s: %" PRId64 " more problems not listed", path, r.findingsOmitted);
        std::printf("%s: %" PRId64 " %s, %" PRId64 " %s dropped ", path, r.polygons,
                    plural(r.polygons, "polygon", "polygons"), r.verticesDropped,
                    plural(r.verticesDropped, "vertex", "vertices"));
        if (limit == 0) std::printf("(no limit)");
        else std::printf("past %" PRId64, limit);
        std::printf(", %" PRId64 " %s welded, %" PRId64 " %s discarded (%" PRId64 " without area), %" PRId64
                    " %s ignored or misread",
                    r.verticesWelded, plural(r.verticesWelded, "vertex", "vertices"), r.polygonsDiscarded,
                    plural(r.polygonsDiscarded, "polygon", "polygons"), r.polygonsWithoutArea, r.linesIgnored,
                    plural(r.linesIgnored, "line", "lines"));
        // Only when there are any: the line stays as scripts know it.
        if (r.badTextureAxes > 0)
            std::printf(", %" PRId64 " %s with unusable texture axes", r.badTextureAxes,
                        plural(r.badTextureAxes, "polygon", "polygons"));
        std::printf("\n");
        std::fflush(stdout);
        if (!r.clean() && status == kExitOk) status = kExitFailed;
    }
    return status;
}
