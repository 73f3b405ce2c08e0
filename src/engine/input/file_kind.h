// Names the kind of a file from its first bytes, so that a front end refusing a file can say
// what it was given ("a Quake III model file (IDP3)") rather than only that it is no map.
// Nothing here prints; the caller puts the phrase into its own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum class FileKind {
    tooShort,        // fewer than 4 bytes
    quakeMap,        // int32 29
    halfLifeMap,     // int32 30
    bsp2Map,         // "BSP2"
    bsp2psbMap,      // "2PSB", the earlier form of the BSP2 layout
    quake2Map,       // "IBSP", int32 38
    quake3Map,       // "IBSP", int32 46
    otherIbspMap,    // "IBSP" with another version, or too short to hold one
    sourceMap,       // "VBSP"
    quakeModel,      // "IDPO"
    quake2Model,     // "IDP2"
    quake3Model,     // "IDP3"
    pakArchive,      // "PACK"
    wad2Archive,     // "WAD2"
    wad3Archive,     // "WAD3"
    zipArchive,      // "PK\3\4" (or the empty archive's "PK\5\6"): zip and PK3
    t3dText,         // "Begin" and a blank, any case, after blanks: what the editor and the kit write
    unknown,
};

// Bytes looked at: the magic and, for IBSP and VBSP, the version after it.
constexpr std::size_t kFileKindBytes = 8;

struct FileKindResult {
    FileKind kind = FileKind::unknown;
    std::int32_t version = 0;   // the IBSP or VBSP version when the file holds one, else 0
    bool hasVersion = false;
    // "a Quake II map (IBSP version 38)"; for unknown, the first bytes themselves: as text in
    // double quotes when all are printable ASCII, else as hex pairs ("00 1f 8b 08").
    std::string phrase;
};

// Looks at the first kFileKindBytes of `head` (fewer are fine; more are ignored).
FileKindResult identifyFile(std::span<const std::uint8_t> head);

// Bytes beginsAsText looks at: enough that binary data all but surely shows a control byte.
constexpr std::size_t kTextProbeBytes = 64;

// True when none of the first kTextProbeBytes of `bytes` is a control byte other than a blank or
// a line break (bytes past 0x7f are text in some code page): a file a text reader may take,
// whatever its first word. An empty file is text.
bool beginsAsText(std::span<const std::uint8_t> bytes);

// True for the maps laid out as 15 Quake lumps after a 4-byte version or magic: v29, v30,
// BSP2 and 2PSB.
bool isQuakeFamilyMap(FileKind kind);
