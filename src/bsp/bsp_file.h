// The loaded map: header and the seven tables the converter reads. One static instance,
// gBsp, filled by load() and read directly by the record operations of validation and export.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bsp/records.h"
#include "engine/map/map.h"

class BspFile : public MapTables<ClassicRecords> {
public:
    // 1 when the header is version 29 and every table lies inside the file and was read.
    int load(std::FILE* stream);
    int validate() const;  // validate.cpp
    void listModels() const;  // cli/listing.cpp
    int convertModels() const;  // t3d/export.cpp
    int exportModel(std::int32_t index) const;
};

extern BspFile gBsp;

// The signed edge reference rule on gBsp's edges.
inline std::uint16_t surfEdgeStartVertex(std::int32_t s) {
    return static_cast<std::uint16_t>(surfEdgeStartVertex(gBsp.edges.get(), s));
}
inline std::uint16_t surfEdgeEndVertex(std::int32_t s) {
    return static_cast<std::uint16_t>(surfEdgeEndVertex(gBsp.edges.get(), s));
}
