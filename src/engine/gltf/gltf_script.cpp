/*
 * Builds the text of a Python import script by writing a few data lines in front of a fixed body.
 * The body reads the file, folder and name marker as module globals, so only those lines differ
 * from one export to another. Nothing is run or written to disk here; the caller gets the text.
 */
#include "engine/gltf/gltf_script.h"

#include "engine/textures/python_script.h"

namespace {

// The script's fixed body, after its data: plain Python 3 that the editor's interpreter runs.
constexpr const char* kScriptBody = R"PY(

def imported(kind):
    registry = unreal.AssetRegistryHelpers.get_asset_registry()
    found = []
    for data in registry.get_assets_by_path(FOLDER, recursive=True):
        asset = data.get_asset()
        if isinstance(asset, kind):
            found.append(asset)
    return found


def main():
    manager = unreal.InterchangeManager.get_interchange_manager_scripted()
    source = unreal.InterchangeManager.create_source_data(GLB_FILE)
    parameters = unreal.ImportAssetParameters()
    parameters.is_automated = True
    manager.import_scene(FOLDER, source, parameters)

    textures = imported(unreal.Texture2D)
    for texture in textures:
        texture.set_editor_property("filter", unreal.TextureFilter.TF_NEAREST)
        unreal.EditorAssetLibrary.save_loaded_asset(texture)
    meshes = imported(unreal.StaticMesh)
    world = 0
    for mesh in meshes:
        # The world's pieces are world_I_J_K; the importer may put a prefix in front.
        if WORLD_PIECE not in mesh.get_name():
            continue
        body = mesh.get_editor_property("body_setup")
        if body is not None:
            body.set_editor_property("collision_trace_flag", unreal.CollisionTraceFlag.CTF_USE_COMPLEX_AS_SIMPLE)
        unreal.EditorAssetLibrary.save_loaded_asset(mesh)
        world += 1
    materials = imported(unreal.MaterialInterface)
    unreal.log("imported " + GLB_FILE + " into " + FOLDER + ": " + str(len(meshes)) + " static meshes (" +
               str(world) + " of the world, colliding on their own triangles), " + str(len(materials)) +
               " materials, " + str(len(textures)) + " textures (nearest filter)")


main()
)PY";

}  // namespace

std::string gltfImportScript(std::string_view glbPath, std::string_view folder) {
    std::string out =
        "# The map as static meshes for UE5: `py <this file>` in the editor's console imports the .glb\n"
        "# below into the open level through Interchange, sets its textures to the nearest filter and the\n"
        "# world's meshes to collide on their own triangles. Written by tarvelon-kit gltf.\n"
        "import unreal\n\n";
    // Both values pass through pythonString, which adds the quotes, so none are written here.
    out += "GLB_FILE = " + pythonString(glbPath) + "\n";
    out += "FOLDER = " + pythonString(folder) + "\n";
    // Has to match the start of the piece names given by the scene builder, such as world_0_1_0.
    // If they part, the script finds no world meshes and sets no collision on them.
    out += "WORLD_PIECE = \"world_\"\n";
    // Goes last because it ends by calling main(), which needs the import and the three globals in
    // place.
    out += kScriptBody;
    return out;
}
