/*
 * Writes a glTF model to bytes in memory and makes arbitrary bytes fit for its JSON strings.
 */
#include <sstream>

#define TINYGLTF_IMPLEMENTATION
#include "engine/gltf/gltf_file.h"
#include "engine/text/utf8.h"

std::string glbBytes(const tinygltf::Model& model) {
    tinygltf::TinyGLTF writer;
    std::ostringstream out(std::ios::binary);
    // The two flags select compact JSON and the binary container.
    writer.WriteGltfSceneToStream(&model, out, false, true);
    return std::move(out).str();
}

std::string jsonText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::uint32_t code;
        const std::size_t n = utf8Sequence(bytes, at, code);
        if (n) {
            out.append(bytes.substr(at, n));
            at += n;
            continue;
        }
        // Only one byte is consumed, so decoding resumes at the next: 0xE9 becomes 0xC3 0xA9.
        const unsigned char c = static_cast<unsigned char>(bytes[at++]);
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}
