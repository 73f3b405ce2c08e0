// The one test every reader in the engine makes before it follows an offset a file gave it:
// the map's tables, the tree, the entity text, a PAK archive's directory and members, and the
// textures inside the texture lump.
#pragma once

#include <cstdint>

// True when [offset, offset + bytes) lies inside [0, size). The length is compared with what
// is left after the offset, as their sum could wrap; a negative offset lies outside.
constexpr bool extentInside(std::int64_t offset, std::uint64_t bytes, std::uint64_t size) {
    return offset >= 0 && std::uint64_t(offset) <= size && bytes <= size - std::uint64_t(offset);
}
