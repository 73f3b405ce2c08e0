/*
 * Assembles a PAK archive in one growing byte vector. Members are appended behind the 12-byte
 * header while their names, offsets and lengths wait in pending_; finish() turns that list into
 * the directory at the end and repoints the header. Offsets are taken from the image's current
 * size, so members go in before finish() and entry patches come after it.
 */
#include "pak_image.h"

#include <algorithm>
#include <cstdio>

PakImage::PakImage() : bytes_(kHeaderSize, 0) {
    bytes_[0] = 'P';
    bytes_[1] = 'A';
    bytes_[2] = 'C';
    bytes_[3] = 'K';
    header(std::int32_t(kHeaderSize), 0);
}

void PakImage::grow(std::size_t end) {
    if (end > bytes_.size()) bytes_.resize(end, 0);
}

PakImage& PakImage::putI32(std::size_t at, std::int32_t v) {
    grow(at + 4);
    // The cast to unsigned makes the shift well defined for negative values: -2 is stored as FE FF
    // FF FF.
    for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = std::uint8_t(std::uint32_t(v) >> 8 * i);
    return *this;
}

PakImage& PakImage::putBytes(std::size_t at, const std::vector<std::uint8_t>& bytes) {
    grow(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::ptrdiff_t(at));
    return *this;
}

PakImage& PakImage::header(std::int32_t directoryOffset, std::int32_t directoryLength) {
    putI32(4, directoryOffset);
    return putI32(8, directoryLength);
}

PakImage& PakImage::member(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::size_t at = bytes_.size();
    putBytes(at, bytes);
    pending_.push_back({name.substr(0, 55), at, bytes.size()});
    return *this;
}

PakImage& PakImage::member(const std::string& name, const std::string& text) {
    return member(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

PakImage& PakImage::finish() {
    directoryAt_ = bytes_.size();
    grow(directoryAt_ + kEntrySize * pending_.size());
    // With one 5-byte member at 12, the directory starts at 17 and the entry's filepos at 73. The
    // zeros from grow() end and pad each name.
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        const std::size_t at = entryAt(k);
        for (std::size_t i = 0; i < pending_[k].name.size(); ++i) bytes_[at + i] = std::uint8_t(pending_[k].name[i]);
        putI32(at + 56, std::int32_t(pending_[k].at));
        putI32(at + 60, std::int32_t(pending_[k].length));
    }
    return header(std::int32_t(directoryAt_), std::int32_t(kEntrySize * pending_.size()));
}

PakImage& PakImage::entry(std::size_t k, std::int32_t filepos, std::int32_t filelen) {
    putI32(entryAt(k) + 56, filepos);
    return putI32(entryAt(k) + 60, filelen);
}

PakImage& PakImage::truncate(std::size_t size) {
    // The header is left alone, so it may now point past the end.
    if (size < bytes_.size()) bytes_.resize(size);
    return *this;
}

int PakImage::writeTo(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    // The file is closed even after a failed write, and a failed final flush counts as failure
    // too.
    return (std::fclose(f) == 0) && written;
}
