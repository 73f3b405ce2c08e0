// What the commands that write images and an import script share: the palette they read and
// the folder the script names the files in.
#pragma once

#include <string>

#include "engine/textures/palette.h"

// --palette FILE: the palette into `out`, from a palette.lmp or from the gfx/palette.lmp of a
// PAK archive (the game's pak0.pak, so that nobody has to dig it out); 0 after a message.
int readPaletteFile(const std::string& path, Palette& out);

// --import-root DIR: any text the script can carry (the editor's machine may name folders in a
// way this one cannot check); what is wrong with it, as a taker says it.
std::string takeImportRoot(const std::string& value, std::string& root);

// The file as the editor's machine names it: the root, the separator the root uses (its last
// one; a backslash when it has none, as the editor runs on Windows), the file's name.
std::string underImportRoot(const std::string& root, const std::string& name);
