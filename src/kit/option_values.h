// The values of the kit's options that more than one command takes, each read in one place:
// counts, the scale, the editor, the package and the names taken from the map's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/generation/editor_generation.h"

struct OutputFrame;
struct ScaleReach;

// A decimal count in [minimum, maximum], the whole text; 0 when it is not one.
int parseCount(const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t& out);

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

// The file name after the last '/' or '\', up to its last dot (empty without a dot), as the
// classic output names take it; "stdin" for "-", the map read from standard input.
std::string mapBaseName(std::string_view path);
