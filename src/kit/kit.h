// The modern front end: `tarvelon-kit SUBCOMMAND [options] ARGS`. Results go to standard
// output, messages to standard error prefixed with the program name; exit 0 success, 1 the
// work failed or found problems, 2 a usage error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_file.h"
#include "engine/map/map.h"
#include "engine/t3d/export_settings.h"
#include "engine/t3d/output_frame.h"
#include "engine/t3d/scale_limits.h"
#include "engine/wholemap/whole_map.h"

struct MapTree;

constexpr const char* kKitName = "tarvelon-kit";
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int runKit(int argc, char** argv);

// The subcommands; argv[0] is the subcommand's own name.
int convertCommand(int argc, char** argv);
int checkCommand(int argc, char** argv);
int mapCommand(int argc, char** argv);
int modelsCommand(int argc, char** argv);
int sheetCommand(int argc, char** argv);
int texturesCommand(int argc, char** argv);
int gltfCommand(int argc, char** argv);
int pakCommand(int argc, char** argv);

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
// "tarvelon-kit: " and the message, with a newline, on standard error.
void kitError(const char* format, ...);

// --scale N: a positive decimal number and nothing else ("2x", " 2", "inf" and "0x10" are
// refused, though the classic -s reads the first two), with N x 1.35 a finite float; N is
// stored in `n`, for the output frame to multiply by the editor's unit (outputFrame,
// engine/t3d/output_frame.h); 0 when it is not one.
int parseKitScale(const std::string& text, float& n);
// The same as an option's taker (kit/command_line.h): what is wrong with the value, empty
// when it was taken.
std::string takeScale(const std::string& value, float& n);

// 0 after a message when the frame's k puts a point of `reach` outside the editor's world or,
// with `axes`, divides a texture axis past what a float holds; `scaleText` is --scale as
// given, for the message.
int scaleInsideTheWorld(const char* mapPath, const std::string& scaleText, const OutputFrame& frame, const ScaleReach& reach,
                        bool axes);

// --editor ue5|ue4|ue1: the editor a command writes for; what is wrong with the value, as a
// taker says it.
std::string takeEditor(const std::string& value, EditorGeneration& editor);


// --package NAME: a name the editor takes as it is (letters, digits and '_', at most 63, no
// reserved word), kept in `package`; what is wrong with it otherwise, as a taker says it.
std::string takePackage(const std::string& value, std::string& package);
// The package a command writes into: the one given, else the map's base name made a name.
std::string packageFor(const std::string& given, const char* mapPath);

// "1 model", "3 models": the count and the word that goes with it.
std::string counted(std::uint64_t n, const char* one, const char* many);

// A decimal count in [minimum, maximum], the whole text; 0 when it is not one.
int parseCount(const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t& out);

// Opens an input file for binary reading; null after a message (a directory is "not a
// `what`", as a user would call the file they meant).
OwnedFile openKitInput(const char* path, const char* what);
// The whole of a T3D file, when it is text; 0 after a message saying why it cannot be read, or
// what it is instead (a compiled map handed over as T3D is the mistake this catches).
int readT3dFile(const char* path, std::vector<std::uint8_t>& bytes);

// The map's entity text (lump 0), read with the tables from the same input: a pipe cannot be
// read a second time. `read` is false when the lump's length is out of range or it lies outside
// the map.
struct MapEntityText {
    std::string bytes;
    bool read = false;
};

// The largest map read from a pipe or standard input, which is read into memory whole: fifteen
// tables, each under the limit every table has (kLumpLengthLimit), and the header.
constexpr std::uint64_t kPipedMapLimit = 15ull * 20000000 + 124;

// Opens, loads and checks the map; 0 after a message naming what was wrong, out of memory
// included. "-" is standard input. A file of another kind is named from its first bytes. A map
// that is not a regular file (a pipe, a terminal) is read into memory first, up to
// kPipedMapLimit bytes. The entity text goes to `entityText` when it is given, and hull 0's
// tree (engine/map/map_tree.h, not yet checked) to `tree`.
int loadMap(const char* path, Map& map, MapEntityText* entityText = nullptr, MapTree* tree = nullptr);

// How messages name an input: "standard input" for "-", the path as given otherwise.
std::string inputName(const char* path);

// The file name after the last '/' or '\', up to its last dot (empty without a dot), as the
// classic output names take it; "stdin" for "-", the map read from standard input.
std::string mapBaseName(std::string_view path);
