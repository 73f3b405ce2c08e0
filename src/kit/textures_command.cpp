// `tarvelon-kit textures`: every texture the map stores as an image the editor imports, and
// one script that imports them all under the names the converted brushes carry.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/textures/image_files.h"
#include "engine/textures/import_script.h"
#include "engine/input/input_file.h"
#include "engine/textures/palette.h"
#include "engine/text/text_escape.h"
#include "engine/textures/texture_table.h"
#include "kit/input_messages.h"
#include "kit/kit.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTexturesUsage =
    "usage: tarvelon-kit textures [options] MAP.bsp\n"
    "\n"
    "Writes every texture the map stores as an 8-bit image, each side stretched to a power of\n"
    "two, and <package>-import.txt: 'EXEC <that file>' in the editor's console imports them\n"
    "all into the package under the names 'convert' gives the polygons.\n"
    "\n"
    "options:\n"
    "  -o, --output-dir DIR   write into DIR, made when missing (default: a folder named\n"
    "                         after the package, here)\n"
    "      --palette FILE     the game's 768-byte palette.lmp, or a PAK archive holding\n"
    "                         gfx/palette.lmp such as pak0.pak (default: the built-in palette);\n"
    "                         ignored for textures that carry their own (Half-Life maps)\n"
    "      --format bmp|pcx   the image format (default: bmp)\n"
    "      --package NAME     the package (letters, digits, '_'; default: the map's name)\n"
    "  -h, --help             show this help\n";

struct Request {
    const char* map = nullptr;
    std::string outputDir;
    std::string palette;
    std::string package;
    bool pcx = false;
};

// 1 when the arguments were read; otherwise the exit status is set.
int readArguments(int argc, char** argv, Request& request, int& status) {
    status = kExitUsage;
    ArgCursor args(argc, argv);
    std::string value, error;
    while (!args.done()) {
        if (!args.atOption()) {
            if (args.done()) break;
            const char* operand = args.operand();
            if (request.map) {
                usageError(kTexturesUsage, "textures takes one map; '" + std::string(operand) + "' is a second");
                return 0;
            }
            request.map = operand;
            continue;
        }
        const std::string current(args.current());
        if (args.flag("--help", "-h")) {
            std::fputs(kTexturesUsage, stdout);
            status = kExitOk;
            return 0;
        }
        int found = args.option("--output-dir", "-o", value, error);
        if (found == 0) found = args.option("--palette", {}, value, error);
        if (found == 0) found = args.option("--format", {}, value, error);
        if (found == 0) found = args.option("--package", {}, value, error);
        if (found < 0) {
            usageError(kTexturesUsage, error);
            return 0;
        }
        if (found == 0) {
            usageError(kTexturesUsage, "unknown option '" + current + "'");
            return 0;
        }
        const std::string name = current.substr(0, current.find('='));
        if (name == "--output-dir" || name == "-o") {
            if (value.empty()) {
                usageError(kTexturesUsage, "option '" + name + "' needs a directory, not an empty name");
                return 0;
            }
            request.outputDir = value;
        } else if (name == "--palette") {
            if (value.empty()) {
                usageError(kTexturesUsage, "option '--palette' needs a file, not an empty name");
                return 0;
            }
            request.palette = value;
        } else if (name == "--format") {
            if (value != "bmp" && value != "pcx") {
                usageError(kTexturesUsage, "option '--format' takes bmp or pcx, not '" + value + "'");
                return 0;
            }
            request.pcx = value == "pcx";
        } else {
            // The package is a name in the editor: it must already be one, not be made one here.
            if (const std::string problem = packageProblem(value); !problem.empty()) {
                usageError(kTexturesUsage, problem);
                return 0;
            }
            request.package = value;
        }
    }
    if (!request.map) {
        usageError(kTexturesUsage, "textures: no map given");
        return 0;
    }
    return 1;
}

