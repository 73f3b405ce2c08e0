/*
 * Builds the text of a Python script that imports a map's textures into the editor, along with the
 * asset paths that go with it. pythonImportScript writes a few variables from its arguments and
 * then appends the fixed kScriptBody, which reads them as globals. Text from the caller enters the
 * script only through pythonString, so quoting is decided in one place. assetFolder gives both the
 * script's FOLDER and the start of materialPath, which keeps the materials the script makes at the
 * paths materialPath returns.
 */
#include "engine/textures/python_script.h"

#include <cstdint>
#include <cstdio>

#include "engine/text/utf8.h"
#include "engine/textures/texture_names.h"

namespace {

void appendCodePoint(std::string& out, std::uint32_t code) {
    char buffer[16];
    if (code < 0x100) std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(code));
    else if (code < 0x10000) std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(code));
    else std::snprintf(buffer, sizeof buffer, "\\U%08x", unsigned(code));
    out += buffer;
}

// The path with '.' and '..' folded by its text alone and '/' as the separator, in UTF-8. The copy
// is needed because u8string holds char8_t, which does not convert to std::string.
std::string pathBytes(const std::filesystem::path& file) {
    const std::u8string text = file.lexically_normal().generic_u8string();
    return std::string(text.begin(), text.end());
}

// The script's fixed part, after its data: plain Python 3 that the editor's interpreter runs.
constexpr const char* kScriptBody = R"PY(

def import_images(asset_tools):
    tasks = []
    for name, image in TEXTURES:
        task = unreal.AssetImportTask()
        task.set_editor_property("filename", image)
        task.set_editor_property("destination_path", FOLDER)
        task.set_editor_property("destination_name", "T_" + name)
        task.set_editor_property("automated", True)
        task.set_editor_property("replace_existing", True)
        task.set_editor_property("save", True)
        tasks.append(task)
    asset_tools.import_asset_tasks(tasks)


def texture_of(name):
    path = FOLDER + "/T_" + name
    texture = unreal.EditorAssetLibrary.load_asset(path)
    if texture is None:
        raise RuntimeError("the image of " + name + " was not imported as " + path)
    # Quake's look: each texel a square, one level only.
    texture.set_editor_property("filter", unreal.TextureFilter.TF_NEAREST)
    texture.set_editor_property("mip_gen_settings", unreal.TextureMipGenSettings.TMGS_NO_MIPMAPS)
    unreal.EditorAssetLibrary.save_asset(path)
    return texture


def sky_material(material, sample):
    # Quake draws its sky unlit, and the sun comes in through it: translucent at full opacity
    # looks the same as opaque but casts no shadow.
    editing = unreal.MaterialEditingLibrary
    try:
        material.set_editor_property("blend_mode", unreal.BlendMode.BLEND_TRANSLUCENT)
        material.set_editor_property("shading_model", unreal.MaterialShadingModel.MSM_UNLIT)
        editing.connect_material_property(sample, "RGB", unreal.MaterialProperty.MP_EMISSIVE_COLOR)
    except (AttributeError, TypeError, ValueError) as error:
        unreal.log_warning("sky material " + material.get_name() + " left opaque: " + str(error))
        editing.connect_material_property(sample, "RGB", unreal.MaterialProperty.MP_BASE_COLOR)


def material_for(asset_tools, name, texture):
    path = FOLDER + "/M_" + name
    editing = unreal.MaterialEditingLibrary
    if unreal.EditorAssetLibrary.does_asset_exist(path):
        material = unreal.EditorAssetLibrary.load_asset(path)
        editing.delete_all_material_expressions(material)
    else:
        material = asset_tools.create_asset("M_" + name, FOLDER, unreal.Material, unreal.MaterialFactoryNew())
    sample = editing.create_material_expression(material, unreal.MaterialExpressionTextureSample, -384, 0)
    sample.set_editor_property("texture", texture)
    if name in SKY:
        sky_material(material, sample)
    else:
        editing.connect_material_property(sample, "RGB", unreal.MaterialProperty.MP_BASE_COLOR)
    editing.recompile_material(material)
    unreal.EditorAssetLibrary.save_asset(path)
    return material


