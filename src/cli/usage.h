// The usage text and the closing banner every run ends with.
#pragma once

void printUsage();
void printBanner();
