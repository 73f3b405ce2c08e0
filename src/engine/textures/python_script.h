// The newer editors' side of the textures (UE4, UE5): where the imported images and their
// materials live, and the Python script that makes them. For the textures command, which
// writes the script, and the newer map writer, which names the materials.
//
// Assets: image <name> becomes the texture /Game/<root>/<package>/T_<name> and the material
// M_<name> beside it, which samples it into Base Color; brushes name the material by its object
// path. T_ and M_ keep a texture from taking the name of another texture's material.
//
// The script (`py FILE` in the editor's console, or File > Execute Python Script) imports every
// image in one batch of automated tasks, sets each texture to the nearest filter without
// mipmaps, makes or remakes its material (a sky's, whose texture name starts with sky as the
// flags say, unlit and translucent at full opacity: drawn as Quake draws it, and no shadow
// for the sun), saves both, loads every material and keeps the
// references (the map import finds a material only among loaded objects), and then, when a map
// file is given, imports it into the open level (`MAP IMPORTADD`) and rebuilds the geometry
// (`MAP REBUILD`: the import does not). Every name and path is written as a Python string
// literal that holds any byte (pythonString), so that no text from the map or the command line
// can end a literal; the map's path is also inside a console command's quotes, so it must be
// scriptable (import_script.h).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "engine/textures/import_script.h"

// The content root (`--content-root`): folders under /Game, names as a package is named
// (texture_names.h), joined by '/'. What is wrong with it as an option taker says it
// ("takes folders ..."), empty when it is one.
std::string contentRootProblem(std::string_view root);

// "/Game/<root>/<package>": the folder the textures and materials go into.
std::string assetFolder(std::string_view root, std::string_view package);
// "/Game/<root>/<package>/M_<name>.M_<name>": the material's object path.
std::string materialPath(std::string_view root, std::string_view package, std::string_view name);

// `text` (UTF-8, or any bytes) as a double-quoted Python 3 string literal of printable ASCII:
// valid UTF-8 becomes its code points (\u, \U), a byte that is not part of valid UTF-8 the
// surrogate U+DC80..U+DCFF that Python's "surrogateescape" makes of it, so that a path of any
// bytes reaches the file system as it was.
std::string pythonString(std::string_view text);

// Textures without a file are left out. `mapFile` empty: no map import.
std::string pythonImportScript(std::span<const ScriptTexture> textures, std::string_view root,
                               std::string_view package, const std::filesystem::path& mapFile,
                               ScriptPaths paths = ScriptPaths::here);