bool endsWithNoCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The palette into `out`, from a palette.lmp or from the gfx/palette.lmp of a PAK archive
// (the game's pak0.pak, so that nobody has to dig it out); 0 after a message.
int readPaletteFile(const std::string& path, Palette& out) {
    std::error_code ec;
    const bool archive = endsWithNoCase(path, ".pak") && fs::is_regular_file(path, ec);
    const std::string source = archive ? path + "/gfx/palette.lmp" : path;
    // A palette is 768 bytes: a limit of one more tells a longer file from the right one.
    const InputFile in = readInputFile(source, kPaletteFileSize + 1);
    const std::string shown = displayText(path, 200);
    if (in.status == InputStatus::tooLarge) {
        kitError("%s: not a palette: %s", shown.c_str(), paletteSizeProblem(std::size_t(in.size)).c_str());
        return 0;
    }
    if (in.status == InputStatus::noSuchMember && archive) {
        kitError("%s: the archive holds no gfx/palette.lmp", shown.c_str());
        return 0;
    }
    if (in.status != InputStatus::ok) {
        kitError("%s: %s", shown.c_str(), inputProblem(in).c_str());
        return 0;
    }
    if (!readPalette(in.bytes, out)) {
        kitError("%s: not a palette: %s", archive ? (shown + "/gfx/palette.lmp").c_str() : shown.c_str(),
                 paletteSizeProblem(in.bytes.size()).c_str());
        return 0;
    }
    return 1;
}

// `bytes` into `target`, whole or not at all; 0 after a message.
int writeWholeFile(const fs::path& target, const void* bytes, std::size_t size) {
    const std::string shown = target.string();
    AtomicFile file(target);
    std::string error;
    if (!file.open(error)) {
        kitError("%s: cannot create: %s", shown.c_str(), error.c_str());
        return 0;
    }
    errno = 0;
    const bool written = std::fwrite(bytes, 1, size, file.stream()) == size;
    const std::string why = errno ? std::strerror(errno) : "write failed";
    if (!written) {
        file.commit(false, error);
        kitError("%s: cannot write: %s", shown.c_str(), why.c_str());
        return 0;
    }
    if (!file.commit(true, error)) {
        kitError("%s: cannot write: %s", shown.c_str(), error.c_str());
        return 0;
    }
    return 1;
}

// How a message names a texture: its Quake name, or its place when it has none.
std::string shownTexture(const MipTexture& texture, std::size_t entry) {
    if (texture.named && !texture.name.empty()) return "texture '" + texture.name + "'";
    return "texture " + std::to_string(entry) + " of the texture lump";
}

// The faces whose projection names each texture slot, for the slots the map left empty: the
// compiler found no image for them, so a user needs to know where the missing image shows.
std::vector<std::vector<std::int32_t>> facesOfEmptySlots(const Map& map, const MapTextures& textures) {
    std::vector<std::vector<std::int32_t>> faces(textures.entries.size());
    for (std::int32_t f = 0; f < map.faceCount; ++f) {
        const std::uint32_t slot = std::uint32_t(map.texInfos[map.faces[f].texInfo].mipTex);
        if (slot < faces.size() && textures.entries[slot].state == MipTextureState::noTexture) faces[slot].push_back(f);
    }
    return faces;
}

// "face 7", "faces 3, 9 and 12", "faces 3, 9, ... and 40 more": the first few by number.
std::string shownFaces(const std::vector<std::int32_t>& faces) {
    constexpr std::size_t kNamed = 8;
    if (faces.empty()) return "no face uses it";
    std::string text = faces.size() == 1 ? "face " : "faces ";
    const std::size_t named = faces.size() <= kNamed + 1 ? faces.size() : kNamed;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == faces.size() ? " and " : ", ";
        text += std::to_string(faces[i]);
    }
    if (named < faces.size()) text += " and " + std::to_string(faces.size() - named) + " more";
    return "no image for " + text;
}

}  // namespace

