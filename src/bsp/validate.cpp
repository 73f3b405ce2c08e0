// Structural check of every model and of the faces in its range, run before any output so
// that listing and export can follow indices without checking them again.
#include "bsp/bsp_file.h"
#include "engine/map/map_check.h"

int BspFace::isValid() const { return checkFace(gBsp, *this) == MapFault::none; }

int BspModel::isValid() const {
    std::int32_t face;
    return checkModel(gBsp, *this, face) == MapFault::none;
}

int BspFile::validate() const { return checkMap(*this).sound; }
