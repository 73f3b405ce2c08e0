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
#include "engine/textures/python_script.h"
#include "engine/text/text_escape.h"
#include "engine/textures/texture_table.h"
#include "kit/input_messages.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTexturesUsage =
    "usage: tarvelon-kit textures [options] MAP.bsp\n"
    "\n"
    "Writes every texture the map stores as an 8-bit image, each side stretched to a power of\n"
    "two, and <package>-import.txt: 'EXEC <that file>' in the editor's console imports them\n"
    "all into the package under the names 'convert' gives the polygons. For the newer editors\n"
    "(--editor ue5 or ue4) <package>-import.py instead: 'py <that file>' in the editor's\n"
    "console imports them into /Game/<root>/<package>/ with a material M_<name> for each, and\n"
    "with --map imports the map file written by 'map --editor' and builds its geometry.\n"
    "\n"
    "options:\n"
    "  -o, --output-dir DIR   write into DIR, made when missing (default: a folder named\n"
    "                         after the package, here)\n"
    "      --editor ue1|ue4|ue5\n"
    "                         the editor to import into (default: ue1, the first generation)\n"
    "      --map FILE.t3d     ue4, ue5: the map file the script imports into the open level\n"
    "      --content-root DIR ue4, ue5: the folder under /Game the packages are in (default:\n"
    "                         Quake)\n"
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
    WholeMapEditor editor = WholeMapEditor::ue1;
    std::string mapFile;      // the newer editors' map to import; empty: none
    std::string contentRoot;  // empty: not given
};

// 1 when the arguments were read; otherwise the exit status is set.
int readArguments(int argc, char** argv, Request& request, int& status) {
    const KitOption options[] = {
        {"--output-dir", "-o", OptionTakes::value, keepNonEmpty(request.outputDir, "a directory")},
        {"--palette", {}, OptionTakes::value, keepNonEmpty(request.palette, "a file")},
        {"--format", {}, OptionTakes::value, [&](const std::string& v) {
             request.pcx = v == "pcx";
             return v == "bmp" || v == "pcx" ? std::string() : "takes bmp or pcx, not '" + v + "'";
         }},
        // The package is a name in the editor: it must already be one, not be made one here.
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, request.package); }},
        {"--editor", {}, OptionTakes::value, [&](const std::string& v) { return takeEditor(v, request.editor); }},
        {"--map", {}, OptionTakes::value, keepNonEmpty(request.mapFile, "a file")},
        {"--content-root", {}, OptionTakes::value, [&](const std::string& v) {
             request.contentRoot = v;
             return contentRootProblem(v);
         }},
    };
    std::vector<const char*> maps;
    if (!readCommandLine({kTexturesUsage, options, "map"}, argc, argv, maps, status)) return 0;
    request.map = maps[0];
    if (request.editor == WholeMapEditor::ue1 && !(request.mapFile.empty() && request.contentRoot.empty())) {
        usageError(kTexturesUsage, std::string("option '") + (request.mapFile.empty() ? "--content-root" : "--map") +
                                       "' is for the newer editors: give --editor ue5 or ue4 with it");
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

        // The map file as the script names it: absolute, and inside the console command's quotes.
        fs::path mapFile;
        if (!request.mapFile.empty()) {
            mapFile = fs::absolute(request.mapFile, ec).lexically_normal();
            if (ec || !scriptablePath(mapFile)) {
                kitError("%s: the import script cannot name this map file (a '\"' or a line break in its path)",
                         displayText(request.mapFile, 200).c_str());
                return kExitFailed;
            }
        }

        const char* extension = request.pcx ? ".pcx" : ".bmp";
        std::vector<ScriptTexture> script(textures.naming.names.size());
        std::size_t images = 0, skipped = 0, damaged = 0;
        for (std::size_t i = 0; i < textures.entries.size(); ++i) {
            const MipTexture& texture = textures.entries[i];
            const std::size_t named = textures.nameOf[i];
            if (named != MapTextures::kNoName) {
                script[named].name = textures.naming.names[named];
                script[named].flags = texturePolyFlags(texture.name);
            }
            if (texture.state == MipTextureState::noTexture) continue;  // the compiler's empty slot names nothing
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

        const bool newer = request.editor != WholeMapEditor::ue1;
        const fs::path scriptPath = absolute / (package + (newer ? "-import.py" : "-import.txt"));
        const std::string text =
            newer ? pythonImportScript(script, request.contentRoot.empty() ? "Quake" : request.contentRoot, package, mapFile)
                  : importScript(script, textures.naming.chains, package);
        if (!writeWholeFile(scriptPath, text.data(), text.size())) return kExitFailed;
        std::printf("wrote %zu %s into %s, %zu %s skipped, import script %s\n", images,
                    images == 1 ? "image" : "images", dir.string().c_str(), skipped,
                    skipped == 1 ? "texture" : "textures", scriptPath.string().c_str());
        return damaged ? kExitFailed : kExitOk;
    } catch (const std::bad_alloc&) {
        kitError("out of memory");
        return kExitFailed;
    }
}
