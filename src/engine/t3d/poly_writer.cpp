/*
 * Instantiates the polygon writer for the kit's wide records and exposes its vertex, texture line
 * and sky name steps for use without a writer.
 */
#include "engine/t3d/poly_writer_impl.h"

template class PolyListWriter<MapRecords>;

char* formVertexLine(char* p, const Vector3& point, float scale, float mirror) {
    // Products are formed in double from the float scale: 1.35f, mirror -1 and x = 100 give
    // -135.000002.
    return writer_detail::Transform{double(scale), double(mirror)}.putScaled(p, point.x, point.y, point.z);
}

void putExactTextureLines(T3dStream& out, const BspTexInfo& ti, Vec3 q, const TextureEntry* texture, float scale,
                          float mirror) {
    using namespace writer_detail;
    const Transform tf{double(scale), double(mirror)};
    char* const start = out.reserve(kTextureLinesRoom);
    char* p = tf.putScaled(putText(start, kOrigin), q.x, q.y, q.z);
    // Same test as putAxisLines, so both pick the same formatter.
    const bool stretched = texture && (texture->uFactor != 1.0 || texture->vFactor != 1.0);
    out.commit(stretched ? formStretchedAxisLines(p, tf, ti, texture->uFactor, texture->vFactor)
                         : formAxisLines(p, tf, ti, TextureLines::exact));
}

int isSkyProjection(const std::uint8_t* textureData, std::uint32_t length, const BspTexInfo& ti) {
    // Only the name decides here; ti.flags is not consulted.
    return writer_detail::TextureLump{textureData, length}.isSky(ti);
}
