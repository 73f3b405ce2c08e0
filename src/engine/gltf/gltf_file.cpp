#include <sstream>

#define TINYGLTF_IMPLEMENTATION
#include "engine/gltf/gltf_file.h"

std::string glbBytes(const tinygltf::Model& model) {
    tinygltf::TinyGLTF writer;
    std::ostringstream out(std::ios::binary);
    writer.WriteGltfSceneToStream(&model, out, false, true);
    return std::move(out).str();
}

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8Length(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = byte(at);
    std::size_t length;
    unsigned code, least;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000, code = lead & 0x07;
    else return 0;
    if (s.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string jsonText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = utf8Length(bytes, at);
        if (n) {
            out.append(bytes.substr(at, n));
            at += n;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[at++]);
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}
