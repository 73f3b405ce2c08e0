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

#include "engine/generation/editor_generation.h"
#include "engine/textures/image_files.h"
#include "engine/textures/import_script.h"
#include "engine/input/input_file.h"
#include "engine/textures/palette.h"
#include "engine/textures/python_script.h"
#include "engine/text/text_escape.h"
#include "engine/textures/texture_table.h"
#include "kit/input_messages.h"
#include "kit/command_line.h"
#include "kit/image_options.h"
#include "kit/kit.h"
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "kit/option_values.h"
#include "kit/output_files.h"
#include "kit/texture_slots.h"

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
    "      --map FILE.t3d     ue4, ue5: the map file the script imports into the open level; it\n"
    "                         must be there\n"
    "      --content-root DIR ue4, ue5: the folder under /Game the packages are in (default:\n"
    "                         Quake)\n"
    "      --palette FILE     the game's 768-byte palette.lmp, or a PAK archive holding\n"
    "                         gfx/palette.lmp such as pak0.pak (default: the built-in palette);\n"
    "                         ignored for textures that carry their own (Half-Life maps)\n"
    "      --format bmp|pcx   the image format (default: bmp)\n"
    "      --package NAME     the package (letters, digits, '_'; default: the map's name)\n"
    "      --import-root DIR  name each image and the --map file in the script as DIR and its\n"
    "                         file name, written as DIR is (C:\\Maps\\e1m1 gives\n"
    "                         C:\\Maps\\e1m1\\NAME.bmp), for an editor on another machine\n"
    "                         (default: where they are on this one)\n"
    "  -h, --help             show this help\n";

// The command line as read. An empty string means that the option was not given, and
// texturesCommand then picks the default where the value is used.
struct Request {
    const char* map = nullptr;
    std::string outputDir;
    std::string palette;
    std::string package;
    std::string importRoot;  // empty: the script names the files where they were written
    bool pcx = false;
    EditorGeneration editor = EditorGeneration::ue1;
    std::string mapFile;      // the newer editors' map to import; empty: none
    std::string contentRoot;  // empty: not given
};

// True when `path` (--map) names a file here; false after a message.
bool mapFileThere(const std::string& path) {
    // With an error code status does not throw. A path that is missing or can't be examined is
    // neither a regular file nor a directory, so it reaches the last message.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const std::string shown = displayText(path, 200);
    if (fs::is_regular_file(status)) return true;
    if (fs::is_directory(status))
        kitError("%s: is a directory, not the map file for --map; nothing written", shown.c_str());
    else
        kitError("%s: no such file: --map names the map file 'tarvelon-kit map --editor' wrote, for the script to "
                 "import; nothing written", shown.c_str());
    return false;
}

// 1 when the arguments were read; otherwise the exit status is set.
int readArguments(int argc, char** argv, Request& request, int& status) {
    // The handlers store straight into `request` and return the complaint as text; an empty string
    // means that the value was accepted.
    const KitOption options[] = {
        {"--output-dir", "-o", OptionTakes::value, keepNonEmpty(request.outputDir, "a directory")},
        {"--palette", {}, OptionTakes::value, keepNonEmpty(request.palette, "a file")},
        {"--format", {}, OptionTakes::value, [&](const std::string& v) {
             // Set before the value is checked: any word but "pcx" gives false here, and the next
             // line rejects those that aren't "bmp" either.
             request.pcx = v == "pcx";
             return v == "bmp" || v == "pcx" ? std::string() : "takes bmp or pcx, not '" + v + "'";
         }},
        // The package is a name in the editor: it must already be one, not be made one here.
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, request.package); }},
        {"--import-root", {}, OptionTakes::value, [&](const std::string& v) { return takeImportRoot(v, request.importRoot); }},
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
    // Tested only after all options are read, so --map may stand before --editor on the command
    // line. This also keeps mapFile empty whenever the older script is written, which has no place
    // for it.
    if (!editorTraits(request.editor).newer && !(request.mapFile.empty() && request.contentRoot.empty())) {
        // When both options were given, the message names --map.
        usageError(kTexturesUsage, std::string("option '") + (request.mapFile.empty() ? "--content-root" : "--map") +
                                       "' is for the newer editors: give --editor ue5 or ue4 with it");
        return 0;
    }
    return 1;
}

// How a message names a texture: its Quake name, or its place when it has none.
std::string shownTexture(const MipTexture& texture, std::size_t entry) {
    // An entry may have no usable name, for instance when it is damaged. Its index in the table
    // then identifies it.
    if (texture.named && !texture.name.empty()) return "texture '" + texture.name + "'";
    return "texture " + std::to_string(entry) + " of the texture lump";
}

