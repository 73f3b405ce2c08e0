/*
 * Carries one run through option scan, opening the input, loading, validation and then listing or
 * conversion. A Run record passes between the steps and says whether the usage text is due, which
 * stream to close and what status to return. Failures along the way still lead to endSequence,
 * which prints the banner last.
 */
#include "cli/run.h"

#include <cstdio>

#include "bsp/bsp_file.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/usage.h"
#include "platform/output_guard.h"
#include "platform/stream_kind.h"

namespace {

struct Run {
    bool showUsage = true;
    std::FILE* input = nullptr;
    // Only a help request turns this into 0; the other paths, a finished conversion among them,
    // return -1.
    int exitStatus = -1;
};

// 1 when there is a file to work on; otherwise the message has been written.
int scanAndOpen(int argc, char** argv, Run& run) {
    int next = 0;
    switch (scanOptions(argc, argv, next)) {
    case ScanResult::help: run.exitStatus = 0; return 0;
    case ScanResult::error: return 0;
    case ScanResult::done: break;
    }
    // The scan stops at the first non-option, so an option after the file name is refused too:
    // with "-l a.bsp -t", next is 2 and argc - 1 is 3.
    if (next != argc - 1) {
        lineWrite("You must specify exactly one input file.\n");
        return 0;
    }
    gOptions.inputPath = argv[next];
    if (gOptions.mode == 0) {
        lineWrite("Specify -l, -e or -a for something to do.\n");
        return 0;
    }
    // The command line is sound from here on, so a file that cannot be opened or read does not
    // bring up the usage text.
    run.showUsage = false;
    run.input = std::fopen(gOptions.inputPath, "rb");
    // A directory opens on some systems; it is no more readable as a map than a missing file.
    if (run.input && streamKind(run.input) == StreamKind::directory) {
        std::fclose(run.input);
        run.input = nullptr;
    }
    if (!run.input) {
        formattedWrite("Couldn't open \"%s\" for read.\n", gOptions.inputPath);
        return 0;
    }
    return 1;
}

void runOnce(const Run& run) {
    if (!gBsp.load(run.input)) { lineWrite("Error while trying to read the BSP.\n"); return; }
    if (!gBsp.validate()) { lineWrite("This BSP is messed up."); return; }
    if (gOptions.mode == 1) gBsp.listModels();
    else gBsp.convertModels();
}

int endSequence(Run& run) {
    if (run.showUsage) printUsage();
    if (run.input) std::fclose(run.input);
    printBanner();
    std::fflush(console());
    return run.exitStatus;
}

}  // namespace

int runTarvelon(int argc, char** argv) {
    installOutputGuard();
    Run run;
    lineWrite("");
    if (scanAndOpen(argc, argv, run)) runOnce(run);
    return endSequence(run);
}
