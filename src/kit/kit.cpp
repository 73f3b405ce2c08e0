#include "kit/kit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "engine/input/file_kind.h"
#include "engine/input/input_file.h"
#include "engine/map/entities.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/export_settings.h"
#include "engine/textures/texture_names.h"
#include "kit/command_line.h"
#include "kit/input_messages.h"
#include "kit/output_files.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/scale_limits.h"
#include "platform/output_guard.h"
#include "platform/stream_kind.h"

namespace {

constexpr const char* kKitUsage =
    "usage: tarvelon-kit <command> [options] [arguments]\n"
    "\n"
    "Quake BSP maps into Unreal T3D brushes that the editor reads exactly.\n"
    "\n"
    "commands:\n"
    "  convert   write models as T3D brushes with the map's own texturing\n"
    "  check     read T3D files as the Unreal editor does and report what it would lose\n"
    "  map       write the whole map as one T3D map: open space, movers, player starts, lights\n"
    "  models    list the models with the entity each belongs to\n"
    "  sheet     draw every model into one SVG contact sheet\n"
    "  textures  write the map's textures as images, with a script that imports them\n"
    "  gltf      write the whole map as one glTF file of static meshes, for UE5 and modern tools\n"
    "  pak       list the maps a PAK archive holds\n"
    "\n"
    "Run 'tarvelon-kit <command> --help' for the options of a command.\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};
constexpr Command kCommands[] = {{"convert", convertCommand},
                                 {"check", checkCommand},
                                 {"map", mapCommand},
                                 {"models", modelsCommand},
                                 {"sheet", sheetCommand},
                                 {"textures", texturesCommand},
                                 {"gltf", gltfCommand},
                                 {"pak", pakCommand}};

}  // namespace

void kitError(const char* format, ...) {
    std::fprintf(stderr, "%s: ", kKitName);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int parseCount(const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t& out) {
    if (text.empty() || text.size() > 18) return 0;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    if (v < minimum || v > maximum) return 0;
    out = v;
    return 1;
}

int parseKitScale(const std::string& text, float& n) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return 0;
    char* end = nullptr;
    const float factor = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(factor > 0)) return 0;
    if (!std::isfinite(factor * kScaleUnit)) return 0;
    n = factor;
    return 1;
}

std::string takeScale(const std::string& value, float& n) {
    if (parseKitScale(value, n)) return {};
    return "takes a positive number such as 2.5, not '" + value + "'";
}

int scaleInsideTheWorld(const char* mapPath, const std::string& scaleText, const OutputFrame& frame, const ScaleReach& reach,
                        bool axes) {
    const float k = frame.k, unit = frame.unit();
    if (scaleFits(frame.n, reach, axes, unit)) return 1;
    const std::string shownMap = inputName(mapPath);
    const char* scale = scaleText.c_str();
    if (!std::isfinite(reach.coordinate) || (axes && !std::isfinite(reach.axis))) {
        kitError("%s: a vertex or a texture axis of the models to write is not a finite number; no scale keeps it in the editor's world",
                 shownMap.c_str());
        return 0;
    }
    if (!(reach.coordinate * double(k) <= kEditorWorldLimit)) {
        const std::string largest = largestFittingScale(reach, axes, unit);
        const double out = reach.coordinate * double(k);
        char distance[32];
        std::snprintf(distance, sizeof distance, out < 1e9 ? "%.0f" : "%.3g", out);
        kitError("%s: at --scale %s a vertex lies %s units out, past the editor's world (+-262,144 units on each axis); the largest --scale for these models is %s",
                 shownMap.c_str(), scale, distance, largest.empty() ? "none" : largest.c_str());
        return 0;
    }
    const std::string smallest = smallestFittingScale(reach, axes, unit);
    kitError("%s: at --scale %s the texture axes, divided by the scale, grow past what a 32-bit float holds; the smallest --scale for these models is %s",
             shownMap.c_str(), scale, smallest.empty() ? "none" : smallest.c_str());
    return 0;
}

