/*
 * Writes pieces of map text to a T3dStream and hands out actor names that never repeat within one
 * NameSet. Coordinates given to point, location or vector are scaled on all axes and mirrored on X
 * here, so callers pass unscaled positions; label and number write their values as given.
 */
#include <cctype>

#include "engine/t3d/fixed_format.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/map_stages.h"

namespace {

std::string lower(std::string s) {
    // tolower is undefined for a negative char, hence the cast for bytes above 127.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Names that differ only in case count as the same; true means the name was free and is now
// claimed.
bool NameSet::take(const std::string& name) { return taken_.insert(lower(name)).second; }

std::string NameSet::unique(const std::string& base) {
    if (take(base)) return base;
    // With "Sun" taken, the next tries are "Sun_2", "Sun_3" and so on.
    for (int n = 2;; ++n) {
        const std::string candidate = base + "_" + std::to_string(n);
        if (take(candidate)) return candidate;
    }
}

std::string NameSet::next(const std::string& prefix, int first) {
    // Only the first call for a prefix uses `first`; later calls carry on from the stored counter.
    int& counter = counters_.try_emplace(prefix, first).first->second;
    for (;;) {
        const std::string candidate = prefix + std::to_string(counter++);
        if (take(candidate)) return candidate;
    }
}

MapText::MapText(T3dStream& out, const OutputFrame& frame, std::size_t entityCount)
    : claimed(entityCount, false), out_(out), frame_(frame) {}

void MapText::line(std::string_view text) {
    out_.put(text);
    out_.put("\r\n");
}

void MapText::label(std::string_view label, double x, double y, double z) {
    out_.put(label);
    char buffer[T3dStream::kTripleRoom];
    char* end = T3dStream::formatTriple(buffer, x, y, z);
    out_.put(std::string_view(buffer, std::size_t(end - buffer)));
}

void MapText::point(std::string_view name, Vec3 p) { const double k = scale(), m = mirror();
    label(name, m * k * p.x, k * p.y, k * p.z); }

void MapText::location(Vec3 p) { vector("Location", p); }

void MapText::vector(std::string_view name, Vec3 p) {
    // Room for three numbers; the 48 spare bytes more than hold the 11 characters of labels and
    // bracket.
    char buffer[3 * kFixed6MaxChars + 48];
    char* at = buffer;
    const auto put = [&at](std::string_view text, double value) {
        text.copy(at, text.size());
        at = formatFixed6Short(at + text.size(), value);
    };
    out_.put(" ");
    out_.put(name);
    const double k = scale(), m = mirror();
    put("=(X=", m * k * p.x);
    put(",Y=", k * p.y);
    put(",Z=", k * p.z);
    *at++ = ')';
    out_.put(std::string_view(buffer, std::size_t(at - buffer)));
    out_.put("\r\n");
}

void MapText::number(std::string_view name, double value) {
    char buffer[kFixed6MaxChars + 1];
    const char* end = formatFixed6Short(buffer, value);
    line(" " + std::string(name) + "=" + std::string(buffer, std::size_t(end - buffer)));
}

void MapText::property(std::string_view name, long long value) {
    line(" " + std::string(name) + "=" + std::to_string(value));
}
