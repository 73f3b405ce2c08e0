#include "engine/t3d/poly_writer_impl.h"

template class PolyListWriter<MapRecords>;

char* formVertexLine(char* p, const Vector3& point, float scale, float mirror) {
    return writer_detail::Transform{double(scale), double(mirror)}.putScaled(p, point.x, point.y, point.z);
}

int isSkyProjection(const std::uint8_t* textureData, std::uint32_t length, const BspTexInfo& ti) {
    return writer_detail::TextureLump{textureData, length}.isSky(ti);
}