std::string takeEditor(const std::string& value, EditorGeneration& editor) {
    const std::optional<EditorGeneration> named = editorGenerationNamed(value);
    if (!named) return "takes ue5, ue4 or ue1, not '" + value + "'";
    editor = *named;
    return {};
}

std::string takePackage(const std::string& value, std::string& package) {
    if (value.empty() || packageName(value) != value)
        return "takes a name of letters, digits and '_' (at most 63, not CON, NUL or the like), not '" + value + "'";
    package = value;
    return {};
}

std::string packageFor(const std::string& given, const char* mapPath) {
    return given.empty() ? packageName(mapBaseName(mapPath)) : given;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string mapBaseName(std::string_view path) {
    if (path == "-") return "stdin";
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string inputName(const char* path) { return std::strcmp(path, "-") == 0 ? "standard input" : path; }

OwnedFile openKitInput(const char* path, const char* what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        kitError("%s: is a directory, not a %s", path, what);
        return nullptr;
    }
    OwnedFile in(std::fopen(path, "rb"));
    if (!in) kitError("%s: cannot open: %s", path, std::strerror(errno));
    return in;
}

// Map files of large maps run to tens of megabytes; the editor's model of a file takes a few
// times its size again, so a file past this is more likely a mistake than a map to import.
constexpr std::uint64_t kT3dFileLimit = std::uint64_t(1) << 30;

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
    // Text that does not begin with Begin is still read: the editor reads it, and check says
    // what it makes of each line. Bytes that are no text are named, as the map readers name them.
    if (kind.kind == FileKind::t3dText) return 1;
    if ((kind.kind == FileKind::unknown || kind.kind == FileKind::tooShort) && beginsAsText(bytes)) return 1;
    if (isQuakeFamilyMap(kind.kind))
        kitError("%s: %s, not T3D text; 'tarvelon-kit convert' or 'tarvelon-kit map' writes T3D from it", path,
                 kind.phrase.c_str());
    else
        kitError("%s: %s, not T3D text", path, kind.phrase.c_str());
    return 0;
}

