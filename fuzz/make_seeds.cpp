// make_seeds LOAD_DIR CLI_DIR: writes one map per seed case into LOAD_DIR and one argument
// vector per command-line case into CLI_DIR (both must exist).
#include <cstdio>
#include <string>

#include "seed_maps.h"

namespace {

int writeBytes(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return (std::fclose(f) == 0) && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: make_seeds LOAD_DIR CLI_DIR\n");
        return 1;
    }
    const std::string loadDir = argv[1], cliDir = argv[2];
    int written = 0;
    for (const SeedMap& seed : seedMaps()) {
        const std::string path = loadDir + "/" + seed.name + ".bsp";
        if (!writeBytes(path, seed.bytes.data(), seed.bytes.size())) {
            std::printf("make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    int n = 0;
    for (const std::string& args : cliSeeds()) {
        char name[32];
        std::snprintf(name, sizeof name, "/args%02d", n++);
        const std::string path = cliDir + name;
        if (!writeBytes(path, args.data(), args.size())) {
            std::printf("make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("make_seeds: %d maps, %d argument vectors\n", written, n);
    return 0;
}
