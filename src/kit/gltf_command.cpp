// `tarvelon-kit gltf`: the whole map as one binary glTF file of static meshes, with the UE5
// script that imports it through Interchange.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "engine/gltf/gltf_frame.h"
#include "engine/gltf/gltf_scene.h"
#include "engine/gltf/gltf_script.h"
#include "engine/map/entities.h"
#include "engine/textures/import_script.h"
#include "engine/textures/python_script.h"
#include "engine/textures/texture_table.h"
#include "kit/command_line.h"
#include "kit/image_options.h"
#include "kit/kit.h"
#include "kit/kit_messages.h"
#include "kit/map_input.h"
#include "kit/option_values.h"
#include "kit/output_files.h"
#include "kit/texture_slots.h"

namespace fs = std::filesystem;

namespace {

// usageError takes the command's name from the first line, so that line must keep its "usage:
// tarvelon-kit NAME" form. The defaults told here are set in gltfCommand, and the two have to
// change together.
constexpr const char* kGltfUsage =
    "usage: tarvelon-kit gltf [options] MAP.bsp\n"
    "\n"
    "Writes the whole map as one binary glTF 2.0 file (.glb) of static meshes for UE5's\n"
    "Interchange, Blender and the other modern tools: metres, Y up; the world in pieces of\n"
    "1024 map units, the brush entities as nodes of their own carrying their keys, a material\n"
    "per texture with its image (nearest filtering), the player starts, teleport destinations\n"
    "and lights. Beside it <name>-import.py: 'py <that file>' in the UE5 editor's console\n"
    "imports the file into the open level.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE      write FILE, or <map name>.glb in FILE when it is a directory or\n"
    "                         ends in '/'; folders are made when missing (default: <map\n"
    "                         name>.glb here)\n"
    "      --scale N          N x 0.032 metres a map unit (default: N = 1, the newer editors'\n"
    "                         3.2 cm)\n"
    "      --palette FILE     the game's 768-byte palette.lmp, or a PAK archive holding\n"
    "                         gfx/palette.lmp such as pak0.pak (default: the built-in palette);\n"
    "                         ignored for textures that carry their own (Half-Life maps)\n"
    "      --import-root DIR  name the .glb in the script as DIR and its file name, written as\n"
    "                         DIR is (C:\\Maps gives C:\\Maps\\NAME.glb), for an editor on\n"
    "                         another machine (default: where it was written)\n"
    "      --content-root DIR the folder under /Game the assets go in, as /Game/DIR/<name>\n"
    "                         (default: Quake)\n"
    "  -h, --help             show this help\n";

// The path as UTF-8 with forward slashes, whatever the platform's own form: "out/./a/../e1.glb"
// becomes "out/e1.glb". Normalising works on the text alone and never touches the disk. The UTF-8
// string has a character type of its own, which std::string does not accept, so its bytes are
// copied over.
std::string pathBytes(const fs::path& file) {
    const std::u8string text = file.lexically_normal().generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Both outputs are built in memory before either is written, so bad input or a failed build ends
// the command with no file of its own in place. The .glb goes first and the script second, and the
// interrupt and failure messages count on that order.
int gltfCommand(int argc, char** argv) {
    std::string output, palettePath, importRoot, contentRoot = "Quake";
    float n = 1;
    const KitOption options[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--scale", {}, OptionTakes::value, [&](const std::string& v) {
             return parseKitScale(v, n) ? std::string() : "takes a positive number such as 2.5, not '" + v + "'";
         }},
        {"--palette", {}, OptionTakes::value, keepNonEmpty(palettePath, "a file")},
        {"--import-root", {}, OptionTakes::value, [&](const std::string& v) { return takeImportRoot(v, importRoot); }},
        {"--content-root", {}, OptionTakes::value, [&](const std::string& v) {
             // Stored before it is judged: a problem text makes readCommandLine fail, and the
             // command returns before contentRoot is used.
             contentRoot = v;
             return contentRootProblem(v);
         }},
    };
    std::vector<const char*> maps;
    // The takers hold references to the locals above, which therefore have to outlive this walk.
    // Once it succeeds there is one operand, so maps[0] below is there to read.
    if (int status = kExitUsage; !readCommandLine({kGltfUsage, options, "map"}, argc, argv, maps, status)) return status;
    const char* mapPath = maps[0];
    // A .gltf file is the text form with its buffer beside it, which this is not.
    if (output.size() >= 5) {
        std::string tail = output.substr(output.size() - 5);
        // Lowered so that "E1.GLTF" is caught too. The cast matters: tolower is undefined for the
        // negative values a plain char can hold for bytes outside ASCII.
        for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".gltf")
            return usageError(kGltfUsage, "the file is binary glTF: name it .glb, not '" + output + "'");
    }

    // Started after the arguments are read, so the seconds reported at the end cover reading the
    // palette and the map, the building and both writes.
    const auto started = std::chrono::steady_clock::now();
    Palette palette = builtinPalette();
    if (!palettePath.empty() && !readPaletteFile(palettePath, palette)) return kExitFailed;
    Map map{};
    MapEntityText entityText;
    // The entity text is always asked for, because the brush entities, starts, destinations and
    // lights of the scene come from it.
    if (!loadMap(mapPath, map, &entityText)) return kExitFailed;
    const std::string shown = inputName(mapPath);
    if (map.modelCount < 1) {
        kitError("%s: the map has no models, so no world to write", shown.c_str());
        return kExitFailed;
    }
    const std::string base = mapBaseName(mapPath);
    // The place is tried before the work. The script goes beside the file, opened once the file
    // is written: one file at a time is in the making (platform/output_guard.h).
    const fs::path glbPath = outputFileFor(output, (base.empty() ? std::string("map") : base) + ".glb");
    // Taken from the output file, not the map: with -o out/e1.glb, start.bsp gives
    // out/e1-import.py and an asset folder named after e1. The fallback keeps both names from
    // being empty.
    const std::string stem = glbPath.stem().string().empty() ? std::string("map") : glbPath.stem().string();
    std::error_code ec;
    // The script runs in the editor, which has a current directory of its own, so a relative path
    // would not lead it to the file.
    const fs::path absolute = fs::absolute(glbPath, ec).lexically_normal();
    const fs::path scriptPath = glbPath.parent_path() / (stem + "-import.py");
    OutputFile glbFile(glbPath), scriptFile(scriptPath);
    if (!glbFile.open()) return kExitFailed;
    // The first text is for an interrupt while the .glb is in the making, the second for one after
    // it is finished. The numbers are the files written so far and the total: 0 of 2, then 1 of 2.
    sayOnInterrupt(notWrittenText(glbFile.shown() + " and the import script", 0, 2, "file", "files"),
                   notWrittenText("the import script", 1, 2, "file", "files"));

    try {
        // A view of the map's own memory, so `map` has to stay alive and unchanged while it is in
        // use.
        const std::span<const std::uint8_t> lump(map.textureData.get(), map.textureDataLength());
        const MapTextures textures = readMapTextures(lump);
        // A damaged lump ends the command, while empty texture slots only bring a warning further
        // down.
        if (textures.state != TextureLumpState::ok) {
            kitError("%s: the texture lump is damaged: %s; nothing written", shown.c_str(), describe(textures.state));
            return kExitFailed;
        }
        // The text is moved out, so entityText must not be read after this. When it was not read,
        // the scene is built from an empty list.
        EntityList entities(entityText.read ? std::move(entityText.bytes) : std::string());
        GltfSettings settings;
        settings.n = double(n);
        // By the 0.032 metres of the help text, --scale 2 gives 0.064 metres a unit, and a wall of
        // 64 units becomes 4.096 metres long.
        settings.scale = kGltfMetresPerUnit * double(n);
        const GltfResult result = writeGltf(map, entities, textures, palette, settings);
        if (!result.error.empty()) {
            kitError("%s: %s; nothing written", shown.c_str(), result.error.c_str());
            return kExitFailed;
        }
        // Held back until the scene is built, so that a refused map shows its error alone.
        warnEmptyTextureSlots(shown, map, textures);
        const std::string named = importRoot.empty() ? pathBytes(absolute)
                                                     : underImportRoot(importRoot, glbPath.filename().string());
        // Made before the first write, so that running out of memory here cannot leave a .glb
        // without its script.
        const std::string script = gltfImportScript(named, assetFolder(contentRoot, packageName(stem)));
        if (!glbFile.write(result.glb)) {
            reportNotWritten(glbFile.shown() + " and the import script", 0, 2, "file", "files");
            return kExitFailed;
        }
        // The .glb is in place now, so the interrupt texts move on by one file; the old ones would
        // call it missing.
        sayOnInterrupt(notWrittenText("the import script", 1, 2, "file", "files"), "both files written");
        // A failure here still returns kExitFailed although the .glb stays written; the message
        // names the script alone.
        if (!scriptFile.open() || !scriptFile.write(script)) {
            reportNotWritten("the import script", 1, 2, "file", "files");
            return kExitFailed;
        }
        const GltfCounts& c = result.counts;
        std::printf("wrote %s: %s (%s of the tools' textures, %lld without area left out), %s, %s in %s, %s, "
                    "%s, %s, %s, %s, %s, import script %s; %.2f s\n",
                    glbFile.shown().c_str(), counted(std::uint64_t(c.faces), "face", "faces").c_str(),
                    counted(std::uint64_t(c.toolFaces), "face", "faces").c_str(), static_cast<long long>(c.flatFaces),
                    counted(std::uint64_t(c.triangles), "triangle", "triangles").c_str(),
                    counted(std::uint64_t(c.meshes), "mesh", "meshes").c_str(),
                    counted(std::uint64_t(c.worldPieces), "world piece", "world pieces").c_str(),
                    counted(std::uint64_t(c.materials), "material", "materials").c_str(),
                    counted(std::uint64_t(c.images), "image", "images").c_str(),
                    counted(std::uint64_t(c.brushEntities), "brush entity", "brush entities").c_str(),
                    counted(std::uint64_t(c.starts), "start", "starts").c_str(),
                    counted(std::uint64_t(c.destinations), "teleport destination", "teleport destinations").c_str(),
                    counted(std::uint64_t(c.lights), "light", "lights").c_str(), scriptFile.shown().c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return kExitOk;
    } catch (const std::bad_alloc&) {
        kitError("%s: out of memory", shown.c_str());
        return kExitFailed;
    }
}
