// The kit's words for inputs it cannot use: an archive that is damaged, a member that is not
// there, a file of another kind. One place, so that every command says them alike.
#pragma once

#include <string>

#include "engine/input/input_file.h"
#include "engine/input/pak_archive.h"
#include "engine/map/map_load.h"

// What is wrong with the archive, e.g. "its directory lies outside the file (offset 1048576,
// length 64, file 301 bytes)".
std::string pakProblem(const PakResult& r);

// The reason `shown` (the user's path as displayed) could not be read, without the path.
std::string inputProblem(const InputFile& in);

// The reason a stream read whole failed, without the path: "cannot read: out of memory".
std::string streamProblem(const StreamRead& r);

// The reason the loader refused a map, without the path; `error` is the source's readError()
// for a read that failed.
std::string mapLoadProblem(MapLoadFault fault, int error);
