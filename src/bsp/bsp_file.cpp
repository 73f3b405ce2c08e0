#include "bsp/bsp_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cli/console.h"

BspFile gBsp;  // static storage: zero-filled before anything runs

namespace {

std::int64_t fileSizeOf(std::FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    const std::int64_t size = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const std::int64_t size = ftello(f);
#endif
    return size;
}

// 1 when [offset, offset + bytes) lies in the file; compare with what is left, a sum could wrap.
int extentInside(std::int32_t offset, std::uint64_t bytes, std::uint64_t fileSize) {
    return offset >= 0 && std::uint64_t(offset) <= fileSize && bytes <= fileSize - std::uint64_t(offset);
}

// One seek and one read into one allocation; an empty table reads nothing. The whole table
// must lie in the file, but records past `reachable` are not read: no index can name them.
template <class T>
int readTable(std::FILE* f, std::uint64_t fileSize, const LumpEntry& lump, Table<T>& table,
              std::int32_t& count, std::size_t reachable = SIZE_MAX) {
    if (lump.length < 0 || lump.length >= kLumpLengthLimit) return 0;
    const std::size_t n = static_cast<std::uint32_t>(lump.length) / sizeof(T);
    if (n != 0 && !extentInside(lump.offset, n * sizeof(T), fileSize)) return 0;
    const std::size_t read = std::min(n, reachable);
    table = makeTable<T>(read);
    if (!table) return 0;  // out of memory: reported as a file that cannot be read
    count = static_cast<std::int32_t>(n);
    return read == 0 ||
           (std::fseek(f, lump.offset, SEEK_SET) == 0 && std::fread(table.get(), sizeof(T), read, f) == read);
}

}  // namespace

int BspFile::load(std::FILE* stream) {
    std::uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, stream) != kHeaderSize) return 0;  // too short to be a map
    std::memcpy(&version, header, sizeof version);
    std::memcpy(lumps, header + 4, sizeof lumps);
    if (version != kBspVersion) {
        lineWrite("I only work with BSP version 0x1D files.");
        return 0;
    }
    const std::int64_t size = fileSizeOf(stream);
    if (size < 0) return 0;
    const auto fileSize = static_cast<std::uint64_t>(size);

    std::int32_t textureBytes = 0;
    return readTable(stream, fileSize, lumps[kVertexLump], vertices, vertexCount, kReachableRecords) &&
           readTable(stream, fileSize, lumps[kEdgeLump], edges, edgeCount) &&
           readTable(stream, fileSize, lumps[kSurfEdgeLump], surfEdges, surfEdgeCount) &&
           readTable(stream, fileSize, lumps[kFaceLump], faces, faceCount) &&
           readTable(stream, fileSize, lumps[kModelLump], models, modelCount) &&
           readTable(stream, fileSize, lumps[kTexInfoLump], texInfos, texInfoCount, kReachableRecords) &&
           readTable(stream, fileSize, lumps[kTextureLump], textureData, textureBytes);
}

std::uint32_t BspFile::textureCount() const {
    if (textureDataLength() < 4) return 0;
    std::uint32_t count;
    std::memcpy(&count, textureData.get(), sizeof count);
    return count;
}
