// One run of the program, from the argument vector to the exit status. main() calls it once;
// tests and the command-line fuzz target call it with fresh gOptions.
#pragma once

int runTarvelon(int argc, char** argv);