int texturesCommand(int argc, char** argv) {
    Request request;
    int status = kExitUsage;
    if (!readArguments(argc, argv, request, status)) return status;

    // Nothing is made for a map or a palette that cannot be used.
    Palette palette = builtinPalette();
    if (!request.palette.empty() && !readPaletteFile(request.palette, palette)) return kExitFailed;
    Map map{};
    if (!loadMap(request.map, map)) return kExitFailed;
    const std::string shownMap = inputName(request.map);
    const std::span<const std::uint8_t> lump(map.textureData.get(), map.textureDataLength());
    try {
        const MapTextures textures = readMapTextures(lump);
        if (textures.state != TextureLumpState::ok) {
            kitError("%s: the texture lump is damaged: %s", shownMap.c_str(), describe(textures.state));
            return kExitFailed;
        }
        const std::string package = packageFor(request.package, request.map);
        const fs::path dir = request.outputDir.empty() ? fs::path(package) : fs::path(request.outputDir);
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir, ec)) {
            kitError("%s: cannot make the output directory: %s", dir.string().c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
            return kExitFailed;
        }
        const fs::path absolute = fs::absolute(dir, ec).lexically_normal();
        if (ec || !scriptablePath(absolute / "x")) {
            kitError("%s: the import script cannot name files in this directory (a '\"' or a line break in its path)",
                     dir.string().c_str());
            return kExitFailed;
        }

        const char* extension = request.pcx ? ".pcx" : ".bmp";
        std::vector<ScriptTexture> script(textures.naming.names.size());
        std::size_t images = 0, skipped = 0, damaged = 0, empty = 0;
        const std::vector<std::vector<std::int32_t>> emptySlotFaces = facesOfEmptySlots(map, textures);
        for (std::size_t i = 0; i < textures.entries.size(); ++i) {
            const MipTexture& texture = textures.entries[i];
            const std::size_t named = textures.nameOf[i];
            if (named != MapTextures::kNoName) {
                script[named].name = textures.naming.names[named];
                script[named].flags = texturePolyFlags(texture.name);
            }
            if (texture.state == MipTextureState::noTexture) {
                ++skipped;
                ++empty;
                kitError("%s: texture slot %zu is empty (the compiler found no image for it): %s", shownMap.c_str(), i,
                         shownFaces(emptySlotFaces[i]).c_str());
                continue;
            }
            if (texture.state != MipTextureState::stored) {
                ++skipped;
                if (isDamaged(texture.state)) {
                    ++damaged;
                    kitError("%s: %s is damaged (%s): no image", shownMap.c_str(), shownTexture(texture, i).c_str(),
                             describe(texture.state));
                } else {
                    kitError("%s: %s is not stored in the map (it is kept in a WAD): no image", shownMap.c_str(),
                             shownTexture(texture, i).c_str());
                }
                continue;
            }
            Palette own;
            const Palette* colours = &palette;
            if (map.texturePalettes) {
                const TexturePaletteState found = readTexturePalette(lump, texture, own);
                if (found == TexturePaletteState::found)
                    colours = &own;
                else
                    kitError("%s: %s has no palette of its own that can be read: drawn with the %s palette",
                             shownMap.c_str(), shownTexture(texture, i).c_str(),
                             request.palette.empty() ? "built-in" : "given");
            }
            const IndexedImage image = stretchToPowerOfTwo(texture.pixels, texture.width, texture.height);
            const std::vector<std::uint8_t> file = request.pcx ? encodePcx(image, *colours) : encodeBmp(image, *colours);
            const fs::path target = absolute / (textures.naming.names[named] + extension);
            if (!writeWholeFile(target, file.data(), file.size())) return kExitFailed;
            script[named].file = target;
            ++images;
        }

        const fs::path scriptPath = absolute / (package + "-import.txt");
        const std::string text = importScript(script, textures.naming.chains, package);
        if (!writeWholeFile(scriptPath, text.data(), text.size())) return kExitFailed;
        // The empty slots only when there are any: the line stays as scripts know it.
        const std::string emptySlots = empty ? " (" + counted(empty, "empty slot", "empty slots") + ")" : "";
        std::printf("wrote %s into %s, %s skipped%s, import script %s\n", counted(images, "image", "images").c_str(),
                    dir.string().c_str(), counted(skipped, "texture", "textures").c_str(), emptySlots.c_str(),
                    scriptPath.string().c_str());
        return damaged ? kExitFailed : kExitOk;
    } catch (const std::bad_alloc&) {
        kitError("out of memory");
        return kExitFailed;
    }
}
