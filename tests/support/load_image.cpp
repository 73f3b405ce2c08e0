#include "support/load_image.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "bsp/bsp_file.h"

int loadBytes(const std::vector<std::uint8_t>& bytes) {
    gBsp = BspFile{};  // tables a failed load never reached must read as empty, not as a leftover
    std::FILE* f = std::tmpfile();
    if (!f) {
        ADD_FAILURE() << "no temporary file for the map image";
        return 0;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        ADD_FAILURE() << "could not write the map image";
        std::fclose(f);
        return 0;
    }
    std::rewind(f);
    const int loaded = gBsp.load(f);
    std::fclose(f);
    return loaded;
}
