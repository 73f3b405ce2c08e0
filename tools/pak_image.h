// Builds PAK archives in memory for the tests and the fuzz seeds. Every value is written byte
// by byte, little-endian whatever the host, without the program's PAK types, so that a layout
// mistake in the reader cannot cancel out here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PakImage {
public:
    static constexpr std::size_t kHeaderSize = 12;  // "PACK", directory offset, directory length
    static constexpr std::size_t kEntrySize = 64;   // name[56], filepos, filelen

    PakImage();  // the header alone, pointing at an empty directory at offset 12

    // Appends the member's bytes after what is there and records a directory entry for it.
    // Names longer than 55 bytes are cut to 55 so that a NUL follows.
    PakImage& member(const std::string& name, const std::vector<std::uint8_t>& bytes);
    PakImage& member(const std::string& name, const std::string& text);
    // Writes the directory of the recorded entries at the end and points the header at it.
    // Call once, after the last member; the patch functions below work on the result.
    PakImage& finish();

    std::size_t directoryOffset() const { return directoryAt_; }
    std::size_t entryAt(std::size_t k) const { return directoryAt_ + kEntrySize * k; }  // after finish()

    // Patches anywhere; a write past the end first grows the image with zeros.
    PakImage& putI32(std::size_t at, std::int32_t v);
    PakImage& putBytes(std::size_t at, const std::vector<std::uint8_t>& bytes);
    PakImage& header(std::int32_t directoryOffset, std::int32_t directoryLength);
    PakImage& entry(std::size_t k, std::int32_t filepos, std::int32_t filelen);  // after finish()
    PakImage& truncate(std::size_t size);  // never grows the image

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int writeTo(const std::string& path) const;  // 1 when every write and the close succeeded

private:
    struct Pending {
        std::string name;
        std::size_t at, length;
    };
    void grow(std::size_t end);

    std::vector<std::uint8_t> bytes_;
    std::vector<Pending> pending_;
    std::size_t directoryAt_ = kHeaderSize;
};
