// libFuzzer target: the bytes of a map through load and validate, then every model written as
// `tarvelon-kit convert` writes it, into memory, in one of the kit's settings chosen by a hash
// of the input (so that a seed is a plain map). Whatever validate() accepts must come out as
// checkKitConversion() describes: polygons within the vertex limit that are the faces' own,
// cover them and keep their outline, with finite texture lines the editor reads as the map's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/console.h"
#include "cli/options.h"
#include "kit_output_check.h"
#include "map_input.h"

namespace {

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "kit_convert_fuzz: %s\n", what.c_str());
    std::abort();
}

std::uint32_t hashOf(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3u;
    return std::uint32_t(h ^ (h >> 32));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::FILE* muted = std::fopen("/dev/null", "w");
    require(muted != nullptr, "cannot open /dev/null");
    setConsole(muted);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FreshMap fresh;
    gOptions = Options();
    const PolygonStyle style = chooseKitSettings(hashOf(data, size));

    const std::vector<std::uint8_t> bytes(data, data + size);  // ends where the input ends, for ASan
    std::FILE* in = openMapInput(bytes);
    require(in != nullptr, "no stream for the input");
    const int loaded = gBsp.load(in);
    std::fclose(in);
    if (!loaded) return 0;
    if (edgeSteps() > kEdgeStepLimit) return -1;  // too costly to be worth a run; keep it out of the corpus
    if (!gBsp.validate()) return 0;
    const std::string problem = checkKitConversion(style);
    require(problem.empty(), describeKitSettings(style) + ": " + problem);
    return 0;
}
