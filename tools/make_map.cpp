// make_map: writes the sample map, or the largest map the format allows (and one a tenth
// of its size) for timing the converter, or a small level that plays for the whole-map
// command, as version 29 or in another layout of the family.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sample_maps.h"

int main(int argc, char** argv) {
    const std::string kind = argc == 3 || argc == 4 ? argv[1] : "";
    const std::string layout = argc == 4 ? argv[3] : "29";
    BspImage image;
    if (kind == "sample") {
        image = sampleMap();
    } else if (kind == "largest") {
        image = limitMap(kLumpLimit, 1000);  // 1,000 models: -a writes 1,000 files, not 300,000
    } else if (kind == "mid") {
        image = limitMap(kLumpLimit / 10, 100);
    } else if (kind == "playable") {
        image = playableMap().build();
    } else if (kind.size() > 5 && kind.compare(0, 5, "from=") == 0) {  // an existing version 29 map
        std::ifstream in(kind.substr(5), std::ios::binary);
        image = BspImage::fromBytes({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        if (!in.eof() && in.fail()) {
            std::printf("make_map: cannot read %s\n", kind.c_str() + 5);
            return 1;
        }
    } else {
        std::printf("usage: make_map sample|mid|largest|playable|from=IN.bsp OUT.bsp [29|30|bsp2|2psb]\n");
        return 1;
    }
    if (layout == "30") {
        image.putI32(0, 30);
    } else if (layout == "bsp2") {
        image = image.widened(844124994);
    } else if (layout == "2psb") {
        image = image.widened(1112756274);
    } else if (layout != "29") {
        std::printf("make_map: no layout '%s' (29, 30, bsp2 or 2psb)\n", layout.c_str());
        return 1;
    }
    if (!image.writeTo(argv[2])) {
        std::printf("make_map: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
