// Output naming and per-model writer settings for the model export.
#pragma once

#include <cstdint>
#include <string>

// Splits a path at its last backslash (the only directory separator here). The base name is
// the file name up to its last dot, or empty when the file name has no dot. Either output may
// be null.
void splitPath(const char* path, std::string* directoryOut, std::string* baseOut);

// "%s%03d.t3d" over the base name of the input path and the model number.
std::string outputName(const char* inputPath, int modelNumber);

// The mirror and vertex order the writer reads, for model `index` under gOptions. Both front
// ends set them through this before each model.
void setExportValues(std::int32_t index);
