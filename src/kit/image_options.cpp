/*
 * Reads the palette for commands that write images and forms the path by which an import script
 * names a file. readPaletteFile first decides whether the path is an archive, then reads a bounded
 * number of bytes and has them parsed, with one message for whichever step fails. takeImportRoot
 * runs while the options are read and guarantees the non-empty root that underImportRoot relies on
 * later.
 */
#include "kit/image_options.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/input/input_file.h"
#include "engine/text/text_escape.h"
#include "kit/input_messages.h"
#include "kit/kit.h"
#include "kit/kit_messages.h"

namespace fs = std::filesystem;

namespace {

// `suffix` must be lower case, since only the text is folded: "PAK0.PAK" ends with ".pak". Folding
// covers A to Z alone, whatever the locale.
bool endsWithNoCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

int readPaletteFile(const std::string& path, Palette& out) {
    std::error_code ec;
    // A directory named like an archive is read as a plain path. The error code keeps a missing
    // file from throwing.
    const bool archive = endsWithNoCase(path, ".pak") && fs::is_regular_file(path, ec);
    const std::string source = archive ? path + "/gfx/palette.lmp" : path;
    // A palette is 768 bytes: a limit of one more tells a longer file from the right one.
    const InputFile in = readInputFile(source, kPaletteFileSize + 1);
    const std::string shown = displayText(path, 200);
    if (in.status == InputStatus::tooLarge) {
        kitError("%s: not a palette: %s", shown.c_str(), paletteSizeProblem(std::size_t(in.size)).c_str());
        return 0;
    }
    // Only for the member added above; a member the user spelled out gets the general message.
    if (in.status == InputStatus::noSuchMember && archive) {
        kitError("%s: the archive holds no gfx/palette.lmp", shown.c_str());
        return 0;
    }
    if (in.status != InputStatus::ok) {
        kitError("%s: %s", shown.c_str(), inputProblem(in).c_str());
        return 0;
    }
    if (!readPalette(in.bytes, out)) {
        kitError("%s: not a palette: %s", archive ? (shown + "/gfx/palette.lmp").c_str() : shown.c_str(),
                 paletteSizeProblem(in.bytes.size()).c_str());
        return 0;
    }
    return 1;
}

std::string takeImportRoot(const std::string& value, std::string& root) {
    if (value.empty()) return "needs a directory, not an empty name";
    if (value.find_first_of("\"\r\n") != std::string::npos)
        return "takes a directory without a '\"' or a line break, which the import script cannot hold, not '" +
               displayText(value, 200) + "'";
    root = value;
    return {};
}

std::string underImportRoot(const std::string& root, const std::string& name) {
    const std::size_t last = root.find_last_of("/\\");
    const char separator = last == std::string::npos ? '\\' : root[last];
    // Without a separator `last` is npos and last + 1 wraps to 0, which differs from the size of a
    // non-empty root, so "maps" gives "maps\e1.glb". "D:/maps/" already ends in one and gets no
    // second.
    return last + 1 == root.size() ? root + name : root + separator + name;
}
