// The UE5 script beside the .glb (`py <file>` in the editor's console, or File > Execute Python
// Script): imports the file into the open level through Interchange's scene import (static
// meshes, materials, textures and the actors that place them, lights included), sets every
// texture it brought to the nearest filter (Quake's square texels), gives the world's meshes
// their own triangles as collision (CTF_USE_COMPLEX_AS_SIMPLE: a level's walls are not convex),
// and logs what it imported. Names and paths are Python string literals that hold any byte
// (pythonString), so nothing from the map or the command line can end one.
#pragma once

#include <string>
#include <string_view>

// `glbPath`: the file as the editor's machine names it (bytes); `folder`: the content folder,
// "/Game/<root>/<package>" (assetFolder).
std::string gltfImportScript(std::string_view glbPath, std::string_view folder);
