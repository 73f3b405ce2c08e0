// The editor script of the textures command: `EXEC <file>` in the editor's console imports
// every image the command wrote into one package, with its poly flags and animation links.
//
// One line per image, CR LF after each (the editor runs on Windows and splits lines on CR, LF
// or both, so CR LF is right wherever the script was made):
//   TEXTURE IMPORT FILE=<path> NAME=<name> PACKAGE=<package> MIPS=1 FLAGS=<n>[ NEXT=<name>]
// FILE is the image's absolute path in the platform's form (backslashes on Windows), in
// double quotes when it holds a blank.
//
// Order: the textures' order, except that an animation chain's frames are written together,
// at the place of its first-listed frame, last frame first: NEXT= can only name a texture that
// is already loaded, and each frame's NEXT= names the frame after it. Frames without an image
// are left out of the chain. The loop from the last frame back to the first stays open: the
// first frame is imported last, and giving the last frame its NEXT= would mean importing it a
// second time, which makes a new texture of that name; whether the frame before it then still
// links to the new one is up to the editor's object replacement, which cannot be relied on.
// The chain plays from the frame the brushes name (frame 0) to its last; set AnimNext of the
// last frame to the first in the texture's properties to make it loop.
//
// FLAGS, from the Quake name (case aside), as the game draws the texture:
//   sky...            128 (FakeBackdrop): the surface shows the level's sky zone;
//   *... (liquids, teleporters)  4202496 (SmallWavy 0x2000 | Unlit 0x400000): the game warps
//                     them and draws them without lighting;
//   clip, trigger, skip, hint, null
//                     1 (Invisible): the compilers' tool textures, never drawn;
//   anything else     0. Translucency is left out: the game draws liquids opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint32_t kPolyInvisible = 0x1;
constexpr std::uint32_t kPolyFakeBackdrop = 0x80;
constexpr std::uint32_t kPolySmallWavy = 0x2000;
constexpr std::uint32_t kPolyUnlit = 0x400000;

std::uint32_t texturePolyFlags(std::string_view quakeName);

// The compilers' tool textures, on brushes that are never drawn: clip, trigger, skip, hint and
// null (any case); the ones FLAGS marks Invisible.
bool isToolTexture(std::string_view quakeName);

struct ScriptTexture {
    std::string name;            // the editor name (texture_names.h)
    std::filesystem::path file;  // absolute; empty: no image was written, no line
    std::uint32_t flags = 0;
};

// How a script names its files: as this machine names them (made the script's own form), or
// as given for the editor's machine (under --import-root), byte for byte on every platform, so
// that a Windows build keeps the root's own separator too.
enum class ScriptPaths : std::uint8_t { here, asGiven };

// False for a path the script cannot carry: relative, or holding a '"', CR or LF.
bool scriptablePath(const std::filesystem::path& file);

// `chains` index `textures` (TextureNaming::chains with textures in TextureNaming's order);
// an index past the end is ignored. Every file is scriptable.
std::string importScript(std::span<const ScriptTexture> textures,
                         std::span<const std::vector<std::size_t>> chains, std::string_view package,
                         ScriptPaths paths = ScriptPaths::here);