namespace {

constexpr const char* kLayoutsRead = "it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB";

// 0 after a message when the first bytes show a file of another kind: said before any size is
// looked at, so that a small model or WAD is named rather than called a short map.
int mapKindReadable(const std::string& name, std::span<const std::uint8_t> head) {
    const FileKindResult kind = identifyFile(head);
    if (isQuakeFamilyMap(kind.kind)) return 1;
    std::int32_t version = 0;
    if (head.size() >= 4) std::memcpy(&version, head.data(), 4);
    if (kind.kind == FileKind::t3dText)
        kitError("%s: T3D text, not a compiled map; 'tarvelon-kit check' reads T3D files as the editor does",
                 name.c_str());
    // A small number is a version of the family the kit does not read, not a stranger's magic.
    else if (kind.kind == FileKind::unknown && version > 0 && version < 256)
        kitError("%s: a map of BSP version %d, not a map the kit reads (%s)", name.c_str(), int(version), kLayoutsRead);
    else if (kind.kind == FileKind::pakArchive)
        kitError("%s: %s (name a map inside it as ARCHIVE.pak/maps/NAME.bsp), not a map the kit reads (%s)",
                 name.c_str(), kind.phrase.c_str(), kLayoutsRead);
    else
        kitError("%s: %s, not a map the kit reads (%s)", name.c_str(), kind.phrase.c_str(), kLayoutsRead);
    return 0;
}

// The map's bytes when they must be held in memory (an archive member, a pipe, standard
// input); else `file` is left open on a regular file, which the loader reads with seeks.
// 0 after a message.
int openMapInput(const char* path, const std::string& name, OwnedFile& file, std::vector<std::uint8_t>& bytes,
                 bool& inMemory) {
    const bool standardInput = std::strcmp(path, "-") == 0;
    if (!standardInput && splitArchivePath(path).throughArchive) {
        // A member of an archive, as if the archive were a folder: read whole, within the
        // limit every map read into memory has.
        InputFile member = readInputFile(path, kPipedMapLimit);
        if (member.status != InputStatus::ok) {
            kitError("%s: %s", name.c_str(), inputProblem(member).c_str());
            return 0;
        }
        bytes = std::move(member.bytes);
        inMemory = true;
        return 1;
    }
    if (!standardInput) {
        file = openKitInput(path, "map");
        if (!file) return 0;
    }
    std::FILE* in = standardInput ? stdin : file.get();
#if defined(_WIN32)
    if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
    if (streamKind(in) == StreamKind::regular) return 1;
    const StreamRead whole = readWholeStream(in, kPipedMapLimit, bytes);
    file.reset();
    if (whole.status == InputStatus::tooLarge) {
        kitError("%s: a map that is not a regular file is read into memory, at most %llu bytes; this one is longer",
                 name.c_str(), static_cast<unsigned long long>(kPipedMapLimit));
        return 0;
    }
    if (whole.status != InputStatus::ok) {
        kitError("%s: %s", name.c_str(), streamProblem(whole).c_str());
        return 0;
    }
    inMemory = true;
    return 1;
}

int loadOpenedMap(const char* path, Map& map, MapEntityText* entityText, MapTree* tree) {
    const std::string name = inputName(path);
    OwnedFile file;
    std::vector<std::uint8_t> bytes;
    bool inMemory = false;
    if (!openMapInput(path, name, file, bytes, inMemory)) return 0;
    std::FILE* in = file ? file.get() : stdin;

    std::uint8_t head[kFileKindBytes];
    std::size_t got = 0;
    if (inMemory) {
        got = std::min(bytes.size(), sizeof head);
        std::memcpy(head, bytes.data(), got);
    } else {
        errno = 0;
        got = std::fread(head, 1, sizeof head, in);
        if (std::ferror(in) || std::fseek(in, 0, SEEK_SET) != 0) {
            kitError("%s: %s", name.c_str(), mapLoadProblem(MapLoadFault::readFailed, errno).c_str());
            return 0;
        }
    }
    if (!mapKindReadable(name, std::span(head, got))) return 0;

    // From here on the same for a file and for bytes in memory.
    MapSource source = inMemory ? MapSource(bytes.data(), bytes.size()) : MapSource(in);
    MapLoadFault fault = loadMapTables(source, map);
    if (fault == MapLoadFault::none && tree) fault = readMapTree(source, map, *tree);
    if (fault == MapLoadFault::none && entityText)
        entityText->read = readEntityLump(source, map.lumps[kEntityLump], entityText->bytes) != 0;
    if (fault != MapLoadFault::none) {
        kitError("%s: %s", name.c_str(), mapLoadProblem(fault, source.readError()).c_str());
        return 0;
    }
    if (!checkMap(map).sound) {
        kitError("%s: the map is damaged: a model or face refers outside its tables, or a face's edges do not close", name.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int loadMap(const char* path, Map& map, MapEntityText* entityText, MapTree* tree) {
    try {
        return loadOpenedMap(path, map, entityText, tree);
    } catch (const std::bad_alloc&) {
        kitError("%s: %s", inputName(path).c_str(), mapLoadProblem(MapLoadFault::outOfMemory, 0).c_str());
        return 0;
    }
}

int runKit(int argc, char** argv) {
    installOutputGuard();
    sayOnInterrupt("nothing written");  // until a command opens its first output
    if (argc < 2) return usageError(kKitUsage, "no command given");
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kKitUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("%s 1.0\n", kKitName);
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (first != c.name) continue;
        // A command that knows what it was doing when memory ran out says so itself; this is
        // for every other place, so that no command ends in an uncaught exception.
        try {
            return c.run(argc - 1, argv + 1);
        } catch (const std::bad_alloc&) {
            kitError("%s: out of memory", c.name);
            return kExitFailed;
        }
    }
    return usageError(kKitUsage, "'" + std::string(first) + "' is not a command");
}
