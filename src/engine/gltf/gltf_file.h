// tinygltf as this room uses it: writing only, images handed over as PNG bytes in the buffer (so
// neither of its image libraries is needed), JSON through nlohmann's.
#pragma once

#include <string>
#include <string_view>

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

// The model as a .glb: buffer 0 becomes the binary chunk. Throws std::bad_alloc.
std::string glbBytes(const tinygltf::Model& model);

// Text for a JSON string: valid UTF-8 as it is, each other byte the character of its value
// (Quake's text is bytes, its high half the game's own glyphs), so that every name and key
// reaches the file and the JSON stays valid.
std::string jsonText(std::string_view bytes);
