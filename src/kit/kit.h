// The modern front end: `tarvelon-kit SUBCOMMAND [options] ARGS`. Results go to standard
// output, messages to standard error prefixed with the program name (kit/kit_messages.h).
#pragma once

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