def main():
    asset_tools = unreal.AssetToolsHelpers.get_asset_tools()
    import_images(asset_tools)
    for name, image in TEXTURES:
        material_for(asset_tools, name, texture_of(name))
    # The map import looks a material up only among loaded objects: load each, keep them all.
    materials = [unreal.EditorAssetLibrary.load_asset(FOLDER + "/M_" + name) for name, image in TEXTURES]
    if MAP_FILE is not None:
        unreal.SystemLibrary.execute_console_command(None, 'MAP IMPORTADD FILE="' + MAP_FILE + '"')
        unreal.SystemLibrary.execute_console_command(None, "MAP REBUILD")
    unreal.log("imported " + str(len(materials)) + " textures into " + FOLDER)
    return materials


LOADED_MATERIALS = main()
)PY";

}  // namespace

std::string contentRootProblem(std::string_view root) {
    bool sound = !root.empty() && root.size() <= 255;
    // The bound is <= so that a trailing '/' is seen: for "Maps/" the second round starts at 5,
    // the size, finds an empty folder and fails. Without one, `at` ends one past the size and the
    // loop stops.
    for (std::size_t at = 0; sound && at <= root.size();) {
        std::size_t slash = root.find('/', at);
        if (slash == std::string_view::npos) slash = root.size();
        const std::string_view folder = root.substr(at, slash - at);
        // A folder passes only when packageName would leave it unchanged, so the naming rules are
        // not repeated here.
        sound = !folder.empty() && packageName(folder) == folder;
        at = slash + 1;
    }
    if (sound) return {};
    return "takes folders of letters, digits and '_' joined by '/' (such as Quake or "
           "Maps/Quake), not '" + std::string(root) + "'";
}

// Joins its arguments unchecked; a root should have passed contentRootProblem first.
std::string assetFolder(std::string_view root, std::string_view package) {
    return "/Game/" + std::string(root) + "/" + std::string(package);
}

// The name appears twice because an object path is the asset's package, a dot and the object
// inside it: /Game/Quake/e1m1/M_wall.M_wall. The "M_" must match the one in kScriptBody.
std::string materialPath(std::string_view root, std::string_view package, std::string_view name) {
    const std::string material = "M_" + std::string(name);
    return assetFolder(root, package) + "/" + material + "." + material;
}

std::string pythonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        // Unsigned, because a plain char may be signed and bytes from 0x80 up would then compare
        // as negative.
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
            ++at;
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            ++at;
        } else if (c < 0x80) {
            appendCodePoint(out, c);
            ++at;
        } else {
            std::uint32_t code = 0;
            const std::size_t length = utf8Sequence(text, at, code);
            appendCodePoint(out, length ? code : 0xDC00 + c);
            at += length ? length : 1;
        }
    }
    return out + "\"";
}

std::string pythonImportScript(std::span<const ScriptTexture> textures, std::string_view root,
                               std::string_view package, const std::filesystem::path& mapFile,
                               ScriptPaths paths) {
    // With asGiven the path is written exactly as the caller holds it; otherwise pathBytes
    // normalizes it first.
    const auto named = [paths](const std::filesystem::path& file) {
        return pythonString(paths == ScriptPaths::asGiven ? file.string() : pathBytes(file));
    };
    std::string out =
        "# The map's textures for the newer editors: `py <this file>` in the editor's console imports each\n"
        "# image, makes its material and, when a map file is named below, imports the map into the open\n"
        "# level and builds its geometry. Written by tarvelon-kit textures.\n"
        "import unreal\n\n";
    // FOLDER, TEXTURES, SKY and MAP_FILE are the names kScriptBody reads, so renaming one means
    // changing both.
    out += "FOLDER = " + pythonString(assetFolder(root, package)) + "\n";
    out += "TEXTURES = [\n";
    for (const ScriptTexture& t : textures)
        if (!t.file.empty()) out += "    (" + pythonString(t.name) + ", " + named(t.file) + "),\n";
    out += "]\n";
    out += "SKY = [";
    bool first = true;
    // The same file test as for TEXTURES, so SKY holds no name the script does not import. `first`
    // is cleared only when a name is written, which puts ", " between names and never before the
    // first.
    for (const ScriptTexture& t : textures)
        if (!t.file.empty() && (t.flags & kPolyFakeBackdrop)) out += (first ? "" : ", ") + pythonString(t.name), first = false;
    out += "]\n";
    // None, without quotes, is what makes main() skip the map import.
    out += "MAP_FILE = " + (mapFile.empty() ? std::string("None") : named(mapFile)) + "\n";
    // Must come last: the body ends by calling main(), which needs every variable above. An image
    // that failed to import raises an error in texture_of, before the map import is reached.
    out += kScriptBody;
    return out;
}
