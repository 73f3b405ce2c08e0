// make_map: writes the sample map, or the largest map the format allows (and one a tenth
// of its size) for timing the converter.
#include <cstdio>
#include <string>

#include "sample_maps.h"

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    BspImage image;
    if (kind == "sample") {
        image = sampleMap();
    } else if (kind == "largest") {
        image = limitMap(kLumpLimit, 1000);  // 1,000 models: -a writes 1,000 files, not 300,000
    } else if (kind == "mid") {
        image = limitMap(kLumpLimit / 10, 100);
    } else {
        std::printf("usage: make_map sample|mid|largest OUT.bsp\n");
        return 1;
    }
    if (!image.writeTo(argv[2])) {
        std::printf("make_map: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
