/*
 * Names a file's kind from its first bytes, for messages as much as for decisions: each result
 * carries an enum value and a phrase that fits into a sentence. The tests run from a leading
 * version number through four-byte magics to a looser look for T3D text, and what is left is
 * reported with its bytes. Two small helpers stand apart, one grouping the map kinds and one
 * telling text from binary.
 */
#include "engine/input/file_kind.h"

#include <cstring>
#include <string_view>

namespace {

// Puts the bytes together low one first, whatever the machine's own order: 1d 00 00 00 gives 29.
// The caller makes sure that four bytes are there.
std::int32_t i32At(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(b[at + i]) << 8 * i;
    return std::int32_t(v);
}

// The array of five is four characters and the closing zero, so a magic of another length does not
// compile. At least four bytes must be present.
bool magic(std::span<const std::uint8_t> b, const char (&text)[5]) { return std::memcmp(b.data(), text, 4) == 0; }

// A quote or backslash also sends the bytes to hex, so the quoted form never needs escaping. Bytes
// 00 1b come out as "00 1b".
std::string firstBytes(std::span<const std::uint8_t> b) {
    bool printable = true;
    for (std::uint8_t c : b) printable = printable && c >= 0x20 && c <= 0x7e && c != '"' && c != '\\';
    if (printable) return "\"" + std::string(b.begin(), b.end()) + "\"";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t c : b) {
        if (!hex.empty()) hex += ' ';
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

bool blankByte(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// T3D text opens with a Begin line (Begin Map, Begin PolyList, Begin Actor), which the editor
// reads in any case.
bool beginsT3d(std::span<const std::uint8_t> b) {
    std::size_t at = 0;
    while (at < b.size() && blankByte(b[at])) ++at;
    constexpr std::string_view kBegin = "begin";
    if (b.size() - at < kBegin.size()) return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'B' is 0x42 and becomes 0x62.
    for (std::size_t i = 0; i < kBegin.size(); ++i)
        if ((b[at + i] | 0x20) != kBegin[i]) return false;
    at += kBegin.size();
    // The word has to end here, so "Begin Map" passes and "beginning" does not.
    return at == b.size() || blankByte(b[at]);
}

FileKindResult kindOf(FileKind kind, std::string phrase) {
    FileKindResult r;
    r.kind = kind;
    r.phrase = std::move(phrase);
    return r;
}

// IBSP and VBSP carry their version after the magic; a file cut before it still gets a name.
FileKindResult versioned(std::span<const std::uint8_t> b, bool source) {
    FileKindResult r;
    // Magic and version take four bytes each, so anything shorter has no whole version to read.
    // hasVersion is left alone in that case.
    if (b.size() < 8) {
        r.kind = source ? FileKind::sourceMap : FileKind::otherIbspMap;
        r.phrase = source ? "a Source map (VBSP, cut off before its version)"
                          : "a Quake II or III style map (IBSP, cut off before its version)";
        return r;
    }
    r.version = i32At(b, 4);
    r.hasVersion = true;
    const std::string number = std::to_string(r.version);
    if (source) {
        r.kind = FileKind::sourceMap;
        r.phrase = "a Source map (VBSP version " + number + ")";
    } else if (r.version == 38) {
        r.kind = FileKind::quake2Map;
        r.phrase = "a Quake II map (IBSP version 38)";
    } else if (r.version == 46) {
        r.kind = FileKind::quake3Map;
        r.phrase = "a Quake III map (IBSP version 46)";
    } else {
        r.kind = FileKind::otherIbspMap;
        r.phrase = "an IBSP map of version " + number + " (neither Quake II's 38 nor Quake III's 46)";
    }
    return r;
}

}  // namespace

FileKindResult identifyFile(std::span<const std::uint8_t> head) {
    // Looks at no more than kFileKindBytes, so a caller may pass a whole file, and the bytes
    // quoted for an unknown kind stay few.
    const std::span<const std::uint8_t> b = head.first(head.size() < kFileKindBytes ? head.size() : kFileKindBytes);
    if (b.size() < 4)
        return kindOf(FileKind::tooShort, b.empty() ? "an empty file"
                                                    : "a file of only " + std::to_string(b.size()) +
                                                          (b.size() == 1 ? " byte" : " bytes"));
    // These two formats have no magic and open with their version number, so the first four bytes
    // are tried as an integer before they are compared as text.
    switch (i32At(b, 0)) {
    case 29: return kindOf(FileKind::quakeMap, "a Quake map (BSP version 29)");
    case 30: return kindOf(FileKind::halfLifeMap, "a Half-Life map (BSP version 30)");
    default: break;
    }
    if (magic(b, "BSP2")) return kindOf(FileKind::bsp2Map, "a BSP2 map (\"BSP2\")");
    if (magic(b, "2PSB")) return kindOf(FileKind::bsp2psbMap, "a 2PSB map (\"2PSB\", the older form of BSP2)");
    if (magic(b, "IBSP")) return versioned(b, false);
    if (magic(b, "VBSP")) return versioned(b, true);
    if (magic(b, "IDPO")) return kindOf(FileKind::quakeModel, "a Quake model file (IDPO)");
    if (magic(b, "IDP2")) return kindOf(FileKind::quake2Model, "a Quake II model file (IDP2)");
    if (magic(b, "IDP3")) return kindOf(FileKind::quake3Model, "a Quake III model file (IDP3)");
    if (magic(b, "PACK")) return kindOf(FileKind::pakArchive, "a PAK archive (PACK)");
    if (magic(b, "WAD2")) return kindOf(FileKind::wad2Archive, "a WAD2 texture archive");
    if (magic(b, "WAD3")) return kindOf(FileKind::wad3Archive, "a WAD3 texture archive (Half-Life)");
    // The second form is the end record, which comes first in an archive without entries.
    if (magic(b, "PK\x03\x04") || magic(b, "PK\x05\x06"))
        return kindOf(FileKind::zipArchive, "a zip archive (ZIP or PK3)");
    // Comes after the magics because it is the one test that skips leading blanks.
    if (beginsT3d(b)) return kindOf(FileKind::t3dText, "T3D text");
    return kindOf(FileKind::unknown, "a file of unknown kind (first bytes " + firstBytes(b) + ")");
}

bool isQuakeFamilyMap(FileKind kind) {
    return kind == FileKind::quakeMap || kind == FileKind::halfLifeMap || kind == FileKind::bsp2Map ||
           kind == FileKind::bsp2psbMap;
}

// Bytes from 0x80 up pass, so UTF-8 and other extended text counts as text, while a single zero
// byte does not. Empty input counts as text.
bool beginsAsText(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> b = bytes.first(bytes.size() < kTextProbeBytes ? bytes.size() : kTextProbeBytes);
    for (const std::uint8_t c : b)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7f) return false;
    return true;
}
