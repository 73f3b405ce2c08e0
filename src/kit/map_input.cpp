#include "kit/map_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "engine/input/file_kind.h"
#include "engine/map/entities.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/map/map_tree.h"
#include "kit/input_messages.h"
#include "kit/kit_messages.h"
#include "platform/stream_kind.h"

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
    // what it makes of each line. Bytes that are no text are named, as the map readers name them,
    // and so is an empty file: most often a write that never happened, not a brush of nothing.
    if (kind.kind == FileKind::t3dText) return 1;
    if ((kind.kind == FileKind::unknown || kind.kind == FileKind::tooShort) && !bytes.empty() && beginsAsText(bytes))
        return 1;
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
