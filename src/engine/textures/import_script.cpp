/*
 * Builds the import script as one string from textures and their animation chains. Each texture is
 * first assigned to at most one chain; then a single walk in texture order writes lone textures
 * directly and a whole chain when it meets the first frame still to be written. The flags are not
 * worked out during that walk: they are read from each entry, so they have to be filled in
 * beforehand.
 */
#include "engine/textures/import_script.h"

namespace {

// Only `text` is folded to lower case, so `prefix` has to be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

void appendLine(std::string& out, const ScriptTexture& t, std::string_view package, const std::string* next,
                ScriptPaths paths) {
    const std::string path =
        paths == ScriptPaths::asGiven ? t.file.string() : t.file.lexically_normal().make_preferred().string();
    const bool quoted = path.find_first_of(" \t") != std::string::npos;
    out += "TEXTURE IMPORT FILE=";
    if (quoted) out += '"';
    out += path;
    if (quoted) out += '"';
    out += " NAME=" + t.name;
    out += " PACKAGE=";
    out += package;
    out += " MIPS=1 FLAGS=" + std::to_string(t.flags);
    if (next) out += " NEXT=" + *next;
    out += "\r\n";
}

}  // namespace

std::uint32_t texturePolyFlags(std::string_view quakeName) {
    if (startsWithNoCase(quakeName, "sky")) return kPolyFakeBackdrop;
    if (startsWithNoCase(quakeName, "*")) return kPolySmallWavy | kPolyUnlit;
    if (isToolTexture(quakeName)) return kPolyInvisible;
    return 0;
}

// The length test makes this a whole-name match: "CLIP" is a tool texture, "clip2" is not.
bool isToolTexture(std::string_view quakeName) {
    // They mark brushes and splits for the compilers; the game never draws them.
    for (const std::string_view tool : {"clip", "trigger", "skip", "hint", "null"})
        if (quakeName.size() == tool.size() && startsWithNoCase(quakeName, tool)) return true;
    return false;
}

// A quote would end the quoted FILE= value early, and a CR or LF would split the command in two.
bool scriptablePath(const std::filesystem::path& file) {
    if (!file.is_absolute()) return false;
    return file.string().find_first_of("\"\r\n") == std::string::npos;
}

std::string importScript(std::span<const ScriptTexture> textures,
                         std::span<const std::vector<std::size_t>> chains, std::string_view package,
                         ScriptPaths paths) {
    constexpr std::size_t kNoChain = std::size_t(-1);
    std::vector<std::size_t> chainOf(textures.size(), kNoChain);
    // The first chain to list a texture keeps it; later chains that list it too skip it.
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (const std::size_t i : chains[c])
            if (i < textures.size() && chainOf[i] == kNoChain) chainOf[i] = c;

    std::string out;
    std::vector<bool> written(textures.size(), false);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (written[i] || textures[i].file.empty()) continue;
        if (chainOf[i] == kNoChain) {
            appendLine(out, textures[i], package, nullptr, paths);
            written[i] = true;
            continue;
        }
        std::vector<std::size_t> frames;  // the chain's frames that have an image, in order
        for (const std::size_t f : chains[chainOf[i]])
            if (f < textures.size() && chainOf[f] == chainOf[i] && !written[f] && !textures[f].file.empty()) {
                frames.push_back(f);
                written[f] = true;  // a frame listed twice in a chain is written once
            }
        // Frames a, b, c come out as c without NEXT=, b with NEXT=c, then a with NEXT=b. The
        // unsigned k is tested before it is decremented, so the loop ends after index 0.
        for (std::size_t k = frames.size(); k-- > 0;)
            appendLine(out, textures[frames[k]], package, k + 1 < frames.size() ? &textures[frames[k + 1]].name : nullptr,
                       paths);
    }
    return out;
}
