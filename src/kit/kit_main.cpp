/*
 * Hands the process's arguments to runKit unchanged and returns its exit status.
 */
#include "kit/kit.h"

int main(int argc, char** argv) { return runKit(argc, argv); }
