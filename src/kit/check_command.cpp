// tarvelon-kit check: each T3D file read as the editor's brush import reads it, one summary
// line per file on standard output and one message per problem on standard error.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <map>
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
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "kit/option_values.h"

namespace {

// Parsed as well as printed: usageError takes the command's name from the words right after
// "usage: tarvelon-kit ". If the first line loses that shape, errors lose their "check" prefix and
// point to the top level's help instead.
constexpr const char* kCheckUsage =
    "usage: tarvelon-kit check [--max-vertices N] FILE.t3d...\n"
    "\n"
    "Reads T3D brush text as the Unreal editor's brush import does and reports what the editor\n"
    "would lose or read differently: Vertex lines past its limit, vertices it welds, polygons it\n"
    "discards, lines it ignores, cuts short or misreads, and texture axes that are zero or not\n"
    "finite. A map file (one that begins with 'Begin Map') is read actor by actor: every brush's\n"
    "PolyList so, and each subtractive brush checked for being convex with its polygons facing\n"
    "out, and closed. The summary names the editor the file is for: UE5 by its class paths\n"
    "(/Script/Engine.Brush), UE4 by BrushType lines with short classes, else UE1. A UE4 or UE5\n"
    "file is read by their rules: BrushType makes a brush subtractive and one without it is\n"
    "destroyed, only equal neighbouring points merge, a polygon of fewer than 3 crashes the\n"
    "editor, and Texture= must be an object path. Their lights are counted by class, and a light\n"
    "component block not named as the engine names it (LightComponent0, SkyLightComponent0) is a\n"
    "fault: the editor makes it an extra, unused component.\n"
    "\n"
    "options:\n"
    "  --max-vertices N  the editor's most vertices per polygon (default 16, for UE4 and UE5\n"
    "                    files 255; 0: no limit)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 nothing would be lost or misread (no vertex dropped or welded, no polygon\n"
    "discarded, every line read as written), 1 something would, 2 a file cannot be read or is\n"
    "not T3D text (named by its first bytes), or a usage error.\n";

// Only exactly 1 takes the singular, so a count of zero reads "0 polygons".
const char* plural(std::int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// "2 polygons discarded (2 without area)": each reason under its own name, the one of fewer than
// 3 vertices only when there are any, so that the line stays as scripts know it.
std::string discarded(const T3dReport& r) {
    // The total and the reasons are separate counters of the report, and nothing here adds them
    // up. With 3 discarded, 2 of them without area and 1 too short, the text is "3 polygons
    // discarded (2 without area, 1 of fewer than 3 vertices)".
    std::string s = counted(std::uint64_t(r.polygonsDiscarded), "polygon", "polygons") + " discarded (" +
                    std::to_string(r.polygonsWithoutArea) + " without area";
    if (r.polygonsTooFew > 0) s += ", " + std::to_string(r.polygonsTooFew) + " of fewer than 3 vertices";
    return s + ")";
}

// Only when there are any: the line stays as scripts know it.
void printBadAxes(const T3dReport& r) {
    // Starts with a comma and ends without a newline, so the call belongs between the summary's
    // main printf and its closing newline.
    if (r.badTextureAxes > 0)
        std::printf(", %" PRId64 " %s with unusable texture axes", r.badTextureAxes,
                    plural(r.badTextureAxes, "polygon", "polygons"));
}

// The first few notes of each kind, then how many more of it there are: past a few, more of
// the same says nothing new.
void printFindings(const char* path, const std::vector<T3dFinding>& findings) {
    // Seven findings of one kind print five messages and then "2 more like the one at line N", N
    // being the line of the first.
    constexpr std::int64_t kShownOfAKind = 5;
    struct Kind {
        std::int64_t count = 0, firstLine = 0;
    };
    // Local to the call, so a map's polygon findings and brush findings each get their own five.
    // Being ordered, it gives the closing lines in the order of the problem values, not of the
    // file.
    std::map<T3dProblem, Kind> kinds;
    for (const T3dFinding& f : findings) {
        Kind& kind = kinds[f.problem];
        // The count is raised here, before the limit is tested, so the fifth finding is still
        // shown and the sixth is the first held back.
        if (kind.count++ == 0) kind.firstLine = f.line;
        if (kind.count <= kShownOfAKind) kitError("%s:%" PRId64 ": %s", path, f.line, f.message.c_str());
    }
    for (const auto& [problem, kind] : kinds)
        if (kind.count > kShownOfAKind)
            kitError("%s: %" PRId64 " more like the one at line %" PRId64 " not listed", path,
                     kind.count - kShownOfAKind, kind.firstLine);
}

}  // namespace

// Reads the options, then takes each file through one of two readers: actor by actor for a map,
// plain brush text otherwise. A bad file doesn't stop the loop. An unreadable file sets kExitUsage
// outright, while faults set kExitFailed only over kExitOk, so the unreadable file decides the
// exit status whichever order the files come in.
int checkCommand(int argc, char** argv) {
    std::int64_t limit = kEditorVertexLimit;
    bool limitGiven = false;  // else each file's editor's own
    const KitOption options[] = {
        {"--max-vertices", {}, OptionTakes::value, [&](const std::string& v) {
             // Set before the value is parsed, which does no harm: a refused value makes
             // readCommandLine return 0 and the command ends before the flag is read.
             limitGiven = true;
             // An empty string means the value is accepted. The upper bound of 65535 also keeps
             // the later casts of limit to 32 bits lossless.
             return parseCount(v, 0, 65535, limit) ? std::string()
                                                   : "takes a number from 0 to 65535 (0: no limit), not '" + v + "'";
         }},
    };
    // Holds pointers into argv, not copies.
    std::vector<const char*> files;
    // This status lives only inside the if. It starts as a usage error and comes back as kExitOk
    // after --help, which also ends the command here.
    if (int status = kExitUsage; !readCommandLine({kCheckUsage, options, "T3D file", true}, argc, argv, files, status))
        return status;

    int status = kExitOk;
    // One buffer for all files; the text view below points into it and is good only until the next
    // file is read.
    std::vector<std::uint8_t> bytes;
    for (const char* path : files) {
        if (!readT3dFile(path, bytes)) {
            status = kExitUsage;
            continue;
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The two kinds need different readers and different summary lines, so the map branch ends
        // in its own continue.
        if (isT3dMap(text)) {
            // The editor is known only once the map has been read, so without the option no limit
            // is passed rather than the default in limit. A given 0 is still passed on, as it
            // means no limit and not "not given".
            const T3dMapReport m = readT3dMapAsEditor(
                text, limitGiven ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(limit)) : std::nullopt);
            const T3dReport& r = m.polygons;
            printFindings(path, r.findings);
            // This count comes from the report, not from the cut printFindings makes, so one file
            // can get both kinds of "not listed" line.
            if (r.findingsOmitted > 0) kitError("%s: %" PRId64 " more problems not listed", path, r.findingsOmitted);
            printFindings(path, m.brushFindings);
            // No newline yet: the clauses below extend the same line, and each appears only when
            // its count is above zero. The string from discarded() is a temporary that lives until
            // this call ends, long enough for its c_str().
            std::printf("%s: %s map of %" PRId64 " %s, %" PRId64 " %s (%" PRId64 " subtractive: %" PRId64
                        " not convex, %" PRId64 " not closed), %" PRId64 " %s, %" PRId64 " %s dropped, %" PRId64
                        " %s welded, %s, %" PRId64 " %s ignored or misread",
                        path, editorTraits(m.editor).name, m.actors, plural(m.actors, "actor", "actors"), m.brushes,
                        plural(m.brushes, "brush", "brushes"), m.subtractive, m.notConvex, m.notClosed, r.polygons,
                        plural(r.polygons, "polygon", "polygons"), r.verticesDropped,
                        plural(r.verticesDropped, "vertex", "vertices"), r.verticesWelded,
                        plural(r.verticesWelded, "vertex", "vertices"), discarded(r).c_str(), r.linesIgnored,
                        plural(r.linesIgnored, "line", "lines"));
            printBadAxes(r);
            // The newer editors' own faults, only when there are any.
            if (r.polygonsCrashing > 0)
                std::printf(", %" PRId64 " %s of fewer than 3 points (the editor crashes)", r.polygonsCrashing,
                            plural(r.polygonsCrashing, "polygon", "polygons"));
            if (m.withoutBrushType > 0)
                std::printf(", %" PRId64 " %s without BrushType", m.withoutBrushType,
                            plural(m.withoutBrushType, "brush", "brushes"));
            if (m.textureNotPath > 0)
                std::printf(", %" PRId64 " %s whose Texture= is not an object path", m.textureNotPath,
                            plural(m.textureNotPath, "polygon", "polygons"));
            if (const T3dMapLights& l = m.lights; l.all() > 0) {
                std::printf(", %" PRId64 " %s (", l.all(), plural(l.all(), "light", "lights"));
                const char* sep = "";
                // The pairs must all have one type to stand in a braced list, and they do because
                // the class names decay to const char*. With 2 point lights and 1 sky light the
                // bracket reads "(2 PointLight, 1 SkyLight)".
                for (const auto& [n, cls] : {std::pair{l.point, "PointLight"}, std::pair{l.spot, "SpotLight"},
                                             std::pair{l.directional, "DirectionalLight"}, std::pair{l.sky, "SkyLight"}})
                    if (n > 0) {
                        std::printf("%s%" PRId64 " %s", sep, n, cls);
                        sep = ", ";
                    }
                std::printf(")");
            }
            if (m.lightComponentsMisnamed > 0)
                std::printf(", %" PRId64 " light %s not named as the engine names %s", m.lightComponentsMisnamed,
                            plural(m.lightComponentsMisnamed, "component", "components"),
                            plural(m.lightComponentsMisnamed, "it", "them"));
            std::printf("\n");
            // Standard output may be buffered when redirected; flushing per file keeps this
            // summary ahead of the next file's messages on standard error.
            std::fflush(stdout);
            if (!m.clean() && status == kExitOk) status = kExitFailed;
            continue;
        }
        // Plain brush text uses limit as it stands, so kEditorVertexLimit applies unless the
        // option replaced it.
        const T3dReport r = readT3dAsEditor(text, static_cast<std::uint32_t>(limit));
        printFindings(path, r.findings);
        if (r.findingsOmitted > 0) kitError("%s: %" PRId64 " more problems not listed", path, r.findingsOmitted);
        std::printf("%s: %" PRId64 " %s, %" PRId64 " %s dropped ", path, r.polygons,
                    plural(r.polygons, "polygon", "polygons"), r.verticesDropped,
                    plural(r.verticesDropped, "vertex", "vertices"));
        // Finishes the phrase "dropped " left open above: "0 vertices dropped past 16", or "(no
        // limit)" when the limit is 0.
        if (limit == 0) std::printf("(no limit)");
        else std::printf("past %" PRId64, limit);
        std::printf(", %" PRId64 " %s welded, %s, %" PRId64 " %s ignored or misread", r.verticesWelded,
                    plural(r.verticesWelded, "vertex", "vertices"), discarded(r).c_str(), r.linesIgnored,
                    plural(r.linesIgnored, "line", "lines"));
        printBadAxes(r);
        std::printf("\n");
        std::fflush(stdout);
        // As for maps, never lowers a kExitUsage left by an earlier file.
        if (!r.clean() && status == kExitOk) status = kExitFailed;
    }
    return status;
}
