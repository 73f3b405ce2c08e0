/*
 * Hands the argument vector to the run and returns its exit status.
 */
#include "cli/run.h"

int main(int argc, char** argv, char** /*envp*/) { return runTarvelon(argc, argv); }