// "face 7", "faces 3, 9 and 12", "faces 3, 9, ... and 40 more": the first few by number.
std::string shownFaces(const std::vector<std::int32_t>& faces) {
    constexpr std::size_t kNamed = 8;
    if (faces.empty()) return "no face uses it";
    std::string text = faces.size() == 1 ? "face " : "faces ";
    // Nine faces are all listed; ten give eight numbers "and 2 more". The rest is thus never a
    // single face, which could as well have been named.
    const std::size_t named = faces.size() <= kNamed + 1 ? faces.size() : kNamed;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == faces.size() ? " and " : ", ";
        text += std::to_string(faces[i]);
    }
    if (named < faces.size()) text += " and " + std::to_string(faces.size() - named) + " more";
    return "no image for " + text;
}

}  // namespace

// Checks the palette, the --map file, the map and its texture lump before it makes the folder,
// then writes the images one by one and the script last, because the script names the images. One
// failed write ends the run, while a texture that can't be drawn is reported and skipped.
int texturesCommand(int argc, char** argv) {
    Request request;
    // readArguments leaves the status alone when it rejects an option meant for the newer editors,
    // so this starting value is what the command returns then.
    int status = kExitUsage;
    if (!readArguments(argc, argv, request, status)) return status;

    // Nothing is made for a map or a palette that cannot be used.
    Palette palette = builtinPalette();
    if (!request.palette.empty() && !readPaletteFile(request.palette, palette)) return kExitFailed;
    // The map file the script imports must be there now: a name that reaches nothing would
    // only show as a failed import inside the editor.
    if (!request.mapFile.empty() && !mapFileThere(request.mapFile)) return kExitFailed;
    Map map{};
    if (!loadMap(request.map, map)) return kExitFailed;
    const std::string shownMap = inputName(request.map);
    // A view into the map's own buffer. `map` must outlive it, as the lump is read again for each
    // texture that may carry its own palette.
    const std::span<const std::uint8_t> lump(map.textureData.get(), map.textureDataLength());
    try {
        const MapTextures textures = readMapTextures(lump);
        // A lump that can't be read as a whole stops the run here, before a folder exists. Damage
        // to a single texture is handled in the loop instead and doesn't stop the others.
        if (textures.state != TextureLumpState::ok) {
            kitError("%s: the texture lump is damaged: %s", shownMap.c_str(), describe(textures.state));
            return kExitFailed;
        }
        const std::string package = packageFor(request.package, request.map);
        const fs::path dir = request.outputDir.empty() ? fs::path(package) : fs::path(request.outputDir);
        OutputFolder folder;
        if (!folder.make(dir)) return kExitFailed;
        std::error_code ec;
        // The script is run from the editor, whose current directory need not be this one, so
        // files are named by absolute path. Normalizing removes "." and ".." steps by text alone,
        // without following links.
        const fs::path absolute = fs::absolute(dir, ec).lexically_normal();
        // The "x" stands in for a file name, so that the test sees a path shaped like those the
        // script will hold. With an import root this directory never appears in the script, and
        // its characters don't matter.
        if (ec || (request.importRoot.empty() && !scriptablePath(absolute / "x"))) {
            kitError("%s: the import script cannot name files in this directory (a '\"' or a line break in its path)",
                     dir.string().c_str());
            return kExitFailed;
        }

        // The map file as the script names it, inside the console command's quotes: under the
        // import root as the images are, else where it is.
        fs::path mapFile;
        if (!request.mapFile.empty()) {
            mapFile = fs::absolute(request.mapFile, ec).lexically_normal();
            // Only the file name is kept under the import root: with --import-root C:\Maps, a map
            // file out/e1m1.t3d is named as e1m1.t3d in C:\Maps. Its local directory means nothing
            // on the other machine.
            if (!ec && !request.importRoot.empty())
                mapFile = fs::path(underImportRoot(request.importRoot, mapFile.filename().string()));
            // Tested on the final form, after the import root has been applied, because that is
            // the text placed between quotes. A quote or a line break would end the quoted text
            // early.
            if (ec || mapFile.string().find_first_of("\"\r\n") != std::string::npos) {
                kitError("%s: the import script cannot name this map file (a '\"' or a line break in its path)",
                         displayText(request.mapFile, 200).c_str());
                return kExitFailed;
            }
        }

        const char* extension = request.pcx ? ".pcx" : ".bmp";
        // Indexed by name, not by texture entry; nameOf leads from one to the other. A named
        // texture without an image keeps its name and flags here, but its file stays empty.
        std::vector<ScriptTexture> script(textures.naming.names.size());
        std::size_t images = 0, skipped = 0, damaged = 0, stored = 0, empty = 0;
        // Counted ahead of the loop so that progress messages can give the total from the first
        // image on. Only stored entries can become images, so the others are left out.
        for (const MipTexture& texture : textures.entries) stored += texture.state == MipTextureState::stored;
        const std::vector<std::vector<std::int32_t>> emptySlotFaces = facesOfEmptySlots(map, textures);
        for (std::size_t i = 0; i < textures.entries.size(); ++i) {
            const MipTexture& texture = textures.entries[i];
            const std::size_t named = textures.nameOf[i];
            if (named != MapTextures::kNoName) {
                script[named].name = textures.naming.names[named];
                // The flags come from the texture's name in the map, not from the name chosen for
                // the editor on the line above.
                script[named].flags = texturePolyFlags(texture.name);
            }
            // Tested before the general case below, so that an empty slot is reported with its
            // faces and isn't taken for a texture kept in a WAD.
            if (texture.state == MipTextureState::noTexture) {
                ++skipped;
                ++empty;
                kitError("%s: %s: %s", shownMap.c_str(), emptySlotPhrase(i).c_str(), shownFaces(emptySlotFaces[i]).c_str());
                continue;
            }
            if (texture.state != MipTextureState::stored) {
                ++skipped;
                // Damage is counted apart because it makes the whole command fail at the end. A
                // texture kept in a WAD is a normal state of a map and leaves the exit status
                // alone.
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
            // Points at the shared palette again for every texture, so one texture's own colours
            // never carry over to the next. `own` lives as long as this pass of the loop, which
            // covers the encoding below.
            const Palette* colours = &palette;
            if (map.texturePalettes) {
                const TexturePaletteState found = readTexturePalette(lump, texture, own);
                // A palette that can't be read doesn't cost the image: the pointer stays on the
                // given or built-in palette and the message says which one was used.
                if (found == TexturePaletteState::found)
                    colours = &own;
                else
                    kitError("%s: %s has no palette of its own that can be read: drawn with the %s palette",
                             shownMap.c_str(), shownTexture(texture, i).c_str(),
                             request.palette.empty() ? "built-in" : "given");
            }
            const IndexedImage image = stretchToPowerOfTwo(texture.pixels, texture.width, texture.height);
            const std::vector<std::uint8_t> file = request.pcx ? encodePcx(image, *colours) : encodeBmp(image, *colours);
            // Relies on every stored texture having an entry in nameOf, since the index is used
            // here without another test. The same index later receives the file for the script.
            const std::string name = textures.naming.names[named] + extension;
            OutputFile out(absolute / name);
            // What is left unwritten without this image, and once it is written.
            const std::size_t after = stored - images - 1;
            const std::string rest = (after ? counted(after, "more image", "more images") + " and " : "") + std::string("the import script");
            const std::string unwritten = out.shown() + (after ? ", " : " and ") + rest;
            // Renewed for each image and set before the file is opened, so that an interrupt is
            // answered with the current counts. The first text holds while this image is
            // unwritten, the second once it is there.
            sayOnInterrupt(notWrittenText(unwritten, images, stored, "image", "images"),
                           notWrittenText(rest, images + 1, stored, "image", "images"));
            if (!out.open() || !out.write({reinterpret_cast<const char*>(file.data()), file.size()})) {
                reportNotWritten(unwritten, images, stored, "image", "images");
                return kExitFailed;
            }
            // Reached only after a complete write. A run that fails on its first image returns
            // without having called it.
            folder.keep();
            // The image is written under the local directory in either case; the import root
            // changes only the path the script holds for it.
            script[named].file = request.importRoot.empty() ? absolute / name : fs::path(underImportRoot(request.importRoot, name));
            ++images;
        }

        const bool newer = editorTraits(request.editor).newer;
        const ScriptPaths paths = request.importRoot.empty() ? ScriptPaths::here : ScriptPaths::asGiven;
        const fs::path scriptPath = absolute / (package + (newer ? "-import.py" : "-import.txt"));
        // Textures without an image are passed along too, with an empty file. The older script
        // also takes the naming chains, the newer one the content root and the map file, which is
        // empty when --map wasn't given.
        const std::string text =
            newer ? pythonImportScript(script, request.contentRoot.empty() ? "Quake" : request.contentRoot, package, mapFile, paths)
                  : importScript(script, textures.naming.chains, package, paths);
        OutputFile out(scriptPath);
        sayOnInterrupt(notWrittenText("the import script", images, stored, "image", "images"),
                       counted(images, "image", "images") + " and the import script written");
        if (!out.open() || !out.write(text)) {
            reportNotWritten("the import script", images, stored, "image", "images");
            return kExitFailed;
        }
        // Needed here as well as in the loop: a map without a single stored texture still gets a
        // script, and then this is the first call.
        folder.keep();
        // The empty slots only when there are any: the line stays as scripts know it.
        const std::string emptySlots = empty ? " (" + counted(empty, "empty slot", "empty slots") + ")" : "";
        // The skipped count includes empty slots, damaged textures and those kept in a WAD; the
        // figure in brackets is the share of empty slots, not an addition to it.
        std::printf("wrote %s into %s, %s skipped%s, import script %s\n", counted(images, "image", "images").c_str(),
                    dir.string().c_str(), counted(skipped, "texture", "textures").c_str(), emptySlots.c_str(),
                    scriptPath.string().c_str());
        // Damaged textures give a failing status although the other images and the script have
        // been written, so a calling script can notice them.
        return damaged ? kExitFailed : kExitOk;
    } catch (const std::bad_alloc&) {
        // Covers everything from reading the texture table to the last message. Images already
        // written at that point are not mentioned.
        kitError("%s: out of memory", shownMap.c_str());
        return kExitFailed;
    }
}
